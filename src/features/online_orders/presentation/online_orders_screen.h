#pragma once

#include "core/base/clock.h"
#include "features/online_orders/application/shop_online_orders.h"
#include "features/online_orders/presentation/order_details_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace norvale {

class CurrentShopSource;
class FeatureGate;
class FriendlyEmptyState;
class OrderCard;
class OrderListModel;
class ProviderContainer;

// The owner's inbox of the online store's orders: live, newest first, in four tabs by status with
// their counts, a 300 ms search over the id, the customer, the phone and the order number, and a
// floating bar of today's figures on Iraq's calendar. A card opens the order's details, where the
// order is moved. Old orders are linked to the shop's clients once per visit, and an order that
// arrives without a client while the screen is open is linked too.
class OnlineOrdersScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("الطلبات الإلكترونية");
    static inline const QString kFeatureOff = QStringLiteral("المتجر الإلكتروني غير مفعّل لمتجرك");
    static inline const QString kSearchHint = QStringLiteral("ابحث برقم الطلب أو اسم الزبون...");
    static constexpr std::chrono::milliseconds kSearchDebounce{300};

    struct Services {
        CurrentShopSource *shop = nullptr;
        std::shared_ptr<ShopOnlineOrders> orders;
        Clock *clock = nullptr;
        // The shop's current dinars per dollar, for the day's revenue of dollar orders.
        std::function<double()> usdToIqdRate;
        std::function<QCoro::Task<int>(QString shopId)> backfillExistingOrders;
        std::function<QCoro::Task<std::optional<QString>>(QString shopId, OnlineOrder order)> tryLinkOrder;
        OrderDetailsDialog::Services dialog;

        // The running application's, without the receipt options (the caller's to add).
        static Services fromContainer(ProviderContainer &container);
    };

    explicit OnlineOrdersScreen(Services services, QWidget *parent = nullptr);
    ~OnlineOrdersScreen() override;

    FeatureGate *gate() const { return m_gate; }
    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);
    // The count shown on the tab's pill; 0 when it shows none.
    int tabPillCount(int tab) const;
    QPushButton *tabButton(int tab) const;
    QLineEdit *searchField() const;
    const QString &searchText() const { return _searchQuery; }
    QListView *listView() const { return m_list; }
    OrderListModel *listModel() const { return m_model; }
    // What the body shows: "loading", "error", "empty", "list" or "noResults".
    QString bodyState() const;
    QWidget *floatingStats() const { return m_stats; }
    // The three figures as shown: pending, today's orders, today's revenue.
    QStringList statValues() const;
    QPushButton *retryButton() const { return m_retry; }
    QLabel *errorMessage() const { return m_errorMessage; }
    OrderDetailsDialog *openDialog() const { return m_dialog; }
    int backfillRuns() const { return m_backfillRuns; }

    void _showOrderDetails(const OnlineOrder &order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildContent();
    QPushButton *_buildTab(const QString &label, int tab, QWidget *parent);
    void _buildOrdersList();
    QWidget *_buildFloatingStats();
    QWidget *_buildStatItem(const QColor &colour, const QString &icon, const QString &caption, QLabel **value,
                            QWidget *parent);
    QWidget *_buildErrorState();
    void _runCustomerLinking();
    void refresh();
    void linkArrivals();
    void placeStats();
    void onSearchEdited(const QString &text);

    Services m_services;
    FeatureGate *m_gate = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_tabs;
    QList<QLabel *> m_pills;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorMessage = nullptr;
    QPushButton *m_retry = nullptr;
    FriendlyEmptyState *m_empty = nullptr;
    QWidget *m_listPage = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QListView *m_list = nullptr;
    FriendlyEmptyState *m_noResults = nullptr;
    OrderListModel *m_model = nullptr;
    OrderCard *m_card = nullptr;
    QWidget *m_stats = nullptr;
    QLabel *m_statPending = nullptr;
    QLabel *m_statToday = nullptr;
    QLabel *m_statRevenue = nullptr;
    QPointer<OrderDetailsDialog> m_dialog;
    int m_tab = 0;
    QString _searchQuery;
    TimerHandle _debounce;
    bool _hasRunLinking = false;
    int m_backfillRuns = 0;
    // The orders the screen has seen: the first list's go to the backfill, later arrivals
    // without a client are linked here, each once.
    QSet<QString> m_seen;
    bool m_seenFirstList = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
