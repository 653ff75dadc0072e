/*
 * Keeps a shop's current gold board and its history in a local box and in the cloud. A save goes
 * to the box and to the sync queue without waiting for the cloud. A read starts from the box, asks
 * the cloud under a deadline, settles which data to show and brings the box in line with it. A
 * failed cloud read reaches the caller only when the box has nothing to show for that shop. Shops
 * share one box, so the keys begin with the shop's id.
 */
#include "features/gold/data/gold_price_service.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"

#include <QLoggingCategory>
#include <QMap>
#include <QUuid>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcGold, "norvale.gold.service")

namespace norvale {

GoldPriceService::GoldPriceService(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                   RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, nullptr, environment)
{
}

CloudPath GoldPriceService::_pricesCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

std::shared_ptr<Box> GoldPriceService::board() const
{
    return localStorage().box(kBox);
}

QString GoldPriceService::currentKey(const QString &shopId)
{
    return shopId + u"_current"_s;
}

QString GoldPriceService::historyPrefix(const QString &shopId)
{
    return shopId + u"_history_"_s;
}

// The shop id is taken by value so the coroutine has its own copy across the wait. The service
// itself must outlive the call, since clock() is used again afterwards.
QCoro::Task<std::optional<GoldPrices>> GoldPriceService::getCurrentPrices(QString shopId) const
{
    const std::shared_ptr<Box> box = board();
    std::optional<GoldPrices> local;
    if (const QVariant stored = box->get(currentKey(shopId)); stored.isValid())
        local = GoldPrices::fromMap(stored.toMap(), clock());

    std::optional<DocumentSnapshot> doc;
    std::exception_ptr failure;
    try {
        doc = co_await withDeadline<DocumentSnapshot>(clock(), kReadLimit,
                                                      database().get(_pricesCollection(shopId).child(kCurrentId)),
                                                      u"gold board read"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!local)
            std::rethrow_exception(failure);
        qCInfo(lcGold) << "the cloud's gold board is out of reach; this machine's board is shown";
        co_return local;
    }
    // A board missing in the cloud is not a failure: the box's board is returned, or nothing when
    // the box has none either.
    if (!doc->exists() || !doc->data())
        co_return local;
    const GoldPrices cloud = GoldPrices::fromMap(*doc->data(), clock());
    // A board saved here and not yet replayed is later than the cloud's.
    if (local && local->updatedAt > cloud.updatedAt)
        co_return local;
    // On equal times the cloud's board wins. It is written only when it differs, so an unchanged
    // read leaves the box alone.
    if (local != cloud)
        box->put(currentKey(shopId), cloud.toMap());
    co_return cloud;
}

GoldPriceHistory GoldPriceService::updatePrices(const GoldPrices &prices, const QString &shopId) const
{
    // Boxes open only outside a write group.
    const std::shared_ptr<Box> box = board();
    const QVariantMap current = prices.toMap();
    QueueOptions currentOptions;
    currentOptions.firestoreDocumentId = kCurrentId;
    // The board has one fixed id and key, so a save replaces the one before it, while the history
    // entry below gets a fresh id and the history grows.
    localFirstUpdate(kCollection, current, kCurrentId, [&] { box->put(currentKey(shopId), current); }, shopId,
                     currentOptions);

    GoldPriceHistory entry;
    // The prices are read back from the map just queued, so the returned entry has the form a
    // later read of that map gives.
    entry.prices = GoldPrices::fromMap(current, clock());
    entry.recordedAt = Timestamp::fromMicros(clock().now().toMicros());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantMap recorded = entry.toMap();
    // The id goes both to the queue and into the box key; getPriceHistory cuts it out of the key
    // again to match entries with cloud documents.
    localFirstAdd(kHistoryCollection, recorded, id, [&] { box->put(historyPrefix(shopId) + id, recorded); }, shopId);
    qCDebug(lcGold).noquote() << u"Gold prices queued for shop "_s + shopId + u" (offline-safe)"_s;
    return entry;
}

QCoro::Task<QList<GoldPriceHistory>> GoldPriceService::getPriceHistory(QString shopId) const
{
    const std::shared_ptr<Box> box = board();
    const QString prefix = historyPrefix(shopId);
    QMap<QString, GoldPriceHistory> byId;
    for (const QString &key : box->keys()) {
        // What follows the prefix is the entry's id: for shop s1, the key s1_history_ab12 gives
        // ab12, and s1_current does not match.
        if (key.startsWith(prefix))
            byId.insert(key.mid(prefix.size()), GoldPriceHistory::fromMap(box->get(key).toMap(), clock()));
    }

    std::optional<QuerySnapshot> snapshot;
    std::exception_ptr failure;
    try {
        const CloudQuery query = CloudQuery::collection(_pricesCollection(shopId).child(u"history/entries"))
                                     .orderBy(u"recordedAt", Direction::Descending)
                                     .limit(kHistoryLimit);
        snapshot = co_await withDeadline<QuerySnapshot>(clock(), kReadLimit, database().get(query),
                                                        u"gold history read"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (byId.isEmpty())
            std::rethrow_exception(failure);
        qCInfo(lcGold) << "the cloud's gold history is out of reach; this machine's boards are shown";
    } else {
        for (const DocumentSnapshot &doc : snapshot->docs()) {
            // When an id is found in both places, the cloud's entry replaces the box's, so it is
            // listed once.
            if (doc.data())
                byId.insert(doc.id(), GoldPriceHistory::fromMap(*doc.data(), clock()));
        }
    }

    QList<std::pair<QString, GoldPriceHistory>> entries;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        entries.append({it.key(), it.value()});
    // The map yields entries in id order and the stable sort keeps that order for equal times, so
    // the cut below picks the same entries for the same data.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second.recordedAt > b.second.recordedAt; });
    if (entries.size() > kHistoryLimit)
        entries.resize(kHistoryLimit);

    // This machine keeps only what it shows: the newest boards, the cloud's among them, so the
    // history reads offline too. A dropped entry's queue record still carries it to the cloud.
    QMap<QString, QVariant> added;
    QStringList shown;
    for (const auto &[id, entry] : entries) {
        const QString key = prefix + id;
        shown.append(key);
        // Keys the box already has are left out, so repeating a read with the same entries writes
        // nothing.
        if (!box->containsKey(key))
            added.insert(key, entry.toMap());
    }
    QStringList dropped;
    for (const QString &key : box->keys()) {
        if (key.startsWith(prefix) && !shown.contains(key))
            dropped.append(key);
    }
    try {
        // Adding comes before removing: when the add throws, the removal is skipped and the box
        // keeps its older entries. A standard exception from either is only logged, and the list
        // is still returned.
        if (!added.isEmpty())
            box->putAll(added);
        if (!dropped.isEmpty())
            box->removeAll(dropped);
    } catch (const std::exception &e) {
        qCWarning(lcGold) << "the gold history could not be kept on this machine:" << e.what();
    }

    QList<GoldPriceHistory> result;
    for (const auto &[id, entry] : entries)
        result.append(entry);
    co_return result;
}

// ---- providers ----

const Provider<GoldPriceService> goldPriceServiceProvider{
    "goldPriceServiceProvider", [](ProviderContainer &c) {
        return std::make_shared<GoldPriceService>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                  *c.read(syncServiceProvider));
    }};

} // namespace norvale
