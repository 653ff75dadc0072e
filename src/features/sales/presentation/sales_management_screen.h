#pragma once

#include "core/data/delta_stream.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/presentation/sales_history_filter.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace norvale {

class DateRangePickerDialog;
class EmployeeByUserId;
class SaleEditDialog;
class SaleEditScreen;
class SalesHistoryModel;
class ShopClientsList;

// The shop's sales history, for owners and managers: every sale newest first, narrowed by a search
// (invoice number, amount, id or client name), a payment chip and a range of Iraq days; the
// narrowed list exported to a spreadsheet, a receipt printed or shared again, a sale voided (with
// the drawer's session prompt when cash must go back), and the edit request, which always ends in
// the refusal that sends the user to a return. A table on wide windows, cards on narrow ones, over
// one model that builds only the rows in view.
class SalesManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة المبيعات");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما في محل محدد");
    static inline const QString kLoadError = QStringLiteral("خطأ في تحميل المبيعات");
    static inline const QString kEmptyTitle = QStringLiteral("ما صار بيع بعد");
    static inline const QString kEmptyMessage = QStringLiteral("لما تسجّل مبيعات من الكاشير تظهر هنا بالتفصيل");
    static inline const QString kSearchHint = QStringLiteral("🔍 البحث برقم الفاتورة، المبلغ، أو معرف البيع...");
    static inline const QString kExporting = QStringLiteral("جاري تصدير المبيعات...");
    static inline const QString kNothingToExport = QStringLiteral("ما في مبيعات للتصدير");
    static inline const QString kExportFailed = QStringLiteral("فشل في تصدير المبيعات");
    static inline const QString kVoidNotAllowed = QStringLiteral("غير مصرح لك بإلغاء الفواتير — سجّل دخول مدير.");
    static inline const QString kVoidNoShop = QStringLiteral("⚠️ ما لقينا المحل — جرب مرة ثانية");
    static inline const QString kVoided = QStringLiteral("✅ انحذفت الفاتورة");
    static inline const QString kVoidFailed = QStringLiteral("⚠️ ما انحذف — جرب مرة ثانية");
    // The narrow window's cards, below this width.
    static constexpr int kCardsBelow = 600;

    enum class ListState { shopLoading, shopFailed, noShop, loading, failed, empty, list };

    SalesManagementScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);
    ~SalesManagementScreen() override;

    QLineEdit *searchField() const { return m_search; }
    // The chip of a payment method; none: "الكل".
    QAbstractButton *chip(const std::optional<QString> &method) const;
    QToolButton *rangeButton() const { return m_rangeButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QToolButton *helpButton() const { return m_helpButton; }
    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    SalesHistoryModel *model() const { return m_model; }
    ListState listState() const { return m_listState; }
    bool showsCards() const;
    const SalesHistoryCriteria &criteria() const;
    bool isExporting() const { return m_exporting; }

    // The body over the shop: its loading, failure and absence, or the header and the list.
    void _buildSalesManagementScreen(const std::optional<QString> &shopId);
    // The list's source: the shop's sales, or those of the chosen range.
    void _buildSalesDataTable(const QString &shopId);
    QList<Sale> _filterSales(const QList<Sale> &sales) const;
    QWidget *_buildErrorState(const QString &text);
    QWidget *_buildFilterChips();
    QAbstractButton *_buildFilterChip(const QString &label, const std::optional<QString> &value);
    QDialog *_showAdvancedSearchDialog();
    QWidget *_buildSearchTip(const QString &emoji, const QString &title, const QString &example, QWidget *parent);
    DateRangePickerDialog *_showDateRangePicker();
    // A range of Iraq days, as the picker gives it.
    void setPickedRange(QDate first, QDate last);
    // A second call while one runs does nothing.
    void _exportSales();
    static QString _getPaymentMethodText(const Sale &sale) { return SalesHistoryFilter::_getPaymentMethodText(sale); }
    // kind: "thermal", "a4" or "export".
    QCoro::Task<void> _printReceipt(Sale sale, QString kind);
    // This machine's copy of the client, at once; none when it holds none, without a shop and on
    // any failure.
    std::optional<Client> _getClientById(const QString &clientId) const;
    QCoro::Task<void> _deleteSale(Sale sale);
    SaleEditScreen *_editSale(const Sale &sale);

Q_SIGNALS:
    void exportFinished(bool saved);
    void receiptFinished(bool done);
    void voidFinished();
    // The edit dialog was opened over the screen.
    void editDialogOpened(SaleEditDialog *dialog);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void followShop();
    void followClients();
    void setSearch(const QString &text);
    void setMethod(const std::optional<QString> &method);
    void showList();
    void placeView();
    void openPage(QWidget *page);
    static void closePage(QWidget *page);
    void showRowMenu(int row, QPoint globalAt, bool withPdf);
    static QCoro::Task<void> exportRun(QPointer<SalesManagementScreen> self);
    // The void after its confirmation.
    QCoro::Task<void> voidConfirmed(Sale sale);
    std::pair<std::optional<Employee>, bool> cashierOf(const QString &userId);
    std::optional<QString> currentShopId() const;

    ProviderContainer &m_container;
    AppAccess m_access;
    std::optional<QString> m_followedShop;
    bool m_shopLooked = false;
    std::shared_ptr<SalesRepository::SalesStream> m_stream;
    DeltaSubscription m_subscription;
    // The shop's sales as this machine holds them, followed whatever the list shows: what the
    // export reads.
    std::shared_ptr<SalesRepository::SalesStream> m_localSales;
    DeltaSubscription m_localSubscription;
    std::shared_ptr<ShopClientsList> m_clients;
    QHash<QString, std::shared_ptr<EmployeeByUserId>> m_employees;
    SalesHistoryModel *m_model = nullptr;
    ListState m_listState = ListState::shopLoading;
    bool m_exporting = false;
    QSet<QString> m_voiding;

    QStackedWidget *m_body = nullptr;
    QLabel *m_bodyMessage = nullptr;
    QWidget *m_content = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_helpButton = nullptr;
    QToolButton *m_rangeButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QHash<QString, QAbstractButton *> m_chips;
    QStackedWidget *m_list = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
};

} // namespace norvale
