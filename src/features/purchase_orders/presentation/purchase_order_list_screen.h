#pragma once

#include "features/purchase_orders/domain/purchase_order.h"
#include "core/data/list_delta_stream.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace norvale {

class Clock;
class CurrentEmployeeSource;
class FileExportService;
class CurrentShopSource;
class FeatureGate;
class FriendlyEmptyState;
class PurchaseOrderListModel;
class PurchaseOrderRepository;
class RoleGuard;
class SignedInAccountSource;

// The shop's purchase orders as cards, newest first as the repository streams them, narrowed by
// supplier name; a card opens the order's detail page and "جديد" the empty form. Shown while the
// shop has not switched purchase orders off (the drawer's rule), and only to its owners and
// managers: the guide opens it without the drawer, and only they receive or cancel orders.
class PurchaseOrderListScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("طلبات الشراء");
    static inline const QString kFeatureOff = QStringLiteral("أوامر الشراء غير مفعّلة لمتجرك");
    static inline const QString kEmptyTitle = QStringLiteral("ما في طلبات شراء بعد");
    static inline const QString kNoMatchTitle = QStringLiteral("ما في طلبات مطابقة للبحث");

    struct Services {
        std::shared_ptr<PurchaseOrderRepository> orders;
        std::function<std::optional<QString>()> currentShopId;
        CurrentShopSource *shop = nullptr;
        CurrentEmployeeSource *employee = nullptr;
        SignedInAccountSource *account = nullptr;
        // The pages the list opens; each is pushed over the list.
        std::function<QWidget *(PurchaseOrder order, QWidget *parent)> detailPage;
        std::function<QWidget *(QWidget *parent)> newOrderPage;
        // Where "تصدير Excel" saves; none: the export does nothing.
        std::shared_ptr<FileExportService> files;
        Clock *clock = nullptr;
    };

    static inline const QString kExportSheet = QStringLiteral("طلبات الشراء");
    static inline const QString kExported = QStringLiteral("تم تصدير طلبات الشراء بنجاح");
    static inline const QString kExportFailed = QStringLiteral("فشل تصدير طلبات الشراء");
    static QStringList exportHeaders();
    // One order's row: texts as text ("-" when absent), amounts as numbers, the Iraq day.
    static QVariantList exportRow(const PurchaseOrder &order);
    // "طلبات_الشراء_" and the Iraq day of now, "yyyyMMdd".
    static QString exportFileName(const Clock &clock);

    explicit PurchaseOrderListScreen(Services services, QWidget *parent = nullptr);

    FeatureGate *featureGate() const { return m_gate; }
    RoleGuard *roleGuard() const { return m_guard; }
    // Null until the list is shown (the feature on and the role admitted).
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_view; }
    // The empty page shown now, else null.
    FriendlyEmptyState *emptyState() const;
    // The orders the list shows now, in order.
    QList<PurchaseOrder> shownOrders() const;
    // Every order the stream delivered last, whatever the search.
    QList<PurchaseOrder> allOrders() const { return m_orders; }

    // The day a card shows: the Iraq day of the order date, "yyyy/MM/dd".
    static QString cardDate(const PurchaseOrder &order);

    // Opens the order of the shown row as a tap on its card does.
    void openRow(int row);
    void openNewOrder();
    // Every order the stream delivered, whatever the search; nothing while one runs or with none.
    void _exportToExcel();
    bool isExporting() const { return m_exporting; }

private:
    QWidget *buildList(QWidget *parent);
    void subscribe();
    void applyFilter();
    void openPage(QWidget *page);

    Services m_services;
    FeatureGate *m_gate = nullptr;
    RoleGuard *m_guard = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_view = nullptr;
    QStackedWidget *m_body = nullptr;
    QPointer<FriendlyEmptyState> m_empty;
    QPointer<QWidget> m_emptyHolder;
    PurchaseOrderListModel *m_model = nullptr;
    QList<PurchaseOrder> m_orders;
    bool m_loaded = false;
    bool m_exporting = false;
    std::shared_ptr<ListDeltaStream<PurchaseOrder>> m_stream;
    DeltaSubscription m_subscription;
};

} // namespace norvale
