// Taking stock out of the cost layers: sales, online orders and manual decreases.

#include "features/inventory/data/cost_layer_repository.h"

#include "core/base/app_error.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/product_change.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/domain/product.h"
#include "features/shop_setup/domain/business_feature_config.h"
#include "features/shop_setup/domain/business_type.h"
#include "features/products/data/product_local_records.h"

#include <QHash>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcCostLayers)

namespace norvale {

namespace {
const QString kProductsBox = u"products"_s;
// The local box has the same name as the cloud collection,
// ConsumedCostLayerRepository::kCollection; stageNewRows writes to both.
const QString kRowsBox = u"consumed_cost_layers"_s;

// A tagged map that stands for the server's own time in a queued cloud write. The local copy can't
// use it, so refreshProductCost gives the local product clock().now() instead.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// A shop that sells by variant can't cost a line of a product with variants that names none.
void requireVariantChosen(LocalStorageService &local, const QString &shopId, const QString &productId)
{
    // A product that isn't stored locally passes, as does one without variants: the refusal needs
    // a stored product that says it has them.
    const std::optional<Product> product = ProductLocalRecords(local).getProduct(shopId, productId);
    if (product && product->hasVariants)
        throw AppError(u"لا يمكن احتساب التكلفة بدون اختيار المقاس/اللون (Variant) للمنتج: "_s + product->name);
}

// Halves away from zero, as the line quantities are rounded everywhere stock is deducted.
int roundedQuantity(double quantity)
{
    // 2.5 becomes 3 and 0.4 becomes 0, a need for which no layer is touched.
    return static_cast<int>(std::round(quantity));
}
} // namespace

// The cloud adds the amount to whatever it holds, so takes from two devices add up instead of one
// overwriting the other. A negative amount lowers the field.
QVariantMap CostLayerRepository::incrementBy(double change)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, change}};
}

// Keeps a whole number an int inside the map; the changes of a layer's remaining quantity come
// through here.
QVariantMap CostLayerRepository::incrementBy(int change)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, change}};
}

// Absent, empty and blank ids all mean "no variant", and " v1 " equals "v1". Ids must pass through
// here before they are compared, or a stray space would hide a variant's layers.
std::optional<QString> CostLayerRepository::_variantKey(const std::optional<QString> &variantId)
{
    if (!variantId)
        return std::nullopt;
    const QString trimmed = variantId->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Without a variant key this picks the layers that name no variant, not all the layers of the
// product, so stock of a variant is never taken for a line that names none.
QList<CostLayer> CostLayerRepository::orderedSelection(const QList<CostLayer> &layers,
                                                       const std::optional<QString> &variantKey, bool fefo)
{
    QList<CostLayer> selected;
    for (const CostLayer &layer : layers) {
        if (variantKey ? _variantKey(layer.variantId) == variantKey : !_variantKey(layer.variantId))
            selected.append(layer);
    }
    // Stable, so layers that compare equal keep the order they came in and repeated runs take from
    // the same layer first.
    std::stable_sort(selected.begin(), selected.end(), [fefo](const CostLayer &a, const CostLayer &b) {
        return (fefo ? _compareLayersFefo(a, b) : _compareLayersFifo(a, b)) < 0;
    });
    return selected;
}

// A shop that isn't stored or can't be read counts as not selling by variant, so consumption goes
// on without the variant check rather than being blocked.
bool CostLayerRepository::_isVariantsEnabledForShop(const QString &shopId) const
{
    try {
        const std::optional<QVariantMap> shop = localStorage().getShop(shopId);
        if (!shop)
            return false;
        // The shop's own switch, when it has one, is what the movements and the screens go by.
        const QVariantMap features = shop->value(u"shopFeatures"_s).toMap();
        const QString feature = appFeatureKey(AppFeature::advancedVariants);
        // Asks whether the switch is there, not whether it is on: a stored false must win over the
        // default of the business type.
        if (features.contains(feature))
            return features.value(feature).toBool();
        const QVariant type = shop->value(u"businessType"_s);
        const QString value = type.typeId() == QMetaType::QString ? type.toString() : u"retail"_s;
        return BusinessFeatureConfig::forBusinessType(businessTypeFromValue(value)).variantsEnabled;
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "variant setting of" << shopId << "unreadable:" << e.what();
        return false;
    }
}

// With a caller's saga, `own` stays empty and the commit is left to the caller; otherwise a new
// saga is built in `own`, and the caller of this method commits it. The returned reference may
// point into `own`, which must therefore outlive its use.
SagaScope &CostLayerRepository::sagaFor(SagaScope *saga, std::optional<SagaScope> &own, const QString &purpose) const
{
    if (saga)
        return *saga;
    own.emplace(beginSaga(purpose + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    return *own;
}

// Walks the layers in the given order and returns what they couldn't cover. With 3, 0 and 10
// remaining, a need of 7 takes 3 and 4 and returns 0, while a need of 15 takes 3 and 10 and
// returns 2. A need below 1 takes nothing and comes back as it was.
int CostLayerRepository::_takeFromLayers(const QList<CostLayer> &ordered, int need,
                                         const std::function<void(const CostLayer &, int)> &write)
{
    for (const CostLayer &layer : ordered) {
        if (need < 1)
            break;
        // A layer at zero or below has nothing to give, and a negative one would otherwise raise
        // the need.
        if (layer.remainingQuantity < 1)
            continue;
        const int take = std::min(layer.remainingQuantity, need);
        write(layer, take);
        need -= take;
    }
    return need;
}

// Stages one change in two forms: an increment for the cloud and a step that edits the local
// record. The layer must have an id, which consumeLine ensures by dropping those without one. The
// step keeps a pointer to this repository, which must still exist when the saga saves.
void CostLayerRepository::stageRemainingChange(SagaScope &saga, const QString &shopId, const CostLayer &layer,
                                               int change) const
{
    const QString id = *layer.id;
    const QString key = keyOf(shopId, id);
    // Whether the last answer of `apply` was the stored map with only its quantity changed: the
    // kept index then takes the quantity instead of reading the written map again.
    auto quantityOnly = std::make_shared<bool>(false);
    SagaScope::RecordChange step;
    step.box = kBox;
    step.key = key;
    // Groups the staged layers by product; consumeLine asks for this group to learn whether the
    // saga has already touched the product's layers.
    step.group = keyOf(shopId, layer.productId);
    // The quantity moves by `change` on the layer as stored at the commit, like the cloud's
    // increment; its other fields are what the box holds then, so a revaluation made meanwhile
    // stays.
    step.apply = [id, change, quantityOnly](const QVariant &record) -> QVariant {
        *quantityOnly = false;
        if (!record.isValid())
            return {};
        // Starts from the quantity stored now, not the one read when the take was planned. A take
        // of 4 planned at 10 leaves 4, not 6, if the box holds 8 by then.
        const int current = record.toMap().value(u"remainingQuantity"_s).toInt();
        if (std::optional<QVariantMap> patched = CostLayer::storedWithRemaining(record, id, current + change)) {
            *quantityOnly = true;
            return *patched;
        }
        // Reached when the stored map can't simply be patched: the layer is parsed and written out
        // whole, and the flag stays false because more than the quantity may differ.
        CostLayer changed = CostLayer::fromMap(record.toMap(), id);
        changed.remainingQuantity += change;
        return changed.toMap();
    };
    step.save = [this, key, quantityOnly](const QVariant &changed) {
        const QVariantMap written = changed.toMap();
        // The note is left before the put, so it is already there when the box changes.
        if (*quantityOnly)
            m_quantityWrites.insert(key, QuantityWrite{written, written.value(u"remainingQuantity"_s).toInt()});
        localStorage().box(kBox)->put(key, written);
    };
    saga.writeChange(SyncOperation::update, shopId, collectionOf(layer.productId), id,
                     {{u"remainingQuantity"_s, incrementBy(change)}}, std::move(step));
}

// The row has no id yet; stageNewRows gives it one. The cost is copied into the row, so a later
// revaluation of the layer doesn't alter what the sale cost.
ConsumedCostLayer CostLayerRepository::newRow(const QString &saleId, const QString &productId,
                                              const std::optional<QString> &variantKey, double quantity, double cost,
                                              const QString &layerId) const
{
    ConsumedCostLayer row;
    row.originalCostLayerId = layerId;
    row.saleId = saleId;
    row.productId = productId;
    row.variantId = variantKey;
    row.quantityConsumed = quantity;
    row.costAtTimeOfConsumption = cost;
    row.createdAt = clock().now();
    return row;
}

// Takes the rows by value because it fills in their ids, drawn as one batch. An empty list stages
// nothing.
void CostLayerRepository::stageNewRows(SagaScope &saga, const QString &shopId, QList<ConsumedCostLayer> rows) const
{
    const QStringList ids = m_ids.generateCostLayerIds(static_cast<int>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ConsumedCostLayer &row = rows[i];
        // Must come before the document and the key are built, as both are made from the finished
        // row.
        row.id = ids[i];
        // One map is the queued document, the staged entry and the stored row.
        const QVariantMap stored = row.toFirestore();
        const QString key = keyOf(shopId, row.id);
        saga.write(
            SyncOperation::add, shopId, ConsumedCostLayerRepository::kCollection, row.id, stored,
            [this, key, stored] { localStorage().box(kRowsBox)->put(key, stored); }, {}, {{kRowsBox, key, stored}});
    }
}

// Gives the product the cost of the first layer, in the order passed, that still has stock: with 0
// left at cost 5 and 4 left at cost 6, the cost becomes 6. When no layer has stock the last cost
// stays. A failure is logged and goes no further, so it can't stop the consumption.
void CostLayerRepository::refreshProductCost(const QString &shopId, const QString &productId, SagaScope &saga,
                                             const QList<CostLayer> &layers) const
{
    try {
        std::optional<CostLayer> first;
        for (const CostLayer &layer : layers) {
            if (layer.remainingQuantity >= 1) {
                first = layer;
                break;
            }
        }
        if (!first)
            return;
        const std::optional<Product> product = productInSaga(shopId, productId, &saga);
        if (!product)
            return;
        // A layer written without its currency was bought in dinars.
        const QString currency = first->purchaseCurrency.value_or(u"IQD"_s);
        // A dollar layer may lack its dollar cost; the value is then empty, and the product's last
        // unit cost is left alone.
        const std::optional<double> unitCost =
            currency == u"USD"_s ? first->costInSecondaryCurrency : std::optional<double>(first->costInPrimaryCurrency);
        // Many takes leave the same layer in front, and then there is no product write to stage or
        // queue.
        if (product->costPriceInPrimaryCurrency == first->costInPrimaryCurrency &&
            product->lastPurchaseCurrency == currency &&
            (!unitCost || product->lastUnitCostInPurchaseCurrency == unitCost))
            return;
        const Timestamp now = clock().now();
        // Only the fields with a value: a null would wipe the cloud's cost while the local copy
        // keeps it.
        QVariantMap data{{u"costPriceInPrimaryCurrency"_s, first->costInPrimaryCurrency},
                         {u"lastPurchaseCurrency"_s, currency},
                         {u"updatedAt"_s, serverTime()}};
        if (unitCost)
            data.insert(u"lastUnitCostInPurchaseCurrency"_s, *unitCost);
        // The cost fields alone, on the product as stored at the commit.
        saga.writeChange(SyncOperation::update, shopId, kProductsBox, productId, data,
                         productChange(localStorage(), clock(), shopId, productId,
                                       [cost = first->costInPrimaryCurrency, currency, unitCost, now](Product &p) {
                                           p.costPriceInPrimaryCurrency = cost;
                                           p.lastPurchaseCurrency = currency;
                                           if (unitCost)
                                               p.lastUnitCostInPurchaseCurrency = unitCost;
                                           p.updatedAt = now;
                                       }));
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "cost of" << productId << "not refreshed from its layers:" << e.what();
    }
}

// Takes one line's need out of the product's layers, stages the changes and returns the new rows
// for the caller to stage. `layers` holds the whole product and `selected` the ones this line may
// use, in order of taking. The takes go through *saga, so a saga must be passed; the three public
// methods pass theirs.
QList<ConsumedCostLayer> CostLayerRepository::consumeLine(Consumption kind, const ConsumptionLine &line,
                                                          const QString &saleId, const QString &shopId, SagaScope *saga,
                                                          std::optional<LayersRead> stored) const
{
    QList<ConsumedCostLayer> rows;
    // The walk reads the layers as the saga leaves them, which is the caller's read itself while
    // the box has not changed since and the saga has staged none of them.
    const std::optional<Product> product = productInSaga(shopId, line.productId, saga);
    // When a sale has two lines of one product, for 2 and 3 units, both reads were made before the
    // first take. The second line finds staged layers here, drops its early read and reads again,
    // so it sees the 2 units gone.
    const bool storedHolds = stored && stored->changesSeen && *stored->changesSeen == m_layerChanges &&
                             (!saga || saga->stagedGroup(kBox, keyOf(shopId, line.productId)).isEmpty());
    // The product's layers as the saga leaves them: after the takes they are what the cost and
    // the expiry of the product are derived from, without reading them again.
    QList<CostLayer> layers =
        storedHolds ? std::move(stored->layers) : _getLocalLayersSorted(shopId, line.productId, saga);
    QList<CostLayer> selected = orderedSelection(layers, line.variantKey, product && product->useFEFO);
    // Without an id a layer can't be addressed in the box or the cloud, and the code below
    // dereferences it.
    selected.removeIf([](const CostLayer &layer) { return !layer.id || layer.id->isEmpty(); });
    // Sales and online orders are put in a further order that depends on the current time; a
    // manual decrease keeps the plain one.
    if (kind != Consumption::manualDecrease)
        selected = orderLayersForSale(selected, clock().now());

    // A sale's rows cover all of it: what no layer gave is costed at the product's cost, so the
    // sale's cost of goods is whole and a return later refunds the right cost.
    const auto costTheRest = [&](double quantity) {
        try {
            // Written as a negation so that a cost that isn't a number is refused along with zero
            // and negative ones. No row is written then, and the uncovered quantity adds nothing
            // to the sale's cost.
            if (!product || !(product->costPriceInPrimaryCurrency.value_or(0) > 0)) {
                qCWarning(lcCostLayers).noquote() << u"[FIFO][ERROR] product="_s + line.productId +
                                                         u" has NO cost layers AND NO cost price! COGS will be 0!"_s;
                return;
            }
            rows.append(newRow(saleId, line.productId, line.variantKey, quantity, *product->costPriceInPrimaryCurrency,
                               ConsumedCostLayer::kFallbackLayerId));
        } catch (const std::exception &e) {
            qCWarning(lcCostLayers) << "fallback cost of" << line.productId << "not written:" << e.what();
        }
    };

    // Nothing was taken, so the product's cost and expiry needn't be derived again. Layers that
    // exist but are used up don't end here: the walk finds nothing in them and reports the whole
    // need as missing.
    if (selected.isEmpty() && kind == Consumption::sale) {
        costTheRest(line.need);
        return rows;
    }
    // The walk runs over copies in `selected`, so what remains is noted by layer id and carried
    // over to `layers` afterwards.
    QHash<QString, int> remainingAfter;
    const int missing = _takeFromLayers(selected, line.need, [&](const CostLayer &layer, int take) {
        stageRemainingChange(*saga, shopId, layer, -take);
        remainingAfter.insert(*layer.id, layer.remainingQuantity - take);
        // A manual decrease belongs to no sale, so it leaves no row to give back later.
        if (kind != Consumption::manualDecrease)
            rows.append(newRow(saleId, line.productId, line.variantKey, take, layer.costInPrimaryCurrency, *layer.id));
    });
    // A shortfall doesn't refuse the line. If 10 are needed and the layers give 7, a sale gets one
    // more row for 3 at the product's cost, while an online order and a manual decrease just log
    // the 3.
    if (missing >= 1) {
        switch (kind) {
        case Consumption::sale:
            qCWarning(lcCostLayers) << "Could not fulfill sale of" << line.need << "of" << line.productId
                                    << "; missing" << missing;
            costTheRest(missing);
            break;
        case Consumption::onlineOrder:
            qCWarning(lcCostLayers) << "Could not fulfill online order of" << line.need << "of" << line.productId
                                    << "; missing" << missing;
            break;
        case Consumption::manualDecrease:
            qCWarning(lcCostLayers).noquote() << u"Insufficient inventory: "_s + QString::number(missing) +
                                                     u" units of product "_s + line.productId +
                                                     u" could not be consumed"_s;
            break;
        }
    }
    // Must run before the two calls below, which would otherwise derive the cost and expiry from
    // the quantities before the takes.
    for (CostLayer &layer : layers) {
        if (const auto taken = remainingAfter.constFind(layer.id.value_or(QString())); taken != remainingAfter.cend())
            layer.remainingQuantity = *taken;
    }
    // A line that names a variant leaves the product's cost as it is; the expiry below is worked
    // out for both kinds of line.
    if (!line.variantKey)
        refreshProductCost(shopId, line.productId, *saga, layers);
    recomputeProductExpiry(shopId, line.productId, saga, layers);
    return rows;
}

// Returns one cost per sale item, in the order of the items. With a caller's saga the changes are
// just staged when this returns, and the caller must commit them.
QCoro::Task<QList<double>> CostLayerRepository::consumeCostLayersForSale(Sale sale, QString shopId, SagaScope *saga) const
{
    if (!sale.id || sale.id->isEmpty())
        throw AppError(u"A sale needs its id before its cost layers are consumed."_s);
    QList<ConsumptionLine> lines;
    // A plain item followed by a bundle of two components gives three lines with the item
    // positions 0, 1, 1, so both components' costs end up on the bundle.
    QList<qsizetype> itemOf;  // the sale line each consumption line belongs to
    for (qsizetype i = 0; i < sale.items.size(); ++i) {
        const CartItem &item = sale.items[i];
        if (!item.sellsComponents()) {
            lines.append(ConsumptionLine{item.productId, item.variantKey(), roundedQuantity(item.quantity)});
            itemOf.append(i);
            continue;
        }
        // A bundle is sold out of its components' stock.
        for (const CompositeComponent &component : std::as_const(*item.compositeComponents)) {
            // Rounded once, after multiplying: 0.5 of a component in 3 bundles is 1.5 and takes 2
            // units, where rounding first would take 3.
            lines.append(ConsumptionLine{component.componentProductId, _variantKey(component.variantId),
                                         roundedQuantity(component.quantity * item.quantity)});
            itemOf.append(i);
        }
    }
    // Checked for every line before anything is taken, so a refused sale leaves no line consumed.
    if (_isVariantsEnabledForShop(shopId)) {
        for (const ConsumptionLine &line : std::as_const(lines)) {
            if (!line.variantKey)
                requireVariantChosen(localStorage(), shopId, line.productId);
        }
    }
    std::optional<SagaScope> own;
    SagaScope &scope = sagaFor(saga, own, u"cost_layers_sale_"_s);
    QStringList keys;
    for (const ConsumptionLine &line : std::as_const(lines))
        keys.append(stockLockKey(shopId, line.productId));
    // Held before the layers are read, so that other work under the same locks can't change them
    // between the read and the takes.
    co_await holdKeysInOrder(scope, locks(), keys);
    // Every line's layers are read before the first take is staged: a product with none stored
    // here is read from the cloud now, not while the saga holds staged writes.
    QList<std::optional<LayersRead>> reads;
    // Builds `reads` in step with `lines`: entry k is handed to line k below and moved out there.
    for (const ConsumptionLine &line : std::as_const(lines)) {
        std::optional<LayersRead> read = co_await readLayersOfProduct(shopId, line.productId);
        reads.append(std::move(read));
    }
    QList<ConsumedCostLayer> rows;
    // Starts at zero, so an item whose lines produce no rows costs 0.
    QList<double> costs(sale.items.size(), 0.0);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QList<ConsumedCostLayer> taken =
            consumeLine(Consumption::sale, lines[k], *sale.id, shopId, &scope, std::move(reads[k]));
        // Two units at 5 and one at 6 add 16 to the item.
        for (const ConsumedCostLayer &row : taken)
            costs[itemOf[k]] += row.quantityConsumed * row.costAtTimeOfConsumption;
        rows += taken;
    }
    stageNewRows(scope, shopId, rows);
    if (own)
        own->commit();
    co_return costs;
}

// The order id is stored as the rows' sale id, so findConsumedCostLayersForSale finds them when
// given the order id. Unlike a sale's, these rows cover just what the layers gave.
QCoro::Task<void> CostLayerRepository::consumeCostLayersForOnlineOrderItem(QString orderId, QString productId,
                                                                           int quantity, QString shopId,
                                                                           std::optional<QString> variantId,
                                                                           SagaScope *saga) const
{
    const std::optional<QString> variantKey = _variantKey(variantId);
    if (!variantKey && _isVariantsEnabledForShop(shopId))
        requireVariantChosen(localStorage(), shopId, productId);
    std::optional<SagaScope> own;
    SagaScope &scope = sagaFor(saga, own, u"cost_layers_order_"_s);
    const QStringList keys{stockLockKey(shopId, productId)};
    co_await holdKeysInOrder(scope, locks(), keys);
    const ConsumptionLine line{productId, variantKey, quantity};
    std::optional<LayersRead> read = co_await readLayersOfProduct(shopId, productId);
    const QList<ConsumedCostLayer> rows =
        consumeLine(Consumption::onlineOrder, line, orderId, shopId, &scope, std::move(read));
    stageNewRows(scope, shopId, rows);
    if (own)
        own->commit();
}

// Lowers the layers without writing consumed rows, and doesn't insist on a variant: with none
// given it draws on the layers that name none.
QCoro::Task<void> CostLayerRepository::consumeCostLayersInTransaction(QString productId, QString shopId,
                                                                      std::optional<QString> variantId, double quantity,
                                                                      SagaScope *saga) const
{
    std::optional<SagaScope> own;
    SagaScope &scope = sagaFor(saga, own, u"cost_layers_decrease_"_s);
    const QStringList keys{stockLockKey(shopId, productId)};
    co_await holdKeysInOrder(scope, locks(), keys);
    // Cuts the fraction off where a sale rounds it: 2.9 takes 2 units, and anything below 1 takes
    // nothing.
    const ConsumptionLine line{productId, _variantKey(variantId), static_cast<int>(std::trunc(quantity))};
    std::optional<LayersRead> read = co_await readLayersOfProduct(shopId, productId);
    consumeLine(Consumption::manualDecrease, line, QString(), shopId, &scope, std::move(read));
    if (own)
        own->commit();
}

} // namespace norvale
