#include "features/sales/data/sales_repository.h"

#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/services/sales_local_storage.h"
#include "core/storage/box_store.h"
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

QList<Sale> SalesRepository::localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound,
                                       const std::optional<QString> &sellerId, bool &anyHeld) const
{
    // A stored time read straight from the entry passes a sale over only when it is a day or more
    // outside the range: the sale's own reader, which decides, reads older forms too.
    const Timestamp roughStart = start.addSeconds(-86'400);
    const Timestamp roughEnd = endBound.addSeconds(86'400);
    const QString prefix = shopId + u'_';
    QList<Sale> found;
    anyHeld = false;
    const QMap<QString, QVariant> &entries = localStorage().salesStorage()->box()->entries();
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        anyHeld = true;
        QVariantMap stored = it.value().toMap();
        // The seller's id is required text of every stored sale: another text is another seller.
        if (sellerId && stored.value(u"employeeId"_s).toString() != *sellerId)
            continue;
        if (const QVariant at = stored.value(u"createdAt"_s); at.typeId() == QMetaType::QString) {
            const std::optional<Timestamp> rough = Timestamp::fromIso(at.toString());
            if (rough && (*rough < roughStart || !(*rough < roughEnd)))
                continue;
        }
        try {
            // The id is the key's, whatever the entry's own "id" says.
            stored.insert(u"id"_s, it.key().mid(prefix.size()));
            Sale sale = Sale::fromMap(stored, clock());
            if (!(sale.createdAt < start) && sale.createdAt < endBound && (!sellerId || sale.employeeId == *sellerId))
                found.append(std::move(sale));
        } catch (const std::exception &e) {
            qCWarning(lcSalesRepository) << "left out unreadable sale" << it.key() << ":" << e.what();
        }
    }
    std::stable_sort(found.begin(), found.end(), newestFirst);
    return found;
}

QCoro::Task<QList<Sale>> SalesRepository::getSalesForDateRange(QString shopId, QDateTime start, QDateTime end,
                                                                std::optional<QString> sellerId)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end));
    bool anyHeld = false;
    QList<Sale> inRange = localRange(shopId, from, endBound, sellerId, anyHeld);
    if (!anyHeld)
        co_return co_await fillFromCloud(std::move(shopId), from, endBound, std::move(sellerId));
    co_return inRange;
}

QCoro::Task<QList<Sale>> SalesRepository::fillFromCloud(QString shopId, Timestamp start, Timestamp endBound,
                                                         std::optional<QString> sellerId)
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
            if (!sellerId || sale.employeeId == *sellerId)
                fetched.append(std::move(sale));
        } catch (const std::exception &e) {
            qCWarning(lcSalesRepository) << "left out unreadable cloud sale" << document.id() << ":" << e.what();
        }
    }
    std::stable_sort(fetched.begin(), fetched.end(), newestFirst);
    co_return fetched;
}

SalesRepository::~SalesRepository()
{
    *m_alive = false;
}

QCoro::Task<std::optional<Sale>> SalesRepository::getSaleById(QString shopId, QString saleId)
{
    if (shopId.isEmpty() || saleId.isEmpty())
        co_return std::nullopt;
    try {
        if (std::optional<Sale> stored = localStorage().getSale(shopId, saleId))
            co_return stored;
    } catch (const std::exception &e) {
        qCWarning(lcSalesRepository) << "sale" << saleId << "not read from the device:" << e.what();
        co_return std::nullopt;
    }
    const QString key = shopId + u'/' + saleId;
    if (!m_fetching->contains(key)) {
        m_fetching->insert(key);
        startDetached(fetchSale(this, m_alive, shopId, saleId), u"sale fetch"_s);
    }
    co_return std::nullopt;
}

QCoro::Task<void> SalesRepository::fetchSale(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                             QString saleId)
{
    const QString key = shopId + u'/' + saleId;
    const std::shared_ptr<QSet<QString>> fetching = self->m_fetching;
    try {
        const bool online = co_await self->isOnlineQuick();
        if (online && *alive) {
            const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, kCollection, saleId});
            const DocumentSnapshot document = co_await self->database().get(path);
            if (*alive && document.exists()) {
                const Sale sale = Sale::fromFirestore(document, self->clock());
                // The cloud's copy as it is: stored for the next read, never queued back.
                self->localStorage().saveSale(shopId, sale);
            }
        }
    } catch (const std::exception &e) {
        qCInfo(lcSalesRepository) << "sale" << saleId << "not fetched:" << e.what();
    }
    fetching->remove(key);
}

const Provider<SalesRepository> salesRepositoryProvider{
    "salesRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<SalesRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
