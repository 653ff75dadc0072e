/*
 * Follows the current shop and counts the pending orders in its live list. A change of shop runs
 * through followShop, which closes the old stream and opens one for the new shop; each list that
 * arrives is reduced to a set of ids. Every outcome ends in publish, which stores phase, count and
 * ids together and signals only real differences.
 */
#include "features/online_orders/application/pending_orders_count.h"

#include "core/data/list_delta_stream.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/online_store/domain/online_order.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

ShopPendingOrdersCount::ShopPendingOrdersCount(CurrentShopSource *shop, Watch watch, QObject *parent)
    : PendingOrdersCount(parent), m_shop(shop), m_watch(std::move(watch))
{
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &ShopPendingOrdersCount::followShop);
    // The shop may be loaded already, in which case no signal would come to start the count.
    followShop();
}

ShopPendingOrdersCount::~ShopPendingOrdersCount() = default;

void ShopPendingOrdersCount::followShop()
{
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::none();
    const QString shopId = state.shop ? state.shop->id : QString();
    // Without a shop the count is 0; the phase tells a shop still loading (or failed) from none.
    const Phase shopless = state.status == LoadStatus::loading  ? Phase::loading
                           : state.status == LoadStatus::failed ? Phase::error
                                                                : Phase::shopless;
    // A repeated signal for the same shop keeps the open stream. Without a shop the phase can
    // still move, for example from loading to shopless, so it is published again.
    if (shopId == m_shopId && (m_stream || shopId.isEmpty())) {
        if (shopId.isEmpty())
            publish(shopless, 0);
        return;
    }
    // The old subscription ends before the new id is stored, so a late list of the last shop
    // cannot be counted for the next.
    m_subscription.cancel();
    m_stream.reset();
    m_shopId = shopId;
    if (shopId.isEmpty() || !m_watch) {
        publish(shopId.isEmpty() ? shopless : Phase::loading, 0);
        return;
    }
    // A new shop's count is unknown until its own list arrives: the last shop's figure is not it.
    publish(Phase::loading, std::nullopt);
    m_stream = m_watch(shopId);
    if (!m_stream)
        return;
    m_subscription = m_stream->listen(this, [this](const QList<OnlineOrder> &orders) {
        QSet<QString> ids;
        // The status is checked here too, as the injected watch may deliver other orders; the set
        // counts a repeated id once.
        for (const OnlineOrder &order : orders) {
            if (order.status == OrderStatus::pending)
                ids.insert(order.id);
        }
        // Read before the set is moved: the order in which call arguments are evaluated is not
        // fixed.
        const int pending = int(ids.size());
        publish(Phase::data, pending, std::move(ids));
    });
}

void ShopPendingOrdersCount::publish(Phase phase, std::optional<int> count, QSet<QString> ids)
{
    // The ids are compared as well: when one order is accepted as another arrives, the count stays
    // the same but listeners must still hear of it.
    if (count == m_count && phase == m_phase && ids == m_ids)
        return;
    m_count = count;
    m_phase = phase;
    m_ids = std::move(ids);
    Q_EMIT changed();
}

const Provider<PendingOrdersCount> pendingOrdersCountProvider{
    "pendingOrdersCountProvider", [](ProviderContainer &c) -> std::shared_ptr<PendingOrdersCount> {
        auto repository = c.read(onlineOrdersRepositoryProvider);
        auto shop = c.read(currentShopSourceProvider);
        // The count holds the repository and the shop source it follows for as long as it lives.
        return std::shared_ptr<PendingOrdersCount>(
            new ShopPendingOrdersCount(shop.get(),
                                       [repository](const QString &shopId) {
                                           return repository->watchShopOrders(shopId, OrderStatus::pending);
                                       }),
            [shop](PendingOrdersCount *p) { delete p; });
    }};

} // namespace norvale
