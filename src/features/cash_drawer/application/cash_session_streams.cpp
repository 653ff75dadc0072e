/*
 * Turns the current shop into live values: its open drawer session and the movements of a given
 * session. On each shop change the stream objects ask FollowedShop whether there is something new
 * to follow; if so they drop the old subscription, then publish an empty value or listen to the
 * new shop's stream. Results pass through publish, which stores them before signalling changed.
 */
#include "features/cash_drawer/application/cash_session_streams.h"

#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"

namespace norvale {

std::optional<FollowedShop::Change> FollowedShop::look(const CurrentShopSource *shop)
{
    Change change;
    const ShopState state = shop ? shop->shopState() : ShopState::loading();
    if (state.status == LoadStatus::failed)
        change.failed = true;
    else if (state.status == LoadStatus::loaded && state.shop && !state.shop->id.isEmpty())
        change.shopId = state.shop->id;
    // Only a repeated id is silent. Looks without a shop report a change each time, which lets a
    // move from loading to failed through. For the ids "a", "a", none, "a" the answers are change,
    // nothing, change, change.
    if (m_looked && change.shopId && change.shopId == m_shopId)
        return std::nullopt;
    m_looked = true;
    m_shopId = change.shopId;
    return change;
}

CurrentSessionStream::CurrentSessionStream(CurrentShopSource &shop, StreamSource streams, QObject *parent)
    : QObject(parent), m_shop(&shop), m_streams(std::move(streams))
{
    connect(&shop, &CurrentShopSource::shopStateChanged, this, &CurrentSessionStream::followShop);
    followShop();
}

void CurrentSessionStream::publish(std::optional<CashDrawerSession> session, bool failed)
{
    // Equal values are not signalled twice, but the first one passes even when it is none;
    // otherwise "no open session" could not be told from "still looking".
    if (m_published && session == m_session && failed == m_failed)
        return;
    m_published = true;
    m_session = std::move(session);
    m_failed = failed;
    Q_EMIT changed();
}

void CurrentSessionStream::followShop()
{
    const std::optional<FollowedShop::Change> change = m_followed.look(m_shop.data());
    if (!change)
        return;
    // The old subscription ends before the new one starts, so the former shop's session cannot
    // arrive after the switch.
    m_subscription.cancel();
    m_stream.reset();
    if (!change->shopId) {
        publish(std::nullopt, change->failed);
        return;
    }
    m_stream = m_streams(*change->shopId);
    m_subscription = m_stream->listen(this, [this](const std::optional<CashDrawerSession> &session) {
        publish(session, false);
    });
}

SessionMovementsStream::SessionMovementsStream(QString sessionId, CurrentShopSource *shop, StreamSource streams,
                                               QObject *parent)
    : QObject(parent), m_sessionId(std::move(sessionId)), m_shop(shop), m_streams(std::move(streams))
{
    // Has to return before followShop, because the provider passes neither a shop nor a stream
    // source for an empty id.
    if (m_sessionId.isEmpty() || !shop) {
        publish({}, false);
        return;
    }
    connect(shop, &CurrentShopSource::shopStateChanged, this, &SessionMovementsStream::followShop);
    followShop();
}

// Unlike the session stream, this signals each delivery without comparing it to the last.
void SessionMovementsStream::publish(QList<CashMovement> movements, bool failed)
{
    m_movements = std::move(movements);
    m_failed = failed;
    Q_EMIT changed();
}

void SessionMovementsStream::followShop()
{
    const std::optional<FollowedShop::Change> change = m_followed.look(m_shop.data());
    if (!change)
        return;
    m_subscription.cancel();
    m_stream.reset();
    if (!change->shopId) {
        publish({}, change->failed);
        return;
    }
    m_stream = m_streams(*change->shopId, m_sessionId);
    m_subscription = m_stream->listen(this, [this](const QList<CashMovement> &movements) { publish(movements, false); });
}

std::shared_ptr<CurrentSessionStream> currentSessionStream(ProviderContainer &container)
{
    auto shop = container.read(shopControllerProvider);
    auto repository = container.read(cashDrawerRepositoryProvider);
    // The stream only points weakly at the shop controller; the deleter's copy keeps it alive as
    // long as the stream.
    return std::shared_ptr<CurrentSessionStream>(
        new CurrentSessionStream(*shop, [repository](const QString &shopId) { return repository->getOpenSessionStream(shopId); }),
        [shop](CurrentSessionStream *p) { delete p; });
}

const Provider<CurrentSessionStream> currentSessionStreamProvider{"currentSessionStreamProvider", currentSessionStream};

const ProviderFamily<SessionMovementsStream, QString> sessionMovementsStreamProvider{
    "sessionMovementsStreamProvider", [](ProviderContainer &c, const QString &sessionId) {
        if (sessionId.isEmpty())
            return std::make_shared<SessionMovementsStream>(sessionId, nullptr, nullptr);
        auto shop = c.read(shopControllerProvider);
        auto repository = c.read(cashDrawerRepositoryProvider);
        return std::shared_ptr<SessionMovementsStream>(
            new SessionMovementsStream(sessionId, shop.get(),
                                       [repository](const QString &shopId, const QString &id) {
                                           // The repository takes the session id first, the
                                           // reverse of StreamSource. Both are strings, so a swap
                                           // would still compile.
                                           return repository->getSessionCashMovementsStream(id, shopId);
                                       }),
            [shop](SessionMovementsStream *p) { delete p; });
    }};

} // namespace norvale
