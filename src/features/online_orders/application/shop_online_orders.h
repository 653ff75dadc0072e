#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CurrentShopSource;
template<typename Item>
class ListDeltaStream;

// The current shop's online orders, live and newest first, for the owner's inbox: loading until
// the shop's first list, then every list of the shop's orders (all statuses); one empty list while
// there is no shop; an error when the shop failed to load or the stream failed.
class ShopOnlineOrders final : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };
    using Watch = std::function<std::shared_ptr<ListDeltaStream<OnlineOrder>>(const QString &shopId)>;

    ShopOnlineOrders(CurrentShopSource *shop, Watch watch, QObject *parent = nullptr);
    ~ShopOnlineOrders() override;

    Status status() const { return m_status; }
    const QList<OnlineOrder> &orders() const { return m_orders; }
    const QString &errorMessage() const { return m_error; }
    // The shop the orders are of; empty without one.
    const QString &shopId() const { return m_shopId; }
    // Asks the stream again: loading, then its first list.
    void retry();

Q_SIGNALS:
    void changed();
    // A list arrived (the first of the shop's included).
    void ordersArrived();

private:
    void followShop(bool again);
    void publish(Status status, QList<OnlineOrder> orders, QString error = {});

    QPointer<CurrentShopSource> m_shop;
    Watch m_watch;
    QString m_shopId;
    std::shared_ptr<ListDeltaStream<OnlineOrder>> m_stream;
    DeltaSubscription m_subscription;
    Status m_status = Status::loading;
    QList<OnlineOrder> m_orders;
    QString m_error;
};

// The inbox's tabs, in their order.
enum class OrdersTab { all, pending, inProgress, delivered };

// Today's figures of the floating bar.
struct OrdersTodayFigures {
    int pending = 0;
    int createdToday = 0;
    // Delivered orders created today, in dinars (dollar orders at the rate given).
    double revenueIqd = 0;
};

// The inbox's rules over a list: the tabs, the search and today's figures.
namespace OnlineOrdersFigures {
bool inTab(const OnlineOrder &order, OrdersTab tab);
int tabCount(const QList<OnlineOrder> &orders, OrdersTab tab);
// The id (either case), the customer's name (either case), the phone as stored, or the order
// number (the digits typed, with or without a leading "#"). The text is not trimmed.
bool matchesSearch(const OnlineOrder &order, const QString &text);
// The tab's orders that match the search (every one for an empty text), newest first.
QList<OnlineOrder> tabOrders(const QList<OnlineOrder> &orders, OrdersTab tab, const QString &search);
// Counted on Iraq's calendar day of `clock`'s now, whatever the machine's zone.
OrdersTodayFigures today(const QList<OnlineOrder> &orders, const Clock &clock, double usdToIqdRate);
} // namespace OnlineOrdersFigures

// Over the container's current shop and its online orders repository. A screen takes a fresh one
// each visit (invalidate, then read).
extern const Provider<ShopOnlineOrders> shopOnlineOrdersProvider;

} // namespace norvale
