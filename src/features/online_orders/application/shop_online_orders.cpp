/*
 * Keeps the current shop's online orders as a status, a list and an error text, and derives the
 * screen's figures from such lists. Shop changes and retry() both lead to followShop, which
 * replaces the stream when needed; its lists and errors go through publish, which stores the state
 * and then signals it. The functions in OnlineOrdersFigures hold no state: they filter, search,
 * sort and total the list they are given.
 */
#include "features/online_orders/application/shop_online_orders.h"

#include "core/base/clock.h"
#include "core/data/list_delta_stream.h"
#include "features/online_store/data/online_orders_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/shop_date_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

ShopOnlineOrders::ShopOnlineOrders(CurrentShopSource *shop, Watch watch, QObject *parent)
    : QObject(parent), m_shop(shop), m_watch(std::move(watch))
{
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, [this] { followShop(false); });
    followShop(false);
}

ShopOnlineOrders::~ShopOnlineOrders() = default;

void ShopOnlineOrders::retry() { followShop(true); }

void ShopOnlineOrders::followShop(bool again)
{
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::none();
    const QString shopId = state.shop ? state.shop->id : QString();
    // A signal for the same shop leaves a running stream alone, while a retry reopens it. With no
    // stream, after a failure or without a shop, each signal goes on and tries again.
    if (!again && shopId == m_shopId && m_stream)
        return;
    m_subscription.cancel();
    m_stream.reset();
    m_shopId = shopId;
    // Checked before the empty id, so a shop that failed to load shows an error and not an empty
    // list of orders.
    if (state.status == LoadStatus::failed) {
        publish(Status::error, {}, u"تعذر تحميل بيانات المتجر"_s);
        return;
    }
    if (shopId.isEmpty() || !m_watch) {
        // Once loading is over, having no shop counts as an empty list, not as an error.
        if (state.status == LoadStatus::loading)
            publish(Status::loading, {});
        else
            publish(Status::data, {});
        return;
    }
    publish(Status::loading, {});
    try {
        // If opening throws, m_stream stays null, so the next shop signal gets past the check
        // above and tries again.
        m_stream = m_watch(shopId);
    } catch (const std::exception &e) {
        publish(Status::error, {}, ErrorMapper::getFriendlyMessage(e));
        return;
    }
    if (!m_stream) {
        publish(Status::error, {}, ErrorMapper::getFriendlyMessage(std::exception_ptr{}));
        return;
    }
    m_subscription = m_stream->listen(
        this,
        [this](const QList<OnlineOrder> &orders) {
            // The list is stored before ordersArrived goes out, so its listeners read the new
            // orders. The separate signal marks a real list, as changed() also fires for loading
            // and errors.
            publish(Status::data, orders);
            Q_EMIT ordersArrived();
        },
        [this](std::exception_ptr error) { publish(Status::error, {}, ErrorMapper::getFriendlyMessage(error)); });
}

void ShopOnlineOrders::publish(Status status, QList<OnlineOrder> orders, QString error)
{
    m_status = status;
    m_orders = std::move(orders);
    m_error = std::move(error);
    Q_EMIT changed();
}

namespace OnlineOrdersFigures {

// The three narrower tabs never overlap. An order whose status none of them names appears only
// under "all".
bool inTab(const OnlineOrder &order, OrdersTab tab)
{
    switch (tab) {
    case OrdersTab::all:
        return true;
    case OrdersTab::pending:
        return order.status == OrderStatus::pending;
    case OrdersTab::inProgress:
        return order.status == OrderStatus::accepted || order.status == OrderStatus::preparing ||
               order.status == OrderStatus::ready || order.status == OrderStatus::outForDelivery;
    case OrdersTab::delivered:
        return order.status == OrderStatus::delivered;
    }
    return false;
}

int tabCount(const QList<OnlineOrder> &orders, OrdersTab tab)
{
    return int(std::count_if(orders.begin(), orders.end(), [tab](const OnlineOrder &o) { return inTab(o, tab); }));
}

// Ids and names match on any part, ignoring case; phones match on any part as typed; the order
// number must match in full.
bool matchesSearch(const OnlineOrder &order, const QString &text)
{
    if (text.isEmpty())
        return true;
    if (order.id.toLower().contains(text.toLower()))
        return true;
    if (order.customer.name.toLower().contains(text.toLower()))
        return true;
    if (order.customer.phone.contains(text))
        return true;
    // The hint promises the order number: "12" and "#12" find order 12.
    const QString digits = text.startsWith(u'#') ? text.mid(1) : text;
    bool isNumber = false;
    const int number = digits.toInt(&isNumber);
    // The digit check turns away "+12" and "-12", which toInt would accept. Requiring a number
    // above 0 keeps a search for "0" from finding orders that carry 0 as their number.
    return isNumber && !digits.isEmpty() && digits.front().isDigit() && order.orderNumber > 0 &&
           order.orderNumber == number;
}

QList<OnlineOrder> tabOrders(const QList<OnlineOrder> &orders, OrdersTab tab, const QString &search)
{
    QList<OnlineOrder> kept;
    for (const OnlineOrder &order : orders) {
        if (inTab(order, tab) && matchesSearch(order, search))
            kept.append(order);
    }
    // The comparison must stay strict, as the standard sorting functions require. Orders created
    // at the same moment then count as sorted and keep the order they came in.
    const auto newerFirst = [](const OnlineOrder &a, const OnlineOrder &b) { return b.createdAt < a.createdAt; };
    // The stream already delivers newest first; moving a year of orders around costs more than
    // looking.
    if (!std::is_sorted(kept.begin(), kept.end(), newerFirst))
        std::stable_sort(kept.begin(), kept.end(), newerFirst);
    return kept;
}

// Pending orders are counted whatever their day, while the other two figures take only orders
// created today. At a rate of 1500, a delivered 10-dollar order and a delivered 5000-dinar order
// from today give 10 * 1500 + 5000 = 20000.
OrdersTodayFigures today(const QList<OnlineOrder> &orders, const Clock &clock, double usdToIqdRate)
{
    OrdersTodayFigures figures;
    // The day is taken once, in Iraq time, so all orders are measured against the same date even
    // if midnight passes during the loop.
    const QDate day = ShopDateUtils::iraqDate(clock.now().toDateTime());
    for (const OnlineOrder &order : orders) {
        if (order.status == OrderStatus::pending)
            ++figures.pending;
        if (ShopDateUtils::iraqDate(order.createdAt.toDateTime()) != day)
            continue;
        ++figures.createdToday;
        // Revenue follows the day of creation: an order created yesterday and delivered today has
        // already been skipped above.
        if (order.status == OrderStatus::delivered)
            figures.revenueIqd += order.isUsd() ? order.total * usdToIqdRate : order.total;
    }
    return figures;
}

} // namespace OnlineOrdersFigures

const Provider<ShopOnlineOrders> shopOnlineOrdersProvider{
    "shopOnlineOrdersProvider", [](ProviderContainer &c) -> std::shared_ptr<ShopOnlineOrders> {
        auto repository = c.read(onlineOrdersRepositoryProvider);
        auto shop = c.read(currentShopSourceProvider);
        // ShopOnlineOrders is given the shop source as a raw pointer; the deleter's captures keep
        // the source and the repository alive until the object is deleted.
        return std::shared_ptr<ShopOnlineOrders>(
            new ShopOnlineOrders(shop.get(),
                                 [repository](const QString &shopId) { return repository->watchShopOrders(shopId); }),
            [shop, repository](ShopOnlineOrders *p) { delete p; });
    }};

} // namespace norvale
