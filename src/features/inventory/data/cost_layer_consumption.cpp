// Taking stock out of the cost layers: sales, online orders and manual decreases.

#include "features/inventory/data/cost_layer_repository.h"

#include "core/base/app_error.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/domain/product.h"
#include "features/shop_setup/domain/business_feature_config.h"
#include "features/shop_setup/domain/business_type.h"

#include <QHash>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcCostLayers)

namespace norvale {

namespace {
const QString kProductsBox = u"products"_s;
const QString kRowsBox = u"consumed_cost_layers"_s;

QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// A shop that sells by variant can't cost a line of a product with variants that names none.
void requireVariantChosen(LocalStorageService &local, const QString &shopId, const QString &productId)
{
    const std::optional<Product> product = local.getProduct(shopId, productId);
    if (product && product->hasVariants)
        throw AppError(u"لا يمكن احتساب التكلفة بدون اختيار المقاس/اللون (Variant) للمنتج: "_s + product->name);
}

// Halves away from zero, as the line quantities are rounded everywhere stock is deducted.
int roundedQuantity(double quantity)
{
    return static_cast<int>(std::round(quantity));
}
} // namespace

QVariantMap CostLayerRepository::incrementBy(double change)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, change}};
}

QVariantMap CostLayerRepository::incrementBy(int change)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, change}};
}

std::optional<QString> CostLayerRepository::_variantKey(const std::optional<QString> &variantId)
{
    if (!variantId)
        return std::nullopt;
    const QString trimmed = variantId->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QList<CostLayer> CostLayerRepository::orderedSelection(const QList<CostLayer> &layers,
                                                       const std::optional<QString> &variantKey, bool fefo)
{
    QList<CostLayer> selected;
    for (const CostLayer &layer : layers) {
        if (variantKey ? _variantKey(layer.variantId) == variantKey : !_variantKey(layer.variantId))
            selected.append(layer);
    }
    std::stable_sort(selected.begin(), selected.end(), [fefo](const CostLayer &a, const CostLayer &b) {
        return (fefo ? _compareLayersFefo(a, b) : _compareLayersFifo(a, b)) < 0;
    });
    return selected;
}

bool CostLayerRepository::_isVariantsEnabledForShop(const QString &shopId) const
{
    try {
        const std::optional<QVariantMap> shop = localStorage().getShop(shopId);
        if (!shop)
            return false;
        // The shop's own switch, when it has one, is what the movements and the screens go by.
        const QVariantMap features = shop->value(u"shopFeatures"_s).toMap();
        const QString feature = appFeatureKey(AppFeature::advancedVariants);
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

SagaScope &CostLayerRepository::sagaFor(SagaScope *saga, std::optional<SagaScope> &own, const QString &purpose) const
{
    if (saga)
        return *saga;
    own.emplace(beginSaga(purpose + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    return *own;
}

int CostLayerRepository::_takeFromLayers(const QList<CostLayer> &ordered, int need,
                                         const std::function<void(const CostLayer &, int)> &write)
{
    for (const CostLayer &layer : ordered) {
        if (need < 1)
            break;
        if (layer.remainingQuantity < 1)
            continue;
        const int take = std::min(layer.remainingQuantity, need);
        write(layer, take);
        need -= take;
    }
    return need;
}

void CostLayerRepository::stageRemainingChange(SagaScope &saga, const QString &shopId, const CostLayer &layer,
                                               int change) const
{
    const QString id = *layer.id;
    const QString key = keyOf(shopId, id);
    const int remaining = layer.remainingQuantity + change;
    // The entry as the saga leaves it with the new quantity; built whole only when it is not in
    // the stored form (or not there). `base` is the map it was made from.
    const QVariant entry = saga.read(kBox, key);
    QVariantMap staged;
    QVariantMap base;
    if (std::optional<QVariantMap> patched = CostLayer::storedWithRemaining(entry, id, remaining)) {
        staged = std::move(*patched);
        base = entry.toMap();
    } else {
        CostLayer changed = layer;
        changed.remainingQuantity = remaining;
        staged = changed.toMap();
    }
    saga.write(
        SyncOperation::update, shopId, collectionOf(layer.productId), id, {{u"remainingQuantity"_s, incrementBy(change)}},
        [this, shopId, key, id, remaining, staged, base] {
            // The saga holds the product's key, so the quantity it staged is the layer's; the other
            // fields come from the box at the write, so a revaluation made meanwhile stays.
            const std::shared_ptr<Box> box = localStorage().box(kBox);
            const QVariant current = box->get(key);
            if (!current.isValid()) {
                box->put(key, staged);
                return;
            }
            // The box still holds the very map the staged entry was made from: that entry is what
            // setting the quantity in it gives.
            if (!base.isEmpty() && current.typeId() == QMetaType::QVariantMap && current.toMap().isSharedWith(base)) {
                m_quantityWrites.insert(key, QuantityWrite{staged, remaining});
                box->put(key, staged);
                return;
            }
            // A layer in the stored form takes the new quantity in place: the same map that
            // reading the layer, setting its quantity and storing it again would write.
            if (std::optional<QVariantMap> kept = CostLayer::storedWithRemaining(current, id, remaining)) {
                m_quantityWrites.insert(key, QuantityWrite{*kept, remaining});
                box->put(key, *kept);
                return;
            }
            const std::optional<CostLayer> decoded = localStorage().getCostLayer(shopId, id);
            if (!decoded) {
                box->put(key, staged);
                return;
            }
            CostLayer kept = *decoded;
            kept.remainingQuantity = remaining;
            localStorage().saveCostLayer(shopId, kept);
        },
        {}, {{kBox, key, staged, keyOf(shopId, layer.productId)}});
}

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

void CostLayerRepository::stageNewRows(SagaScope &saga, const QString &shopId, QList<ConsumedCostLayer> rows) const
{
    const QStringList ids = m_ids.generateCostLayerIds(static_cast<int>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ConsumedCostLayer &row = rows[i];
        row.id = ids[i];
        // One map is the queued document, the staged entry and the stored row.
        const QVariantMap stored = row.toFirestore();
        const QString key = keyOf(shopId, row.id);
        saga.write(
            SyncOperation::add, shopId, ConsumedCostLayerRepository::kCollection, row.id, stored,
            [this, key, stored] { localStorage().box(kRowsBox)->put(key, stored); }, {}, {{kRowsBox, key, stored}});
    }
}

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
        const std::optional<double> unitCost =
            currency == u"USD"_s ? first->costInSecondaryCurrency : std::optional<double>(first->costInPrimaryCurrency);
        Product updated = *product;
        updated.costPriceInPrimaryCurrency = first->costInPrimaryCurrency;
        updated.lastPurchaseCurrency = currency;
        if (unitCost)
            updated.lastUnitCostInPurchaseCurrency = unitCost;
        if (updated.costPriceInPrimaryCurrency == product->costPriceInPrimaryCurrency &&
            updated.lastPurchaseCurrency == product->lastPurchaseCurrency &&
            updated.lastUnitCostInPurchaseCurrency == product->lastUnitCostInPurchaseCurrency)
            return;
        updated.updatedAt = clock().now();
        // Only the fields with a value: a null would wipe the cloud's cost while the local copy
        // keeps it.
        QVariantMap data{{u"costPriceInPrimaryCurrency"_s, first->costInPrimaryCurrency},
                         {u"lastPurchaseCurrency"_s, currency},
                         {u"updatedAt"_s, serverTime()}};
        if (unitCost)
            data.insert(u"lastUnitCostInPurchaseCurrency"_s, *unitCost);
        // A product an earlier step of the saga changed (a movement's stock) is written as the saga
        // leaves it: the box still holds the copy from before the saga when this step is written.
        const bool changedInSaga = saga.isStaged(kProductsBox, keyOf(shopId, productId));
        saga.write(
            SyncOperation::update, shopId, kProductsBox, productId, data,
            [this, shopId, productId, updated, changedInSaga] {
                if (changedInSaga) {
                    localStorage().saveProduct(shopId, updated);
                    return;
                }
                // The cost fields alone: the rest of the product is what the box holds at the write.
                std::optional<Product> current = localStorage().getProduct(shopId, productId);
                if (!current)
                    return;
                current->costPriceInPrimaryCurrency = updated.costPriceInPrimaryCurrency;
                current->lastPurchaseCurrency = updated.lastPurchaseCurrency;
                current->lastUnitCostInPurchaseCurrency = updated.lastUnitCostInPurchaseCurrency;
                current->updatedAt = updated.updatedAt;
                localStorage().saveProduct(shopId, *current);
            },
            {}, {{kProductsBox, keyOf(shopId, productId), updated.toFirestore()}});
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "cost of" << productId << "not refreshed from its layers:" << e.what();
    }
}

QCoro::Task<QList<ConsumedCostLayer>> CostLayerRepository::consumeLine(Consumption kind, ConsumptionLine line,
                                                                        QString saleId, QString shopId,
                                                                        SagaScope *saga) const
{
    QList<ConsumedCostLayer> rows;
    // Brings the product's layers from the cloud when none are stored here; the walk then reads
    // them as the saga leaves them, which is that read itself while the box has not changed since
    // and the saga has staged none of them.
    std::optional<LayersRead> stored = co_await readLayersOfProduct(shopId, line.productId);
    const std::optional<Product> product = productInSaga(shopId, line.productId, saga);
    const bool storedHolds = stored && stored->changesSeen && *stored->changesSeen == m_layerChanges &&
                             (!saga || saga->stagedGroup(kBox, keyOf(shopId, line.productId)).isEmpty());
    // The product's layers as the saga leaves them: after the takes they are what the cost and
    // the expiry of the product are derived from, without reading them again.
    QList<CostLayer> layers =
        storedHolds ? std::move(stored->layers) : _getLocalLayersSorted(shopId, line.productId, saga);
    QList<CostLayer> selected = orderedSelection(layers, line.variantKey, product && product->useFEFO);
    selected.removeIf([](const CostLayer &layer) { return !layer.id || layer.id->isEmpty(); });
    if (kind != Consumption::manualDecrease)
        selected = orderLayersForSale(selected, clock().now());

    // A sale's rows cover all of it: what no layer gave is costed at the product's cost, so the
    // sale's cost of goods is whole and a return later refunds the right cost.
    const auto costTheRest = [&](double quantity) {
        try {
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

    if (selected.isEmpty() && kind == Consumption::sale) {
        costTheRest(line.need);
        co_return rows;
    }
    QHash<QString, int> remainingAfter;
    const int missing = _takeFromLayers(selected, line.need, [&](const CostLayer &layer, int take) {
        stageRemainingChange(*saga, shopId, layer, -take);
        remainingAfter.insert(*layer.id, layer.remainingQuantity - take);
        if (kind != Consumption::manualDecrease)
            rows.append(newRow(saleId, line.productId, line.variantKey, take, layer.costInPrimaryCurrency, *layer.id));
    });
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
    for (CostLayer &layer : layers) {
        if (const auto taken = remainingAfter.constFind(layer.id.value_or(QString())); taken != remainingAfter.cend())
            layer.remainingQuantity = *taken;
    }
    if (!line.variantKey)
        refreshProductCost(shopId, line.productId, *saga, layers);
    recomputeProductExpiry(shopId, line.productId, saga, layers);
    co_return rows;
}

QCoro::Task<void> CostLayerRepository::consumeCostLayersForSale(Sale sale, QString shopId, SagaScope *saga) const
{
    if (!sale.id || sale.id->isEmpty())
        throw AppError(u"A sale needs its id before its cost layers are consumed."_s);
    QList<ConsumptionLine> lines;
    for (const CartItem &item : std::as_const(sale.items)) {
        if (!item.sellsComponents()) {
            lines.append(ConsumptionLine{item.productId, item.variantKey(), roundedQuantity(item.quantity)});
            continue;
        }
        // A bundle is sold out of its components' stock.
        for (const CompositeComponent &component : std::as_const(*item.compositeComponents))
            lines.append(ConsumptionLine{component.componentProductId, _variantKey(component.variantId),
                                         roundedQuantity(component.quantity * item.quantity)});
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
    co_await holdKeysInOrder(scope, locks(), keys);
    QList<ConsumedCostLayer> rows;
    for (const ConsumptionLine &line : std::as_const(lines)) {
        const QList<ConsumedCostLayer> taken = co_await consumeLine(Consumption::sale, line, *sale.id, shopId, &scope);
        rows += taken;
    }
    stageNewRows(scope, shopId, rows);
    if (own)
        own->commit();
}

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
    const QList<ConsumedCostLayer> rows = co_await consumeLine(Consumption::onlineOrder, line, orderId, shopId, &scope);
    stageNewRows(scope, shopId, rows);
    if (own)
        own->commit();
}

QCoro::Task<void> CostLayerRepository::consumeCostLayersInTransaction(QString productId, QString shopId,
                                                                      std::optional<QString> variantId, double quantity,
                                                                      SagaScope *saga) const
{
    std::optional<SagaScope> own;
    SagaScope &scope = sagaFor(saga, own, u"cost_layers_decrease_"_s);
    const QStringList keys{stockLockKey(shopId, productId)};
    co_await holdKeysInOrder(scope, locks(), keys);
    const ConsumptionLine line{productId, _variantKey(variantId), static_cast<int>(std::trunc(quantity))};
    co_await consumeLine(Consumption::manualDecrease, line, QString(), shopId, &scope);
    if (own)
        own->commit();
}

} // namespace norvale
