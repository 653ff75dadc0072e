#include "features/sales/data/sales_repository.h"

#include "core/base/async.h"
#include "core/base/parallel_slices.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/constant_delta_stream.h"
#include "core/data/mapped_delta_stream.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/stored_sale_reader.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_service.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "shared/utils/timestamp_converter.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// One page of the range, newest first, after the document `after` when given.
CloudQuery rangePage(const QString &shopId, const QString &collection, const Timestamp &start,
                     const Timestamp &endBound, const std::optional<DocumentSnapshot> &after)
{
    CloudQuery page = rangeQuery(shopId, collection, start, endBound);
    if (after)
        page = page.startAfter(after->path(), after->data().value_or(QVariantMap()));
    return page;
}

CloudQuery clientQuery(const QString &shopId, const QString &collection, const QString &clientId)
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, collection}))
        .where(u"clientId", FilterOp::Equal, clientId);
}

// A stored value as the sales index holds it; none when it is no map. The id is the key's,
// whatever the entry's own "id" says: the reads set it. An "id" the reader would refuse is dropped
// first; a text one is read as it is, which spares copying the stored map.
std::optional<Sale> indexedSale(const QVariant &stored, const Clock &clock)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap map = stored.toMap();
    if (const QVariant id = map.value(u"id"_s); id.isValid() && id.typeId() != QMetaType::QString)
        map.remove(u"id"_s);
    return Sale::fromMap(map, clock);
}

} // namespace

SalesRepository::~SalesRepository()
{
    *m_alive = false;
}

const DecodedBoxIndex<Sale> &SalesRepository::decodedSales() const
{
    if (!m_sales) {
        m_sales = std::make_unique<DecodedBoxIndex<Sale>>(
            [this] { return SaleLocalRecords(localStorage()).storage().box(); },
            [this](const QString &, const QVariant &stored) { return indexedSale(stored, clock()); },
            [](const Sale &sale) { return sale.createdAt; },
            [](const QVariant &stored) -> std::optional<Timestamp> {
                // The time as the sale's reader reads it; a sale without a readable one is read
                // whole at once instead (its time is then the time of reading).
                try {
                    if (const std::optional<std::int64_t> micros =
                            timestamp_detail::parseMicros(stored.toMap().value(u"createdAt"_s)))
                        return Timestamp::fromMicros(*micros);
                } catch (const std::exception &) {
                }
                return std::nullopt;
            },
            // What the order, a seller's range and a client's sales read: after a start these then
            // decode that seller's or that client's sales alone.
            QStringList{u"createdAt"_s, u"employeeId"_s, u"clientId"_s});
        // After a start the order of the whole box is read straight from each entry's bytes, its
        // time alone; the seller's and client's fields are read only for the entries a window
        // selects from, so a week's range does not read a year's fields.
        m_sales->setStoredOrder([](const Box &box, const QByteArray &encoded) {
            return stored_records::readSaleCreatedAt(box, encoded);
        });
        // Entries not decoded yet are read straight from their bytes, as the decoder above reads
        // the decoded map (its own "id" kept only when it is text), on several threads.
        m_sales->setStoredReader([clock = &clock()](const Box &box, const QString &, const QByteArray &encoded)
                                     -> std::optional<Sale> {
            if (std::optional<Sale> sale = stored_records::readSale(box, encoded, std::nullopt, *clock))
                return sale;
            return indexedSale(box.decodeStored(encoded), *clock);
        });
    }
    return *m_sales;
}

QList<Sale> SalesRepository::localRange(const QString &shopId, const Timestamp &start, const Timestamp &endBound,
                                       const std::optional<QString> &sellerId, bool &anyHeld) const
{
    const QString prefix = shopId + u'_';
    const DecodedBoxIndex<Sale> &sales = decodedSales();
    anyHeld = sales.hasKeyWithPrefix(prefix);
    QList<Sale> found;
    if (!anyHeld)
        return found;
    // The seller's id is required text of every stored sale: another text is another seller, passed
    // over before its sale is read.
    const auto select = [&](const QString &key, const QVariant &stored, const Sale *sale) {
        if (!key.startsWith(prefix))
            return false;
        if (!sellerId)
            return true;
        return sale ? sale->employeeId == *sellerId : stored.toMap().value(u"employeeId"_s).toString() == *sellerId;
    };
    // The window comes oldest first, equal times in key order; the answer is newest first, equal
    // times still in key order. The order is settled on the index's own records (and keys, which
    // stay in place while nothing writes), and each sale is copied once, into its place.
    std::vector<std::pair<const QString *, const Sale *>> window;
    const auto take = [&](const QString &key, const Sale &sale) {
        if (!sellerId || sale.employeeId == *sellerId)
            window.emplace_back(&key, &sale);
    };
    // Every sale of the shop's window is read whole: a seller's stored field is worth reading first
    // only to pass the other sellers' sales over.
    if (sellerId)
        sales.forEachInWindow(start, endBound, select, take);
    else
        sales.forEachInWindowByKey(start, endBound, [&prefix](const QString &key) { return key.startsWith(prefix); }, take);
    std::reverse(window.begin(), window.end());
    for (auto run = window.begin(); run != window.end();) {
        const auto next = std::find_if(run, window.end(), [&](const auto &entry) {
            return entry.second->createdAt != run->second->createdAt;
        });
        std::reverse(run, next);
        run = next;
    }
    // A year is hundreds of thousands of copies, each touching memory of its own: they are made
    // on several threads, into places made first.
    found.resize(static_cast<qsizetype>(window.size()));
    Sale *into = found.data();
    forEachSlice(window.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto &[key, sale] = window[i];
            Sale &copy = into[i] = *sale;
            // The id is the key's; the record's own is kept (shared) when it is that one.
            const QStringView id = QStringView(*key).mid(prefix.size());
            if (!copy.id || *copy.id != id)
                copy.id = id.toString();
        }
    });
    return found;
}

QList<Sale> SalesRepository::shopSales(const QString &shopId) const
{
    const QString prefix = shopId + u'_';
    QList<Sale> sales;
    decodedSales().forEachWithPrefix(prefix, [&](const QString &key, const Sale &sale) {
        sales.append(sale);
        sales.last().id = key.mid(prefix.size());
    });
    return sales;
}

bool SalesRepository::hasLocalWrites(const QString &shopId, const QString &saleId) const
{
    return syncService().hasPendingWrites(shopId, kCollection, saleId) ||
           SagaScope::isStagedAnywhere(SaleLocalRecords(localStorage()).storage().box()->name(), shopId + u'_' + saleId);
}

DeltaStreamArgs<Sale> SalesRepository::streamArgs(const QString &shopId)
{
    DeltaStreamArgs<Sale> args;
    args.boxName = SaleLocalRecords(localStorage()).storage().box()->name();
    args.collectionName = kCollection;
    args.shopId = shopId;
    args.bootstrapLimit = kStreamBootstrapLimit;
    args.mergeReadsLocal = false;
    args.timestampField = u"createdAt"_s;
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return Sale::fromFirestore(doc, *clockHandle); };
    args.saveLocal = [this, shopId, alive = m_alive](QList<Sale> remote, QList<Sale>) -> QCoro::Task<void> {
        if (*alive)
            storeCloudSales(shopId, remote);
        co_return;
    };
    args.timestampOf = [](const Sale &sale) -> std::optional<Timestamp> { return sale.createdAt; };
    args.idOf = [](const Sale &sale) { return sale.id.value_or(QString()); };
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    return args;
}

std::shared_ptr<SalesRepository::SalesStream> SalesRepository::getSalesStream(const QString &shopId)
{
    if (!currentUserId())
        return ConstantDeltaStream<QList<Sale>>::create({});
    try {
        // A box emptied since it was whole (a cleared store) is whole again only once this
        // stream's fill has reached the end, never while it is filling.
        forgetSalesBoxWholeIfEmpty(shopId);
        DeltaStreamArgs<Sale> args = streamArgs(shopId);
        args.label = u"Sales_"_s + shopId;
        args.query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}));
        args.ghostFilter = true;
        args.loadLocal = [this, shopId] { return shopSales(shopId); };
        // From then on the range reads answer from the box.
        args.onWhole = [this, shopId, alive = m_alive] {
            if (*alive)
                markSalesBoxWhole(shopId);
        };
        using Passed = MappedDeltaStream<ListDeltaStream<Sale>, QList<Sale>>;
        return Passed::create(deltaStream(std::move(args)), [](const QList<Sale> &sales) { return sales; });
    } catch (const std::exception &e) {
        qCWarning(lcSalesRepository) << "sales stream of" << shopId << "not set up:" << e.what();
        return ConstantDeltaStream<QList<Sale>>::create({});
    }
}

int SalesRepository::storeCloudSales(const QString &shopId, const QList<Sale> &remote, Sameness same)
{
    const DecodedBoxIndex<Sale> &held = decodedSales();
    int stored = 0;
    for (const Sale &sale : remote) {
        const QString id = sale.id.value_or(QString());
        // The machine's own changes that have not reached the cloud are newer than its copy.
        if (id.isEmpty() || hasLocalWrites(shopId, id))
            continue;
        if (const Sale *local = held.find(shopId + u'_' + id)) {
            if (same == Sameness::material && _saleMateriallyEqual(*local, sale))
                continue;
            Sale asHeld = *local;
            asHeld.id = sale.id;
            if (same == Sameness::exact && asHeld.toMap() == sale.toMap())
                continue;
        }
        SaleLocalRecords(localStorage()).saveSale(shopId, sale);
        ++stored;
    }
    return stored;
}

bool SalesRepository::isSalesBoxWhole(const QString &shopId) const
{
    return localStorage().box(kWholeBox)->get(shopId).toBool();
}

void SalesRepository::markSalesBoxWhole(const QString &shopId) const
{
    const std::shared_ptr<Box> box = localStorage().box(kWholeBox);
    if (!box->get(shopId).toBool())
        box->put(shopId, true);
}

void SalesRepository::forgetSalesBoxWholeIfEmpty(const QString &shopId) const
{
    if (decodedSales().hasKeyWithPrefix(shopId + u'_'))
        return;
    const std::shared_ptr<Box> box = localStorage().box(kWholeBox);
    if (box->containsKey(shopId))
        box->remove(shopId);
}

bool SalesRepository::_saleMateriallyEqual(const Sale &a, const Sale &b)
{
    const auto near = [](double x, double y) { return std::abs(x - y) < 0.001; };
    return near(a.refundedInPrimaryCurrency, b.refundedInPrimaryCurrency) &&
           near(a.costInPrimaryCurrency, b.costInPrimaryCurrency) &&
           near(a.paidInPrimaryCurrency, b.paidInPrimaryCurrency) &&
           near(a.dueInPrimaryCurrency, b.dueInPrimaryCurrency) &&
           near(a.totalInPrimaryCurrency, b.totalInPrimaryCurrency) && a.items.size() == b.items.size();
}

QCoro::Task<QList<Sale>> SalesRepository::getSalesForDateRange(QString shopId, QDateTime start, QDateTime end,
                                                                std::optional<QString> sellerId)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end));
    bool anyHeld = false;
    QList<Sale> inRange = localRange(shopId, from, endBound, sellerId, anyHeld);
    if (!anyHeld) {
        forgetSalesBoxWholeIfEmpty(shopId);
    } else if (isSalesBoxWhole(shopId)) {
        startDetached(topUpFromCloud(this, m_alive, shopId, from, endBound), u"sales top-up"_s);
        co_return inRange;
    }
    // This machine may hold only part of the shop's sales: the cloud's whole range comes first.
    std::exception_ptr failure;
    try {
        co_await fetchFromFirebase(shopId, from, endBound);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing to answer: the report shows the failure, never "no sales".
        if (!anyHeld)
            std::rethrow_exception(failure);
        qCInfo(lcSalesRepository) << "sales of" << shopId << "answered from this machine alone: the cloud failed";
        co_return inRange;
    }
    co_return localRange(shopId, from, endBound, sellerId, anyHeld);
}

QCoro::Task<int> SalesRepository::fetchFromFirebase(QString shopId, Timestamp start, Timestamp endBound)
{
    if (!co_await isOnlineQuick())
        throw CloudError(cloud_codes::unavailable, u"the shop's sales can't be read from the cloud offline"_s);
    const std::shared_ptr<bool> alive = m_alive;
    CloudDatabase &cloud = database();
    std::optional<DocumentSnapshot> last;
    int fetched = 0;
    for (;;) {
        const CloudQuery page = rangePage(shopId, kCollection, start, endBound, last);
        const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, page]() { return cloud.get(page); };
        const QuerySnapshot snapshot = co_await executeWithRetry<QuerySnapshot>(read);
        if (!*alive)
            co_return fetched;
        // The cloud's copies as they are: stored for the next read, never queued back.
        storeCloudSales(shopId, readCloudSales(snapshot.docs()));
        fetched += static_cast<int>(snapshot.size());
        if (snapshot.size() < kCloudFillLimit)
            break;
        last = snapshot.docs().last();
    }
    co_return fetched;
}

std::shared_ptr<SalesRepository::SalesStream> SalesRepository::getSalesForDateRangeStream(const QString &shopId,
                                                                                         const QDateTime &start,
                                                                                         const QDateTime &end)
{
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end));
    DeltaStreamArgs<Sale> args = streamArgs(shopId);
    args.label = u"SalesReport_"_s + shopId + u'_' + start.toUTC().toString(Qt::ISODateWithMs);
    args.query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}))
                     .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(from))
                     .where(u"createdAt", FilterOp::Less, QVariant::fromValue(endBound))
                     .orderBy(u"createdAt", Direction::Descending);
    // The stream's completeness test counts the shop's whole box against the range's documents,
    // which says nothing about the range: the range's own read below pages it instead.
    args.fillWholeQuery = false;
    // freshLocalLoader: the box's range as the range read answers it, read anew each time.
    args.loadLocal = [this, shopId, from, endBound] {
        bool anyHeld = false;
        return localRange(shopId, from, endBound, std::nullopt, anyHeld);
    };
    if (!isSalesBoxWhole(shopId))
        startDetached(fillRangeFromCloud(this, m_alive, shopId, from, endBound), u"sales range fill"_s);
    using Passed = MappedDeltaStream<ListDeltaStream<Sale>, QList<Sale>>;
    return Passed::create(deltaStream(std::move(args)), [](const QList<Sale> &sales) { return sales; });
}

QCoro::Task<void> SalesRepository::fillRangeFromCloud(SalesRepository *self, std::shared_ptr<bool> alive,
                                                      QString shopId, Timestamp start, Timestamp endBound)
{
    try {
        if (*alive)
            co_await self->fetchFromFirebase(shopId, start, endBound);
    } catch (const std::exception &e) {
        if (*alive)
            qCInfo(lcSalesRepository) << "sales range of" << shopId << "not read from the cloud:" << e.what();
    }
}

QCoro::Task<QList<Sale>> SalesRepository::getSalesByClientId(QString shopId, QString clientId)
{
    if (!co_await isOnlineQuick())
        throw CloudError(cloud_codes::unavailable, u"the client's sales can't be read offline"_s);
    const CloudQuery query = clientQuery(shopId, kCollection, clientId);
    CloudDatabase &cloud = database();
    const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, query]() { return cloud.get(query); };
    // One attempt within the cloud call's time-out: the statement waits on it.
    const QuerySnapshot snapshot = co_await executeWithRetry<QuerySnapshot>(read, 1);
    QList<Sale> sales = readCloudSales(snapshot.docs());
    std::stable_sort(sales.begin(), sales.end(), newestFirst);
    co_return sales;
}

QList<Sale> SalesRepository::localSalesOfClient(const QString &shopId, const QString &clientId) const
{
    const QString prefix = shopId + u'_';
    const auto select = [&](const QString &key, const QVariant &stored, const Sale *sale) {
        if (!key.startsWith(prefix))
            return false;
        if (sale)
            return sale->clientId == clientId;
        const QVariant client = stored.toMap().value(u"clientId"_s);
        return client.typeId() == QMetaType::QString && client.toString() == clientId;
    };
    // The whole of time a sale can carry is one window.
    const Timestamp earliest = Timestamp::fromMicros(Timestamp::kMinSeconds * 1'000'000);
    const Timestamp latest = Timestamp::fromMicros(Timestamp::kMaxSeconds * 1'000'000 + 999'999);
    QList<Sale> found;
    decodedSales().forEachInWindow(earliest, latest, select, [&](const QString &key, const Sale &sale) {
        if (sale.clientId != clientId)
            return;
        found.append(sale);
        found.last().id = key.mid(prefix.size());
    });
    return found;
}

QCoro::Task<std::optional<Sale>> SalesRepository::getSaleById(QString shopId, QString saleId)
{
    if (shopId.isEmpty() || saleId.isEmpty())
        co_return std::nullopt;
    try {
        if (std::optional<Sale> stored = SaleLocalRecords(localStorage()).getSale(shopId, saleId))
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
            CloudDatabase &cloud = self->database();
            const std::function<QCoro::Task<DocumentSnapshot>()> read = [&cloud, path]() { return cloud.get(path); };
            const DocumentSnapshot document = co_await self->executeWithRetry<DocumentSnapshot>(read);
            if (*alive && document.exists()) {
                const Sale sale = Sale::fromFirestore(document, self->clock());
                // The cloud's copy as it is: stored for the next read, never queued back.
                SaleLocalRecords(self->localStorage()).saveSale(shopId, sale);
            }
        }
    } catch (const std::exception &e) {
        qCInfo(lcSalesRepository) << "sale" << saleId << "not fetched:" << e.what();
    }
    fetching->remove(key);
}

QCoro::Task<std::optional<Sale>> SalesRepository::fetchSaleFromServer(QString shopId, QString saleId)
{
    try {
        if (shopId.isEmpty() || saleId.isEmpty() || !co_await isOnlineQuick())
            co_return std::nullopt;
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, kCollection, saleId});
        const DocumentSnapshot document =
            co_await withDeadline<DocumentSnapshot>(clock(), kServerReadTimeout, database().get(path), u"sale read"_s);
        if (!document.exists())
            co_return std::nullopt;
        const Sale sale = Sale::fromFirestore(document, clock());
        // Kept as the cloud holds it, never queued back; never over a copy whose writes (a return
        // recorded here, say) have not reached the cloud yet: that copy is the newer one.
        if (!hasLocalWrites(shopId, saleId))
            SaleLocalRecords(localStorage()).saveSale(shopId, sale);
        co_return sale;
    } catch (const std::exception &e) {
        qCInfo(lcSalesRepository) << "server copy of sale" << saleId << "not read:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<void> SalesRepository::topUpFromCloud(SalesRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                                  Timestamp start, Timestamp endBound)
{
    try {
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        const CloudQuery query = rangeQuery(shopId, kCollection, start, endBound);
        CloudDatabase &cloud = self->database();
        const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, query]() { return cloud.get(query); };
        const QuerySnapshot snapshot = co_await self->executeWithRetry<QuerySnapshot>(read);
        if (!*alive)
            co_return;
        // Only what a report adds up counts: the money and the number of lines.
        const int stored = self->storeCloudSales(shopId, self->readCloudSales(snapshot.docs()), Sameness::material);
        qCDebug(lcSalesRepository) << "topped up" << stored << "sales of" << shopId << "from the cloud";
    } catch (const std::exception &e) {
        if (*alive)
            qCInfo(lcSalesRepository) << "sales of" << shopId << "not topped up from the cloud:" << e.what();
    }
}

QList<Sale> SalesRepository::readCloudSales(const QList<DocumentSnapshot> &documents) const
{
    QList<Sale> sales;
    sales.reserve(documents.size());
    for (const DocumentSnapshot &document : documents) {
        try {
            sales.append(Sale::fromFirestore(document, clock()));
        } catch (const std::exception &e) {
            qCWarning(lcSalesRepository) << "left out unreadable cloud sale" << document.id() << ":" << e.what();
        }
    }
    return sales;
}

const Provider<SalesRepository> salesRepositoryProvider{
    "salesRepositoryProvider", [](ProviderContainer &c) {
        auto repository = std::make_shared<SalesRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
        repository->setRecordingServices({c.read(costLayerRepositoryProvider), c.read(inventoryRepositoryProvider),
                                          c.read(deadLetterStoreProvider).get(),
                                          c.read(unifiedArabicIdGeneratorProvider).get()});
        return repository;
    }};

} // namespace norvale
