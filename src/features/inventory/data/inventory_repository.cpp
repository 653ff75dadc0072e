/*
 * Records changes of stock and reads the recorded movements back. A change runs as one saga: the
 * product is locked and read, then the variant's stock, the movement, the product's stock and the
 * cost layers are changed in turn, each with what the cloud is to receive, and nothing is kept
 * until the saga commits. Bulk rows are converted to the product's internal unit and sent through
 * that same path one by one. Reads take the movements from a decoded index of the local box and
 * lay the cloud's documents over them, or answer from the local ones when the cloud fails.
 */
#include "features/inventory/data/inventory_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/inventory/data/stored_movement_reader.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/product_change.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/application/unit_conversion_service.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/products/data/product_local_records.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInventory, "norvale.inventory.movements")

namespace norvale {

namespace {

const QString kProductsBox = u"products"_s;
const QString kVariantsBox = u"product_variants"_s;

// A marker and not a time: it goes into queued data, where the server's own time is wanted, while
// the local record takes this machine's clock.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// Queued in place of the resulting stock, so changes from several machines add up. With 10 in the
// cloud, -3 from one machine and +5 from another give 12 in either order; sending totals of 7 and
// 15 would lose one of them.
QVariantMap incrementBy(int change)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, change}};
}

QString keyOf(const QString &shopId, const QString &id)
{
    return shopId + u'_' + id;
}

// A variant id of blanks counts as no variant, so it can't start a search for a variant that has
// no real id.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// None, zero and negative values all count as no cost given.
bool above0(const std::optional<double> &value)
{
    return value && *value > 0;
}

// An increase bought from a supplier, as opposed to a correction or a found item: only such a
// movement changes what the product (or variant) cost. A purchase order's receipt is one.
bool isPurchaseLike(const InventoryMovementRequest &r)
{
    // A purchase counts whatever its reason code says. An inward adjustment counts when its reason
    // is "purchase" or missing, so a caller that means a correction has to give another reason, or
    // the product's cost changes.
    if (r.type == InventoryMovementType::purchase)
        return true;
    return r.type == InventoryMovementType::adjustmentIn && (!r.reasonCode || *r.reasonCode == u"purchase"_s);
}

// A movement that brings goods in at a cost: it opens a layer.
bool opensLayer(const InventoryMovementRequest &r)
{
    // A recount is not included though its surplus opens a layer too; addInventoryMovement checks
    // the sign of a recount itself.
    return r.type == InventoryMovementType::adjustmentIn || r.type == InventoryMovementType::purchase;
}

// The unit cost in dinars an increase brings: the dinar cost given, else the dollar cost at the
// rate given with it.
std::optional<double> newUnitCost(const InventoryMovementRequest &r)
{
    if (!opensLayer(r))
        return std::nullopt;
    if (above0(r.unitCostInPrimaryCurrency))
        return r.unitCostInPrimaryCurrency;
    // For example, 2.5 dollars at a rate of 1,500 give 3,750 dinars. Without a rate above 0 the
    // dollar cost can't be turned into dinars and the answer is none, which leaves the stored cost
    // as it was.
    if (r.purchaseCurrency == u"USD"_s && above0(r.costInSecondaryCurrency) && above0(r.exchangeRate))
        return *r.costInSecondaryCurrency * *r.exchangeRate;
    return std::nullopt;
}

std::optional<double> lastUnitCostInPurchaseCurrency(const InventoryMovementRequest &r)
{
    // The secondary cost is tried before the dinar cost, and with neither above 0 the answer is
    // none, so the last known cost stays.
    if (above0(r.costInSecondaryCurrency))
        return r.costInSecondaryCurrency;
    if (above0(r.unitCostInPrimaryCurrency))
        return r.unitCostInPrimaryCurrency;
    return std::nullopt;
}

// The cost keys a purchase-like movement queues: only those with a value, so the cloud's cost is
// never nulled.
void insertCostKeys(QVariantMap &data, const InventoryMovementRequest &r)
{
    if (const std::optional<double> cost = newUnitCost(r))
        data.insert(u"costPriceInPrimaryCurrency"_s, *cost);
    if (r.purchaseCurrency)
        data.insert(u"lastPurchaseCurrency"_s, *r.purchaseCurrency);
    if (const std::optional<double> last = lastUnitCostInPurchaseCurrency(r))
        data.insert(u"lastUnitCostInPurchaseCurrency"_s, *last);
}

// The local twin of insertCostKeys, for a product or a variant, which name these three fields
// alike. Both have to set the same fields under the same conditions, or this machine and the cloud
// would hold different costs for one purchase.
template<typename Record>
void applyCostFields(Record &record, const InventoryMovementRequest &r)
{
    if (const std::optional<double> cost = newUnitCost(r))
        record.costPriceInPrimaryCurrency = cost;
    if (r.purchaseCurrency)
        record.lastPurchaseCurrency = r.purchaseCurrency;
    if (const std::optional<double> last = lastUnitCostInPurchaseCurrency(r))
        record.lastUnitCostInPurchaseCurrency = last;
}

// The layer every increase brings, corrections included: at the dinar cost given, else the
// dollar cost at its rate, else the product's cost; dollars and the rate kept only for a layer
// bought in dollars.
CostLayer layerOfIncrease(const InventoryMovementRequest &r, const std::optional<QString> &variantId,
                          const Product &product, const Timestamp &now)
{
    // A cost of 0 is treated like a missing one and falls through to the dollar cost, then to the
    // product's cost, and at last to 0. So a layer is always built, even when nothing is known of
    // its cost, and the units it brings are still counted.
    double unitCost = r.unitCostInPrimaryCurrency.value_or(0);
    if (unitCost == 0) {
        if (r.purchaseCurrency == u"USD"_s && above0(r.costInSecondaryCurrency) && above0(r.exchangeRate))
            unitCost = *r.costInSecondaryCurrency * *r.exchangeRate;
        else
            unitCost = product.costPriceInPrimaryCurrency.value_or(0);
    }
    // No currency means dinars, so such a layer keeps no dollar cost and no rate even when the
    // request carries them.
    const QString currency = r.purchaseCurrency.value_or(u"IQD"_s);
    CostLayer layer;
    layer.productId = r.productId;
    layer.shopId = r.shopId;
    // A layer is traced back through this field: the purchase order when there is one, else the
    // bulk adjustment behind a "bulk_" prefix, else one fixed word. The prefix keeps a bulk id
    // from being taken for an order's id.
    if (r.relatedPurchaseOrderId && !r.relatedPurchaseOrderId->isEmpty())
        layer.purchaseOrderId = *r.relatedPurchaseOrderId;
    else if (r.relatedBulkAdjustmentId && !r.relatedBulkAdjustmentId->isEmpty())
        layer.purchaseOrderId = u"bulk_"_s + *r.relatedBulkAdjustmentId;
    else
        layer.purchaseOrderId = u"manual_adjustment"_s;
    layer.costInPrimaryCurrency = unitCost;
    if (currency == u"USD"_s) {
        layer.costInSecondaryCurrency = r.costInSecondaryCurrency;
        layer.exchangeRate = r.exchangeRate;
    }
    layer.purchaseCurrency = currency;
    // A new layer starts whole, so what is left equals what came in. The quantity is in internal
    // units, as the stock is, and the unit cost has to be per that same unit.
    layer.initialQuantity = r.quantityChange;
    layer.remainingQuantity = r.quantityChange;
    layer.createdAt = now;
    // Details the request leaves out are taken from the product as it was read for this movement.
    layer.expiryDate = r.expiryDate ? r.expiryDate : product.expiryDate;
    layer.batchNumber = r.batchNumber ? r.batchNumber : product.batchNumber;
    layer.variantId = variantId;
    return layer;
}

// Built outside the coroutines: GCC 12 destroys the temporaries of a chained expression inside a
// coroutine frame twice.
CloudQuery movementsQuery(const QString &shopId, const std::optional<std::pair<QDateTime, QDateTime>> &window)
{
    // Movements are queued under their own product, in products/<id>/inventoryMovements, so a
    // shop's movements are spread over many collections. The group query reads across them, and
    // the shop filter is what keeps other shops' movements out.
    CloudQuery query =
        CloudQuery::collectionGroup(InventoryRepository::kMovementsGroup).where(u"shopId", FilterOp::Equal, shopId);
    if (window) {
        // Both ends are included, as in the local read of the same window, so a movement exactly
        // on the end is found on both sides.
        query = query.where(u"timestamp", FilterOp::GreaterOrEqual, QVariant::fromValue(Timestamp::fromDateTime(window->first)))
                    .where(u"timestamp", FilterOp::LessOrEqual, QVariant::fromValue(Timestamp::fromDateTime(window->second)));
    }
    return query;
}

QList<InventoryMovement> copiedOut(const QList<std::shared_ptr<const InventoryMovement>> &shared)
{
    QList<InventoryMovement> out;
    out.reserve(shared.size());
    for (const std::shared_ptr<const InventoryMovement> &m : shared)
        out.append(*m);
    return out;
}

// The record id of a key "<shopId>_<id>"; the whole key when it names another shop.
QString idAfterShop(const QString &key, const QString &shopId)
{
    // The character after the shop id has to be the separator: for shop "s1" the key "s1_m7" gives
    // "m7", while "s12_m7" is returned whole. The size is compared first so that at() is never
    // asked past the end.
    if (key.size() > shopId.size() && key.startsWith(shopId) && key.at(shopId.size()) == u'_')
        return key.mid(shopId.size() + 1);
    return key;
}

// The movement of a decoded entry of the box. Entries that are not maps are no movements. Each
// takes its key's id after the shop's prefix here, so the reads can hand the movement out as it is.
std::optional<InventoryMovement> indexedMovement(const QString &key, const QVariant &stored, const Clock &clock)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // Read with an empty id on purpose: the id depends on the shop named inside the movement,
    // which is known only after reading.
    InventoryMovement m = InventoryMovement::fromMap(stored.toMap(), QString(), clock);
    m.id = idAfterShop(key, m.shopId);
    return m;
}

// Ids may come with or without the shop's prefix; both forms give the same text here, so a local
// movement and its cloud document meet under one key when they are merged.
QString normalisedId(const QString &shopId, const QString &id)
{
    const QString prefix = shopId + u'_';
    return id.startsWith(prefix) ? id.mid(prefix.size()) : id;
}

// The product's variants as the saga leaves them: the stored ones with the saga's staged copies
// over them, their local times read in `machineZone`.
QList<ProductVariant> variantsInSaga(LocalStorageService &local, const QString &shopId, const QString &productId,
                                     const SagaScope *saga, const QTimeZone &machineZone)
{
    QList<ProductVariant> variants;
    QHash<QString, qsizetype> position;
    for (const QVariantMap &map : local.getProductVariants(shopId, productId)) {
        ProductVariant v = ProductVariant::fromMap(map, Clock::system(), machineZone);
        // A variant without an id stays in the list, so its stock still counts in the product's
        // sum, but no staged copy can take its place.
        if (v.id)
            position.insert(*v.id, variants.size());
        variants.append(std::move(v));
    }
    if (!saga)
        return variants;
    const QString prefix = shopId + u'_';
    const auto staged = saga->stagedEntries(kVariantsBox, prefix);
    for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
        if (!it.value() || !it.value()->isValid())
            continue;
        const QVariantMap map = it.value()->toMap();
        // Another product's variant, by the text its reading would give, is not read at all.
        const QVariant owner = map.value(u"productId"_s);
        // A cheap way out before the costly reading, taken only when the product id is text and
        // differs. A value of another type goes on to be read, and the check after the reading
        // decides.
        if (owner.typeId() == QMetaType::QString && owner.toString() != productId)
            continue;
        ProductVariant v = ProductVariant::fromMap(map, Clock::system(), machineZone);
        if (v.productId != productId)
            continue;
        const QString id = it.key().mid(prefix.size());
        // A staged copy takes the stored variant's place, so its stock is not summed twice; a
        // variant that exists only in the saga is added at the end.
        if (const auto at = position.constFind(id); at != position.cend())
            variants[*at] = std::move(v);
        else
            variants.append(std::move(v));
    }
    return variants;
}

} // namespace

// The id generator is held by reference and has to outlive the repository. The layer repository is
// shared, and its locks are the ones movements take, so work on layers and work on stock exclude
// each other per product.
InventoryRepository::InventoryRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                         CloudAuth *auth, std::shared_ptr<CostLayerRepository> costLayers,
                                         UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_costLayers(std::move(costLayers)),
      m_ids(ids)
{
}

bool InventoryRepository::_isVariantsEnabledForShop(const QString &shopId) const
{
    return m_costLayers->_isVariantsEnabledForShop(shopId);
}

// Looks in the saga first, then in the local store, and last in the cloud. The parameters are
// taken by value because a coroutine may be resumed after the caller's own strings are gone.
QCoro::Task<Product> InventoryRepository::productForMovement(QString shopId, QString productId,
                                                             const SagaScope *saga) const
{
    const QString key = keyOf(shopId, productId);
    // A product already changed in this saga has to be read from it, as the store doesn't have the
    // change yet. With a stock of 10 and two movements of -3, the second one starts from 7 and not
    // again from 10.
    if (saga && saga->isStaged(kProductsBox, key)) {
        const QVariant entry = saga->read(kProductsBox, key);
        if (entry.isValid())
            co_return Product::fromMap(entry.toMap(), productId, clock());
    }
    if (std::optional<Product> local = ProductLocalRecords(localStorage()).getProduct(shopId, productId))
        co_return *local;
    std::optional<Product> fromCloud;
    // A failed or late cloud read is logged and then treated like a missing product: both end in
    // the not-found error below, so a movement never starts from a guessed stock.
    try {
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, u"products"_s, productId});
        const DocumentSnapshot doc =
            co_await withDeadline<DocumentSnapshot>(clock(), kProductReadLimit, database().get(path), u"product"_s);
        if (doc.exists())
            fromCloud = Product::fromFirestore(doc, clock());
    } catch (const std::exception &e) {
        qCWarning(lcInventory) << "product" << productId << "not read from the cloud:" << e.what();
    }
    if (!fromCloud)
        throw StockRecordNotFoundError(StockRecordNotFoundError::Missing::product,
                                       u"Product with ID "_s + productId + u" not found locally."_s);
    // Kept so that later reads find the product here. This write is not part of the saga and stays
    // even when the movement fails afterwards. If it fails itself it is only logged, as the
    // product is already in hand.
    try {
        ProductLocalRecords(localStorage()).saveProduct(shopId, *fromCloud);
    } catch (const std::exception &e) {
        qCWarning(lcInventory) << "product" << productId << "read from the cloud not kept here:" << e.what();
    }
    co_return *fromCloud;
}

// Records one change of stock in full. With a caller's saga everything is only added to it, and
// the caller commits; without one the method opens and commits its own. An error on the way leaves
// before the commit.
QCoro::Task<void> InventoryRepository::addInventoryMovement(InventoryMovementRequest r, SagaScope *saga) const
{
    const int q = r.quantityChange;
    // A recount of 0 is let through and recorded as a movement that changes no stock; for other
    // types a change of 0 is an error.
    if (q == 0 && r.type != InventoryMovementType::recount)
        throw AppError(u"Quantity change cannot be zero for this operation type."_s);
    const QString shopId = r.shopId;
    const QString productId = r.productId;
    const std::optional<QString> variantId = trimmedOrNone(r.variantId);

    // Declared at the level of the whole method because `scope` below refers to it until the
    // commit; inside the if it would be gone too early.
    std::optional<SagaScope> own;
    if (!saga)
        own.emplace(beginSaga(u"movement_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    SagaScope &scope = saga ? *saga : *own;
    // The lock is taken before the product is read. If two movements read a stock of 10 before
    // either changed it, both would record 10 as the stock before, and one of those records would
    // be wrong.
    const QStringList keys{stockLockKey(shopId, productId)};
    co_await holdKeysInOrder(scope, m_costLayers->locks(), keys);

    Product product = co_await productForMovement(shopId, productId, &scope);
    // Such a product's stock is the sum of its variants, so a movement on the product alone would
    // be undone by the next sum. With variants switched off for the shop, the product's own stock
    // is moved.
    if (!variantId && product.hasVariants && _isVariantsEnabledForShop(shopId))
        throw AppError(u"لا يمكن تعديل المخزون لهذا المنتج بدون اختيار المقاس/اللون (Variant)."_s);

    // One time for the variant, the movement, the product and a new layer, so the records of one
    // change agree to the microsecond.
    const Timestamp now = clock().now();
    // A caller may give the id. The queue ids of the stock updates are built from it, so the same
    // movement id leads to the same queue ids.
    const QString movementId =
        r.movementId && !r.movementId->isEmpty() ? *r.movementId : m_ids.generateInventoryMovementId();
    const bool purchaseLike = isPurchaseLike(r);
    const QString productsOf = u"products/"_s + productId;

    // These hold for a product without variants: a stock of 10 and a change of -3 give 7 for both
    // the movement and the product. The branch below replaces them for a variant.
    int stockBefore = product.stock;
    int stockAfter = stockBefore + q;
    int productStock = stockAfter;
    if (variantId) {
        // One look-up of the machine's zone for every variant time read and written here.
        const QTimeZone machineZone = QTimeZone::systemTimeZone();
        QList<ProductVariant> variants = variantsInSaga(localStorage(), shopId, productId, &scope, machineZone);
        qsizetype at = -1;
        for (qsizetype i = 0; i < variants.size(); ++i) {
            // Both sides are optional, but variantId is set in this branch, so a variant without
            // an id can't match.
            if (variants[i].id == variantId) {
                at = i;
                break;
            }
        }
        if (at < 0)
            throw StockRecordNotFoundError(StockRecordNotFoundError::Missing::variant,
                                           u"Variant "_s + *variantId + u" not found locally for product "_s +
                                               productId + u" (shop "_s + shopId + u")."_s);
        ProductVariant variant = variants[at];
        // From here the movement's before and after figures are the variant's own, not the
        // product's.
        stockBefore = variant.stock;
        stockAfter = stockBefore + q;
        variant.stock = stockAfter;
        variant.updatedAt = now;
        if (purchaseLike)
            applyCostFields(variant, r);
        // The changed copy has to be back in the list before the sum, or the product would get the
        // total from before this movement.
        variants[at] = variant;
        // The product's stock is counted anew from its variants. With variants at 4 and 6 and a
        // change of -1 on the first, the sum is 3 + 6 = 9.
        productStock = 0;
        for (const ProductVariant &v : std::as_const(variants))
            productStock += v.stock;

        QVariantMap data{{u"stock"_s, incrementBy(q)}, {u"updatedAt"_s, serverTime()}};
        if (purchaseLike)
            insertCostKeys(data, r);
        SyncService::QueueOptions options;
        // The variant's and the product's updates belong to one movement, so each adds its own
        // ending; with the bare movement id they could not be told apart in the queue.
        options.queueIdOverride = movementId + u"_var_stock"_s;
        // Like the product's: the variant's stock moves by q on the variant as stored at the commit.
        SagaScope::RecordChange change;
        change.box = kVariantsBox;
        change.key = keyOf(shopId, *variantId);
        // Runs at the commit, so its values are captured as copies. It repeats the change on the
        // record found then instead of writing back the variant read above, which would wipe out
        // other fields changed in between.
        change.apply = [q, now, purchaseLike, r, machineZone](const QVariant &record) -> QVariant {
            // A variant no longer stored by then gives an empty result, so none is built from
            // nothing.
            if (!record.isValid())
                return {};
            ProductVariant stored = ProductVariant::fromMap(record.toMap(), Clock::system(), machineZone);
            stored.stock += q;
            stored.updatedAt = now;
            if (purchaseLike)
                applyCostFields(stored, r);
            return stored.toMap(machineZone);
        };
        // This captures the repository itself, which therefore has to stay alive until the saga
        // has committed.
        change.save = [this, shopId, id = *variantId](const QVariant &changed) {
            localStorage().saveProductVariant(shopId, id, changed.toMap());
        };
        scope.writeChange(SyncOperation::update, shopId, productsOf + u"/variants"_s, *variantId, data,
                          std::move(change), options);
    }

    InventoryMovement movement;
    movement.id = movementId;
    movement.productId = productId;
    movement.variantId = variantId;
    movement.shopId = shopId;
    movement.type = r.type;
    movement.quantityChange = q;
    movement.stockBefore = stockBefore;
    movement.stockAfter = stockAfter;
    movement.timestamp = now;
    // The request's user comes first; without one the movement is put down to the signed-in user.
    movement.userId = r.userId ? r.userId : currentUserId();
    movement.notes = r.notes;
    movement.relatedSaleId = r.relatedSaleId;
    movement.relatedPurchaseOrderId = r.relatedPurchaseOrderId;
    movement.relatedSupplierId = r.relatedSupplierId;
    movement.relatedBulkAdjustmentId = r.relatedBulkAdjustmentId;
    movement.reasonCode = r.reasonCode;
    movement.purchaseCurrency = r.purchaseCurrency;
    movement.unitCostInPurchaseCurrency = r.unitCostInPurchaseCurrency;
    movement.unitCostInPrimaryCurrency = r.unitCostInPrimaryCurrency;
    movement.exchangeRate = r.exchangeRate;
    // The quantities are in the internal unit, which is the sale unit when the product has one, so
    // the movement is labelled in the same order of preference.
    movement.unit = product.saleUnit ? product.saleUnit : product.unit;
    // The stored forms are built once, shared by the staged entries and the boxes' writes.
    const QVariantMap storedMovement = movement.toFirestore();
    const QString movementKey = keyOf(shopId, movementId);
    // The queued form differs from the local one only in its time: the cloud gets the server's,
    // this machine keeps its own, so the movement can be listed by date before it is sent.
    QVariantMap queuedMovement = storedMovement;
    queuedMovement.insert(u"timestamp"_s, serverTime());
    // The lambda writes the box, and the last argument stages the same entry in the saga under the
    // same key, so the two have to hold the same map.
    scope.write(
        SyncOperation::addInventoryMovement, shopId, productsOf + u"/inventoryMovements"_s, movementId, queuedMovement,
        [this, movementKey, storedMovement] { localStorage().box(kMovementsBox)->put(movementKey, storedMovement); },
        {}, {{kMovementsBox, movementKey, storedMovement}});

    QVariantMap productData{{u"stock"_s, incrementBy(q)}, {u"updatedAt"_s, serverTime()}};
    // A purchase of a variant sets the cost on that variant, done above, and leaves the product's
    // own cost alone.
    const bool costsProduct = purchaseLike && !variantId;
    if (costsProduct)
        insertCostKeys(productData, r);
    SyncService::QueueOptions productOptions;
    productOptions.queueIdOverride = movementId + u"_prod_stock"_s;
    // The stock moves by what this movement moved it (the variants' sum, for a product sold by
    // variant), on the product as stored at the commit.
    const int stockMoved = productStock - product.stock;
    // The local change is a difference too. With the product at 10 and the variants now summing to
    // 9, stockMoved is -1; without variants it is simply q. The closure holds copies, as it is
    // applied later to the product found then.
    scope.writeChange(SyncOperation::update, shopId, u"products"_s, productId, productData,
                      productChange(localStorage(), clock(), shopId, productId,
                                    [stockMoved, now, costsProduct, r](Product &p) {
                                        p.stock += stockMoved;
                                        p.updatedAt = now;
                                        if (costsProduct)
                                            applyCostFields(p, r);
                                    }),
                      productOptions);

    // A count values what it finds like a manual change: a surplus is a layer at the product's
    // cost, a shortage leaves the layers as a decrease does, or units no longer there keep a value.
    const bool recount = r.type == InventoryMovementType::recount;
    // A recount goes by its sign: +4 opens a layer of 4, -4 takes 4 out of the layers, and 0 does
    // neither. Types not named in these two branches leave the layers untouched here.
    if (opensLayer(r) || (recount && q > 0)) {
        m_costLayers->createCostLayerLocally(shopId, layerOfIncrease(r, variantId, product, now), &scope);
        // Comes after the new layer has been added to the saga, so that the layer's expiry date
        // takes part when the product's is worked out again.
        m_costLayers->recomputeProductExpiryFromLayers(shopId, productId, &scope);
    } else if (r.type == InventoryMovementType::adjustmentOut || (recount && q < 0)) {
        // The quantity to take is given without its sign, since a decrease carries a negative q.
        co_await m_costLayers->consumeCostLayersInTransaction(productId, shopId, variantId, std::abs(q), &scope);
    }

    // A caller's saga is left open, so that several movements, and whatever else the caller adds,
    // are kept together or not at all.
    if (own)
        own->commit();
}

// ---- bulk ----

namespace {

// Empty texts count as missing, so the dash appears only between two real notes and a row without
// either gives none rather than an empty note.
std::optional<QString> joinedNotes(const BulkInventoryAdjustment &row)
{
    const bool hasNotes = row.notes && !row.notes->isEmpty();
    const bool hasExtra = row.extraNote && !row.extraNote->isEmpty();
    if (hasNotes && hasExtra)
        return *row.notes + u" — "_s + *row.extraNote;
    if (hasNotes)
        return row.notes;
    if (hasExtra)
        return row.extraNote;
    return std::nullopt;
}

// A missing cost stays missing; turned into 0 it would look like a cost that had been given.
std::optional<double> scaled(const std::optional<double> &cost, double perInternalUnit)
{
    return cost ? std::optional<double>(*cost * perInternalUnit) : std::nullopt;
}

} // namespace

// Works in two ways. With a saga the rows stand or fall together, and the first failure is thrown
// to the caller. Without one each row gets its own saga, so a failed row is logged and counted
// while the others are kept.
QCoro::Task<BulkAdjustExecutionResult> InventoryRepository::recordBulkMovements(QList<BulkInventoryAdjustment> rows,
                                                                                QString shopId, SagaScope *saga) const
{
    BulkAdjustExecutionResult result;
    result.rows.reserve(rows.size());
    for (const BulkInventoryAdjustment &row : std::as_const(rows)) {
        bool success = false;
        // A row of 0 can't become a movement. Within a saga it stops the whole batch; otherwise it
        // falls through and is reported as a row that failed.
        if (saga && row.delta == 0)
            throw AppError(u"A stock row of 0 for "_s + row.productId);
        if (row.delta != 0) {
            try {
                // Read here only for its units, before the lock. The stock is read again under the
                // lock by addInventoryMovement, so a change in between does no harm to the
                // figures.
                const Product product = co_await productForMovement(shopId, row.productId, saga);
                const int quantity = _convertBulkRowQuantity(product, row);
                InventoryMovementRequest r;
                r.shopId = shopId;
                r.productId = row.productId;
                r.variantId = row.variantId;
                // The type follows the sign of the row, and the converted quantity keeps that
                // sign, so the two can't contradict each other.
                r.type = row.delta < 0 ? InventoryMovementType::adjustmentOut : InventoryMovementType::adjustmentIn;
                r.quantityChange = quantity;
                r.notes = joinedNotes(row);
                r.purchaseCurrency = row.purchaseCurrency;
                r.exchangeRate = row.exchangeRate;
                r.relatedSupplierId = row.supplierId;
                r.relatedBulkAdjustmentId = row.relatedBulkAdjustmentId;
                r.reasonCode = BulkAdjustReasonCodeX::wireName(row.reasonCode);
                r.expiryDate = row.expiryDate;
                r.batchNumber = row.batchNumber;
                // Only an increase brings a cost; a decrease leaves at the cost of the layers it
                // is taken from.
                if (row.delta > 0) {
                    // The row's cost is per the row's unit; stock and layers count internal units.
                    const double perInternalUnit = static_cast<double>(row.delta) / quantity;
                    // For 2 cartons of 12 pieces, delta is 2 and quantity 24, so the factor is
                    // 1/12: a carton at 12,000 becomes 1,000 a piece, and the total stays 24,000.
                    // The division is sound because a row other than 0 never converts to 0.
                    r.unitCostInPrimaryCurrency = scaled(row.unitCostInPrimaryCurrency, perInternalUnit);
                    r.costInSecondaryCurrency = scaled(row.costInSecondaryCurrency, perInternalUnit);
                    // In a dollar purchase the cost in the purchase currency is the dollar cost,
                    // already scaled to the internal unit by the line above.
                    if (row.purchaseCurrency == u"USD"_s)
                        r.unitCostInPurchaseCurrency = r.costInSecondaryCurrency;
                }
                co_await addInventoryMovement(std::move(r), saga);
                // Reached only when the movement went through: committed when the row has its own
                // saga, otherwise added to the caller's.
                success = true;
            } catch (const std::exception &e) {
                qCWarning(lcInventory) << "bulk row of" << row.productId << "not recorded:" << e.what();
                if (saga)
                    throw;
            }
        }
        // Rows are reported in the order they came, those of 0 included, so a caller can match
        // results to rows by position.
        result.rows.append(RowExecutionResult{row.productId, row.variantId, success});
        if (success)
            ++result.successCount;
        else
            ++result.failureCount;
    }
    co_return result;
}

// ---- reads ----

QList<InventoryMovement> InventoryRepository::mergeMovements(const QString &shopId,
                                                             const QList<InventoryMovement> &local,
                                                             const QList<DocumentSnapshot> &cloud, const Clock &clock)
{
    // Wraps the values so that one merge serves both forms; the price is a copy on the way in and
    // another on the way out.
    SharedMovements shared;
    shared.reserve(local.size());
    for (const InventoryMovement &m : local)
        shared.append(std::make_shared<const InventoryMovement>(m));
    return copiedOut(mergeSharedMovements(shopId, shared, cloud, clock));
}

// Lays the cloud's movements over the local ones by id. The result keeps the local order, then the
// movements only the cloud has, then those without an id; it is not sorted by time.
InventoryRepository::SharedMovements InventoryRepository::mergeSharedMovements(const QString &shopId,
                                                                               const SharedMovements &local,
                                                                               const QList<DocumentSnapshot> &cloud,
                                                                               const Clock &clock)
{
    SharedMovements merged;
    merged.reserve(local.size() + cloud.size());
    QHash<QString, qsizetype> position;
    position.reserve(local.size() + cloud.size());
    SharedMovements idless;
    for (const std::shared_ptr<const InventoryMovement> &m : local) {
        // Without an id two movements can't be recognised as the same, so these are all kept,
        // apart from the matching.
        if (!m->id || m->id->isEmpty()) {
            idless.append(m);
            continue;
        }
        const QString key = normalisedId(shopId, *m->id);
        // A later movement with the same id takes the earlier one's place, so the list holds each
        // id once and the order stays that of the first.
        if (const auto at = position.constFind(key); at != position.cend()) {
            merged[*at] = m;
            continue;
        }
        position.insert(key, merged.size());
        merged.append(m);
    }
    for (const DocumentSnapshot &doc : cloud) {
        if (!doc.data()) {
            qCWarning(lcInventory) << "cloud movement" << doc.id() << "left out: no data";
            continue;
        }
        std::shared_ptr<const InventoryMovement> m;
        // A damaged document is skipped by itself. When the movement is also held here, the local
        // copy stays in the result, as nothing has replaced it yet.
        try {
            m = std::make_shared<const InventoryMovement>(InventoryMovement::_fromMap(doc.id(), *doc.data(), clock));
        } catch (const std::exception &e) {
            qCWarning(lcInventory) << "cloud movement" << doc.id() << "left out:" << e.what();
            continue;
        }
        const QString key = normalisedId(shopId, doc.id());
        if (const auto at = position.constFind(key); at != position.cend()) {
            // The cloud's version wins over the local one, which brings in the server's time in
            // place of this machine's.
            merged[*at] = std::move(m);
            continue;
        }
        position.insert(key, merged.size());
        merged.append(std::move(m));
    }
    merged += idless;
    return merged;
}

QCoro::Task<QList<InventoryMovement>> InventoryRepository::mergedWithCloud(
    QString shopId, QList<InventoryMovement> local, std::optional<std::pair<QDateTime, QDateTime>> window) const
{
    // An error from the query, its deadline or the merge ends in the local answer, so callers see
    // no failure here, only a result that may lack other machines' movements.
    try {
        const CloudQuery query = movementsQuery(shopId, window);
        const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query),
                                                                            u"movements of the shop"_s);
        QList<InventoryMovement> merged = mergeMovements(shopId, local, snapshot.docs(), clock());
        qCInfo(lcInventory) << "movements of" << shopId << ": result" << merged.size() << "local" << local.size()
                            << "cloud" << snapshot.docs().size();
        co_return merged;
    } catch (const std::exception &e) {
        qCInfo(lcInventory) << "cloud movements of" << shopId << "unavailable, answering locally:" << e.what();
    }
    co_return local;
}

// The same as mergedWithCloud, but it passes pointers along, so a long history is not copied
// movement by movement.
QCoro::Task<InventoryRepository::SharedMovements> InventoryRepository::mergedSharedWithCloud(
    QString shopId, SharedMovements local, std::optional<std::pair<QDateTime, QDateTime>> window) const
{
    try {
        const CloudQuery query = movementsQuery(shopId, window);
        const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(clock(), kCloudReadLimit, database().get(query),
                                                                            u"movements of the shop"_s);
        SharedMovements merged = mergeSharedMovements(shopId, local, snapshot.docs(), clock());
        qCInfo(lcInventory) << "movements of" << shopId << ": result" << merged.size() << "local" << local.size()
                            << "cloud" << snapshot.docs().size();
        co_return merged;
    } catch (const std::exception &e) {
        qCInfo(lcInventory) << "cloud movements of" << shopId << "unavailable, answering locally:" << e.what();
    }
    co_return local;
}

const DecodedBoxIndex<InventoryMovement> &InventoryRepository::decodedMovements() const
{
    // Built at the first read and kept for the repository's life, so later reads don't decode the
    // whole box again. Its lambdas hold this repository, which owns the index.
    if (!m_decodedMovements) {
        m_decodedMovements = std::make_unique<DecodedBoxIndex<InventoryMovement>>(
            [this] { return localStorage().box(kMovementsBox); },
            [this](const QString &key, const QVariant &stored) { return indexedMovement(key, stored, clock()); },
            [](const InventoryMovement &m) { return m.timestamp; },
            // The time as the movement's reader reads it; a movement without a readable one is read
            // whole at once (its time is then the time of reading).
            [](const QVariant &stored) -> std::optional<Timestamp> {
                return InventoryMovement::storedTimestamp(stored.toMap().value(u"timestamp"_s));
            });
        // After a start the time is read straight from each entry's bytes, so the entries stay
        // undecoded until a read takes them (the reads select by key alone).
        m_decodedMovements->setStoredOrder(&stored_records::readInventoryMovementTime);
        // Entries not decoded yet are read straight from their bytes, as the decoder above reads
        // the decoded map, on several threads.
        m_decodedMovements->setStoredReader([clock = &clock()](const Box &box, const QString &key, const QByteArray &encoded)
                                                -> std::optional<InventoryMovement> {
            std::optional<InventoryMovement> m = stored_records::readInventoryMovement(box, encoded, QString(), *clock);
            // When the quick reader can't make sense of the bytes, the entry is decoded the
            // ordinary way, so an unusual entry costs time but is not lost.
            if (!m)
                return indexedMovement(key, box.decodeStored(encoded), *clock);
            m->id = idAfterShop(key, m->shopId);
            return m;
        });
    }
    return *m_decodedMovements;
}

InventoryRepository::SharedMovements InventoryRepository::localSharedMovements(
    const QString &shopId, const std::optional<std::pair<Timestamp, Timestamp>> &window) const
{
    // The separator belongs to the prefix: without it the keys of shop "s12" would also be taken
    // for those of "s1".
    const QString prefix = shopId + u'_';
    SharedMovements found;
    const auto take = [&](const QString &key, const std::shared_ptr<const InventoryMovement> &m) {
        // A movement whose key names another shop than its own field carries the key's id here.
        if (m->id && QStringView(*m->id) == QStringView(key).mid(prefix.size())) {
            found.append(m);
            return;
        }
        // The index shares its movements with other readers, so the id is changed on a copy;
        // changed in place it would show up in their results too.
        auto copy = std::make_shared<InventoryMovement>(*m);
        copy->id = key.mid(prefix.size());
        found.append(std::move(copy));
    };
    if (!window) {
        // Without a window the index is walked by key, so the result is already in key order and
        // needs no sorting.
        decodedMovements().forEachSharedWithPrefix(prefix, take);
        return found;
    }
    const auto [start, end] = *window;
    const auto ofShop = [&](const QString &key, const QVariant &, const InventoryMovement *) {
        return key.startsWith(prefix);
    };
    // The window's end is included: its last microsecond's movements come before the next one.
    const Timestamp afterEnd = Timestamp::fromMicros(end.toMicros() + 1);
    decodedMovements().forEachSharedInWindow(start, afterEnd, ofShop,
                                             [&](const QString &key, const std::shared_ptr<const InventoryMovement> &m) {
        // The bound was moved on by a microsecond to take in the end itself; this check drops a
        // movement that lies past the real end. For an end of 1,000 µs the bound is 1,001, and a
        // movement at 1,000 stays.
        if (!(end < m->timestamp))
            take(key, m);
    });
    // In key order, as the whole listing.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a->id < b->id; });
    return found;
}

QList<InventoryMovement> InventoryRepository::localMovements(
    const QString &shopId, const std::optional<std::pair<Timestamp, Timestamp>> &window) const
{
    return copiedOut(localSharedMovements(shopId, window));
}

// Reads the local window first and returns it at once when the quick check finds no connection,
// which spares the user the wait for the cloud's deadline. A failure of the local read reaches the
// caller.
QCoro::Task<QList<InventoryMovement>> InventoryRepository::getInventoryMovements(QString shopId, QDateTime startDate,
                                                                                 QDateTime endDate) const
{
    const QList<InventoryMovement> inWindow = localMovements(
        shopId, std::make_pair(Timestamp::fromDateTime(startDate), Timestamp::fromDateTime(endDate)));
    if (!co_await isOnlineQuick())
        co_return inWindow;
    QList<InventoryMovement> merged =
        co_await mergedWithCloud(shopId, inWindow, std::make_pair(startDate, endDate));
    co_return merged;
}

QCoro::Task<QList<InventoryMovement>> InventoryRepository::getAllInventoryMovements(QString shopId) const
{
    const SharedMovements shared = co_await getAllInventoryMovementsShared(std::move(shopId));
    co_return copiedOut(shared);
}

// There is no quick connection check here, so offline the answer may wait until the cloud read
// fails or runs out of time.
QCoro::Task<InventoryRepository::SharedMovements> InventoryRepository::getAllInventoryMovementsShared(QString shopId) const
{
    SharedMovements local;
    // Unreadable local movements are logged and the cloud is still asked. If that fails as well,
    // the result is an empty list and not an error.
    try {
        local = localSharedMovements(shopId, std::nullopt);
    } catch (const std::exception &e) {
        qCWarning(lcInventory) << "local movements of" << shopId << "unreadable:" << e.what();
    }
    SharedMovements merged = co_await mergedSharedWithCloud(shopId, std::move(local), std::nullopt);
    co_return merged;
}

int InventoryRepository::convertSaleQuantityToInternal(const QString &productId, int quantity, const QString &shopId,
                                                       const std::optional<QString> &unit) const
{
    if (quantity == 0)
        return 0;
    try {
        const std::optional<Product> product = ProductLocalRecords(localStorage()).getProduct(shopId, productId);
        // A product this machine doesn't hold, or can't read, leaves the quantity unconverted; the
        // cloud is not asked, as this is no coroutine and has to answer at once.
        if (!product)
            return quantity;
        return quantityInInternalUnit(*product, quantity, unit);
    } catch (const std::exception &e) {
        qCWarning(lcInventory) << "quantity of" << productId << "not converted:" << e.what();
        return quantity;
    }
}

// Turns a quantity of the product's purchase unit into the unit its stock is counted in, keeping
// the sign. A quantity of 0 stays 0, and one other than 0 never becomes 0.
int InventoryRepository::quantityInInternalUnit(const Product &product, int quantity, const std::optional<QString> &unit)
{
    if (quantity == 0)
        return 0;
    if (!product.hasUnitConversion || !UnitConversionService::isValidConversionFactor(product.conversionFactor))
        return quantity;
    const QString saleUnit = product.saleUnit.value_or(QString());
    const QString purchaseUnit = product.purchaseUnit.value_or(QString());
    // The stock's unit is the sale unit, else the purchase unit, else the plain unit. A quantity
    // given without a unit is taken to be in it already.
    const QString internal =
        !saleUnit.isEmpty() ? saleUnit : (!purchaseUnit.isEmpty() ? purchaseUnit : product.unit.value_or(QString()));
    if (!unit || unit->isEmpty() || *unit == internal)
        return quantity;
    if (!saleUnit.isEmpty() && !purchaseUnit.isEmpty() && *unit == purchaseUnit) {
        // With a factor of 12, 3 cartons give 36 pieces and -2 cartons give -24. The size is
        // rounded without its sign, so taking out and putting back the same amount cancel out.
        const double converted = std::round(std::abs(static_cast<double>(quantity)) * *product.conversionFactor);
        // At least 1, should the result round to 0; the bulk path divides by this quantity.
        const int whole = std::max(1, static_cast<int>(converted));
        return quantity < 0 ? -whole : whole;
    }
    // An unknown unit is logged and the number kept as it is, since there is no factor to convert
    // it by.
    qCInfo(lcInventory) << "line unit" << *unit << "of" << product.id.value_or(QString())
                        << "is neither its purchase nor its sale unit";
    return quantity;
}

int InventoryRepository::_convertBulkRowQuantity(const Product &product, const BulkInventoryAdjustment &row) const
{
    return quantityInInternalUnit(product, row.delta, row.unit);
}

// The sign-in service, clock and connection monitor are passed as plain pointers, so the
// repository doesn't keep them alive; the layer repository is shared with it.
const Provider<InventoryRepository> inventoryRepositoryProvider{
    "inventoryRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<InventoryRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                     *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get(),
                                                     c.read(costLayerRepositoryProvider),
                                                     *c.read(unifiedArabicIdGeneratorProvider),
                                                     // The application's clock stamps the movements, as it does the
                                                     // drawer's and the sales they belong with.
                                                     RepositoryEnvironment{c.read(clockProvider).get(),
                                                                           c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
