/*
 * Serves a shop's products from the local box and carries changes to the cloud, so a till keeps
 * reading and saving without a connection. Plain writes save locally and queue a change map whose
 * times are markers for the server's clock. Writes given a saga are only staged, and reach the box
 * and the queue together at its commit. Cloud documents come back through the delta stream into
 * mergeRemote, which leaves alone any record with a change still queued. Stock is kept out of
 * product edits, because sales and receipts move it separately.
 */
#include "features/products/data/product_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/field_value.h"
#include "core/cloud/write_batch.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/data/saga_scope.h"
#include "core/storage/box_store.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/products/data/product_local_records.h"
#include "core/sync/sync_components.h"
#include "features/products/data/changed_fields.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/reports/application/data_change_tracker.h"
#include "features/inventory/data/inventory_local_records.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProducts, "norvale.products.repository")

namespace norvale {

namespace {

const QString kGenericFailure = u"صار خطأ — حاول مرة ثانية"_s;

// The cause goes to the log and the caller sees one fixed message. It replaces whatever was thrown
// inside the try block, an AppError included, so checks with a message of their own run before the
// try.
[[noreturn]] void failGenerically(const std::exception &e, const char *what)
{
    qCWarning(lcProducts) << what << "failed:" << e.what();
    throw AppError(kGenericFailure);
}

// Turns the null pointer of a store that is not open into an error, so callers can use the
// reference without a test.
ProductLocalStorage &openProductStorage(LocalStorageService &local)
{
    ProductLocalStorage *products = ProductLocalRecords(local).storage();
    if (!products)
        throw AppError(u"the local product store is not open"_s);
    return *products;
}

// The store's account of how its listing was made from the one before, as a list stream reports it.
ListChanges listChangesOf(const QList<ProductLocalStorage::ListedMove> &moves)
{
    ListChanges changes = ListChanges::none();
    for (const ProductLocalStorage::ListedMove &move : moves) {
        // A move {position 5, previous 7} is a change, {0, -1} an addition and {-1, 3} a removal.
        // For a removal the reported position is the place in the old listing, since the entry has
        // none in the new one. A move with -1 on both sides was listed in neither and is dropped.
        if (move.position >= 0 && move.previousPosition >= 0)
            changes.changed.append(ListChange{move.id, move.position, move.previousPosition});
        else if (move.position >= 0)
            changes.added.append(ListChange{move.id, move.position, -1});
        else if (move.previousPosition >= 0)
            changes.removed.append(ListChange{move.id, move.previousPosition, -1});
    }
    // Each group is sorted by its own positions: added and changed entries by their place in the
    // new listing, removed ones by their place in the old.
    const auto byPosition = [](const ListChange &a, const ListChange &b) { return a.position < b.position; };
    for (QList<ListChange> *list : {&changes.added, &changes.changed, &changes.removed})
        std::sort(list->begin(), list->end(), byPosition);
    return changes;
}

} // namespace

// The tracker comes as a function and is called only when a change is announced, so building the
// repository does not create the tracker.
ProductRepository::ProductRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                     CloudAuth *auth, UnifiedArabicIdGenerator &ids, TrackerSource tracker,
                                     RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids), m_tracker(std::move(tracker))
{
}

// checkCloudBarcode may still be suspended when the repository goes. It holds its own reference to
// this flag and reads it after each wait, before it touches the repository again.
ProductRepository::~ProductRepository()
{
    *m_alive = false;
}

// Queued changes carry this plain map in place of a time. The batch that deleteProduct commits
// directly uses FieldValue::serverTimestamp() instead.
QVariantMap ProductRepository::serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

CloudPath ProductRepository::_productsCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

void ProductRepository::requireValidId(const QString &id) const
{
    // The id becomes a path segment of the cloud document and of its sub-collections' queue
    // records: "a/b" or ".." would name another document.
    if (!CloudPath::isValidSegment(id))
        throw AppError(u"not a valid product id: "_s + id);
}

void ProductRepository::saveLocally(const QString &shopId, const Product &product) const
{
    ProductLocalRecords(localStorage()).saveProduct(shopId, product);
    _forceCrossPlatformProductSync(shopId, product);
}

// Reads the record back, logs when its change time differs from the product's, and saves the
// product again either way. A failure is only logged, because the first save in saveLocally has
// already succeeded by then.
void ProductRepository::_forceCrossPlatformProductSync(const QString &shopId, const Product &product) const
{
    try {
        const std::optional<Product> local = ProductLocalRecords(localStorage()).getProduct(shopId, product.id.value_or(QString()));
        if (local && local->updatedAt != product.updatedAt)
            qCDebug(lcProducts) << "🔄 CROSS-PLATFORM: Updating conflicting local product:" << *product.id;
        ProductLocalRecords(localStorage()).saveProduct(shopId, product);
    } catch (const std::exception &e) {
        qCDebug(lcProducts) << "second local save skipped:" << e.what();
    }
}

void ProductRepository::_notifyDataChanged() const
{
    // The write is already done when this runs, so a tracker that throws must not make it look
    // failed. An empty source and a null tracker both mean that no notice is given.
    try {
        if (const std::shared_ptr<DataChangeTracker> tracker = m_tracker ? m_tracker() : nullptr)
            tracker->recordProductChange();
    } catch (const std::exception &e) {
        qCDebug(lcProducts) << "data change notice skipped:" << e.what();
    }
}

bool ProductRepository::_checkProductNameExists(const QString &shopId, const QString &name) const
{
    // The box holds the whole catalogue once the stream's fill has run, and deleted products never
    // block their name.
    try {
        ProductLocalStorage *products = ProductLocalRecords(localStorage()).storage();
        // Names match trimmed and in lower case, so " Tea" collides with "tea". A store that is
        // not open gives false, the same answer as a failed look-up: the name counts as free.
        return products && products->hasListedName(shopId, name);
    } catch (const std::exception &e) {
        qCWarning(lcProducts) << "name check failed; the name counts as free:" << e.what();
        return false;
    }
}

// ---- reads ----

void ProductRepository::mergeRemote(const QString &shopId, const QList<Product> &remote) const
{
    const QSet<QString> pendingDeletes = delta_streams::pendingDeleteIds(localStorage(), kCollection);
    // A record with a change still queued is newer here than in the cloud: a sale's stock taken
    // here, an edit not sent yet. The cloud's copy comes in once the change has gone.
    const QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), kCollection);
    QList<Product> kept;
    for (const Product &product : remote) {
        if (!product.id || product.id->isEmpty())
            continue;
        if (pendingDeletes.contains(*product.id)) {
            qCDebug(lcProducts) << "🛡️ Ghost product filtered:" << *product.id;
            continue;
        }
        if (queued.contains(*product.id))
            continue;
        // The queue test comes first, so a deletion made elsewhere does not remove a record here
        // while a local change to it is still waiting to be sent.
        if (product.isDeleted) {
            ProductLocalRecords(localStorage()).deleteProduct(shopId, *product.id);
            continue;
        }
        // A product deleted here is not brought back by a cloud copy that is not deleted yet.
        const std::optional<Product> local = ProductLocalRecords(localStorage()).getProduct(shopId, *product.id);
        if (!local || !local->isDeleted)
            kept.append(product);
    }
    if (kept.isEmpty())
        return;
    // A failed batch is logged and goes no further, so the stream's saveLocal does not fail
    // because of it.
    try {
        ProductLocalRecords(localStorage()).saveProductsBatch(shopId, kept);
    } catch (const std::exception &e) {
        qCWarning(lcProducts) << "merged products not stored:" << e.what();
    }
}

// The stream works through callbacks: loadLocal and loadLocalSince read the box, while saveLocal
// and removeLocal write it. They capture this, so the repository must live as long as the stream
// can call them.
std::shared_ptr<ListDeltaStream<Product>> ProductRepository::getProductsStream(const QString &shopId) const
{
    DeltaStreamArgs<Product> args;
    args.label = u"Products-"_s + shopId;
    args.boxName = kBox;
    args.collectionName = kCollection;
    args.query = CloudQuery::collection(_productsCollection(shopId));
    args.ghostFilter = true;
    args.bootstrapLimit = kBootstrapPage;
    args.fillPageLimit = kFillPageLimit;
    args.idOf = [](const Product &p) { return p.id.value_or(QString()); };
    // The box keys a shop's products as "<shopId>_<productId>".
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        // For shop "s1" the key "s1_p9" gives "p9", while "s2_p9" belongs to another shop and
        // gives no id.
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    args.timestampOf = [](const Product &p) { return std::optional<Timestamp>(p.updatedAt); };
    args.fromDoc = [](const DocumentSnapshot &doc) { return Product::fromFirestore(doc); };
    // Without a user the stream reads an empty list and stores nothing. This is decided once, when
    // the stream is made, so a later sign-in needs a new stream.
    if (!currentUserId()) {
        args.loadLocal = [] { return QList<Product>(); };
        args.saveLocal = [](QList<Product>, QList<Product>) -> QCoro::Task<void> { co_return; };
        return deltaStream(std::move(args));
    }
    args.loadLocal = [this, shopId] { return localProducts(shopId); };
    // The listing this stream was handed last and its version: the store can then say what the
    // next one changed, entry by entry, without comparing two catalogues.
    struct Seen {
        QList<Product> products;
        std::optional<quint64> version;
    };
    auto seen = std::make_shared<Seen>();
    args.loadLocalSince = [this, shopId, seen](const QList<Product> &previous)
        -> std::pair<QList<Product>, std::optional<ListChanges>> {
        ProductLocalStorage::Listing listing = openProductStorage(localStorage()).listedNewestFirst(shopId);
        // Left empty when the difference is not known. The store's moves describe one step only,
        // so they count just when that step began at the list the caller holds. If version 7 was
        // handed out and the store now gives 8 made from 7, they fit; if it gives 9 made from 8,
        // they don't. isSharedWith compares the shared data block and not the elements, so these
        // tests cost the same for any catalogue size.
        std::optional<ListChanges> changes;
        if (listing.products.isSharedWith(previous))
            changes = ListChanges::none();
        else if (seen->version && listing.previousVersion == seen->version && seen->products.isSharedWith(previous))
            changes = listChangesOf(listing.moves);
        // Must come before the return, which moves the list out of listing. The assignment shares
        // the data and copies no products, so the next call can recognise this very list.
        seen->products = listing.products;
        seen->version = listing.version;
        return {std::move(listing.products), std::move(changes)};
    };
    // mergeRemote looks up each local record it needs in the box by itself, and saveLocal below
    // ignores its second list.
    args.mergeReadsLocal = false;
    args.saveLocal = [this, shopId](QList<Product> remote, QList<Product>) -> QCoro::Task<void> {
        mergeRemote(shopId, remote);
        co_return;
    };
    // A product removed from the cloud outright leaves the lists as a deleted one does.
    args.removeLocal = [this, shopId](const QStringList &ids) {
        for (const QString &id : ids)
            ProductLocalRecords(localStorage()).deleteProduct(shopId, id);
    };
    return deltaStream(std::move(args));
}

QList<Product> ProductRepository::localProducts(const QString &shopId) const
{
    // Without a user the answer is an empty list; with one, a store that is not open throws.
    if (!currentUserId())
        return {};
    return openProductStorage(localStorage()).listedNewestFirst(shopId).products;
}

void ProductRepository::forEachLocalProduct(const QString &shopId,
                                            const std::function<void(const Product &)> &visit) const
{
    if (!currentUserId())
        return;
    openProductStorage(localStorage()).forEachListedUnordered(shopId, visit);
}

void ProductRepository::forEachLocalProductKeys(
    const QString &shopId, const std::function<void(const ProductLocalStorage::ListedKeys &)> &visit) const
{
    if (!currentUserId())
        return;
    openProductStorage(localStorage()).forEachListedKeys(shopId, visit);
}

// Any failure becomes an empty list, so a caller can't tell it from a shop without products.
// readProducts lets a failed local read through and tolerates only a failed cloud read.
QCoro::Task<QList<Product>> ProductRepository::getProducts(QString shopId) const
{
    try {
        co_return co_await readProducts(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcProducts) << "getProducts failed:" << e.what();
        co_return QList<Product>();
    }
}

// Lays the cloud's products over the local ones by id: local a and b with cloud b and c give a,
// the cloud's b, and c. Nothing is written to the box.
QCoro::Task<QList<Product>> ProductRepository::readProducts(QString shopId) const
{
    QHash<QString, Product> byId;
    for (const Product &product : ProductLocalRecords(localStorage()).getAllProducts(shopId)) {
        if (product.id && !product.id->isEmpty())
            byId.insert(*product.id, product);
    }
    // Only the cloud part is guarded. When it fails, byId still holds the local products and they
    // are returned alone.
    try {
        const QuerySnapshot snapshot =
            co_await database().get(CloudQuery::collection(_productsCollection(shopId)).orderBy(u"createdAt", Direction::Descending));
        const Clock &at = clock();
        const QList<Product> cloud = delta_streams::readDocuments<Product>(
            localStorage(), snapshot.docs(), [&at](const DocumentSnapshot &doc) { return Product::fromFirestore(doc, at); });
        for (const Product &product : cloud) {
            if (product.id && !product.id->isEmpty())
                byId.insert(*product.id, product);
        }
    } catch (const std::exception &e) {
        qCDebug(lcProducts) << "getProducts: Firestore overlay failed, returning local-only." << e.what();
    }
    QList<Product> merged = byId.values();
    // The hash gives its values in no fixed order, so the sort makes the result repeatable. Ids
    // are unique here, so the tie on equal creation times is always settled.
    std::sort(merged.begin(), merged.end(), [](const Product &a, const Product &b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id < b.id;
    });
    co_return merged;
}

QCoro::Task<std::optional<Product>> ProductRepository::getProduct(QString shopId, QString productId) const
{
    // The box answers first, so an offline till still opens the product.
    if (std::optional<Product> local = ProductLocalRecords(localStorage()).getProduct(shopId, productId))
        co_return local;
    // Such an id can't name a cloud document, so the product simply doesn't exist. The write
    // methods throw for the same id.
    if (!CloudPath::isValidSegment(productId))
        co_return std::nullopt;
    DocumentSnapshot doc;
    try {
        doc = co_await database().get(_productsCollection(shopId).child(productId));
    } catch (const CloudError &e) {
        throw AppError(u"ما انتجلب المنتج: "_s + e.message());
    }
    if (!doc.exists())
        co_return std::nullopt;
    // The cloud's product is returned without being stored, so the next call for this id asks the
    // cloud again unless something else has saved it.
    co_return Product::fromFirestore(doc, clock());
}

// Runs detached after a barcode missed in the box. It is static and takes its arguments by value
// because it may outlive both the call that started it and the repository; self may be used after
// a co_await only once alive has been tested again.
QCoro::Task<void> ProductRepository::checkCloudBarcode(const ProductRepository *self, std::shared_ptr<bool> alive,
                                                       QString shopId, QString barcode)
{
    try {
        const bool online = co_await self->isOnlineQuick();
        if (!*alive || !online)
            co_return;
        const QuerySnapshot snapshot = co_await self->database().get(
            CloudQuery::collection(self->_productsCollection(shopId)).where(u"barcode", FilterOp::Equal, barcode).limit(1));
        if (!*alive || snapshot.isEmpty())
            co_return;
        const Product product = Product::fromFirestore(snapshot.docs().first(), self->clock());
        // A local record of that id is newer than the cloud's (its barcode was changed here).
        if (ProductLocalRecords(self->localStorage()).getProduct(shopId, *product.id))
            co_return;
        // The scan that started this has already been answered without a product; saving it lets a
        // later scan find it in the box.
        ProductLocalRecords(self->localStorage()).saveProduct(shopId, product);
    } catch (const std::exception &e) {
        qCDebug(lcProducts) << "background barcode check failed:" << e.what();
    }
}

QCoro::Task<std::optional<Product>> ProductRepository::getProductByBarcode(QString shopId, QString barcode) const
{
    ProductLocalStorage *products = ProductLocalRecords(localStorage()).storage();
    std::optional<Product> found;
    try {
        if (!products)
            throw AppError(u"the local store is not open"_s);
        found = products->findByBarcode(shopId, barcode);
    } catch (const std::exception &e) {
        qCWarning(lcProducts) << "barcode look-up failed, retrying once:" << e.what();
        // After an error, an empty second answer is reported as a failure and not as "no such
        // product", since the first error left the question open. A store that is not open skips
        // the retry and ends in the same failure.
        try {
            if (products)
                found = products->findByBarcode(shopId, barcode);
        } catch (const std::exception &) {
        }
        if (!found)
            throw AppError(kGenericFailure);
        co_return found;
    }
    // Reached only when the look-up itself worked. The caller gets its empty answer at once and
    // does not wait for the network.
    if (!found)
        startDetached(checkCloudBarcode(this, m_alive, shopId, barcode), u"product barcode check"_s);
    co_return found;
}

// ---- writes ----

QCoro::Task<Product> ProductRepository::addProduct(QString shopId, Product product, SagaScope *saga) const
{
    if (product.id)
        requireValidId(*product.id);
    // Within a saga nothing is stored yet when this returns: the record and its queue entry land
    // when the saga's owner commits. The returned product already carries its id, so the caller
    // can refer to it in further steps.
    if (saga) {
        const QString id = product.id ? *product.id : m_ids.generateProductId();
        product.id = id;
        QVariantMap queued = product.toFirestore();
        // Only the queued copy gets the markers; the local record keeps the product's own times.
        queued.insert(u"createdAt"_s, serverTimeMarker());
        queued.insert(u"updatedAt"_s, serverTimeMarker());
        (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
        // The lambda copies the product because it runs at the commit, when this call's variables
        // may be gone. The last argument names the record the save will leave in the box, under
        // the same key that stageProductUpdate reads.
        saga->write(SyncOperation::add, shopId, kCollection, id, queued,
                    [this, shopId, product] { ProductLocalRecords(localStorage()).saveProduct(shopId, product); }, {},
                    {{kBox, shopId + u'_' + id, product.toFirestore()}});
        co_return product;
    }
    try {
        const QString id = product.id ? *product.id : m_ids.generateProductId();
        product.id = id;
        QVariantMap queued = product.toFirestore();
        queued.insert(u"createdAt"_s, serverTimeMarker());
        queued.insert(u"updatedAt"_s, serverTimeMarker());
        localFirstAdd(kCollection, queued, id, [&] { saveLocally(shopId, product); }, shopId);
    } catch (const std::exception &e) {
        failGenerically(e, "addProduct");
    }
    // Reached only after a successful write, as failGenerically always throws.
    _notifyDataChanged();
    co_return product;
}

QCoro::Task<void> ProductRepository::updateProduct(QString shopId, Product product, SagaScope *saga) const
{
    if (!product.id)
        throw AppError(u"Product ID cannot be null for update operation"_s);
    requireValidId(*product.id);
    if (saga) {
        stageProductUpdate(*saga, shopId, product);
        co_return;
    }
    try {
        const std::optional<Product> stored = ProductLocalRecords(localStorage()).getProduct(shopId, *product.id);
        QVariantMap changes;
        if (stored) {
            // The stock on this machine may have moved since the form read it (a sale, a receipt);
            // those moves reach the cloud as increments of their own.
            product.stock = stored->stock;
            // With the stock already taken from the stored record, it can't show up as a
            // difference. If the form read stock 10, a sale made it 8 and the user changes a
            // price, the box keeps 8 and the queue gets the price with the time marker, not a
            // stock of 10.
            changes = changedFields(product.toFirestore(), stored->toFirestore());
        } else {
            // With no stored record to compare against, every field is sent except the stock and
            // creation time, so the cloud keeps its own values for those two.
            changes = product.toFirestore();
            changes.remove(u"stock"_s);
            changes.remove(u"createdAt"_s);
        }
        // An edit that changes nothing is saved here but puts nothing in the queue.
        if (changes.isEmpty()) {
            saveLocally(shopId, product);
        } else {
            changes.insert(u"updatedAt"_s, serverTimeMarker());
            localFirstUpdate(kCollection, changes, *product.id, [&] { saveLocally(shopId, product); }, shopId);
        }
    } catch (const std::exception &e) {
        failGenerically(e, "updateProduct");
    }
    _notifyDataChanged();
    co_return;
}

// The saga counterpart of updateProduct. It stages the differing fields only, and refuses a
// product with no local record where updateProduct would send the fields it was given.
void ProductRepository::stageProductUpdate(SagaScope &saga, const QString &shopId, const Product &product) const
{
    const QString id = *product.id;
    const QString key = shopId + u'_' + id;
    (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
    // Read through the saga and not straight from the box, so the comparison starts from the
    // record as the saga sees it.
    const QVariant entry = saga.read(kBox, key);
    if (!entry.isValid())
        throw AppError(u"Product with ID "_s + id + u" not found locally."_s, AppError::Kind::General, u"not-found"_s);
    const Product stored = Product::fromMap(entry.toMap(), id, clock());
    Product edited = product;
    edited.stock = stored.stock;
    QVariantMap changes = changedFields(edited.toFirestore(), stored.toFirestore());
    changes.remove(u"stock"_s);
    // A different change time alone is not an edit. Without this, an untouched product would still
    // be staged; a real edit gets a new time further down.
    changes.remove(u"updatedAt"_s);
    if (changes.isEmpty())
        return;
    const Timestamp now = clock().now();
    SagaScope::RecordChange change;
    change.box = kBox;
    change.key = key;
    // Only the keys that differ land, on the product as stored at the commit.
    change.apply = [changes, now](const QVariant &record) -> QVariant {
        // When the record is gone by the commit the result is an invalid value, not a partial
        // product made of the edited fields alone.
        if (!record.isValid())
            return {};
        QVariantMap map = record.toMap();
        // Merging field by field keeps what other steps did in between: if the price was staged at
        // stock 10 and the stock is 9 at the commit, the record ends with the new price and 9.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            map.insert(it.key(), it.value());
        map.insert(u"updatedAt"_s, QVariant::fromValue(now));
        return map;
    };
    // Puts the finished map into the box directly, without going through ProductLocalRecords, and
    // so announces the change to the shop's products itself.
    change.save = [this, shopId, key](const QVariant &changed) {
        localStorage().box(kBox)->put(key, changed);
        localStorage().notifyProductsChanged(shopId);
    };
    QVariantMap data = changes;
    data.insert(u"updatedAt"_s, serverTimeMarker());
    saga.writeChange(SyncOperation::update, shopId, kCollection, id, data, std::move(change));
}

QCoro::Task<void> ProductRepository::updateProducts(QString shopId, QList<Product> products) const
{
    for (const Product &product : std::as_const(products)) {
        // updateProduct throws on a missing id, which would end the whole run. Products are saved
        // one after another, so a failure leaves the earlier ones saved and the later ones
        // untouched.
        if (!product.id)
            continue;
        co_await updateProduct(shopId, product);
    }
    qCDebug(lcProducts) << "updated" << products.size() << "products";
}

QCoro::Task<void> ProductRepository::deleteProduct(QString shopId, QString productId) const
{
    requireValidId(productId);
    try {
        if (std::optional<Product> local = ProductLocalRecords(localStorage()).getProduct(shopId, productId)) {
            // The record stays in the box, marked as deleted. mergeRemote relies on that mark to
            // keep out a cloud copy that does not know of the deletion yet.
            local->isDeleted = true;
            ProductLocalRecords(localStorage()).saveProduct(shopId, *local);
        }
        // Stays false both when offline and when the direct commit fails; either way the deletion
        // goes to the queue instead.
        bool sent = false;
        if (co_await isOnlineQuick()) {
            try {
                WriteBatch batch;
                batch.update(_productsCollection(shopId).child(productId),
                             {{u"isDeleted"_s, true}, {u"updatedAt"_s, FieldValue::serverTimestamp()}});
                co_await database().commit(batch);
                sent = true;
            } catch (const std::exception &e) {
                qCDebug(lcProducts) << "Online batch soft-delete failed, falling back to sync queue:" << e.what();
            }
        }
        if (!sent) {
            const QVariantMap change{{u"isDeleted"_s, true}, {u"updatedAt"_s, serverTimeMarker()}};
            // The local save is empty because the box record was already marked above.
            localFirstUpdate(kCollection, change, productId, {}, shopId);
        }
    } catch (const std::exception &e) {
        failGenerically(e, "deleteProduct");
    }
}

QCoro::Task<Product> ProductRepository::createProductWithInitialStock(QString shopId, Product product,
                                                                      double unitCost, OpeningStock initialStock,
                                                                      SagaScope *callerSaga) const
{
    // One reading of the clock serves the product, its cost layer and its movement, so the three
    // carry exactly the same time.
    const Timestamp now = clock().now();
    if (!product.hasVariants) {
        const QString quoted = u" \""_s + product.name + u"\" "_s;
        // Written as a negated comparison so that NaN is refused too; unitCost <= 0 would let it
        // through. When the caller accepts an unknown cost, zero, negative and NaN costs are all
        // recorded as 0.
        if (!(unitCost > 0)) {
            if (!initialStock.acceptUnknownCost)
                throw AppError(u"لا يمكن إنشاء المنتج"_s + quoted + u"بدون سعر شراء. أكمل البيانات قبل الحفظ."_s,
                               AppError::Kind::General, kRefusalCode);
            unitCost = 0;
        }
        if (!(product.retailPriceIqd() > 0))
            throw AppError(u"لا يمكن إنشاء المنتج"_s + quoted + u"بدون سعر بيع. أكمل البيانات قبل الحفظ."_s,
                           AppError::Kind::General, kRefusalCode);
    }
    // Applies to products with variants too, which skip the price checks above. All refusals come
    // before any id is generated or anything is staged.
    if (_checkProductNameExists(shopId, product.name))
        throw AppError(u"يوجد منتج بنفس الاسم مسبقاً. اختار اسم مختلف أو تعديل المنتج الموجود."_s,
                       AppError::Kind::General, kRefusalCode);

    const QString productId = m_ids.generateProductId();
    const QString layerId = m_ids.generateCostLayerId();
    const QString movementId = m_ids.generateInventoryMovementId();

    product.id = productId;
    product.createdAt = now;
    product.updatedAt = now;
    product.costPriceInPrimaryCurrency = unitCost;

    // What the caller states about this purchase wins over what the product remembers from its
    // last one.
    const std::optional<QString> currency =
        initialStock.purchaseCurrency ? initialStock.purchaseCurrency : product.lastPurchaseCurrency;
    const std::optional<double> costInCurrency = initialStock.unitCostInPurchaseCurrency
                                                     ? initialStock.unitCostInPurchaseCurrency
                                                     : product.lastUnitCostInPurchaseCurrency;
    std::optional<double> rate = initialStock.exchangeRate;
    // Derives the rate from the two costs when none was given: a unit cost of 14,500 bought at 10
    // USD gives 1,450. The test for a cost above zero also prevents a division by zero.
    if (currency == u"USD"_s && !rate && costInCurrency && *costInCurrency > 0)
        rate = unitCost / *costInCurrency;

    CostLayer layer;
    layer.id = layerId;
    layer.productId = productId;
    layer.shopId = shopId;
    layer.purchaseOrderId = kInitialStockOrder;
    layer.costInPrimaryCurrency = unitCost;
    layer.costInSecondaryCurrency = costInCurrency;
    layer.exchangeRate = rate;
    layer.purchaseCurrency = currency;
    // Nothing has been taken from the layer yet, so both quantities start at the opening stock.
    // The movement below tells the same story as 0 plus stock; an opening stock of 0 still gets
    // both records.
    layer.initialQuantity = product.stock;
    layer.remainingQuantity = product.stock;
    layer.createdAt = now;
    layer.expiryDate = product.expiryDate;
    layer.batchNumber = product.batchNumber;

    InventoryMovement movement;
    movement.id = movementId;
    movement.productId = productId;
    movement.shopId = shopId;
    movement.type = InventoryMovementType::initialStock;
    movement.quantityChange = product.stock;
    movement.stockBefore = 0;
    movement.stockAfter = product.stock;
    movement.timestamp = now;
    movement.notes = u"رصيد افتتاحي للمنتج - Initial Stock"_s;

    QVariantMap queuedProduct = product.toFirestore();
    queuedProduct.insert(u"createdAt"_s, serverTimeMarker());
    queuedProduct.insert(u"updatedAt"_s, serverTimeMarker());
    // The layer and the movement are queued in sub-collections beneath the product's own document,
    // which is why the product's id has to be known before anything is staged.
    const QString below = kCollection + u'/' + productId;

    // Nothing is written before the commit: a failure anywhere leaves no product without its
    // layer, and no queue record without its local record.
    std::optional<SagaScope> own;
    // A saga of its own is made only when the caller brought none.
    if (!callerSaga)
        own.emplace(beginSaga(u"initial_stock_"_s + productId));
    SagaScope &saga = callerSaga ? *callerSaga : *own;
    (void)localStorage().box(kBox);
    saga.write(SyncOperation::add, shopId, kCollection, productId, queuedProduct,
               [this, shopId, product] { ProductLocalRecords(localStorage()).saveProduct(shopId, product); }, {},
               {{kBox, shopId + u'_' + productId, product.toFirestore()}});
    saga.write(SyncOperation::add, shopId, below + u"/cost_layers"_s, layerId, layer.toFirestore(),
               [this, shopId, layer] { InventoryLocalRecords(localStorage()).saveCostLayer(shopId, layer); });
    saga.write(SyncOperation::add, shopId, below + u"/inventoryMovements"_s, movementId, movement.toFirestore(),
               [this, shopId, movement] { InventoryLocalRecords(localStorage()).saveInventoryMovement(shopId, movement); });
    // A caller's saga is left open for the caller to commit, so in that case nothing is stored
    // when this returns.
    if (own)
        own->commit();
    co_return product;
}

// ---- providers ----

const Provider<ProductRepository> productRepositoryProvider{
    "productRepositoryProvider", [](ProviderContainer &c) {
        // The tracker is looked up in the container at each notice, so the container has to
        // outlive the repository's last write.
        ProviderContainer *container = &c;
        return std::make_shared<ProductRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(), *c.read(unifiedArabicIdGeneratorProvider),
            [container] { return container->read(dataChangeTrackerProvider); });
    }};

const ProviderFamily<ListDeltaStream<Product>, QString> productsStreamProvider{
    "productsStreamProvider", [](ProviderContainer &c, const QString &shopId) {
        // The stream's callbacks hold a bare pointer to the repository read here and do not keep
        // it alive themselves.
        return c.read(productRepositoryProvider)->getProductsStream(shopId);
    }};

} // namespace norvale
