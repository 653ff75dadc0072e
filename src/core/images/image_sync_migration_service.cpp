/*
 * Queues uploads for pictures that a shop's cloud documents still name by a local reference, and
 * deletes product and composite documents that hold no fields. A migration pass walks products,
 * composites, the logo and then products known only through their subcollections, and ends by
 * asking the sync service for a retry pass; the uploads themselves run elsewhere. The clean-up
 * pass shares the ghost search and the emptiness test with it, but deletes in the cloud directly.
 * Other work can change the queue during a co_await, so answers about what this machine still
 * writes are fetched afresh around the awaited calls. Cloud failures are caught and logged step by
 * step, which lets the later steps run.
 */
#include "core/images/image_sync_migration_service.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"
#include "core/config/cloud_providers.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_records.h"
#include "core/providers/clock_provider.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "shared/utils/timestamp_converter.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QVariantList>

#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcImageMigration, "norvale.images.migration")

namespace {

const QString kProducts = u"products"_s;
const QString kComposites = u"composite_products"_s;
const QString kShopId = u"shopId"_s;

// Subcollections whose documents carry the shop id, so their collection-group query can be
// limited to the shop.
bool carriesShopId(const QString &subcollection)
{
    // variants and modifiers answer false: their query runs without a shop filter, and
    // ghostParentPaths sorts the results by path instead.
    return subcollection == u"cost_layers"_s || subcollection == u"inventoryMovements"_s;
}

// Operations that create or write the document they name. Deletes, picture uploads (which never
// create the document) and sign-in markers do not.
bool writesDocument(SyncOperation operation)
{
    // An operation not named here falls to the default and counts as a write. That errs towards
    // keeping: a product counted wrongly is merely left undeleted, while a missed write could let
    // the clean-up delete a document about to be filled.
    switch (operation) {
    case SyncOperation::delete_:
    case SyncOperation::offlineAuth:
    case SyncOperation::offlineSignout:
    case SyncOperation::uploadProductImage:
    case SyncOperation::uploadShopLogo:
    case SyncOperation::uploadCompositeImage:
    case SyncOperation::createShop:  // writes the shop and its owner's employee record only
        return false;
    default:
        return true;
    }
}

// The entries of a record's picture list as texts; an absent list holds none.
QStringList imageEntries(const QVariantMap &data, const QString &path)
{
    // A missing key and a stored null both give an empty list without a warning; another type,
    // such as a single text, is logged.
    const QVariant value = data.value(u"imageUrls"_s);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        qCWarning(lcImageMigration) << "imageUrls of" << path << "is not a list; its pictures are left alone";
        return {};
    }
    // toList converts a QStringList as well, so both accepted types go through the same loop.
    QStringList entries;
    for (const QVariant &entry : value.toList())
        entries.append(entry.toString());
    return entries;
}

// To be called inside a catch block only: elsewhere std::current_exception gives a null pointer.
QString describeCurrent()
{
    return describeException(std::current_exception());
}

bool writesProduct(const SyncTransaction &t, const QString &shopId)
{
    // A record without a known operation does not count, and neither does a composite that happens
    // to share a product's id, since the collection must match too.
    return t.shopId == shopId && t.collection == kProducts && t.operation && writesDocument(*t.operation);
}

// The dates a subcollection document may carry: the sync engine's own stamp, then the records'.
const QStringList &ageFields()
{
    // The order has no effect on the result, as isYoung takes the newest date among them.
    static const QStringList names{u"lastSyncedAt"_s, u"createdAt"_s, u"timestamp"_s, u"updatedAt"_s};
    return names;
}

} // namespace

const QStringList &ImageSyncMigrationService::productSubcollections()
{
    // The ghost search and the deletion both walk this list. A subcollection left out of it would
    // neither reveal a ghost nor be emptied before its product goes, and Firestore does not delete
    // subcollections along with their document.
    static const QStringList names{u"cost_layers"_s, u"inventoryMovements"_s, u"variants"_s, u"modifiers"_s};
    return names;
}

// Keeps plain references and owns none of its collaborators, so each of them must outlive the
// service.
ImageSyncMigrationService::ImageSyncMigrationService(const PictureRecords &pictures, SyncService &sync, SyncQueue &queue,
                                                     DeadLetterStore &deadLetters, CloudDatabase &database,
                                                     LocalImageService &images, Clock &clock,
                                                     std::chrono::milliseconds gracePeriod)
    : m_pictures(pictures), m_sync(sync), m_queue(queue), m_deadLetters(deadLetters), m_database(database), m_images(images),
      m_clock(clock), m_gracePeriod(gracePeriod)
{
}

CloudPath ImageSyncMigrationService::shopPath(const QString &shopId)
{
    const QStringList segments{u"shops"_s, shopId};
    return CloudPath::fromSegments(segments);
}

// A document without data and one with an empty map are treated alike, so the same test serves
// listed documents and ghosts fetched by path. A single field, whatever its value, is enough to
// make a document no orphan.
bool ImageSyncMigrationService::hasNoData(const DocumentSnapshot &doc)
{
    return !doc.data() || doc.data()->isEmpty();
}

QString ImageSyncMigrationService::nextQueueId(const QString &prefix, const QString &id)
{
    // Two pictures queued within one microsecond (the fake clock in tests, a coarse system clock)
    // would share an id and the second would replace the first in the queue.
    qint64 micros = m_clock.now().toMicros();
    // With the last number at 1000 and the clock at 1000, or set back to 990, this gives 1001, and
    // the next call at the same time gives 1002. The numbers therefore keep rising for the life of
    // the service even when the clock does not.
    if (micros <= m_lastQueueMicros)
        micros = m_lastQueueMicros + 1;
    m_lastQueueMicros = micros;
    return prefix + id + u'_' + QString::number(micros);
}

// Built from the queue and the dead letters at each call, with nothing cached. The answer is a
// snapshot: after a co_await the caller has to ask again.
QSet<QString> ImageSyncMigrationService::productsStillWritten(const QString &shopId) const
{
    QSet<QString> ids;
    for (const SyncTransaction &t : m_queue.list().records) {
        if (writesProduct(t, shopId))
            ids.insert(t.targetDocumentId());
    }
    // A write that failed for good waits in the dead letters for someone to requeue it.
    for (const QVariantMap &letter : m_deadLetters.deadLetters()) {
        // The try sits inside the loop so that one letter that can't be decoded is skipped and the
        // others still count.
        try {
            const SyncTransaction t = SyncTransaction::fromMap(letter);
            if (writesProduct(t, shopId))
                ids.insert(t.targetDocumentId());
        } catch (...) {
            qCDebug(lcImageMigration) << "dead letter" << letter.value(u"id"_s).toString()
                                      << "not decoded:" << describeCurrent();
        }
    }
    return ids;
}

bool ImageSyncMigrationService::isStillWritten(const QString &shopId, const QString &productId) const
{
    if (productsStillWritten(shopId).contains(productId))
        return true;
    try {
        // A product with an empty picture list still has a value here: what counts is that the
        // local record exists, not that it has pictures.
        return m_pictures.productPictures(shopId, productId).has_value();
    } catch (...) {
        qCWarning(lcImageMigration) << "local products not readable; product" << productId
                                    << "kept:" << describeCurrent();
        // Failure answers yes on purpose of the callers' use: a product kept needlessly can be
        // deleted by a later run, one deleted needlessly is gone.
        return true;
    }
}

bool ImageSyncMigrationService::isStillWritten(const CloudPath &product) const
{
    // shops/{shopId}/products/{productId}
    const QStringList &s = product.segments();
    // For shops/s1/products/p1 index 1 is s1 and index 3 is p1. A path of any other length answers
    // false, which callers would read as free to delete, so pass product paths only.
    return s.size() == 4 && isStillWritten(s[1], s[3]);
}

// With a grace period of 24 hours, a createdAt 30 hours old and a lastSyncedAt 2 hours old, the
// newest date decides: 2 is below 24, so the document is young. At exactly 24 hours it no longer
// is. A date in the future gives a negative age and counts as young, even with a grace period of
// zero.
bool ImageSyncMigrationService::isYoung(const DocumentSnapshot &doc) const
{
    if (!doc.data())
        return true;
    std::optional<QDateTime> newest;
    for (const QString &field : ageFields()) {
        const TimestampReading reading = TimestampConverter::read(doc.data()->value(field));
        if (reading.isRead() && (!newest || reading.value > *newest))
            newest = reading.value;
    }
    if (!newest)
        return true;
    const qint64 age = m_clock.now().toMillis() - newest->toMSecsSinceEpoch();
    return age < m_gracePeriod.count();
}

// ---- migrateAll ----

QCoro::Task<ImageMigrationReport> ImageSyncMigrationService::migrateAll(QString shopId)
{
    ImageMigrationReport report;
    QSet<QString> countedOrphans;  // product paths already counted, so a ghost is not counted twice
    // Left without a value when the listing itself fails, which differs from the empty set of a
    // shop without products. Only a listing that came through is compared with the local products
    // below.
    std::optional<QSet<QString>> productIds;
    std::optional<QSet<QString>> compositeIds;

    // The member pointer tells the shared pass which counter of the report to raise. The last
    // field turns on the check for products still being written here.
    const PictureTarget products{kProducts, u"productId"_s, SyncOperation::uploadProductImage, u"productImage_"_s,
                                 &ImageMigrationReport::products, true};
    co_await queueCollectionPictures(shopId, products, report, countedOrphans, productIds);

    // Paths of empty composites land in countedOrphans as well, without effect on the ghost count,
    // whose candidates are product paths.
    const PictureTarget composites{kComposites, u"compositeId"_s, SyncOperation::uploadCompositeImage,
                                   u"compositeImage_"_s, &ImageMigrationReport::composites, false};
    co_await queueCollectionPictures(shopId, composites, report, countedOrphans, compositeIds);

    co_await queueLogo(shopId, report);

    // If the ghost count throws, the addition does not take place and the orphans counted by the
    // two passes above stand.
    try {
        report.orphans += co_await countGhostProducts(shopId, countedOrphans);
    } catch (...) {
        qCWarning(lcImageMigration) << "ghost products of" << shopId << "not counted:" << describeCurrent();
    }

    if (productIds)
        noteLocalOnlyProducts(shopId, *productIds);

    qCInfo(lcImageMigration) << "migration of" << shopId << report.toString();
    // Asked for last, when all the uploads found are queued, so that one pass can meet them all. A
    // failure here is only logged, since the caller should still get the report.
    try {
        co_await m_sync.triggerRetryProcessing();
    } catch (...) {
        qCWarning(lcImageMigration) << "retry pass after the migration failed:" << describeCurrent();
    }
    co_return report;
}

// Sorts each listed document into one of two paths: an empty one is counted as an orphan or passed
// over, and one with data has its picture entries checked and queued one by one.
QCoro::Task<void> ImageSyncMigrationService::queueCollectionPictures(QString shopId, PictureTarget target,
                                                                      ImageMigrationReport &report,
                                                                      QSet<QString> &countedOrphans,
                                                                      std::optional<QSet<QString>> &listedIds)
{
    try {
        const CloudQuery query = CloudQuery::collection(shopPath(shopId).child(target.collection));
        const QuerySnapshot listing = co_await m_database.get(query);
        listedIds.emplace();
        for (const DocumentSnapshot &doc : listing.docs()) {
            const QString id = doc.id();
            // Noted before the emptiness test, because an empty document still means that the
            // cloud knows the id.
            listedIds->insert(id);
            if (hasNoData(doc)) {
                // Only products get this reprieve; an empty composite is counted straight away.
                if (target.isProduct && isStillWritten(shopId, id)) {
                    qCDebug(lcImageMigration) << "empty product" << id << "is still being written by the sync queue";
                    continue;
                }
                ++report.orphans;
                countedOrphans.insert(doc.path().toString());
                continue;
            }
            const QString path = doc.path().toString();
            // Take three entries: a web address, a local reference with its file and a local
            // reference whose file is gone. The first is skipped, the second raises the upload
            // counter by 1 and the third raises missingFiles by 1.
            for (const QString &entry : imageEntries(*doc.data(), path)) {
                if (!LocalImageService::isLocalPath(entry))
                    continue;
                if (!m_images.getLocalImageFile(entry)) {
                    ++report.missingFiles;
                    qCDebug(lcImageMigration) << "picture file missing for" << path << entry;
                    continue;
                }
                // ImageUploadProcessor reads the record id and localImagePath back under these
                // same keys, so a key renamed here must be renamed there too.
                const QVariantMap data{{target.idField, id}, {kShopId, shopId}, {u"localImagePath"_s, entry}};
                SyncService::QueueOptions options;
                // Each picture needs a queue entry of its own, such as productImage_p1_1001. Under
                // a shared id a product's second picture would replace its first.
                options.queueIdOverride = nextQueueId(target.queueIdPrefix, id);
                m_sync.queueTransaction(target.operation, shopId, target.collection, id, data, options);
                // Raised after the call returns, so a picture whose queueing throws is not
                // counted. The number tells of uploads queued, not finished.
                ++(report.*target.uploads);
            }
        }
    } catch (...) {
        // Counts made before the failure stay in the report, and migrateAll goes on with its next
        // step.
        qCWarning(lcImageMigration) << "scan of" << target.collection << "of" << shopId
                                    << "ended early:" << describeCurrent();
    }
}

QCoro::Task<void> ImageSyncMigrationService::queueLogo(QString shopId, ImageMigrationReport &report)
{
    try {
        const CloudPath path = shopPath(shopId);
        const DocumentSnapshot shop = co_await m_database.get(path);
        // A missing shop document, like a logoUrl that is no local reference, ends the step
        // without touching the report.
        if (!shop.data())
            co_return;
        const QString logo = shop.data()->value(u"logoUrl"_s).toString();
        if (!LocalImageService::isLocalPath(logo))
            co_return;
        if (!m_images.getLocalImageFile(logo)) {
            ++report.missingFiles;
            qCDebug(lcImageMigration) << "logo file missing for" << shopId << logo;
            co_return;
        }
        // The logo upload reads exactly these two keys and fails when either is empty.
        const QVariantMap data{{kShopId, shopId}, {u"localLogoPath"_s, logo}};
        // The logo keeps the shop id as its queue id: a newer logo replaces an older one.
        m_sync.queueTransaction(SyncOperation::uploadShopLogo, shopId, u"shops"_s, shopId, data);
        report.logo = 1;
    } catch (...) {
        report.logo = 0;
        qCWarning(lcImageMigration) << "logo of" << shopId << "not queued:" << describeCurrent();
    }
}

// A listing of the products collection does not return a missing document, so ghosts are inferred
// from below, from the paths of the documents under them. The answer includes healthy products
// that merely have subcollections; callers must read each candidate and drop those with data.
QCoro::Task<QList<CloudPath>> ImageSyncMigrationService::ghostParentPaths(QString shopId)
{
    const CloudPath productsPath = shopPath(shopId).child(kProducts);
    QList<CloudPath> paths;
    QSet<QString> seen;
    for (const QString &name : productSubcollections()) {
        CloudQuery query = CloudQuery::collectionGroup(name);
        if (carriesShopId(name))
            query = query.where(kShopId, FilterOp::Equal, shopId);
        QuerySnapshot found;
        try {
            found = co_await m_database.get(query);
        } catch (...) {
            // The other subcollections can still reveal the same product, so one failed query
            // narrows the search instead of ending it.
            qCWarning(lcImageMigration) << "collection group" << name << "left out:" << describeCurrent();
            continue;
        }
        for (const DocumentSnapshot &doc : found.docs()) {
            // From shops/s1/products/p1/variants/v1 the first step up gives the variants
            // collection and the second gives p1. From
            // shops/s1/products/p1/variants/v1/modifiers/m1 the result is v1, whose own parent is
            // not the products collection, so it is dropped. Documents of other shops, which the
            // unfiltered queries can return, drop out by the same comparison.
            const CloudPath parent = doc.path().parent().parent();
            // Only documents directly below one of this shop's products: a variant's own
            // subcollection names a variant, not a product.
            if (!parent.isDocument() || parent.parent() != productsPath)
                continue;
            if (!seen.contains(parent.toString())) {
                seen.insert(parent.toString());
                paths.append(parent);
            }
        }
    }
    co_return paths;
}

// Reads the candidates one at a time, as a path found through a subcollection says nothing about
// the product document itself. Nothing is deleted on the strength of the answer; it only feeds the
// orphan count.
QCoro::Task<int> ImageSyncMigrationService::countGhostProducts(QString shopId, QSet<QString> alreadyCounted)
{
    int ghosts = 0;
    const QList<CloudPath> candidates = co_await ghostParentPaths(shopId);
    for (const CloudPath &path : candidates) {
        if (alreadyCounted.contains(path.toString()))
            continue;
        DocumentSnapshot doc;
        try {
            doc = co_await m_database.get(path);
        } catch (...) {
            // Unreadable is not missing: the product may be perfectly well.
            qCDebug(lcImageMigration) << "product" << path.toString() << "could not be read:" << describeCurrent();
            continue;
        }
        if (!hasNoData(doc))
            continue;
        // Asked only about candidates that turned out empty, which spares healthy products the
        // walk through queue and dead letters.
        if (isStillWritten(path)) {
            qCDebug(lcImageMigration) << "product" << path.toString() << "is still being written on this machine";
            continue;
        }
        ++ghosts;
    }
    co_return ghosts;
}

// Writes debug lines only and leaves report and queue alone. Uploads are queued from what cloud
// documents hold, so a product the cloud lacks has none queued by this service.
void ImageSyncMigrationService::noteLocalOnlyProducts(const QString &shopId, const QSet<QString> &cloudIds)
{
    try {
        for (const QString &id : m_pictures.productIds(shopId)) {
            if (!cloudIds.contains(id))
                qCDebug(lcImageMigration) << "product" << id << "of" << shopId
                                          << "exists only on this machine; its pictures are not queued";
        }
    } catch (...) {
        qCDebug(lcImageMigration) << "local products not compared:" << describeCurrent();
    }
}

// ---- cleanupOrphans ----

QCoro::Task<OrphanCleanupReport> ImageSyncMigrationService::cleanupOrphans(QString shopId)
{
    OrphanCleanupReport report;
    // Product paths decided on: deleted, or kept because the sync queue still writes them.
    QSet<QString> handled;
    // The kept count is not carried over: a product spared for its young documents shows up in the
    // log only. Partial results are added too, so subcollection documents deleted before a stop
    // still appear in the report.
    const auto absorb = [&report](const _OrphanDeleteResult &result) {
        report.subdocs += result.subdocs;
        report.errors += result.errors;
        if (result.parentDeleted)
            ++report.products;
    };

    // Empty product documents. An add the engine applies while the listing is under way leaves
    // the queue before the (older) listing is read: the queue before the listing counts too.
    try {
        const QSet<QString> writtenBefore = productsStillWritten(shopId);
        const CloudQuery query = CloudQuery::collection(shopPath(shopId).child(kProducts));
        const QuerySnapshot listing = co_await m_database.get(query);
        for (const DocumentSnapshot &doc : listing.docs()) {
            if (!hasNoData(doc))
                continue;
            // Entered before the decision, so that a product kept here is not judged a second time
            // by the ghost stage, which meets the same path if it has subcollection documents.
            handled.insert(doc.path().toString());
            // The two checks cover different moments: a write applied during the listing is in the
            // earlier set only, and one queued during the listing is seen by the fresh check only.
            if (writtenBefore.contains(doc.id()) || isStillWritten(doc.path())) {
                qCInfo(lcImageMigration) << "empty product" << doc.path().toString() << "kept: still written here";
                continue;
            }
            absorb(co_await _deleteOrphanProduct(doc.path()));
        }
    } catch (...) {
        // handled keeps the decisions made so far, so the ghost stage can go ahead after a failure
        // here.
        ++report.errors;
        qCWarning(lcImageMigration) << "products of" << shopId << "not listed:" << describeCurrent();
    }

    // Ghost products: missing or empty documents that subcollection documents hang under.
    try {
        const QList<CloudPath> candidates = co_await ghostParentPaths(shopId);
        for (const CloudPath &path : candidates) {
            if (handled.contains(path.toString()))
                continue;
            // Checked before the read too: an add that the engine applies while the read is under
            // way is gone from the queue when the read (taken earlier) still shows no product.
            if (isStillWritten(path)) {
                handled.insert(path.toString());
                qCInfo(lcImageMigration) << "ghost product" << path.toString() << "kept: still written here";
                continue;
            }
            DocumentSnapshot doc;
            try {
                doc = co_await m_database.get(path);
            } catch (...) {
                qCWarning(lcImageMigration) << "product" << path.toString() << "could not be read, left alone:"
                                            << describeCurrent();
                continue;
            }
            // Healthy products with subcollections leave the loop here.
            if (!hasNoData(doc))
                continue;
            handled.insert(path.toString());
            // The second check catches a write that was queued while the read was under way.
            if (isStillWritten(path)) {
                qCInfo(lcImageMigration) << "ghost product" << path.toString() << "kept: still written here";
                continue;
            }
            // A ghost also raises the product count once the delete call on its path returns, even
            // if no document was there.
            absorb(co_await _deleteOrphanProduct(path));
        }
    } catch (...) {
        qCWarning(lcImageMigration) << "ghost products of" << shopId << "not cleaned:" << describeCurrent();
    }

    // Empty composite documents.
    try {
        const CloudQuery query = CloudQuery::collection(shopPath(shopId).child(kComposites));
        const QuerySnapshot listing = co_await m_database.get(query);
        for (const DocumentSnapshot &doc : listing.docs()) {
            if (!hasNoData(doc))
                continue;
            // Each delete has its own try: with three empty composites and a failure on the
            // second, the report gains 2 composites and 1 error.
            try {
                co_await m_database.deleteDocument(doc.path());
                ++report.composites;
            } catch (...) {
                ++report.errors;
                qCWarning(lcImageMigration) << "composite" << doc.path().toString()
                                            << "not deleted:" << describeCurrent();
            }
        }
    } catch (...) {
        ++report.errors;
        qCWarning(lcImageMigration) << "composites of" << shopId << "not listed:" << describeCurrent();
    }

    qCInfo(lcImageMigration) << "clean-up of" << shopId << report.toString();
    co_return report;
}

// Works in the order list, judge, delete, with the product document last. A subcollection document
// whose delete fails does not hold back the product's own delete; it keeps the path visible to
// ghostParentPaths, so a later run can take it up again.
QCoro::Task<ImageSyncMigrationService::_OrphanDeleteResult> ImageSyncMigrationService::_deleteOrphanProduct(CloudPath product)
{
    _OrphanDeleteResult result;
    // Everything is listed before anything is deleted: one young document anywhere under the
    // product means another till may be sending it, and then all of it stays.
    QList<DocumentSnapshot> subdocs;
    for (const QString &name : productSubcollections()) {
        // The sync queue may have been handed the product meanwhile: from then on it is no orphan.
        if (isStillWritten(product)) {
            qCInfo(lcImageMigration) << "product" << product.toString() << "queued during its clean-up; stopped";
            co_return result;
        }
        try {
            const CloudQuery query = CloudQuery::collection(product.child(name));
            const QuerySnapshot listing = co_await m_database.get(query);
            subdocs.append(listing.docs());
        } catch (...) {
            ++result.errors;
            qCWarning(lcImageMigration) << name << "of" << product.toString() << "not listed:" << describeCurrent();
        }
    }
    // The last listing was awaited too, so the question is put once more. From here to the first
    // delete nothing is awaited.
    if (isStillWritten(product)) {
        qCInfo(lcImageMigration) << "product" << product.toString() << "queued during its clean-up; stopped";
        co_return result;
    }
    // Counts every young document instead of stopping at the first, so that the log line can give
    // their number.
    for (const DocumentSnapshot &doc : subdocs) {
        if (isYoung(doc))
            ++result.kept;
    }
    if (result.kept > 0) {
        qCInfo(lcImageMigration) << "product" << product.toString() << "kept:" << result.kept
                                 << "documents under it are younger than the grace period";
        co_return result;
    }
    // A failed delete is counted and the loop goes on: of five documents with one failure, subdocs
    // ends at 4 and errors at 1.
    for (const DocumentSnapshot &doc : subdocs) {
        try {
            co_await m_database.deleteDocument(doc.path());
            ++result.subdocs;
        } catch (...) {
            ++result.errors;
            qCWarning(lcImageMigration) << doc.path().toString() << "not deleted:" << describeCurrent();
        }
    }
    // The deletes above were awaited, so a write may have been queued meanwhile. The product
    // document then stays for it, and the result still reports the subcollection documents already
    // deleted.
    if (isStillWritten(product)) {
        qCInfo(lcImageMigration) << "product" << product.toString() << "queued during its clean-up; kept";
        co_return result;
    }
    try {
        co_await m_database.deleteDocument(product);
        result.parentDeleted = true;
    } catch (...) {
        ++result.errors;
        qCWarning(lcImageMigration) << product.toString() << "not deleted:" << describeCurrent();
    }
    co_return result;
}

const Provider<ImageSyncMigrationService> imageSyncMigrationServiceProvider{
    "imageSyncMigrationServiceProvider", [](ProviderContainer &c) {
        // Read first, so every handle outlives the service (the container releases in reverse).
        auto pictures = c.read(pictureRecordsProvider);
        auto sync = c.read(syncServiceProvider);
        auto queue = c.read(syncQueueProvider);
        auto deadLetters = c.read(deadLetterStoreProvider);
        auto database = c.read(firestoreProvider);
        auto images = c.read(localImageServiceProvider);
        auto clock = c.read(clockProvider);
        bool ok = false;
        // A missing or unreadable setting leaves ok false and gives the default, as does a
        // negative number. A value of 0.5 becomes 1,800,000 milliseconds, and 0 is accepted, which
        // leaves only undated or future-dated documents young. The value is read when the service
        // is created, so a later change does not reach an existing one.
        const double hours = QSettings().value(ImageSyncMigrationService::kGracePeriodKey).toDouble(&ok);
        const std::chrono::milliseconds grace =
            ok && hours >= 0 ? std::chrono::milliseconds(static_cast<qint64>(hours * 3'600'000))
                             : std::chrono::milliseconds(ImageSyncMigrationService::kDefaultGracePeriod);
        return std::make_shared<ImageSyncMigrationService>(*pictures, *sync, *queue, *deadLetters, *database, *images,
                                                           *clock, grace);
    }};

} // namespace norvale
