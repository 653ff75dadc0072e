/*
 * Follows the current shop's client list, narrows it by the search text and watches single
 * clients, with providers wiring the pieces together. A shop change swaps the stream, each stream
 * list is published as a new state, and that signal makes the filter refresh its keys and compute
 * its own state. A change of the search text enters at the last step and reuses the keys already
 * made. A single client takes a separate path, straight from its own stream to its watcher. Each
 * publisher stores its new state before emitting, so a slot reads the current one.
 */
#include "features/clients/application/client_providers.h"

#include "features/shop_setup/application/shop_controller.h"
#include "shared/utils/phone_utils.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Clients and search text both go through here, which keeps their keys comparable. Text with no
// canonical form falls back to its ASCII digits, so "07-12 a" then gives "0712"; digits of other
// scripts are dropped in that fallback.
QString phoneKey(const std::optional<QString> &text)
{
    if (!text)
        return {};
    if (const std::optional<QString> canonical = PhoneUtils::canonical(text))
        return *canonical;
    QString digits;
    digits.reserve(text->size());
    for (const QChar c : *text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null, as rethrowing a null one is undefined.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

void ClientSearchQuery::setText(const QString &text)
{
    // Setting the same text again emits nothing, so the list is not filtered anew.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

// ---- the shop's list ----

ShopClientsList::ShopClientsList(CurrentShopSource *shop, StreamSource streams, QObject *parent)
    : QObject(parent), m_shop(shop), m_streams(std::move(streams))
{
    if (shop)
        connect(shop, &CurrentShopSource::shopStateChanged, this, &ShopClientsList::followShop);
    // Run once by hand, since the shop may already be known and would then send no signal for it;
    // with a null shop this is the only run.
    followShop();
}

void ShopClientsList::publish(ClientListState state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void ShopClientsList::followShop()
{
    // No change means the present stream and subscription stay as they are; a change may itself
    // carry no shop id.
    const std::optional<FollowedShop::Change> change = m_followed.look(m_shop.data());
    if (change)
        follow(change->shopId);
}

void ShopClientsList::rebuild()
{
    // Goes to follow() directly, because the shop is the same and followShop() acts only on a
    // change.
    follow(m_shopId);
}

void ShopClientsList::follow(const std::optional<QString> &shopId)
{
    // The old subscription ends before anything is published for the new shop, so a list of the
    // former shop can't replace the new state.
    m_subscription.cancel();
    m_stream.reset();
    m_shopId = shopId;
    if (!shopId) {
        publish({LoadStatus::loaded, {}, {}});
        return;
    }
    m_stream = m_streams(*shopId);
    // Loading until the stream's first list (a shared stream may already hold one).
    publish(m_stream->latest() ? ClientListState{LoadStatus::loaded, *m_stream->latest(), {}} : ClientListState{});
    // Listening starts after the first publish; the other way round, a list delivered during
    // listen() would be overwritten by the earlier state. A failure publishes an empty list,
    // unlike ClientWatch, which keeps its client.
    m_subscription = m_stream->listen(
        this, [this](const QList<Client> &clients) { publish({LoadStatus::loaded, clients, {}}); },
        [this](std::exception_ptr error) { publish({LoadStatus::failed, {}, describe(error), error}); });
}

// ---- search ----

ClientSearchKeys ClientSearchKeys::of(const Client &client)
{
    return {client.name.toLower(), phoneKey(client.phoneNumber)};
}

ClientSearchKeys ClientSearchKeys::ofText(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    // The whole text serves both keys: if "Ali 07" has no canonical phone form, it gives the name
    // key "ali 07" and the phone key "07", and either may match.
    return {trimmed.toLower(), phoneKey(trimmed)};
}

QList<Client> FilteredClients::filter(const QList<Client> &clients, const std::vector<ClientSearchKeys> &keys,
                                      const ClientSearchKeys &text)
{
    QList<Client> kept;
    // The shorter length bounds the loop, so keys out of step with the list can't be read past
    // their end.
    const qsizetype n = std::min<qsizetype>(clients.size(), static_cast<qsizetype>(keys.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const ClientSearchKeys &k = keys[static_cast<std::size_t>(i)];
        // Every string contains the empty one, so without the isEmpty() test a text with no
        // digits, such as "ali", would match all clients by phone.
        if (k.name.contains(text.name) || (!text.phone.isEmpty() && k.phone.contains(text.phone)))
            kept.append(clients.at(i));
    }
    return kept;
}

FilteredClients::FilteredClients(std::shared_ptr<ShopClientsList> base, std::shared_ptr<ClientSearchQuery> query,
                                 QObject *parent)
    : QObject(parent), m_base(std::move(base)), m_query(std::move(query))
{
    connect(m_base.get(), &ShopClientsList::changed, this, &FilteredClients::baseChanged);
    connect(m_query.get(), &ClientSearchQuery::changed, this, &FilteredClients::recompute);
    // Builds the keys and state from what the base holds already, as its earlier signals were
    // missed.
    baseChanged();
}

void FilteredClients::baseChanged()
{
    const QList<Client> &clients = m_base->state().clients;
    // Filled from the present list alone, so clients that left it drop out of the cache. An empty
    // list, as published on a failure, clears the cache, and the next list is keyed afresh.
    QHash<QString, std::pair<std::pair<QString, std::optional<QString>>, ClientSearchKeys>> byId;
    byId.reserve(clients.size());
    m_keys.clear();
    m_keys.reserve(static_cast<std::size_t>(clients.size()));
    for (const Client &client : clients) {
        const QString id = client.id.value_or(QString());
        const auto held = m_keysById.constFind(id);
        // Name and phone are compared as well as the id: clients without an id share the empty
        // one, and this keeps one from taking another's keys.
        const bool same = held != m_keysById.cend() && held->first.first == client.name
                          && held->first.second == client.phoneNumber;
        const ClientSearchKeys keys = same ? held->second : ClientSearchKeys::of(client);
        m_keys.push_back(keys);
        byId.insert(id, {{client.name, client.phoneNumber}, keys});
    }
    // Replaced only after the loop, which still looks up the former keys.
    m_keysById = std::move(byId);
    recompute();
}

void FilteredClients::recompute()
{
    const ClientListState &base = m_base->state();
    const QString text = m_query->text().trimmed();
    // Outside the loaded status the base state passes through whole, so a failure keeps its error
    // and exception while a search is typed.
    if (text.isEmpty() || base.status != LoadStatus::loaded) {
        m_state = base;
    } else {
        m_state = {LoadStatus::loaded, filter(base.clients, m_keys, ClientSearchKeys::ofText(text)), {}};
    }
    Q_EMIT changed();
}

// ---- one client ----

ClientWatch::ClientWatch(QString clientId, CurrentShopSource *shop, StreamSource streams, QObject *parent)
    : QObject(parent), m_clientId(std::move(clientId)), m_shop(shop), m_streams(std::move(streams))
{
    if (shop)
        connect(shop, &CurrentShopSource::shopStateChanged, this, &ClientWatch::followShop);
    followShop();
}

// The client is taken by value, so the failure callback can pass m_client itself: it is copied
// before being assigned back.
void ClientWatch::publish(std::optional<Client> client, bool failed)
{
    m_client = std::move(client);
    m_failed = failed;
    Q_EMIT changed();
}

void ClientWatch::followShop()
{
    const std::optional<FollowedShop::Change> change = m_followed.look(m_shop.data());
    if (!change)
        return;
    // Ends the former shop's subscription first, so its late values can't be published after the
    // change.
    m_subscription.cancel();
    m_stream.reset();
    if (!change->shopId) {
        // Without a shop there is no client to keep, and an earlier failure mark is cleared too.
        publish(std::nullopt, false);
        return;
    }
    m_stream = m_streams(*change->shopId, m_clientId);
    m_subscription = m_stream->listen(
        this, [this](const std::optional<Client> &client) { publish(client, false); },
        // A cloud listener that fails (offline, say) says nothing new about the client: the
        // device's copy last given stands, marked as failed.
        [this](std::exception_ptr) { publish(m_client, true); });
}

// ---- providers ----

const Provider<ClientSearchQuery> clientSearchQueryProvider{
    "clientSearchQueryProvider", [](ProviderContainer &) { return std::make_shared<ClientSearchQuery>(); }};

const Provider<ShopClientsList> _baseClientsProvider{"_baseClientsProvider", [](ProviderContainer &c) {
    auto shop = c.read(shopControllerProvider);
    auto repository = c.read(clientRepositoryProvider);
    // The list holds the shop only by a QPointer, so the deleter's captures keep shop and
    // repository alive as long as the list. They are released after the delete, so the list goes
    // first.
    return std::shared_ptr<ShopClientsList>(
        new ShopClientsList(shop.get(), [repository](const QString &shopId) { return repository->getClientsStream(shopId); }),
        [shop, repository](ShopClientsList *p) { delete p; });
}};

const Provider<FilteredClients> clientsProvider{"clientsProvider", [](ProviderContainer &c) {
    return std::make_shared<FilteredClients>(c.read(_baseClientsProvider), c.read(clientSearchQueryProvider));
}};

const ProviderFamily<ClientWatch, QString> clientProvider{
    "clientProvider", [](ProviderContainer &c, const QString &clientId) {
        auto shop = c.read(shopControllerProvider);
        auto repository = c.read(clientRepositoryProvider);
        // The same ownership as for the list: the captured shop and repository outlive the
        // watcher.
        return std::shared_ptr<ClientWatch>(
            new ClientWatch(clientId, shop.get(),
                            [repository](const QString &shopId, const QString &id) {
                                return repository->getClientStream(shopId, id);
                            }),
            [shop, repository](ClientWatch *p) { delete p; });
    }};

} // namespace norvale
