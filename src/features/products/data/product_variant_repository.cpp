/*
 * Keeps the variants of a product in the local box and in step with the cloud, together with the
 * stock sum held on the parent product. Reads go through an index over the box and turn to the
 * cloud for what it lacks, on a forced refresh or once the last refresh is too old. Writes stage a
 * variant, its opening cost layer and movement, and the parent's stock on a saga, which puts local
 * changes and queue records into one commit. Variants with queued changes win over their cloud
 * copies during a fetch. Most public methods turn exceptions into a failure value, while
 * stageVariants lets them reach the owner of the saga.
 */
#include "features/products/data/product_variant_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/data/changed_fields.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/products/domain/product.h"
#include "features/products/domain/variant_identity.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcVariants, "norvale.products.variants")

namespace norvale {

namespace {

const QString kProducts = u"products"_s;

// A marker map instead of a time: the cloud fills in its own clock when the queued record is
// applied, so tills with differing clocks still get comparable times.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// The amount may be negative: selling down from 10 to 7 travels as an increment of -3, which the
// cloud adds to whatever it holds then.
QVariantMap incrementBy(int amount)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, amount}};
}

// Key of m_refreshed, so that refresh times are kept per product within a shop.
QString refreshKey(const QString &shopId, const QString &productId)
{
    return shopId + u'/' + productId;
}

// What an update sends: the keys that changed, and a changed stock as the increment of its
// difference, so a sale made meanwhile elsewhere is not undone.
QVariantMap changedKeys(const ProductVariant &fresh, const ProductVariant &stored)
{
    QVariantMap changes = changedFields(fresh.toFirestore(), stored.toFirestore());
    // The insert replaces the absolute stock that the field comparison may have put there. With 10
    // stored and 7 in the fresh copy, the value sent is an increment of -3, not 7.
    if (fresh.stock != stored.stock)
        changes.insert(u"stock"_s, incrementBy(fresh.stock - stored.stock));
    return changes;
}

// Counts inactive variants as well and gives 0 for an empty list.
int sumOfStock(const QList<ProductVariant> &variants)
{
    int total = 0;
    for (const ProductVariant &v : variants)
        total += v.stock;
    return total;
}

} // namespace

// Box keys of the variants by product and by barcode (a shop's own found by their key prefix), so
// that a product's list and a scan at the till read only their own entries. It follows every change of the box,
// whoever writes it, and starts afresh when the box is reopened.
class ProductVariantRepository::Index {
public:
    // Reads nothing yet; the maps are filled by the first look-up, through ensure().
    explicit Index(LocalStorageService &local) : m_local(local) {}

    // The product map spans the shops, so the keys are narrowed to the given shop afterwards. An
    // unknown product gives an empty list.
    QStringList keysOfProduct(const QString &shopId, const QString &productId)
    {
        ensure();
        return sortedKeys(m_byProduct.value(productId), shopId);
    }
    // Empty barcodes are not indexed, so looking one up gives no keys. Several keys can come back,
    // since nothing here makes a barcode unique.
    QStringList keysOfBarcode(const QString &shopId, const QString &barcode)
    {
        ensure();
        return sortedKeys(m_byBarcode.value(barcode), shopId);
    }
    // Asked of the service anew at each call instead of being kept, which is how ensure() notices
    // that the box was reopened.
    std::shared_ptr<Box> box() { return m_local.box(kBox); }

private:
    // The values under which a key was last filed. They let remove() find the right sets when the
    // record itself has already been changed or deleted.
    struct Entry {
        QString product;
        QString barcode;
    };

    static QStringList sortedKeys(const QSet<QString> &keys, const QString &shopId)
    {
        // Box keys have the form shop, underscore, variant: "s1_v9" is variant "v9" of shop "s1".
        const QString prefix = shopId + u'_';
        QStringList sorted;
        sorted.reserve(keys.size());
        for (const QString &key : keys)
            if (key.startsWith(prefix))
                sorted.append(key);
        // A QSet has no fixed order; sorting gives callers the same sequence for the same keys on
        // every call.
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    void add(const QString &key, const QVariant &value)
    {
        // The key's shop prefix decides the shop: a cloud copy may lack its "shopId".
        const QVariantMap map = value.toMap();
        Entry entry{map.value(u"productId"_s).toString(), QString()};
        const QVariant barcode = map.value(u"barcode"_s);
        // A null or non-string barcode leaves the entry's barcode empty, so the variant is found
        // by its product but not by a scan.
        if (barcode.typeId() == QMetaType::QString)
            entry.barcode = barcode.toString();
        m_byProduct[entry.product].insert(key);
        // Without this test all variants lacking a barcode would gather in one set under the empty
        // string. remove() makes the same test, and the two must stay alike.
        if (!entry.barcode.isEmpty())
            m_byBarcode[entry.barcode].insert(key);
        m_entries.insert(key, entry);
    }

    // Takes one key out of the set filed under the value, and does nothing if there is no such
    // set.
    static void drop(QHash<QString, QSet<QString>> &index, const QString &value, const QString &key)
    {
        const auto it = index.find(value);
        if (it == index.end())
            return;
        it->remove(key);
        // An emptied set is erased, so barcodes and products no longer in use do not pile up in
        // the index.
        if (it->isEmpty())
            index.erase(it);
    }

    // Unfiles a key by its remembered entry; a key that was never indexed is ignored, which lets
    // the change handler call this for new records too.
    void remove(const QString &key)
    {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.cend())
            return;
        drop(m_byProduct, it->product, key);
        if (!it->barcode.isEmpty())
            drop(m_byBarcode, it->barcode, key);
        // Must come last: the calls above read the product and barcode out of this very entry.
        m_entries.erase(it);
    }

    // Builds the maps on first use and again when the service hands out a different box. Every
    // look-up calls it first; between rebuilds the change handler keeps the maps current.
    void ensure()
    {
        const std::shared_ptr<Box> current = box();
        // The same box as last time means that the handler has already followed its changes.
        // m_watch is null until the first build.
        if (m_watch && m_indexed.lock() == current)
            return;
        m_byProduct.clear();
        m_byBarcode.clear();
        m_entries.clear();
        // Replacing the watcher destroys the former one, and Qt then drops the connection made
        // with it as context. A box indexed earlier can no longer alter the maps.
        m_watch = std::make_unique<QObject>();
        m_indexed = current;
        const QMap<QString, QVariant> &entries = current->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            add(it.key(), it.value());
        QObject::connect(current.get(), &Box::changed, m_watch.get(), [this](const BoxEvent &event) {
            // Removing comes first, since the record may have moved. If "s1_v9" changes its
            // barcode from 111 to 222, the key leaves the set of 111 here and is filed under 222
            // below; otherwise both codes would find it.
            remove(event.key);
            if (!event.deleted)
                add(event.key, event.value);
        });
    }

    LocalStorageService &m_local;
    // Weak, so the index does not keep a closed box alive merely to compare it with the current
    // one.
    std::weak_ptr<Box> m_indexed;
    // Context object of the connection to the box: it ends the handler, which captures this, when
    // the index is destroyed.
    std::unique_ptr<QObject> m_watch;
    QHash<QString, QSet<QString>> m_byProduct;
    QHash<QString, QSet<QString>> m_byBarcode;
    QHash<QString, Entry> m_entries;
};

ProductVariantRepository::ProductVariantRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                                   SyncService &sync, CloudAuth *auth, UnifiedArabicIdGenerator &ids,
                                                   RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids),
      m_index(std::make_unique<Index>(localStorage))
{
}

// Tells a background refresh still waiting that the repository is gone; it holds its own share of
// the flag and can read it after this object ends.
ProductVariantRepository::~ProductVariantRepository()
{
    *m_alive = false;
}

// Relative to the shop, whose id travels separately: product "p1" gives "products/p1/variants".
// Writes queue under this string and the fetch looks up queued ids by it, so both must build it
// here, or pending changes would go unrecognised.
QString ProductVariantRepository::variantsCollection(const QString &productId) const
{
    return kProducts + u'/' + productId + u"/variants"_s;
}

// Throws when either id is unfit. Callers with a try block turn this into their failure value;
// from stageVariants it reaches the caller.
void ProductVariantRepository::requireValidIds(const QString &shopId, const QString &productId) const
{
    // Both become path segments of cloud documents and queue records: "a/b" or ".." would name
    // another document.
    if (!CloudPath::isValidSegment(shopId) || !CloudPath::isValidSegment(productId))
        throw AppError(u"not a valid shop or product id: "_s + shopId + u", "_s + productId);
}

// ---- local reads ----

QList<ProductVariant> ProductVariantRepository::localVariants(const QString &shopId, const QString &productId) const
{
    // Reads the box alone, so variants staged on a saga that has not committed are not in the
    // list. Callers that need a new stock sum add the staged amounts themselves.
    const std::shared_ptr<Box> box = m_index->box();
    QList<ProductVariant> variants;
    for (const QString &key : m_index->keysOfProduct(shopId, productId)) {
        try {
            variants.append(ProductVariant::fromMap(box->get(key).toMap(), clock()));
        } catch (const std::exception &e) {
            // One unreadable record must not hide the product's other variants.
            qCWarning(lcVariants) << "local variant" << key << "skipped:" << e.what();
        }
    }
    return variants;
}

std::optional<ProductVariant> ProductVariantRepository::localVariant(const QString &shopId,
                                                                     const QString &variantId) const
{
    // A missing and an unreadable record both answer none, with a warning only for the latter.
    // updateVariant therefore treats an unreadable record like one that is not stored.
    const QVariant stored = m_index->box()->get(shopId + u'_' + variantId);
    if (!stored.isValid())
        return std::nullopt;
    try {
        return ProductVariant::fromMap(stored.toMap(), clock());
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "local variant" << variantId << "unreadable:" << e.what();
        return std::nullopt;
    }
}

// ---- cloud reads ----

QCoro::Task<QList<ProductVariant>> ProductVariantRepository::_fetchVariantsFromFirebase(QString shopId,
                                                                                        QString productId) const
{
    // Answers with the merged view of cloud and queue and stores the cloud copies on the way. A
    // failure gives an empty list, which callers cannot tell from a product without variants.
    QList<ProductVariant> fetched;
    try {
        requireValidIds(shopId, productId);
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, kProducts, productId, u"variants"_s});
        const QuerySnapshot snapshot = co_await database().get(CloudQuery::collection(path));
        // A variant with a queued change (an update, a delete, an add not yet sent) is newer here
        // than in the cloud: its cloud copy is not written over it, nor brings a deleted one back.
        const QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), variantsCollection(productId));
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            ProductVariant variant;
            try {
                variant = ProductVariant::fromFirestore(doc, clock());
            } catch (const std::exception &e) {
                qCWarning(lcVariants) << "cloud variant" << doc.id() << "skipped:" << e.what();
                continue;
            }
            // Without an id there is no box key to store the variant under.
            if (!variant.id || variant.id->isEmpty())
                continue;
            // The local copy stands in for the cloud's. A variant whose delete is queued has no
            // local record any more, so it is left out of the result altogether.
            if (queued.contains(*variant.id)) {
                if (std::optional<ProductVariant> local = localVariant(shopId, *variant.id))
                    fetched.append(*local);
                continue;
            }
            // This write also raises the box's change event, through which the index picks up the
            // variant.
            localStorage().saveProductVariant(shopId, *variant.id, variant.toMap());
            fetched.append(variant);
        }
        // Adds still in the queue are part of the product already.
        for (const ProductVariant &local : localVariants(shopId, productId)) {
            // The second test keeps a variant from appearing twice: one with a queued update that
            // the cloud also knows was already taken from the box in the loop above.
            if (local.id && queued.contains(*local.id)
                && std::none_of(fetched.cbegin(), fetched.cend(), [&](const ProductVariant &f) { return f.id == local.id; }))
                fetched.append(local);
        }
    } catch (const std::exception &e) {
        qCDebug(lcVariants) << "variants of" << productId << "not fetched:" << e.what();
        // Drops what was gathered so far, but cloud copies already saved to the box before the
        // failure stay there.
        co_return QList<ProductVariant>();
    }
    co_return fetched;
}

// Static, with its arguments taken by value, because it runs detached and may resume after the
// call that started it has returned.
QCoro::Task<void> ProductVariantRepository::_syncVariantsFromFirebase(const ProductVariantRepository *self,
                                                                      std::shared_ptr<bool> alive, QString shopId,
                                                                      QString productId)
{
    co_await self->_fetchVariantsFromFirebase(shopId, productId);
    // The flag is read before self is touched again. The time is recorded after a failed fetch
    // too, since that answers an empty list instead of throwing, so an unreachable cloud is not
    // asked again at every read.
    if (*alive)
        self->m_refreshed.insert(refreshKey(shopId, productId), self->clock().now());
}

// Run after an update or delete has been stored. The fetch reports its failures as an empty list,
// so being offline does not turn a finished write into a failed one.
QCoro::Task<void> ProductVariantRepository::_updateLocalCache(QString shopId, QString productId) const
{
    const QList<ProductVariant> fetched = co_await _fetchVariantsFromFirebase(shopId, productId);
    qCDebug(lcVariants) << "local cache of" << productId << "refreshed with" << fetched.size() << "variants";
}

// A forced refresh waits for the cloud; otherwise local variants are returned at once and at most
// refreshed in the background, for later calls to see. Only a product with no local variants makes
// the caller wait.
QCoro::Task<QList<ProductVariant>> ProductVariantRepository::getVariantsByProduct(QString productId, QString shopId,
                                                                                  bool forceRefresh) const
{
    try {
        if (forceRefresh) {
            QList<ProductVariant> fetched = co_await _fetchVariantsFromFirebase(shopId, productId);
            m_refreshed.insert(refreshKey(shopId, productId), clock().now());
            // An empty answer may mean no connection as well as no variants, so the box has the
            // last word.
            if (fetched.isEmpty())
                co_return localVariants(shopId, productId);
            co_return fetched;
        }
        QList<ProductVariant> local = localVariants(shopId, productId);
        // No refresh time is recorded on this path, so the next call that finds local variants
        // starts one background refresh.
        if (local.isEmpty())
            co_return co_await _fetchVariantsFromFirebase(shopId, productId);
        const auto last = m_refreshed.constFind(refreshKey(shopId, productId));
        // The interval is in seconds and the elapsed time in milliseconds; the LL suffix makes the
        // multiplication 64-bit.
        if (last == m_refreshed.cend() || clock().now().millisSince(*last) > kRefreshIntervalSeconds * 1000LL)
            startDetached(_syncVariantsFromFirebase(this, m_alive, shopId, productId), u"variant refresh"_s);
        co_return local;
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "getVariantsByProduct failed:" << e.what();
        co_return QList<ProductVariant>();
    }
}

QCoro::Task<std::optional<ProductVariant>> ProductVariantRepository::getVariantByBarcode(QString barcode,
                                                                                         QString shopId) const
{
    try {
        const QStringList keys = m_index->keysOfBarcode(shopId, barcode);
        // Once the box knows the code, the cloud is not asked: if all its local variants are
        // inactive or unreadable, the answer is none.
        if (!keys.isEmpty()) {
            for (const QString &key : keys) {
                // Cuts the shop prefix and its underscore off the key: for shop "s1", "s1_v9" from
                // position 3 is "v9".
                if (std::optional<ProductVariant> v = localVariant(shopId, key.mid(shopId.size() + 1)); v && v->isActive)
                    co_return v;
            }
            co_return std::nullopt;
        }
        // Searches the variants of all products at once, hence the filter on shopId. Up to five
        // matches are fetched, so that an inactive or unreadable one does not hide an active one.
        // The variant found is returned without being stored.
        const QuerySnapshot snapshot = co_await database().get(CloudQuery::collectionGroup(u"variants")
                                                                    .where(u"shopId", FilterOp::Equal, shopId)
                                                                    .where(u"barcode", FilterOp::Equal, barcode)
                                                                    .limit(5));
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            try {
                ProductVariant v = ProductVariant::fromFirestore(doc, clock());
                if (v.isActive)
                    co_return v;
            } catch (const std::exception &e) {
                qCWarning(lcVariants) << "cloud variant" << doc.id() << "skipped:" << e.what();
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "getVariantByBarcode failed:" << e.what();
    }
    co_return std::nullopt;
}

// ---- writes ----

void ProductVariantRepository::parentStockStep(SagaScope &saga, const QString &shopId, const QString &productId,
                                               int localTotal, int change, bool readThroughSaga) const
{
    // No change to the sum leaves the parent as it is, here and in the cloud.
    if (change == 0)
        return;
    // Stays empty when the product is not stored here or cannot be read. The increment is then
    // still queued for the cloud, only without a local write.
    std::optional<Product> parent;
    try {
        // A product created earlier in the same saga is not in the box yet, so it has to be read
        // through the saga's staged state.
        if (readThroughSaga) {
            const QVariant staged = saga.read(kProducts, shopId + u'_' + productId);
            if (staged.isValid())
                parent = Product::fromMap(staged.toMap(), productId, clock());
        } else {
            parent = ProductLocalRecords(localStorage()).getProduct(shopId, productId);
        }
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "parent product unreadable, its local stock stays:" << e.what();
    }
    std::function<void()> local;
    if (parent) {
        // The local copy gets the full sum while the cloud gets the difference. With variants of 3
        // and 4 in stock and one of 5 added, localTotal is 12 and the queued increment is 5.
        parent->stock = localTotal;
        parent->updatedAt = clock().now();
        // The product and shop id are captured by value, because with a caller's saga this
        // function has returned long before the commit.
        local = [this, shopId, p = *parent] { ProductLocalRecords(localStorage()).saveProduct(shopId, p); };
    }
    // Another till may have sold or added meanwhile: only the change made here travels.
    saga.write(SyncOperation::update, shopId, kProducts, productId,
               {{u"stock"_s, incrementBy(change)}, {u"updatedAt"_s, serverTime()}}, local);
}

// Stages a new variant and, if it has stock, its opening cost layer and movement. It neither
// commits nor touches the parent's stock; the caller does both, once for all variants of the saga.
ProductVariant ProductVariantRepository::_writeSingleVariant(SagaScope &saga, const QString &productId,
                                                             const QString &shopId,
                                                             const ProductVariant &variant) const
{
    // An unknown cost stays 0: the cost dry run reports zero-cost layers, and no rate is derived.
    const double cost = variant.costPriceInPrimaryCurrency.value_or(0);
    // One time for all three records, so the variant, its layer and its movement carry the same
    // moment.
    const Timestamp ts = Timestamp::fromMicros(clock().now().toMicros());
    // A new id on each call, replacing any that the given variant carries: this path only creates.
    const QString id = CloudDatabase::newDocumentId();
    ProductVariant v = VariantIdentity::ensureBarcode(variant, shopId)
                           .copyWith({.createdAt = ts, .id = id, .updatedAt = ts});
    // The arguments overrule whatever product and shop the given variant names, so its content
    // agrees with the path it is stored under.
    v.productId = productId;
    v.shopId = shopId;

    // Two forms of the same variant: toFirestore for the queue and toMap for the box, which is
    // what the local reads decode.
    QVariantMap queued = v.toFirestore();
    const QVariantMap stored = v.toMap();
    saga.write(SyncOperation::add, shopId, variantsCollection(productId), id, queued,
               [this, shopId, id, stored] { localStorage().saveProductVariant(shopId, id, stored); });
    // Without at least one piece there is nothing to value or move, so no layer and no movement
    // are made.
    if (v.stock < 1)
        return v;

    CostLayer layer;
    layer.id = m_ids.generateCostLayerId();
    layer.productId = productId;
    layer.shopId = shopId;
    layer.purchaseOrderId = kInitialVariantOrder;
    // A negative cost is recorded as 0, like an unknown one.
    layer.costInPrimaryCurrency = cost > 0 ? cost : 0;
    layer.costInSecondaryCurrency = v.lastUnitCostInPurchaseCurrency;
    // The rate is derived only for dollar purchases with both costs above 0, which also rules out
    // a division by zero. A cost of 14500 for a unit bought at 10 USD gives a rate of 1450.
    if (cost > 0 && v.lastPurchaseCurrency == u"USD"_s && v.lastUnitCostInPurchaseCurrency
        && *v.lastUnitCostInPurchaseCurrency > 0)
        layer.exchangeRate = cost / *v.lastUnitCostInPurchaseCurrency;
    layer.purchaseCurrency = v.lastPurchaseCurrency;
    // Nothing has been sold from an opening layer, so the remaining quantity starts equal to the
    // initial one.
    layer.initialQuantity = v.stock;
    layer.remainingQuantity = v.stock;
    layer.createdAt = ts;
    layer.variantId = id;

    InventoryMovement movement;
    movement.id = m_ids.generateInventoryMovementId();
    movement.productId = productId;
    movement.variantId = id;
    movement.shopId = shopId;
    movement.type = InventoryMovementType::initialStock;
    movement.quantityChange = v.stock;
    movement.stockBefore = 0;
    movement.stockAfter = v.stock;
    movement.timestamp = ts;
    movement.notes = u"مخزون أولي للمتغير: "_s + v.displayName();

    // Layers and movements lie under the product, not under the variant; their variantId field
    // tells whose they are.
    const QString below = kProducts + u'/' + productId;
    saga.write(SyncOperation::add, shopId, below + u"/cost_layers"_s, *layer.id, layer.toFirestore(),
               [this, shopId, layer] { InventoryLocalRecords(localStorage()).saveCostLayer(shopId, layer); });
    saga.write(SyncOperation::add, shopId, below + u"/inventoryMovements"_s, *movement.id, movement.toFirestore(),
               [this, shopId, movement] { InventoryLocalRecords(localStorage()).saveInventoryMovement(shopId, movement); });
    return v;
}

QCoro::Task<std::optional<ProductVariant>> ProductVariantRepository::addVariant(QString productId, QString shopId,
                                                                                ProductVariant variant) const
{
    try {
        requireValidIds(shopId, productId);
        // Summed before anything is staged; the new variant's stock is added to it below.
        const int before = sumOfStock(localVariants(shopId, productId));
        SagaScope saga = beginSaga(u"variant_"_s + CloudDatabase::newDocumentId());
        ProductVariant stored = _writeSingleVariant(saga, productId, shopId, variant);
        parentStockStep(saga, shopId, productId, before + stored.stock, stored.stock);
        saga.commit();
        co_return stored;
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "addVariant failed, nothing stored:" << e.what();
        co_return std::nullopt;
    }
}

// For a caller that owns the saga: nothing is committed or caught here, and no duplicates are
// sorted out. The local sum counts the box and this list only, so the variants of one product
// belong in a single call.
QList<ProductVariant> ProductVariantRepository::stageVariants(SagaScope &saga, const QString &productId,
                                                             const QString &shopId,
                                                             const QList<ProductVariant> &variants) const
{
    requireValidIds(shopId, productId);
    const int before = sumOfStock(localVariants(shopId, productId));
    QList<ProductVariant> stored;
    int added = 0;
    for (const ProductVariant &v : variants) {
        stored.append(_writeSingleVariant(saga, productId, shopId, v));
        added += stored.last().stock;
    }
    // One step for the whole list: with 4 in the box and new variants of 2 and 3, the parent gets
    // a local stock of 9 and an increment of 5.
    parentStockStep(saga, shopId, productId, before + added, added, true);
    return stored;
}

QCoro::Task<VariantBatchResult> ProductVariantRepository::addVariants(QString productId, QString shopId,
                                                                      QList<ProductVariant> variants) const
{
    if (variants.isEmpty())
        co_return VariantBatchResult{};
    try {
        requireValidIds(shopId, productId);
        const QList<ProductVariant> existing = co_await getVariantsByProduct(productId, shopId);
        const VariantBatchPlan plan = VariantIdentity::planVariantBatch(existing, variants, shopId);
        VariantBatchResult result;
        result.skippedDuplicateCount = plan.skippedDuplicateCount;
        // With nothing left to add, the result still carries the number of skipped duplicates and
        // no saga is begun.
        if (plan.variantsToAdd.isEmpty())
            co_return result;
        // Read after the wait above, which may have stored cloud variants. From here to the commit
        // there is no co_await, so no other coroutine on this thread can change the sum in
        // between.
        const int before = sumOfStock(localVariants(shopId, productId));
        int added = 0;
        SagaScope saga = beginSaga(u"variants_"_s + CloudDatabase::newDocumentId());
        for (const ProductVariant &v : plan.variantsToAdd) {
            result.createdVariants.append(_writeSingleVariant(saga, productId, shopId, v));
            added += result.createdVariants.last().stock;
        }
        parentStockStep(saga, shopId, productId, before + added, added);
        saga.commit();
        co_return result;
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "addVariants failed, nothing stored:" << e.what();
        co_return VariantBatchResult::failure();
    }
}

QCoro::Task<bool> ProductVariantRepository::updateVariant(QString productId, QString shopId,
                                                          ProductVariant variant) const
{
    if (!variant.id || variant.id->isEmpty())
        co_return false;
    try {
        requireValidIds(shopId, productId);
        if (!CloudPath::isValidSegment(*variant.id))
            throw AppError(u"not a valid variant id: "_s + *variant.id);
        const QString id = *variant.id;
        const ProductVariant v = variant.copyWith({.updatedAt = Timestamp::fromMicros(clock().now().toMicros())});
        const std::optional<ProductVariant> stored = localVariant(shopId, id);
        QVariantMap changes;
        int change = 0;
        // With a stored copy only the differences travel. Without one there is no base for a stock
        // difference, so all fields but the stock and creation time are sent and the parent's
        // stock stays as it is.
        if (stored) {
            changes = changedKeys(v, *stored);
            change = v.stock - stored->stock;
        } else {
            changes = v.toFirestore();
            changes.remove(u"stock"_s);
            changes.remove(u"createdAt"_s);
        }
        // The sum still contains the variant's old stock, so adding the difference gives the new
        // total: 3 and 4 in the box with the 4 becoming 6 is 7 + 2 = 9.
        const int total = sumOfStock(localVariants(shopId, productId)) + change;
        const QVariantMap map = v.toMap();
        // With no differing field the local record is rewritten, but nothing is queued.
        if (changes.isEmpty()) {
            localStorage().saveProductVariant(shopId, id, map);
        } else {
            SagaScope saga = beginSaga(u"variant_update_"_s + CloudDatabase::newDocumentId());
            // The cloud gets its own time, while the map saved locally keeps the one from this
            // device's clock.
            changes.insert(u"updatedAt"_s, serverTime());
            saga.write(SyncOperation::update, shopId, variantsCollection(productId), id, changes,
                       [this, shopId, id, map] { localStorage().saveProductVariant(shopId, id, map); });
            parentStockStep(saga, shopId, productId, total, change);
            saga.commit();
        }
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "updateVariant failed:" << e.what();
        co_return false;
    }
    // Outside the try block: the update is committed by now, and the answer is true whatever the
    // refresh brings.
    co_await _updateLocalCache(shopId, productId);
    co_return true;
}

QCoro::Task<bool> ProductVariantRepository::deleteVariant(QString productId, QString shopId, QString variantId) const
{
    try {
        requireValidIds(shopId, productId);
        if (!CloudPath::isValidSegment(variantId))
            throw AppError(u"not a valid variant id: "_s + variantId);
        const std::optional<ProductVariant> stored = localVariant(shopId, variantId);
        // An unknown variant takes nothing off the parent's stock, but its delete is still queued
        // for the cloud.
        const int removed = stored ? stored->stock : 0;
        const int total = sumOfStock(localVariants(shopId, productId)) - removed;
        SagaScope saga = beginSaga(u"variant_delete_"_s + CloudDatabase::newDocumentId());
        saga.write(SyncOperation::delete_, shopId, variantsCollection(productId), variantId, {{u"id"_s, variantId}},
                   [this, shopId, variantId] { localStorage().deleteProductVariant(shopId, variantId); });
        parentStockStep(saga, shopId, productId, total, -removed);
        saga.commit();
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "deleteVariant failed:" << e.what();
        co_return false;
    }
    co_await _updateLocalCache(shopId, productId);
    co_return true;
}

// Gives 0 when no variant needs a barcode and none when the work failed, so the caller can tell
// the two apart.
QCoro::Task<std::optional<int>> ProductVariantRepository::backfillMissingBarcodes(QString productId,
                                                                                 QString shopId) const
{
    try {
        requireValidIds(shopId, productId);
        const QList<ProductVariant> variants = co_await getVariantsByProduct(productId, shopId);
        const QList<ProductVariant> planned = VariantIdentity::planBarcodeBackfill(shopId, variants);
        if (planned.isEmpty())
            co_return std::optional<int>(0);
        SagaScope saga = beginSaga(u"variant_barcodes_"_s + CloudDatabase::newDocumentId());
        for (const ProductVariant &v : planned) {
            if (!v.id || v.id->isEmpty())
                continue;
            const QString id = *v.id;
            const QVariantMap map = v.toMap();
            // Only the barcode and the time are queued, though the box gets the whole variant.
            // Stock is not touched, so there is no parent step.
            saga.write(SyncOperation::update, shopId, variantsCollection(productId), id,
                       {{u"barcode"_s, *v.barcode}, {u"updatedAt"_s, serverTime()}},
                       [this, shopId, id, map] { localStorage().saveProductVariant(shopId, id, map); });
        }
        saga.commit();
        co_return std::optional<int>(static_cast<int>(planned.size()));
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "backfillMissingBarcodes failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<int> ProductVariantRepository::calculateTotalStock(QString productId, QString shopId) const
{
    // Inactive variants still hold stock on the shelf.
    co_return sumOfStock(co_await getVariantsByProduct(productId, shopId));
}

QCoro::Task<bool> ProductVariantRepository::syncParentProductStock(QString productId, QString shopId) const
{
    try {
        requireValidIds(shopId, productId);
        const int total = co_await calculateTotalStock(productId, shopId);
        const std::optional<Product> parent = ProductLocalRecords(localStorage()).getProduct(shopId, productId);
        // The difference from the parent's local stock is what travels: a parent at 10 whose
        // variants sum to 7 gets an increment of -3 and a local stock of 7. A parent not stored
        // here counts as no change, and the answer is true.
        const int change = parent ? total - parent->stock : 0;
        if (change == 0)
            co_return true;
        SagaScope saga = beginSaga(u"variant_stock_"_s + CloudDatabase::newDocumentId());
        parentStockStep(saga, shopId, productId, total, change);
        saga.commit();
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcVariants) << "syncParentProductStock failed:" << e.what();
        co_return false;
    }
}

// ---- provider ----

const Provider<ProductVariantRepository> productVariantRepositoryProvider{
    "productVariantRepositoryProvider", [](ProviderContainer &c) {
        // The repository takes plain references and a raw pointer to the services, which do not
        // prolong their lives; whatever owns them has to outlive it.
        return std::make_shared<ProductVariantRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(), *c.read(unifiedArabicIdGeneratorProvider));
    }};

} // namespace norvale
