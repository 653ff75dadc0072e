#include "features/sales/data/sales_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSalesRepository, "norvale.sales.repository")

namespace norvale {

namespace {

bool newestFirst(const Sale &a, const Sale &b)
{
    return b.createdAt < a.createdAt;
}

// Built outside the coroutines: GCC 12 destroys the temporaries of a chained expression inside a
// coroutine frame twice.
CloudQuery rangeQuery(const QString &shopId, const QString &collection, const Timestamp &start, const Timestamp &endBound)
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, collection}))
        .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
        .where(u"createdAt", FilterOp::Less, QVariant::fromValue(endBound))
        .orderBy(u"createdAt", Direction::Descending).limit(SalesRepository::kCloudFillLimit);
}

} // namespace

QCoro::Task<QList<Sale>> SalesRepository::getSalesForDateRange(QString shopId, QDateTime start, QDateTime end)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end));
    const QList<Sale> held = localStorage().getAllSales(shopId);
    if (held.isEmpty())
        co_return co_await fillFromCloud(std::move(shopId), from, endBound);
    QList<Sale> inRange;
    for (const Sale &sale : held) {
        if (!(sale.createdAt < from) && sale.createdAt < endBound)
            inRange.append(sale);
    }
    std::stable_sort(inRange.begin(), inRange.end(), newestFirst);
    co_return inRange;
}

QCoro::Task<QList<Sale>> SalesRepository::fillFromCloud(QString shopId, Timestamp start, Timestamp endBound)
{
    if (!co_await isOnlineQuick())
        co_return QList<Sale>();
    const CloudQuery query = rangeQuery(shopId, kCollection, start, endBound);
    CloudDatabase &cloud = database();
    const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, query]() { return cloud.get(query); };
    const QuerySnapshot snapshot =
        co_await executeWithRetry<QuerySnapshot>(read);
    QList<Sale> fetched;
    for (const DocumentSnapshot &document : snapshot.docs()) {
        try {
            Sale sale = Sale::fromFirestore(document, clock());
            // The cloud's copy as it is: stored for the next read, never queued back.
            localStorage().saveSale(shopId, sale);
            fetched.append(std::move(sale));
        } catch (const std::exception &e) {
            qCWarning(lcSalesRepository) << "left out unreadable cloud sale" << document.id() << ":" << e.what();
        }
    }
    std::stable_sort(fetched.begin(), fetched.end(), newestFirst);
    co_return fetched;
}

const Provider<SalesRepository> salesRepositoryProvider{
    "salesRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<SalesRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
