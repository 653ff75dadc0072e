#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/online_store/domain/buyer_profile.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class CloudDatabase;

// The online store's buyer accounts of a shop, read from the cloud (they are not kept on the device).
class BuyerProfileRepository {
public:
    static inline const QString kCollection = QStringLiteral("buyers");

    explicit BuyerProfileRepository(CloudDatabase &database) : m_database(database) {}
    virtual ~BuyerProfileRepository() = default;

    // Every buyer of the shop, most recently updated first. Failures reach the caller with their
    // cloud code (a refused read stays "permission-denied").
    virtual QCoro::Task<QList<BuyerProfile>> getAllBuyers(QString shopId);
    // The shop's client whose "phone1", else whose "phone2", is the phone in its canonical form
    // (else its digits alone): none for an empty phone or when nobody has it. A failed lookup
    // reaches the caller, so that a lookup that could not be made is never taken for nobody.
    virtual QCoro::Task<std::optional<Client>> findClientByPhone(QString shopId, QString phone);
    // The buyer's document; none when it is missing or empty. A failed read reaches the caller.
    virtual QCoro::Task<std::optional<BuyerProfile>> getProfile(QString shopId, QString uid);
    // The profile linked to the client: "linkedClientId", "linkedClientType" and
    // "linkedClientDebt" merged into the buyer's document, up to kLinkAttempts times; the last
    // failure reaches the caller.
    static constexpr int kLinkAttempts = 4;
    virtual QCoro::Task<BuyerProfile> linkBuyerToClient(QString shopId, BuyerProfile profile, Client client);

private:
    CloudDatabase &m_database;
};

extern const Provider<BuyerProfileRepository> buyerProfileRepositoryProvider;

} // namespace norvale
