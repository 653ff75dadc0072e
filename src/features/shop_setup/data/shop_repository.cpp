/*
 * Keeps shops in local storage and in the cloud. Lookups prefer a local copy and save what the
 * cloud returns; edits hand a local write and a queued change to the sync helpers together. The
 * stream saves cloud copies into the same local entries, which updateShop later compares with to
 * find what changed. A lookup that fails in the cloud returns an empty or false answer and marks
 * the ReadReport undecided, so a caller must check the report before concluding that there is no
 * shop.
 */
#include "features/shop_setup/data/shop_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/employees/domain/employee.h"
#include "features/shop_setup/data/local_references.h"
#include "features/shop_setup/domain/business_feature_config.h"
#include "features/employees/data/employee_local_records.h"

#include <QLoggingCategory>
#include <QUuid>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopRepository, "norvale.shop.repository")

namespace norvale {

namespace {

const QString kShops = u"shops"_s;
const QString kCreatedAt = u"createdAt"_s;
const QString kUpdatedAt = u"updatedAt"_s;
const QString kShopFeatures = u"shopFeatures"_s;

// A plain map that names the server's timestamp, so it can be queued like other data. Local writes
// take their time from clock() instead.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// Gives each edit its own queue id, so two edits of one shop don't share one; createShop uses the
// shop's id instead.
QString newQueueId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

CloudPath shopPath(const QString &shopId)
{
    return CloudPath::fromSegments({kShops, shopId});
}

// The two dates of the map form as ISO-8601 text, as an update saves and queues them.
QVariantMap withTextDates(QVariantMap map)
{
    for (const QString &key : {kCreatedAt, kUpdatedAt}) {
        const QVariant v = map.value(key);
        // Only a Timestamp is converted; a date that is null or already text stays as it is.
        if (v.metaType() == QMetaType::fromType<Timestamp>())
            map.insert(key, v.value<Timestamp>().toIso());
    }
    return map;
}

QVariantMap featureMap(const QMap<QString, bool> &features)
{
    QVariantMap out;
    for (auto it = features.begin(); it != features.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Runs a write and reports any failure in the one text the screens show.
template<typename Write>
void reportingFailure(const char *what, Write write)
{
    try {
        write();
    } catch (const std::exception &e) {
        // Logged here because the AppError below no longer carries the cause.
        qCWarning(lcShopRepository) << what << "failed:" << e.what();
        throw AppError(ShopRepository::kWriteFailed);
    }
}

} // namespace

// The key can also be an account's id, under which getShopByOwnerId stores a second copy. The
// shop's id is therefore worked out from the key and the map together, not taken straight from the
// key.
std::optional<Shop> ShopRepository::readLocal(const QString &key)
{
    const std::optional<QVariantMap> map = localStorage().getShop(key);
    if (!map)
        return std::nullopt;
    return Shop::fromMap(*map, Shop::storedEntryId(key, *map), clock());
}

void ShopRepository::saveLocal(const Shop &shop)
{
    localStorage().saveShop(shop.id, shop.toMap());
}

QCoro::Task<std::optional<Shop>> ShopRepository::getShop(QString shopId, ReadReport *report)
{
    if (std::optional<Shop> local = readLocal(shopId))
        co_return local;
    try {
        const DocumentSnapshot doc = co_await withDeadline<DocumentSnapshot>(
            clock(), kCloudReadLimit, database().get(shopPath(shopId)), u"Firebase fetch timeout after 10s"_s);
        // A missing document is a definite answer, so the report stays untouched, unlike in the
        // catch below.
        if (!doc.exists())
            co_return std::nullopt;
        Shop shop = Shop::fromFirestore(doc, clock());
        saveLocal(shop);
        co_return shop;
    } catch (const std::exception &e) {
        qCInfo(lcShopRepository) << "shop" << shopId << "not read from the cloud:" << e.what();
        markUndecided(report);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Shop>> ShopRepository::getShopByOwnerId(QString uid, ReadReport *report)
{
    try {
        // A copy under this key counts only if it names the account as its owner. This has its own
        // try block so that an unreadable copy costs just the shortcut and the cloud is still
        // asked.
        if (std::optional<Shop> local = readLocal(uid); local && local->ownerId == uid)
            co_return local;
    } catch (const std::exception &e) {
        qCInfo(lcShopRepository) << "the local copy under" << uid << "is unreadable; asking the cloud:" << e.what();
    }
    try {
        const CloudQuery query = CloudQuery::collection(kShops).where(u"ownerId", FilterOp::Equal, uid).limit(1);
        const QuerySnapshot found = co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query),
                                                                         u"Query by ownerId timed out"_s);
        if (found.isEmpty())
            co_return std::nullopt;
        Shop shop = Shop::fromFirestore(found.docs().first(), clock());
        saveLocal(shop);
        // Shop "s1" of account "u7" ends up under both "s1" and "u7", the second entry carrying
        // "s1" as its cross-reference. If the two ids are equal, the marked copy would replace the
        // plain one, so it is skipped.
        if (uid != shop.id) {
            // A later getShop(uid) finds the shop through this copy, offline too.
            QVariantMap reference = shop.toMap();
            reference.insert(Shop::kCrossReferenceKey, shop.id);
            localStorage().saveShop(uid, reference);
        }
        co_return shop;
    } catch (const std::exception &e) {
        qCInfo(lcShopRepository) << "no shop found for owner" << uid << ":" << e.what();
        markUndecided(report);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ShopRepository::checkShopExists(QString uid, ReadReport *report)
{
    try {
        // Presence is enough: the entry isn't parsed into a Shop. It may also be the
        // cross-reference copy of a shop with another id, whereas the cloud read below finds only
        // a shop whose document id is uid.
        if (localStorage().getShop(uid))
            co_return true;
        const DocumentSnapshot doc = co_await database().get(shopPath(uid));
        if (!doc.exists())
            co_return false;
        // A document that exists but can't be read as a Shop ends in the catch: false, but
        // undecided.
        saveLocal(Shop::fromFirestore(doc, clock()));
        co_return true;
    } catch (const std::exception &e) {
        qCInfo(lcShopRepository) << "shop of" << uid << "not checked:" << e.what();
        markUndecided(report);
    }
    co_return false;
}

// The callbacks hold this repository's pointer, so the repository must outlive the use of the
// stream. The shop id is captured by value because the reference may be gone when they run.
std::shared_ptr<DocDeltaStream<Shop>> ShopRepository::getShopStream(const QString &shopId)
{
    DocDeltaStreamArgs<Shop> args;
    args.documentPath = shopPath(shopId);
    args.boxName = kShops;
    args.fromDoc = [this](const DocumentSnapshot &doc) { return Shop::fromFirestore(doc, clock()); };
    args.loadLocal = [this, shopId]() -> std::optional<Shop> {
        try {
            const std::optional<QVariantMap> map = localStorage().getShop(shopId);
            if (map)
                return Shop::fromMap(*map, shopId, clock());
        } catch (const std::exception &e) {
            qCWarning(lcShopRepository) << "the local copy of shop" << shopId << "is unreadable:" << e.what();
        }
        return std::nullopt;
    };
    args.saveLocal = [this](Shop remote, std::optional<Shop> local) {
        return saveStreamedShop(std::move(remote), std::move(local));
    };
    return docDeltaStream(std::move(args));
}

QCoro::Task<void> ShopRepository::saveStreamedShop(Shop remote, std::optional<Shop> local)
{
    const QMap<QString, bool> localFeatures = local ? local->shopFeatures : QMap<QString, bool>();
    // If the check passes, the cloud copy is saved with the local switches put back, since saving
    // it as it came would wipe them here. That save comes before the upload because the local
    // write in updateShopFeatures only edits an entry that is already stored.
    if (shouldUploadLegacyFeatures(localFeatures, remote.shopFeatures)) {
        Shop kept = remote;
        kept.shopFeatures = localFeatures;
        saveLocal(kept);
        _uploadLocalFeatures(remote.id, localFeatures);
    } else {
        saveLocal(remote);
    }
    co_return;
}

void ShopRepository::_uploadLocalFeatures(const QString &shopId, const QMap<QString, bool> &features)
{
    // More snapshots can arrive before the queued switches reach the cloud; the set lets only the
    // first of them queue the upload for a shop.
    if (features.isEmpty() || m_featuresUploaded.contains(shopId))
        return;
    m_featuresUploaded.insert(shopId);
    try {
        updateShopFeatures(shopId, features);
    } catch (const std::exception &e) {
        // The next snapshot tries again.
        m_featuresUploaded.remove(shopId);
        qCWarning(lcShopRepository) << "the local features of shop" << shopId << "were not queued:" << e.what();
    }
}

void ShopRepository::updateShop(const Shop &shop)
{
    reportingFailure("shop update", [&] {
        Shop saved = shop;
        saved.updatedAt = clock().now();
        const QVariantMap map = withTextDates(saved.toMap());

        // The stored copy is what this machine last knew of the cloud record: only what differs
        // from it is this save's change.
        std::optional<QVariantMap> before;
        try {
            // Parsed and mapped like the new copy, so a field differs because of its value and not
            // because of the form it was stored in.
            if (const std::optional<Shop> stored = readLocal(shop.id))
                before = withTextDates(stored->toMap());
        } catch (const std::exception &e) {
            qCInfo(lcShopRepository) << "the stored copy of shop" << shop.id << "is unreadable; queueing all of it:" << e.what();
        }
        QVariantMap changed;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // If only the name went from "A" to "B", just the name is collected. The update time
            // is left out because it is new at each save and would make every save look like a
            // change. Without a readable stored copy, all other fields are collected.
            if (it.key() != kUpdatedAt && (!before || before->value(it.key()) != it.value()))
                changed.insert(it.key(), it.value());
        }
        // Only the queued change loses the references; the local copy keeps them. A save that
        // changed nothing but a local picture therefore leaves this map empty and queues nothing.
        changed = withoutLocalReferences(changed);

        // Holds references to this call's variables, so it is valid only until the call ends.
        const auto localWrite = [this, &shop, &map] { localStorage().saveShop(shop.id, map); };
        if (changed.isEmpty()) {
            localWrite();
            return;
        }
        // Added after the check for an empty map, which would otherwise never be empty.
        changed.insert(kUpdatedAt, serverTime());
        QueueOptions options;
        options.queueIdOverride = newQueueId();
        localFirstUpdate(kShops, changed, shop.id, localWrite, shop.id, options);
    });
}

void ShopRepository::updateShopFeatures(const QString &shopId, const QMap<QString, bool> &features)
{
    reportingFailure("shop features update", [&] {
        // The switches go out as one whole map, so features must hold all that are to remain;
        // updateShopFeatureEntries sends single switches.
        const QVariantMap data{{kShopFeatures, featureMap(features)}, {kUpdatedAt, serverTime()}};
        const auto localWrite = [this, &shopId, &features] {
            std::optional<QVariantMap> stored = localStorage().getShop(shopId);
            // With no stored copy nothing is written locally, rather than an entry made of two
            // fields.
            if (!stored)
                return;
            stored->insert(kShopFeatures, featureMap(features));
            stored->insert(kUpdatedAt, clock().now().toIso());
            localStorage().saveShop(shopId, *stored);
        };
        QueueOptions options;
        options.queueIdOverride = newQueueId();
        options.firestoreDocumentId = shopId;
        localFirstUpdate(kShops, data, shopId, localWrite, shopId, options);
    });
}

void ShopRepository::updateShopFeatureEntries(const QString &shopId, const QMap<QString, bool> &changes)
{
    // Without this return, an empty change would still queue a new update time.
    if (changes.isEmpty())
        return;
    reportingFailure("shop feature entries update", [&] {
        QVariantMap data{{kUpdatedAt, serverTime()}};
        // A change of switch "x" to true becomes the key "shopFeatures.x". As a Firestore field
        // path it names that one entry, so the other switches in the cloud keep their values.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            data.insert(kShopFeatures + u'.' + it.key(), it.value());
        const auto localWrite = [this, &shopId, &changes] {
            std::optional<QVariantMap> stored = localStorage().getShop(shopId);
            if (!stored)
                return;
            // Merged in the same way locally: stored {a: true, b: false} with the change {b: true}
            // gives {a: true, b: true}.
            QVariantMap features = stored->value(kShopFeatures).toMap();
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                features.insert(it.key(), it.value());
            stored->insert(kShopFeatures, features);
            stored->insert(kUpdatedAt, clock().now().toIso());
            localStorage().saveShop(shopId, *stored);
        };
        QueueOptions options;
        options.queueIdOverride = newQueueId();
        options.firestoreDocumentId = shopId;
        // Marks the dotted keys as paths; taken literally, they would be field names containing a
        // dot.
        options.fieldPaths = true;
        localFirstUpdate(kShops, data, shopId, localWrite, shopId, options);
    });
}

void ShopRepository::createShop(const std::optional<QString> &ownerEmail, const QString &ownerName, const Shop &shop)
{
    reportingFailure("shop creation", [&] {
        const Timestamp now = clock().now();
        Shop created = shop;
        // Replaces the caller's creation time, so the shop and its owner's record carry the same
        // moment.
        created.createdAt = now;
        const Employee owner{shop.ownerId, shop.id, ownerName, u"Owner"_s, ownerEmail, true, now};
        // ShopCreationReplay reads the maps back under these two keys, so they must change
        // together.
        const QVariantMap data{{u"shop"_s, created.toJson()}, {u"employee"_s, owner.toJson()}};
        QueueOptions options;
        // The shop's own id, so a repeated creation of the same shop carries the same queue id.
        options.queueIdOverride = shop.id;
        localFirstWrite(kShops, data, shop.id, SyncOperation::createShop, [this, &created] { saveLocal(created); },
                        shop.id, options);
    });
}

QCoro::Task<void> ShopRepository::verifyOwnerEmployeeRecord(QString shopId, QString uid)
{
    try {
        const CloudPath shop = shopPath(shopId);
        const CloudPath ownerPath = shop.child(u"employees"_s).child(uid);
        // An existing record is left alone whatever it contains, so its name, role and active
        // state aren't reset.
        if ((co_await database().get(ownerPath)).exists())
            co_return;
        const DocumentSnapshot shopDoc = co_await database().get(shop);
        // This throw goes no further than the catch below: the repair is optional, and its failure
        // ends as a log line.
        if (!shopDoc.exists())
            throw AppError(u"Shop does not exist, cannot create owner employee record"_s);
        const Shop found = Shop::fromFirestore(shopDoc, clock());
        // Takes the shop's creation time rather than the time of the repair.
        const Employee owner{uid, shopId, u"Shop Owner"_s, u"Owner"_s, std::nullopt, true, found.createdAt};
        EmployeeLocalRecords(localStorage()).saveEmployee(shopId, owner);
        queueTransaction(SyncOperation::add, shopId, u"employees"_s, uid, owner.toFirestore());
    } catch (const std::exception &e) {
        qCInfo(lcShopRepository) << "owner record of shop" << shopId << "not repaired:" << e.what();
    }
}

// The repository gets references and raw pointers to these services, so they must stay alive as
// long as it does.
const Provider<ShopRepository> shopRepositoryProvider{"shopRepositoryProvider", [](ProviderContainer &c) {
    return std::make_shared<ShopRepository>(
        *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
        c.read(firebaseAuthProvider).get(),
        RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
}};

} // namespace norvale
