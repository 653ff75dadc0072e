#pragma once

#include "core/base/timestamp.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/expenses/data/expense_repository.h"
#include "features/expenses/domain/expense_record.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class Clock;
class CloudFileStore;
class DateRangePickerDialog;
class ExpenseAnalytics;
class ExpenseFormDialog;
class ExpenseListModel;
class FormBottomSheet;

// What the expenses screen shows: the shop, the range and the open session found at start-up.
struct _ExpensesScreenState {
    QString shopId;  // "" until known
    Timestamp startDate;
    Timestamp endDate;
    std::optional<QString> activeSessionId;
    bool exporting = false;
};

// The shop's expenses of a range of Iraq days, for owners and managers: an overview with the total
// and the first three categories, the list of expenses and the analytics, the export of the range
// to a spreadsheet, and the add form. Every recorded expense shows at once in all three tabs.
class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("المصروفات");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoSessionAtStart = QStringLiteral("ما في جلسة كاشير مفتوحة — افتح جلسة أول");
    static inline const QString kCannotAdd = QStringLiteral("لا يمكن إضافة مصروف بدون جلسة درج نقود نشطة.");
    static inline const QString kGoToDrawer = QStringLiteral("الذهاب إلى درج النقود");
    static inline const QString kExported = QStringLiteral("تم تصدير المصروفات بنجاح");
    static inline const QString kExportFailed = QStringLiteral("فشل تصدير المصروفات");
    static inline const QString kSheetName = QStringLiteral("المصروفات");
    static constexpr std::int64_t kInitialRangeSeconds = 30 * 24 * 3600;
    static constexpr std::chrono::milliseconds kShopIdRetry{300};

    struct Services {
        CloudFileStore *fileStore = nullptr;
        // Opens the cash management dashboard in the main screen's body.
        std::function<void()> openCashDashboard;
    };

    ExpensesScreen(ProviderContainer &container, AppAccess access, Services services, QWidget *parent = nullptr);
    ~ExpensesScreen() override;

    const _ExpensesScreenState &state() const { return m_state; }
    QTabWidget *tabs() const { return m_tabs; }
    QToolButton *addButton() const { return m_addButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QListView *listView() const { return m_list; }
    ExpenseListModel *listModel() const { return m_model; }
    ExpenseAnalytics *analytics() const;
    // The overview as shown: the range chip, the total card's figure and each category card's
    // label, amount and share.
    QString rangeChipText() const;
    QString overviewTotalText() const { return m_overviewTotal; }
    QList<QStringList> overviewCards() const { return m_overviewCards; }
    // The centred text of a tab (loading, failure or empty), or empty while it shows data.
    QString listMessage() const { return m_listMessage; }
    // True once the range shown has been read for both data tabs.
    bool isLoaded() const { return m_loaded; }

    void _fetchActiveSession();
    // Opens the form (and answers it) or explains, with the way to the cash dashboard, why not.
    ExpenseFormDialog *_showAddExpenseDialog();
    FormBottomSheet *_showExpenseDetail(int row);
    DateRangePickerDialog *_showDateRangePicker();
    void _exportToExcel();
    // A range of whole Iraq days, as the picker gives it.
    void setPickedRange(QDate first, QDate last);

    // "المصروفات_<start yyyyMMdd>_إلى_<end yyyyMMdd>", the days on Iraq's calendar.
    static QString exportFileName(const Timestamp &start, const Timestamp &end);
    static QStringList exportHeaders();
    static QList<QVariantList> exportRows(const QList<ExpenseRecord> &expenses);

Q_SIGNALS:
    void refreshed();
    void exportFinished(bool saved);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<void> start(QPointer<ExpensesScreen> self);
    static QCoro::Task<void> fetchSession(QPointer<ExpensesScreen> self);
    static QCoro::Task<void> load(QPointer<ExpensesScreen> self, int generation);
    static QCoro::Task<void> exportRange(QPointer<ExpensesScreen> self);
    void setShopId(const QString &shopId);
    void refresh();
    void updateAddButton();
    void placeAddButton();
    void showExporting(bool exporting);
    QWidget *_buildOverviewTab();
    QWidget *_buildExpenseListTab();
    QWidget *_buildAnalyticsTab();
    void fillOverview(const std::optional<ExpenseRepository::CategoryTotals> &totals);
    void fillList(const std::optional<QList<ExpenseRecord>> &expenses);
    QWidget *_buildCategorySummaryCard(ExpenseCategory category, double amount, double total, QWidget *parent);
    QWidget *_detailRow(const QString &icon, const QString &label, const QString &value, bool highlight,
                        QWidget *parent);
    std::optional<QString> shopCurrency() const;

    ProviderContainer &m_container;
    AppAccess m_access;
    Services m_services;
    std::shared_ptr<Clock> m_clock;
    _ExpensesScreenState m_state;
    int m_generation = 0;
    bool m_loaded = false;
    QTabWidget *m_tabs = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_rangeButton = nullptr;
    QStackedWidget *m_overviewStack = nullptr;
    QWidget *m_overviewContent = nullptr;
    QLabel *m_overviewMessage = nullptr;
    QLabel *m_rangeChip = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QLabel *m_listMessageLabel = nullptr;
    QWidget *m_listEmpty = nullptr;
    QListView *m_list = nullptr;
    ExpenseListModel *m_model = nullptr;
    QVBoxLayout *m_analyticsLayout = nullptr;
    QPointer<ExpenseAnalytics> m_analytics;
    QString m_overviewTotal;
    QList<QStringList> m_overviewCards;
    QString m_listMessage;
};

} // namespace norvale
