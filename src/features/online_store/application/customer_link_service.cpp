/*
 * Links orders to clients by matching phones in one normalised form. One order runs through a
 * fixed chain: a cloud lookup, a scan of the device's clients, a new client made from the order,
 * the stamp on the order document, then the buyer's profile. The backfill sends a shop's unlinked
 * orders through that same chain one at a time. The service keeps no state between calls beyond
 * its collaborators, two of which are bare pointers that the provider at the end keeps alive.
 */
#include "features/online_store/application/customer_link_service.h"

#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "features/clients/data/client_repository.h"
#include "features/online_store/data/buyer_profile_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "shared/utils/phone_utils.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCustomerLink, "norvale.online_store.linking")

namespace norvale {

// Both sides of a phone comparison must pass through here, since they are then compared as plain
// strings. The digit filter runs only when the canonical form is absent or empty: if that is so
// for "12-34 x5", the result is "12345". A text without digits gives an empty string, which
// callers treat as no phone.
QString CustomerLinkService::_normalizePhone(const QString &phone)
{
    const std::optional<QString> canonical = PhoneUtils::canonical(phone);
    if (canonical && !canonical->isEmpty())
        return *canonical;
    QString digits;
    for (qsizetype i = 0; i < phone.size(); ++i)
        if (phone.at(i).isDigit())
            digits.append(phone.at(i));
    return digits;
}

// Catches clients that the cloud lookup misses because their number is stored in another spelling:
// each stored phone is normalised here before it is compared. `phone` must already be normalised,
// or nothing will match. When several clients share the number, the first in the repository's
// order wins. An exception is logged and answered as no match.
std::optional<Client> CustomerLinkService::_scanExistingClientsForPhone(const QString &shopId,
                                                                        const QString &phone) const
{
    try {
        for (const Client &client : m_services.clients->getClients(shopId)) {
            for (const std::optional<QString> &stored : {client.phoneNumber, client.phone2}) {
                if (!stored || stored->isEmpty())
                    continue;
                const QString normalised = _normalizePhone(*stored);
                if (!normalised.isEmpty() && normalised == phone)
                    return client;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcCustomerLink) << "CustomerLinkService: client-scan fallback failed:" << e.what();
    }
    return std::nullopt;
}

// The last resort of tryLinkOrder, reached when neither the cloud nor the device gave a client.
// `phone` is the normalised number and not the buyer's own spelling, so a later order with the
// same phone can match it.
std::optional<Client> CustomerLinkService::_createClientFromOrder(const QString &shopId, const OnlineOrder &order,
                                                                  const QString &phone) const
{
    const QString name = order.customer.name.trimmed();
    if (name.isEmpty()) {
        qCInfo(lcCustomerLink) << "order" << order.id << "has no customer name: no client is made for it";
        return std::nullopt;
    }
    Client client(shopId, name, *m_services.clock);
    client.phoneNumber = phone;
    const QString address = order.customer.address.trimmed();
    if (!address.isEmpty())
        client.address = address;
    client.clientType = ClientType::normal;
    client.debtInPrimaryCurrency = 0;
    client.initialDebtInPrimaryCurrency = 0;
    client.notes = kOrderSourceNote;
    try {
        // The id given by the add is kept on the returned client, because tryLinkOrder stamps the
        // order with it and treats a client without an id as no link.
        client.id = m_services.clients->addClient(client);
    } catch (const std::exception &e) {
        qCWarning(lcCustomerLink) << "no client made for order" << order.id << ":" << e.what();
        return std::nullopt;
    }
    return client;
}

// Only the two fields in the map are sent, so the rest of the order is not rewritten from a copy
// that may be stale. The arguments are taken by value because the coroutine may suspend after the
// caller's strings are gone.
QCoro::Task<void> CustomerLinkService::_stampClientId(QString shopId, QString orderId, QString clientId)
{
    const QStringList segments{u"shops"_s, shopId, OnlineOrdersRepository::kCollection, orderId};
    const CloudPath path = CloudPath::fromSegments(segments);
    QVariantMap stamp;
    stamp.insert(u"clientId"_s, clientId);
    stamp.insert(u"updatedAt"_s, QVariant::fromValue(m_services.clock->now()));
    co_await m_services.database->update(path, stamp);
}

// The order of steps matters: a client is made only after both searches found nobody, and the
// stamp needs the id that the search or the add supplied. An order without a usable phone ends
// before any lookup.
QCoro::Task<std::optional<QString>> CustomerLinkService::tryLinkOrder(QString shopId, OnlineOrder order)
{
    if (order.clientId && !order.clientId->isEmpty())
        co_return order.clientId;
    const QString phone = _normalizePhone(order.customer.phone);
    if (phone.isEmpty()) {
        qCInfo(lcCustomerLink) << "order" << order.id << "has no phone to link it by";
        co_return std::nullopt;
    }
    try {
        // A lookup that fails is not "nobody": it ends here, so no second client is made.
        std::optional<Client> client = co_await m_services.buyers->findClientByPhone(shopId, phone);
        if (!client)
            client = _scanExistingClientsForPhone(shopId, phone);
        if (!client)
            client = _createClientFromOrder(shopId, order, phone);
        if (!client || !client->id || client->id->isEmpty())
            co_return std::nullopt;
        const QString clientId = *client->id;
        co_await _stampClientId(shopId, order.id, clientId);
        // An order without a creator has no buyer's document to link, so the profile step is
        // skipped and the order's own link stands.
        if (!order.createdBy.isEmpty()) {
            const std::optional<BuyerProfile> profile = co_await m_services.buyers->getProfile(shopId, order.createdBy);
            // A profile linked to any client keeps its link.
            if (profile && (!profile->linkedClientId || profile->linkedClientId->isEmpty()))
                co_await m_services.buyers->linkBuyerToClient(shopId, *profile, *client);
        }
        qCInfo(lcCustomerLink) << "order" << order.id << "linked to client" << clientId;
        co_return clientId;
    } catch (const std::exception &e) {
        qCWarning(lcCustomerLink) << "CustomerLinkService: failed to link order" << order.id << ":" << e.what();
        co_return std::nullopt;
    }
}

// Counts the orders for which tryLinkOrder answered a client. Of five orders, with two already
// linked, one unreadable and one without a phone, at most one is left to count.
QCoro::Task<int> CustomerLinkService::backfillExistingOrders(QString shopId)
{
    int linked = 0;
    try {
        // Neither backend's equality matches an absent field, and an order carries "clientId" only
        // once linked: the orders are read whole and the unlinked ones picked here.
        const QStringList segments{u"shops"_s, shopId, OnlineOrdersRepository::kCollection};
        const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments(segments))
                                     .orderBy(u"createdAt", Direction::Descending);
        const QuerySnapshot snapshot = co_await m_services.database->get(query);
        for (const DocumentSnapshot &document : snapshot.docs()) {
            if (!document.data())
                continue;
            // An absent field reads as an invalid variant, whose text is empty, so a missing and
            // an empty "clientId" are both taken as unlinked.
            if (!document.data()->value(u"clientId"_s).toString().isEmpty())
                continue;
            OnlineOrder order;
            // The inner try keeps one unreadable document from ending the whole pass; the loop
            // goes on with the next order.
            try {
                order = OnlineOrder::fromFirestore(document, *m_services.clock);
            } catch (const std::exception &e) {
                qCWarning(lcCustomerLink) << "order" << document.id() << "can't be read for linking:" << e.what();
                continue;
            }
            // Each link is awaited before the next begins. Run side by side, two orders of one new
            // buyer could both find nobody and each make a client.
            if (co_await tryLinkOrder(shopId, order))
                ++linked;
        }
    } catch (const std::exception &e) {
        qCWarning(lcCustomerLink) << "linking the shop's older orders stopped after" << linked << ":" << e.what();
    }
    co_return linked;
}

// The service holds the database and the clock as bare pointers. The deleter captures their shared
// pointers, so both stay alive until the service has been deleted; dropping those captures would
// leave the pointers without an owner here.
const Provider<CustomerLinkService> customerLinkServiceProvider{
    "customerLinkServiceProvider", [](ProviderContainer &c) {
        std::shared_ptr<CloudDatabase> database = c.read(firestoreProvider);
        std::shared_ptr<Clock> clock = c.read(clockProvider);
        CustomerLinkService::Services services{database.get(), c.read(buyerProfileRepositoryProvider),
                                               c.read(clientRepositoryProvider), clock.get()};
        return std::shared_ptr<CustomerLinkService>(new CustomerLinkService(std::move(services)),
                                                    [database, clock](CustomerLinkService *p) { delete p; });
    }};

} // namespace norvale
