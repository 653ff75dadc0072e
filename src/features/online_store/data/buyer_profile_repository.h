#pragma once

#include "core/providers/provider_container.h"
#include "features/online_store/domain/buyer_profile.h"

#include <QCoroTask>
#include <QList>
#include <QString>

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

private:
    CloudDatabase &m_database;
};

extern const Provider<BuyerProfileRepository> buyerProfileRepositoryProvider;

} // namespace norvale
