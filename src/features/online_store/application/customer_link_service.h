#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/online_store/domain/online_order.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class BuyerProfileRepository;
class ClientRepository;
class Clock;
class CloudDatabase;

// Ties an online order to one of the shop's clients by the buyer's phone: the client found in the
// cloud by either phone, else among the device's clients, else one made from the order; the order
// is stamped with the client and the buyer's profile, when it has no client yet, linked to it. It
// runs on the owner's and managers' devices only (a buyer may not read or create the shop's
// clients).
class CustomerLinkService {
public:
    static inline const QString kOrderSourceNote = QStringLiteral("مصدر: المتجر الإلكتروني");

    struct Services {
        CloudDatabase *database = nullptr;
        std::shared_ptr<BuyerProfileRepository> buyers;
        std::shared_ptr<ClientRepository> clients;
        Clock *clock = nullptr;
    };
    explicit CustomerLinkService(Services services) : m_services(std::move(services)) {}

    // The client the order is linked to; none when no link was made. An order that has a client
    // answers it without a read. A cloud lookup that fails ends the linking with nothing: no client
    // is made from a lookup that could not be done. What was done before a failure stays.
    QCoro::Task<std::optional<QString>> tryLinkOrder(QString shopId, OnlineOrder order);
    // The phone in its canonical Iraqi form, else its digits alone (possibly empty).
    static QString _normalizePhone(const QString &phone);
    // The first of the device's clients whose first, then second, phone normalises to `phone`.
    std::optional<Client> _scanExistingClientsForPhone(const QString &shopId, const QString &phone) const;
    // A normal client without debt made from the order's customer; none without a name or when
    // the add fails.
    std::optional<Client> _createClientFromOrder(const QString &shopId, const OnlineOrder &order,
                                                 const QString &phone) const;
    // Writes the client into the order document; a failure reaches the caller.
    QCoro::Task<void> _stampClientId(QString shopId, QString orderId, QString clientId);
    // Links, one after the other, the shop's orders (read once, newest first) that have no
    // "clientId" or an empty one, and answers how many were linked; a failure ends it with the
    // count reached.
    QCoro::Task<int> backfillExistingOrders(QString shopId);

private:
    Services m_services;
};

extern const Provider<CustomerLinkService> customerLinkServiceProvider;

} // namespace norvale
