/*
 * Reads, stores and completes stock counts, keeping a copy on this machine beside the cloud's.
 * Reads prefer the cloud's copy unless isAhead finds that the local one holds work the cloud
 * lacks. Writes go through the sync queue, and a count too large for one document has its lines
 * split over page documents queued ahead of it. Completion runs in steps: nextStepEnd picks how
 * many lines fit into one commit, and applyStep books their stock changes together with the new
 * appliedLineCount. That counter is what a resumed completion starts from, so it must move only in
 * the same saga as the stock it describes.
 */
#include "features/inventory/data/inventory_count_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_size.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/domain/product_variant.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QHash>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInventoryCounts, "norvale.inventory.counts")

namespace norvale {

namespace {

// Marker for a time the cloud fills in itself. It belongs in queued data only; local copies take
// clock().now() instead.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

CloudPath countsPath(const QString &shopId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, InventoryCountRepository::kCollection});
}

CloudPath countPath(const QString &shopId, const QString &sessionId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, InventoryCountRepository::kCollection, sessionId});
}

// Path relative to the shop, because the queue takes the shop id as a separate argument; pagePath
// builds the full path for direct reads.
QString pagesCollection(const QString &sessionId)
{
    return InventoryCountRepository::kCollection + u'/' + sessionId + u'/' + InventoryCountSession::kPagesCollection;
}

// Pages are named by their index, "0", "1" and so on, which must match the names queueWhole gives
// them.
CloudPath pagePath(const QString &shopId, const QString &sessionId, int page)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, InventoryCountRepository::kCollection, sessionId,
                                    InventoryCountSession::kPagesCollection, QString::number(page)});
}

SyncService::QueueOptions asDocument(const QString &docId)
{
    SyncService::QueueOptions options;
    options.firestoreDocumentId = docId;
    return options;
}

// The queue records a line's completion adds: its recount movement (the variant's stock, the
// movement, the product's stock) and its adjustment and stock log documents.
int recordsOfLine(const InventoryCountItem &item)
{
    if (!item.needsAdjustment())
        return 0;
    // Movement, product, adjustment and log make 4; the variant's own stock makes 5.
    return item.variantId ? 5 : 4;
}

// Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. nextStepEnd and applyStep both
// use it, so a step is sized for the very change it will book.
int wholeUnits(double quantity)
{
    return static_cast<int>(std::llround(quantity));
}

} // namespace

InventoryCountRepository::InventoryCountRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                                   SyncService &sync, CloudAuth *auth,
                                                   std::shared_ptr<InventoryRepository> inventory,
                                                   std::shared_ptr<KeyedLock> stockLock, UnifiedArabicIdGenerator &ids,
                                                   RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_inventory(std::move(inventory)),
      m_stockLock(std::move(stockLock)), m_ids(ids)
{
}

// ---- reads ----

bool InventoryCountRepository::isAhead(const InventoryCountSession &local, const InventoryCountSession &cloud) const
{
    // Any one of these tests is enough for the local copy to win over the cloud's. Entries not yet
    // queued exist nowhere but here.
    if (local.hasUnsentEntries)
        return true;
    // The last write is still waiting in the queue, so the cloud can't show it yet.
    if (local.pendingWriteId && syncService().isQueued(*local.pendingWriteId))
        return true;
    // A count closed here must not reopen because the cloud still has its older, open state.
    if (local.isClosed() && !cloud.isClosed())
        return true;
    // More lines applied here than the cloud knows of, e.g. 40 against 20. Taking the cloud's copy
    // would book those 20 lines again. On a tie the cloud wins.
    return local.appliedLineCount > cloud.appliedLineCount;
}

InventoryCountSession InventoryCountRepository::readDocument(const DocumentSnapshot &doc,
                                                            const QList<QVariantMap> &pages) const
{
    return InventoryCountSession::fromFirestore(doc, clock(), pages);
}

std::optional<InventoryCountSession> InventoryCountRepository::localCopy(const QString &shopId,
                                                                        const QString &sessionId) const
{
    return InventoryLocalRecords(localStorage()).getInventoryCount(shopId, sessionId);
}

// Lists counts from the cloud merged with this machine's, newest first. A failed cloud read is not
// passed on to the caller; the list then rests on the local counts.
QCoro::Task<QList<InventoryCountSession>> InventoryCountRepository::fetchSessions(QString shopId) const
{
    QList<InventoryCountSession> local = InventoryLocalRecords(localStorage()).getAllInventoryCounts(shopId);
    QList<InventoryCountSession> merged;
    try {
        const CloudQuery query =
            CloudQuery::collection(countsPath(shopId).toString()).orderBy(u"startedAt", Direction::Descending).limit(kListLimit);
        const QuerySnapshot snapshot =
            co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query), u"stock counts"_s);
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            if (!doc.data())
                continue;
            // The list shows no lines: a paged count's pages are read when it is opened.
            QVariantMap data = *doc.data();
            // Taken out of the map because no pages are read here, then set on the session again
            // so that it is still known to be paged.
            const int pages = data.take(u"itemPageCount"_s).toInt();
            // Caught per document, so one unreadable count drops out alone instead of ending the
            // whole list.
            try {
                InventoryCountSession s = InventoryCountSession::fromMap(doc.id(), data, clock());
                s.itemPageCount = pages;
                merged.append(std::move(s));
            } catch (const std::exception &e) {
                qCWarning(lcInventoryCounts) << "stock count" << doc.id() << "left out of the list:" << e.what();
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcInventoryCounts) << "the cloud's stock counts were not read; this machine's are listed:" << e.what();
    }
    // Counts the cloud's result lacks are added, and those ahead of the cloud replace its version;
    // otherwise the cloud's version stays.
    for (InventoryCountSession &mine : local) {
        const auto at = std::find_if(merged.begin(), merged.end(),
                                     [&](const InventoryCountSession &s) { return s.id == mine.id; });
        if (at == merged.end())
            merged.append(std::move(mine));
        else if (isAhead(mine, *at))
            *at = std::move(mine);
    }
    // The query was already sorted, but local counts were appended at the end, so the merged list
    // needs sorting again. Only then can it be cut to the limit without losing newer counts.
    std::stable_sort(merged.begin(), merged.end(), [](const InventoryCountSession &a, const InventoryCountSession &b) {
        return a.startedAt > b.startedAt;
    });
    if (merged.size() > kListLimit)
        merged.resize(kListLimit);
    co_return merged;
}

// Opens one count with all its lines. Unsent entries return at once, without asking the cloud. A
// cloud failure reaches the caller only if there is no local copy to fall back on.
QCoro::Task<std::optional<InventoryCountSession>> InventoryCountRepository::fetchSession(QString shopId,
                                                                                       QString sessionId) const
{
    std::optional<InventoryCountSession> local = localCopy(shopId, sessionId);
    if (local && local->hasUnsentEntries)
        co_return local;
    std::optional<InventoryCountSession> cloud;
    try {
        const CloudPath path = countPath(shopId, sessionId);
        const DocumentSnapshot doc =
            co_await withDeadline<DocumentSnapshot>(clock(), kCloudReadLimit, database().get(path), u"stock count"_s);
        if (doc.exists()) {
            QList<QVariantMap> pages;
            const int pageCount = doc.data()->value(u"itemPageCount"_s).toInt();
            // Pages are read one by one in index order, so the list position equals the page
            // number. A page without data adds an empty map and keeps the later ones in place.
            for (int p = 0; p < pageCount; ++p) {
                const CloudPath at = pagePath(shopId, sessionId, p);
                const DocumentSnapshot page = co_await withDeadline<DocumentSnapshot>(clock(), kCloudReadLimit,
                                                                                     database().get(at), u"stock count page"_s);
                pages.append(page.data().value_or(QVariantMap{}));
            }
            cloud = readDocument(doc, pages);
        }
    } catch (const std::exception &e) {
        if (!local)
            throw;
        qCWarning(lcInventoryCounts) << "stock count" << sessionId << "not read from the cloud; this machine's copy:" << e.what();
        co_return local;
    }
    // With no cloud document the local copy is the answer, and that may be empty too: the count
    // then exists in neither place.
    if (!cloud || (local && isAhead(*local, *cloud)))
        co_return local;
    // Failing to store the copy must not cost the caller a count that was read successfully.
    try {
        keepLocally(*cloud);
    } catch (const std::exception &e) {
        qCWarning(lcInventoryCounts) << "stock count" << sessionId << "read from the cloud not kept here:" << e.what();
    }
    co_return cloud;
}

// A timeout or read error is thrown to the caller; localProductDocuments gives the same type of
// result from local storage.
QCoro::Task<QList<DocumentSnapshot>> InventoryCountRepository::productDocuments(QString shopId) const
{
    const CloudQuery query =
        CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, u"products"_s}).toString());
    const QuerySnapshot snapshot =
        co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query), u"products"_s);
    co_return snapshot.docs();
}

QCoro::Task<QList<DocumentSnapshot>> InventoryCountRepository::variantDocuments(QString shopId, QString productId) const
{
    const CloudQuery query = CloudQuery::collection(
        CloudPath::fromSegments({u"shops"_s, shopId, u"products"_s, productId, u"variants"_s}).toString());
    const QuerySnapshot snapshot =
        co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query), u"variants"_s);
    co_return snapshot.docs();
}

// Wraps stored products as snapshots under their cloud paths, so callers can treat them like
// productDocuments' result. Products without an id are skipped, since the path can't be built.
QList<DocumentSnapshot> InventoryCountRepository::localProductDocuments(const QString &shopId) const
{
    QList<DocumentSnapshot> docs;
    for (const Product &product : ProductLocalRecords(localStorage()).getAllProducts(shopId)) {
        if (!product.id || product.id->isEmpty())
            continue;
        docs.append(DocumentSnapshot(CloudPath::fromSegments({u"shops"_s, shopId, u"products"_s, *product.id}),
                                     product.toFirestore()));
    }
    return docs;
}

// Local counterpart of variantDocuments, with the same snapshot type and cloud paths; entries
// without an id are left out.
QList<DocumentSnapshot> InventoryCountRepository::localVariantDocuments(const QString &shopId,
                                                                       const QString &productId) const
{
    QList<DocumentSnapshot> docs;
    for (const QVariantMap &stored : localStorage().getProductVariants(shopId, productId)) {
        const QString id = stored.value(u"id"_s).toString();
        if (id.isEmpty())
            continue;
        docs.append(DocumentSnapshot(
            CloudPath::fromSegments({u"shops"_s, shopId, u"products"_s, productId, u"variants"_s, id}), stored));
    }
    return docs;
}

// ---- writes ----

bool InventoryCountRepository::needsPages(const InventoryCountSession &session)
{
    if (session.itemPageCount > 0)
        return true;  // once paged, always: a document that went back to holding its lines would
                      // leave its pages behind it
    InventoryCountSession header = session;
    // Measures the document without its lines first, then adds the lines one at a time and stops
    // at the first that goes over. A total exactly at the limit still counts as fitting.
    header.items.clear();
    qint64 size = DocumentSize::of(countPath(session.shopId, session.id), header.toFirestore());
    const qint64 limit = DocumentSize::kMaxDocumentBytes - kDocumentReserve;
    for (const InventoryCountItem &item : session.items) {
        size += DocumentSize::ofValue(item.toMap());
        if (size > limit)
            return true;
    }
    return false;
}

void InventoryCountRepository::keepLocally(const InventoryCountSession &session) const
{
    InventoryLocalRecords(localStorage()).saveInventoryCount(session);
}

// Queues the count with all its lines, paged or not. The returned id is that of the count
// document's record, not a page's; callers keep it as pendingWriteId, which isAhead looks up in
// the queue.
QString InventoryCountRepository::queueWhole(const InventoryCountSession &session, SyncOperation operation) const
{
    SyncService &queue = syncService();
    const QString shopId = session.shopId;
    SyncService::QueueOptions own = asDocument(session.id);
    // Updates of one count each get a record of their own; the add's record is named by the count.
    if (operation != SyncOperation::add)
        own.queueIdOverride = u"count_"_s + session.id + u'_' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!needsPages(session))
        return queue.queueTransaction(operation, shopId, kCollection, session.id, session.toFirestore(), own).id;
    // Pages before the document that names them: a reader never finds the document without them.
    const int pages = std::max(session.itemPageCount, InventoryCountSession::pageCountFor(session.items.size()));
    // The page count never falls below the one already recorded: a count that had 3 pages and now
    // needs 2 still rewrites the third, so it doesn't keep outdated lines.
    for (int p = 0; p < pages; ++p) {
        const QString page = QString::number(p);
        queue.queueTransaction(SyncOperation::update, shopId, pagesCollection(session.id), page, session.pageMap(p),
                               asDocument(page));
    }
    return queue.queueTransaction(operation, shopId, kCollection, session.id, session.toPagedFirestore(pages), own).id;
}

// Queues first and stores second, because the local copy must carry the id of the queue record. If
// queueing throws, nothing is stored.
void InventoryCountRepository::queueNewSession(const InventoryCountSession &session) const
{
    InventoryCountSession stored = session;
    stored.hasUnsentEntries = false;
    // Recorded on the stored copy so that later writes of this count stay paged.
    if (needsPages(stored))
        stored.itemPageCount = InventoryCountSession::pageCountFor(stored.items.size());
    stored.pendingWriteId = queueWhole(stored, SyncOperation::add);
    keepLocally(stored);
}

// Sends the entries made so far. The work is done on a copy that is stored last: if queueing
// throws, the stored count still has its unsent flag and its entries remain known as unsent.
void InventoryCountRepository::queueProgress(const InventoryCountSession &session) const
{
    InventoryCountSession sent = session;
    // Only grows, for the same reason as in queueWhole: pages already written must stay covered.
    if (needsPages(sent))
        sent.itemPageCount = std::max(sent.itemPageCount, InventoryCountSession::pageCountFor(sent.items.size()));
    sent.pendingWriteId = queueWhole(sent, SyncOperation::update);
    sent.hasUnsentEntries = false;
    keepLocally(sent);
}

// Closes a count without touching stock. Only the status and closing time are sent, not the lines;
// the local copy is saved as part of the same saga. The cancelled copy is returned, and the
// argument stays as it was.
InventoryCountSession InventoryCountRepository::queueCancellation(const InventoryCountSession &session) const
{
    InventoryCountSession cancelled = session;
    cancelled.status = InventoryCountSession::kCancelled;
    // The local copy needs a real time now, while the cloud sets its own below, so the two can
    // differ slightly.
    cancelled.completedAt = clock().now();
    SagaScope saga = beginSaga(u"count_cancel_"_s + session.id);
    saga.write(SyncOperation::update, session.shopId, kCollection, session.id,
               {{u"status"_s, InventoryCountSession::kCancelled}, {u"completedAt"_s, serverTime()}},
               [this, cancelled] { keepLocally(cancelled); }, asDocument(session.id));
    saga.commit();
    return cancelled;
}

// Marks the product as deleted rather than removing its document. Nothing changes in local storage
// here.
void InventoryCountRepository::queueGhostDelete(const QString &shopId, const QString &productId) const
{
    syncService().queueTransaction(SyncOperation::update, shopId, u"products"_s, productId,
                                   {{u"isDeleted"_s, true}, {u"updatedAt"_s, serverTime()}}, asDocument(productId));
}

// ---- completion ----

qsizetype InventoryCountRepository::nextStepEnd(const QString &shopId, const QList<InventoryCountItem> &items,
                                                qsizetype from) const
{
    // The layers holding stock, by product: a shortage takes from at most as many.
    QHash<QString, int> holding;
    // Layers with less than one unit left don't count, since shortages are booked in whole units.
    for (const CostLayer &layer : InventoryLocalRecords(localStorage()).getAllCostLayers(shopId)) {
        if (layer.remainingQuantity >= 1)
            ++holding[layer.productId];
    }
    // Starts at 1 because applyStep ends each step with an update of the count itself, whatever
    // its lines need.
    int records = 1;  // the count's own update
    qsizetype end = from;
    // Adds lines until the next would exceed the limit. A shortage of 3 on a variant whose product
    // has 2 layers with stock costs 5 + 2 + 2 = 9 records. Lines needing no adjustment cost 0 and
    // join the step freely.
    while (end < items.size()) {
        const InventoryCountItem &item = items[end];
        int more = recordsOfLine(item);
        if (more > 0) {
            const int variance = wholeUnits(item.variance);
            // The product's cost and expiry refreshed from its layers, and the layers themselves.
            if (variance > 0)
                more += 2;
            else if (variance < 0)
                more += 2 + std::min(-variance, holding.value(item.productId));
        }
        // Tested before the line is added, so a line is taken whole or left for the next step. If
        // not even the first one fits, the result equals from.
        if (CloudSyncWriter::writesOfBatch(records + more) > kCloudWritesPerCommit)
            break;
        records += more;
        ++end;
    }
    return end;
}

// Makes sure the variant is stored locally before a movement changes it. Returns early if it is
// there; otherwise it is read from the cloud, and a failed read is thrown to applyStep.
QCoro::Task<void> InventoryCountRepository::ensureVariantHere(QString shopId, QString productId, QString variantId) const
{
    for (const QVariantMap &stored : localStorage().getProductVariants(shopId, productId)) {
        if (stored.value(u"id"_s).toString() == variantId)
            co_return;
    }
    // The count read the variant from the cloud; the movement changes the copy kept here.
    const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, u"products"_s, productId, u"variants"_s, variantId});
    const DocumentSnapshot doc =
        co_await withDeadline<DocumentSnapshot>(clock(), kCloudReadLimit, database().get(path), u"variant"_s);
    if (!doc.exists())
        co_return;  // the movement reports the variant missing
    // Product and shop are set from the arguments, so the stored copy names its owners whatever
    // the document's fields hold.
    ProductVariant variant = ProductVariant::fromFirestore(doc, clock());
    variant.productId = productId;
    variant.shopId = shopId;
    localStorage().saveProductVariant(shopId, variantId, variant.toMap());
}

// Books the lines from appliedLineCount up to, but not including, end in a single saga, and
// returns the session with its progress moved on. Pass that result to the next step: using the old
// session again would start from the same line.
QCoro::Task<InventoryCountSession> InventoryCountRepository::applyStep(InventoryCountSession session, qsizetype end,
                                                                       bool last) const
{
    const QString shopId = session.shopId;
    const qsizetype from = session.appliedLineCount;
    QList<qsizetype> lines;
    QStringList keys;
    // Collects the indexes of lines to adjust and their lock keys. Skipped lines still count as
    // applied, since progress is set to end.
    for (qsizetype i = from; i < end; ++i) {
        const InventoryCountItem &item = session.items[i];
        if (!item.needsAdjustment())
            continue;
        lines.append(i);
        keys.append(stockLockKey(shopId, item.productId));
        // Done before the saga begins and the keys are taken, so that a slow or failed cloud read
        // holds up no sale and leaves nothing staged.
        if (item.variantId)
            co_await ensureVariantHere(shopId, item.productId, *item.variantId);
    }

    SagaScope saga = beginSaga(u"count_"_s + session.id + u'_' + QString::number(end));
    // Every product of the step at once, in sorted order: keys taken line by line could wait in
    // a circle with a sale that holds two of them.
    co_await holdKeysInOrder(saga, *m_stockLock, keys);
    // One id per adjusted line, matched by position: movementIds[n] belongs to lines[n]. A step
    // without adjustments asks for none.
    const QStringList movementIds =
        lines.isEmpty() ? QStringList{} : m_ids.generateIds(DocumentType::inventoryMovement, int(lines.size()));
    const QString adjustmentReason = u"جرد المخزون - "_s + session.name;
    const QString logReason = u"جرد: "_s + session.name;

    // Each line adds three things to the saga: the stock movement, the adjustment document and the
    // stock log entry.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const InventoryCountItem &item = session.items[lines[n]];
        const int variance = wholeUnits(item.variance);
        InventoryMovementRequest request;
        request.movementId = movementIds[n];
        request.shopId = shopId;
        request.productId = item.productId;
        request.variantId = item.variantId;
        request.type = InventoryMovementType::recount;
        // The movement carries the difference, not the counted figure: 10 in the system and 8
        // counted gives -2.
        request.quantityChange = variance;
        request.notes = logReason;
        // With the saga passed in, the movement joins this step's commit. If it throws, the step
        // ends before commit and its progress is not recorded.
        co_await m_inventory->addInventoryMovement(request, &saga);

        // An explicit null, so the field is present in the document even for a product without
        // variants.
        const QVariant variantId = item.variantId ? QVariant(*item.variantId) : QVariant::fromValue(nullptr);
        const double counted = item.countedStock.value_or(0);
        const QString adjustmentId = CloudDatabase::newDocumentId();
        // No local write goes with this document or the log below; they are meant for the cloud
        // only. Both keep the unrounded variance, while the movement uses whole units.
        saga.write(SyncOperation::add, shopId, u"inventory_adjustments"_s, adjustmentId,
                   {{u"countSessionId"_s, session.id},
                    {u"productId"_s, item.productId},
                    {u"productName"_s, item.productName},
                    {u"variantId"_s, variantId},
                    {u"previousStock"_s, item.systemStock},
                    {u"newStock"_s, counted},
                    {u"adjustment"_s, item.variance},
                    {u"adjustmentValue"_s, item.varianceValue},
                    {u"reason"_s, adjustmentReason},
                    {u"adjustedAt"_s, serverTime()}},
                   {}, asDocument(adjustmentId));
        const QString logId = CloudDatabase::newDocumentId();
        saga.write(SyncOperation::add, shopId, u"stock_logs"_s, logId,
                   {{u"productId"_s, item.productId},
                    {u"productName"_s, item.productName},
                    {u"variantId"_s, variantId},
                    {u"type"_s, u"adjustment"_s},
                    {u"quantity"_s, item.variance},
                    {u"oldStock"_s, item.systemStock},
                    {u"newStock"_s, counted},
                    {u"reason"_s, logReason},
                    {u"reference"_s, session.id},
                    {u"createdAt"_s, serverTime()},
                    {u"shopId"_s, shopId}},
                   {}, asDocument(logId));
    }

    // The local copy is replaced whole, while the cloud gets just the changed fields; each change
    // below is therefore made to both after and progress.
    InventoryCountSession after = session;
    after.appliedLineCount = int(end);
    QVariantMap progress{{u"appliedLineCount"_s, int(end)}};
    // The final step closes the count in the same saga as its last lines, so it can't be marked
    // completed while those are still unbooked.
    if (last) {
        after.status = InventoryCountSession::kCompleted;
        after.completedAt = clock().now();
        progress.insert(u"status"_s, InventoryCountSession::kCompleted);
        progress.insert(u"completedAt"_s, serverTime());
        progress.insert(u"summary"_s, session.summary ? QVariant(session.summary->toMap()) : QVariant::fromValue(nullptr));
    }
    // Progress goes into the same saga as the stock changes. Written separately, an interruption
    // between the two could book lines twice or skip them.
    saga.write(SyncOperation::update, shopId, kCollection, session.id, progress, [this, after] { keepLocally(after); },
               asDocument(session.id));
    saga.commit();
    co_return after;
}

const Provider<InventoryCountRepository> inventoryCountRepositoryProvider{
    "inventoryCountRepositoryProvider", [](ProviderContainer &c) {
        // The stock lock comes from the shared provider, because locking works only if everyone
        // who changes stock uses the same lock object.
        return std::make_shared<InventoryCountRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(), c.read(inventoryRepositoryProvider), c.read(stockLockProvider),
            *c.read(unifiedArabicIdGeneratorProvider));
    }};

} // namespace norvale
