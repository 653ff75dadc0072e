/*
 * Keeps a shop's bundles in local storage and brings them in line with the cloud collection. Reads
 * answer from the local box when it holds anything and start a detached merge; an empty box waits
 * for the cloud. Writes go through the base class's local-first calls, which receive the cloud
 * form and a callback that saves or deletes the local form. The merge respects changes still
 * queued here, and two shared values, an alive flag and a running count, link detached merges to
 * the repository.
 */
#include "features/products/data/composite_product_repository.h"

#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"

#include <QLoggingCategory>
#include <QUuid>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcComposites, "norvale.products.composites")

namespace norvale {

CompositeProductRepository::CompositeProductRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                                       SyncService &sync, CloudAuth *auth,
                                                       RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment)
{
}

// A detached merge holds its own share of this flag and tests it after its online check, so it
// does not begin a fetch on a destroyed repository.
CompositeProductRepository::~CompositeProductRepository()
{
    *m_alive = false;
}

CloudPath CompositeProductRepository::_compositesCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

// Errors are not caught here; getAll handles those of its own read.
QList<CompositeProduct> CompositeProductRepository::_loadAllLocal(const QString &shopId) const
{
    QList<CompositeProduct> out;
    for (const QVariantMap &map : localStorage().getAllCompositeProducts(shopId))
        out.append(CompositeProduct::fromMap(map, clock()));
    return out;
}

// The shop id is taken by value because the coroutine suspends, and a reference could dangle by
// the time it resumes.
QCoro::Task<QList<CompositeProduct>> CompositeProductRepository::_fetchAndCacheAll(QString shopId, bool keepQueued) const
{
    const QuerySnapshot snapshot = co_await database().get(CloudQuery::collection(_compositesCollection(shopId)));
    // Read after the cloud answer has arrived, so a change queued while the request was under way
    // is protected too. Read earlier, it would miss that change and the older cloud copy would
    // overwrite it.
    const QSet<QString> queued = keepQueued ? delta_streams::queuedDocumentIds(localStorage(), kCollection) : QSet<QString>();
    // The ids come from the snapshot itself, not from the parsed bundles, so the deletion step
    // does not depend on which documents readDocuments returns.
    QSet<QString> inCloud;
    for (const DocumentSnapshot &doc : snapshot.docs())
        inCloud.insert(doc.id());
    const Clock &at = clock();
    const QList<CompositeProduct> fetched = delta_streams::readDocuments<CompositeProduct>(
        localStorage(), snapshot.docs(), [&at](const DocumentSnapshot &doc) { return CompositeProduct::fromFirestore(doc, at); });
    for (const CompositeProduct &composite : fetched) {
        // A bundle changed here and not yet sent is newer than the cloud's copy.
        if (composite.id.isEmpty() || queued.contains(composite.id))
            continue;
        localStorage().saveCompositeProduct(shopId, composite.id, composite.toMap());
    }
    // The listing is the whole collection: a bundle it lacks was deleted on another till, unless
    // this till's own add of it has not reached the cloud.
    QStringList local;
    // The box is read again after the saves. With a, b and c in the box and a and b in the cloud,
    // c is deleted, unless it is still unsent.
    for (const QVariantMap &map : localStorage().getAllCompositeProducts(shopId))
        local.append(map.value(u"id"_s).toString());
    const QStringList gone =
        delta_streams::vanishedIds(local, inCloud, delta_streams::unsentDocumentIds(localStorage(), kCollection));
    for (const QString &id : gone)
        localStorage().deleteCompositeProduct(shopId, id);
    // This is the list as the cloud gave it, not the box after the merge, so a queued local change
    // does not show in it.
    co_return fetched;
}

// Static, with shares of the flag and the counter held in the coroutine's own frame: both stay
// valid if the repository is destroyed while the task is suspended.
QCoro::Task<void> CompositeProductRepository::mergeInBackground(const CompositeProductRepository *self,
                                                                std::shared_ptr<bool> alive,
                                                                std::shared_ptr<int> merging, QString shopId)
{
    // A count rather than a flag, since several reads can start overlapping merges; isMerging
    // stays true until the last one ends. It is raised before the first suspension.
    ++*merging;
    try {
        // The order matters: the flag is tested after the wait, because the repository may have
        // gone in the meantime.
        if (co_await self->isOnlineQuick() && *alive)
            co_await self->_fetchAndCacheAll(shopId, true);
    } catch (const std::exception &e) {
        qCInfo(lcComposites) << "Could not fetch composites from Firestore:" << e.what();
    }
    // The catch above ends a failed merge quietly, so this line is reached then too and the count
    // returns to 0.
    --*merging;
}

QCoro::Task<QList<CompositeProduct>> CompositeProductRepository::getAll(QString shopId) const
{
    QList<CompositeProduct> local;
    try {
        local = _loadAllLocal(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcComposites) << "local composites unreadable:" << e.what();
        // An unreadable box ends the call here; it is not treated as an empty one, so no cloud
        // fetch follows.
        co_return QList<CompositeProduct>();
    }
    if (!local.isEmpty()) {
        startDetached(mergeInBackground(this, m_alive, m_merging, shopId), u"composite merge"_s);
        co_return local;
    }
    try {
        // The await has to stay inside the try: returning the task unawaited would let a failed
        // fetch escape the catch.
        co_return co_await _fetchAndCacheAll(shopId, true);
    } catch (const std::exception &e) {
        qCInfo(lcComposites) << "Could not fetch composites from Firestore:" << e.what();
        co_return QList<CompositeProduct>();
    }
}

QCoro::Task<std::optional<CompositeProduct>> CompositeProductRepository::add(CompositeProduct composite,
                                                                             QString shopId) const
{
    try {
        const QString id = composite.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : composite.id;
        const Timestamp now = clock().now();
        // The values are positional, so they depend on the order of the fields in Changes. One
        // clock reading serves both times, which makes them equal.
        const CompositeProduct stored = composite.copyWith({now, id, std::nullopt, now});
        // The cloud form and the local form are both made from the same stored bundle. The
        // callback captures locals by reference, so it must not be kept beyond this call.
        localFirstAdd(kCollection, stored.toFirestore(), id,
                      [&] { localStorage().saveCompositeProduct(shopId, id, stored.toMap()); }, shopId);
        co_return stored;
    } catch (const std::exception &e) {
        qCWarning(lcComposites) << "add failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<bool> CompositeProductRepository::update(CompositeProduct composite, QString shopId) const
{
    if (composite.id.isEmpty())
        co_return false;
    try {
        CompositeProduct::Changes changes;
        // Just the change time is set; the other fields go in as the caller passed them, so the
        // caller must hand over a complete bundle.
        changes.updatedAt = clock().now();
        const CompositeProduct stored = composite.copyWith(changes);
        localFirstUpdate(kCollection, stored.toFirestore(), stored.id,
                         [&] { localStorage().saveCompositeProduct(shopId, stored.id, stored.toMap()); }, shopId);
        // True means the local-first call did not throw; the cloud's answer is not awaited.
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcComposites) << "update failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> CompositeProductRepository::remove(QString compositeId, QString shopId) const
{
    try {
        // The id is the entire payload, as a delete needs no other field.
        localFirstDelete(kCollection, {{u"id"_s, compositeId}}, compositeId,
                         [&] { localStorage().deleteCompositeProduct(shopId, compositeId); }, shopId);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcComposites) << "delete failed:" << e.what();
        co_return false;
    }
}

const Provider<CompositeProductRepository> compositeProductRepositoryProvider{
    "compositeProductRepositoryProvider", [](ProviderContainer &c) {
        // The repository is given references and a raw pointer, not ownership, so these services
        // must outlive it. The first three are dereferenced and must exist; auth is passed as a
        // pointer and may be null.
        return std::make_shared<CompositeProductRepository>(*c.read(firestoreProvider),
                                                            *c.read(localStorageServiceProvider),
                                                            *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
