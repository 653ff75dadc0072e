#pragma once

#include "core/data/list_delta_stream.h"
#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/supplier_screens_services.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace norvale {

class Clock;
class FriendlyEmptyState;
class RoleGuard;
class SupplierListModel;

// The shop's suppliers as cards following the supplier stream: whether the shop owes each one,
// a search by name or phone, adding, deleting a settled supplier, the spreadsheet export of every
// supplier, and a card opening the supplier's details. Only the shop's owners and managers see it:
// the guide and the cash dashboard open it without the drawer.
class SupplierListScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة الموردين");
    static inline const QString kLoadError = QStringLiteral("خطأ في تحميل الموردين");
    static inline const QString kEmptyTitle = QStringLiteral("ما في موردين بعد");
    static inline const QString kNoMatchTitle = QStringLiteral("ما في موردين يطابقون البحث");
    static inline const QString kDeleted = QStringLiteral("🗑️ انمسح المورد");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kExportSheet = QStringLiteral("الموردون");
    static inline const QString kExported = QStringLiteral("تم تصدير الموردين بنجاح");
    static inline const QString kExportFailed = QStringLiteral("فشل تصدير الموردين");

    explicit SupplierListScreen(SupplierScreensServices services, QWidget *parent = nullptr);
    ~SupplierListScreen() override;

    // The stream of the current shop's suppliers; null without a shop, whose list is empty.
    std::shared_ptr<ListDeltaStream<Supplier>> suppliersStreamProvider() const;

    static QStringList exportHeaders();
    // One supplier's row: "-" for an absent text, an empty cell for an empty one, numbers as numbers.
    static QVariantList exportRow(const Supplier &supplier);
    // "الموردون_" and the Iraq day of now, "yyyyMMdd".
    static QString exportFileName(const Clock &clock);
    // Whether the supplier answers the query as typed (name or phone, letter case aside).
    static bool matches(const Supplier &supplier, const QString &query);
    // The card's debt line: "مدين" above 0, else "مسدد", and the magnitude as money.
    static QString debtChip(double debt);

    RoleGuard *roleGuard() const { return m_guard; }
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_view; }
    QToolButton *clearButton() const { return m_clear; }
    QWidget *exportButton() const { return m_exportButton; }
    // The empty or error page shown now, else null.
    FriendlyEmptyState *emptyState() const;
    // The title of the error page while it shows.
    QString errorTitle() const;
    bool isLoading() const;
    QList<Supplier> shownSuppliers() const;
    QList<Supplier> allSuppliers() const { return m_suppliers; }
    // Where the shown row's delete button is, in the view's viewport.
    QRect deleteButtonRect(int row) const;

    void openRow(int row);
    void openAdd();
    // Asks first; on yes deletes through the repository.
    void confirmDelete(int row);
    void _exportToExcel();
    bool isExporting() const { return m_exporting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildList(QWidget *parent);
    void subscribe();
    void applyFilter();
    void showError(const QString &text);
    void deleteSupplier(Supplier supplier);

    SupplierScreensServices m_services;
    RoleGuard *m_guard = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_exportButton = nullptr;
    QListView *m_view = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QPointer<FriendlyEmptyState> m_empty;
    QPointer<QWidget> m_emptyHolder;
    SupplierListModel *m_model = nullptr;
    QList<Supplier> m_suppliers;
    QPoint m_lastClick;
    bool m_loaded = false;
    bool m_exporting = false;
    QString m_error;
    std::shared_ptr<ListDeltaStream<Supplier>> m_stream;
    DeltaSubscription m_subscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
