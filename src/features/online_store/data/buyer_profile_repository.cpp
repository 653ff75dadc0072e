#include "features/online_store/data/buyer_profile_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"
#include "core/config/cloud_providers.h"

using namespace Qt::StringLiterals;

namespace norvale {

QCoro::Task<QList<BuyerProfile>> BuyerProfileRepository::getAllBuyers(QString shopId)
{
    const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}))
                                 .orderBy(u"updatedAt", Direction::Descending);
    const QuerySnapshot snapshot = co_await m_database.get(query);
    QList<BuyerProfile> buyers;
    buyers.reserve(snapshot.size());
    for (const DocumentSnapshot &document : snapshot.docs())
        buyers.append(BuyerProfile::fromFirestore(document));
    co_return buyers;
}

const Provider<BuyerProfileRepository> buyerProfileRepositoryProvider{
    "buyerProfileRepositoryProvider",
    [](ProviderContainer &c) {
        std::shared_ptr<CloudDatabase> database = c.read(firestoreProvider);
        return std::shared_ptr<BuyerProfileRepository>(new BuyerProfileRepository(*database),
                                                       [database](BuyerProfileRepository *p) { delete p; });
    }};

} // namespace norvale
