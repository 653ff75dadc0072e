// Giving stock back to the cost layers: a deleted sale, a return, a failed sale's compensation,
// a cancelled online order.

#include "features/inventory/data/cost_layer_repository.h"

#include "core/services/local_storage_service.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "features/inventory/data/inventory_local_records.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcCostLayers)

namespace norvale {

namespace {
// Box name under which changes to consumed rows are staged in a saga; localRowsOfSale reads the
// same box back, so both sides must use this constant.
const QString kRowsBox = u"consumed_cost_layers"_s;
// What is left of a row below this is rounding, not stock.
constexpr double kRowRest = 0.0001;

// Key for grouping rows by product and variant. A row without a variant gets an empty tail, e.g.
// product "p1" gives "p1__", so it never shares a group with a real variant of that product.
QString groupOf(const QString &productId, const std::optional<QString> &variantKey)
{
    return productId + u"__"_s + variantKey.value_or(QString());
}
} // namespace

// Rows of one sale as the running saga sees them: the stored rows first, then the saga's staged
// changes laid over them. storedHere reports only what the box held, which lets rowsOfSale tell
// "all rows already staged for deletion" from "never stored here".
QList<ConsumedCostLayer> CostLayerRepository::localRowsOfSale(const QString &shopId, const QString &saleId,
                                                              const SagaScope *saga, bool *storedHere) const
{
    QList<ConsumedCostLayer> rows;
    for (const ConsumedCostLayer &row : InventoryLocalRecords(localStorage()).getAllConsumedCostLayers(shopId)) {
        if (row.saleId == saleId)
            rows.append(row);
    }
    // Set before the staged changes are applied, since a staged deletion may empty the list below.
    if (storedHere)
        *storedHere = !rows.isEmpty();
    if (!saga)
        return rows;
    // Staged keys have the form shopId_rowId; cutting the prefix off leaves the row's id.
    const QString prefix = shopId + u'_';
    const auto staged = saga->stagedEntries(kRowsBox, prefix);
    for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
        const QString id = it.key().mid(prefix.size());
        const auto at = std::find_if(rows.begin(), rows.end(), [&id](const ConsumedCostLayer &r) { return r.id == id; });
        // An empty entry is a staged deletion, as stageRowReduction writes for a used-up row, so
        // the row must vanish from the result.
        if (!it.value() || !it.value()->isValid()) {
            if (at != rows.end())
                rows.erase(at);
            continue;
        }
        const ConsumedCostLayer row = ConsumedCostLayer::fromMap(it.value()->toMap(), id);
        if (at != rows.end())
            *at = row;
        else if (row.saleId == saleId)
            rows.append(row);
    }
    return rows;
}

// Asks the cloud only when this machine has neither stored nor staged rows of the sale. If rows
// are stored but the saga has already staged their deletion, the empty list is returned as it is;
// asking the cloud then could bring back rows this saga has already given back.
QCoro::Task<std::optional<QList<ConsumedCostLayer>>> CostLayerRepository::rowsOfSale(QString shopId, QString saleId,
                                                                                     const SagaScope *saga) const
{
    bool storedHere = false;
    QList<ConsumedCostLayer> rows = localRowsOfSale(shopId, saleId, saga, &storedHere);
    if (storedHere || !rows.isEmpty())
        co_return std::optional<QList<ConsumedCostLayer>>(rows);
    co_return co_await m_consumed->findConsumedCostLayersForSale(shopId, saleId);
}

void CostLayerRepository::restoreToLayer(SagaScope &saga, const QString &shopId, const ConsumedCostLayer &row,
                                         double quantity, const QString &saleId) const
{
    const QVariant entry = saga.read(kBox, keyOf(shopId, row.originalCostLayerId));
    // Without the layer here there is nothing to raise, so the units are only logged. Both callers
    // still reduce the row and count its cost.
    if (!entry.isValid()) {
        qCWarning(lcCostLayers).noquote() << u"Original cost layer "_s + row.originalCostLayerId +
                                                 u" not found locally for the return of sale "_s + saleId +
                                                 u". Cannot restore quantity."_s;
        return;
    }
    const CostLayer layer = CostLayer::fromMap(entry.toMap(), row.originalCostLayerId);
    const std::optional<QString> rowVariant = _variantKey(row.variantId);
    const std::optional<QString> layerVariant = _variantKey(layer.variantId);
    // A mismatch is only logged, and only when both sides name a variant; the stock still goes to
    // the layer the row points to.
    if (rowVariant && layerVariant && rowVariant != layerVariant)
        qCWarning(lcCostLayers) << "variant mismatch: row" << row.id << "of variant" << *rowVariant << "gives back to layer"
                                << row.originalCostLayerId << "of variant" << *layerVariant;
    // Nothing caps the layer at its initial quantity: what was taken comes back whole.
    const int back = static_cast<int>(std::round(quantity));
    // Layers change in whole units, halves rounded away from zero: 2.5 gives back 3, while 0.4
    // rounds to 0 and stages nothing.
    if (back != 0)
        stageRemainingChange(saga, shopId, layer, back);
}

// Takes a returned quantity off a consumed row, so that the same units can't be returned twice.
// With 5 consumed, taking 2 leaves a row of 3; taking all 5 deletes the row.
void CostLayerRepository::stageRowReduction(SagaScope &saga, const QString &shopId, const ConsumedCostLayer &row,
                                            double taken) const
{
    const QString key = keyOf(shopId, row.id);
    const QString collection = ConsumedCostLayerRepository::kCollection;
    if (row.quantityConsumed - taken > kRowRest) {
        ConsumedCostLayer lowered = row;
        lowered.quantityConsumed = row.quantityConsumed - taken;
        // The cloud gets an increment and the local box the lowered row. The staged entry makes
        // the new quantity visible to localRowsOfSale within this saga, before the local write has
        // run.
        saga.write(
            SyncOperation::update, shopId, collection, row.id, {{u"quantityConsumed"_s, incrementBy(-taken)}},
            [this, shopId, lowered] { InventoryLocalRecords(localStorage()).saveConsumedCostLayer(shopId, lowered); }, {},
            {{kRowsBox, key, lowered.toFirestore()}});
        return;
    }
    const QString id = row.id;
    saga.write(
        SyncOperation::delete_, shopId, collection, id, {{u"id"_s, id}},
        [this, shopId, id] { InventoryLocalRecords(localStorage()).deleteConsumedCostLayer(shopId, id); }, {},
        {{kRowsBox, key, std::nullopt}});
}

// Gives back everything a sale consumed, then removes its rows. The rows are read twice: once to
// learn which products to lock, and again once the locks are held.
QCoro::Task<CostLayerRestoration> CostLayerRepository::returnCostLayersForSale(QString saleId, QString shopId,
                                                                               SagaScope *saga) const
{
    // Filled only when the caller passes no saga. A caller's saga is left uncommitted here, so the
    // restoration succeeds or fails with the caller's other writes.
    std::optional<SagaScope> own;
    SagaScope &scope = sagaFor(saga, own, u"cost_layers_restore_"_s);
    const std::optional<QList<ConsumedCostLayer>> found = co_await rowsOfSale(shopId, saleId, &scope);
    if (!found) {
        qCWarning(lcCostLayers) << "rows of sale" << saleId << "are not on this machine and the cloud can't be asked";
        co_return CostLayerRestoration{CostLayerRestoration::Outcome::rowsNotAvailableHere, 0};
    }
    // Each product once, in order of first appearance; the list serves for the locks, the loading
    // of layers and the expiry refresh.
    QStringList products;
    for (const ConsumedCostLayer &row : *found) {
        if (!products.contains(row.productId))
            products.append(row.productId);
    }
    QStringList keys;
    for (const QString &product : std::as_const(products))
        keys.append(stockLockKey(shopId, product));
    co_await holdKeysInOrder(scope, locks(), keys);
    // Layers not stored here (a machine that signed in afresh) come from the cloud first.
    for (const QString &product : std::as_const(products))
        co_await getCostLayersForProduct(shopId, product);

    // Read again under the keys: a return may have changed the rows while this waited.
    CostLayerRestoration result;
    for (const ConsumedCostLayer &row : localRowsOfSale(shopId, saleId, &scope)) {
        // A fallback row was not taken from a real layer, so there is none to raise; the row is
        // still removed and its cost still counts.
        if (row.originalCostLayerId != ConsumedCostLayer::kFallbackLayerId)
            restoreToLayer(scope, shopId, row, row.quantityConsumed, saleId);
        // Taking the full quantity leaves 0, which always leads to the deletion branch.
        stageRowReduction(scope, shopId, row, row.quantityConsumed);
        result.returnedCost += row.quantityConsumed * row.costAtTimeOfConsumption;
    }
    // Only after all rows are staged, and with the saga passed along, so that the expiry takes the
    // restored layers into account.
    for (const QString &product : std::as_const(products))
        recomputeProductExpiryFromLayers(shopId, product, &scope);
    if (own)
        own->commit();
    co_return result;
}

// Gives back part of a sale, item by item, from the oldest consumed rows on. The items name the
// products, so the locks can be taken before the rows are read and no second read is needed.
QCoro::Task<CostLayerRestoration> CostLayerRepository::returnCostLayersForSaleItems(QList<CostLayerReturnItem> items,
                                                                                    QString saleId, QString shopId,
                                                                                    SagaScope *saga) const
{
    std::optional<SagaScope> own;
    SagaScope &scope = sagaFor(saga, own, u"cost_layers_return_"_s);
    QStringList keys;
    for (const CostLayerReturnItem &item : std::as_const(items))
        keys.append(stockLockKey(shopId, item.productId));
    co_await holdKeysInOrder(scope, locks(), keys);

    const std::optional<QList<ConsumedCostLayer>> found = co_await rowsOfSale(shopId, saleId, &scope);
    if (!found) {
        qCWarning(lcCostLayers) << "rows of sale" << saleId << "are not on this machine and the cloud can't be asked";
        co_return CostLayerRestoration{CostLayerRestoration::Outcome::rowsNotAvailableHere, 0};
    }
    QHash<QString, QList<ConsumedCostLayer>> groups;
    for (const ConsumedCostLayer &row : *found)
        groups[groupOf(row.productId, _variantKey(row.variantId))].append(row);
    // Oldest consumption first; rows with equal times keep the order they were read in.
    for (QList<ConsumedCostLayer> &group : groups)
        std::stable_sort(group.begin(), group.end(), [](const ConsumedCostLayer &a, const ConsumedCostLayer &b) {
            return a.createdAt < b.createdAt;
        });
    QStringList products;
    for (const CostLayerReturnItem &item : std::as_const(items)) {
        if (!products.contains(item.productId))
            products.append(item.productId);
    }
    for (const QString &product : std::as_const(products))
        co_await getCostLayersForProduct(shopId, product);

    CostLayerRestoration result;
    for (const CostLayerReturnItem &item : std::as_const(items)) {
        const std::optional<QString> variantKey = _variantKey(item.variantId);
        // A reference, not a copy: two items with the same product and variant draw on the same
        // group, and the second continues where the first stopped.
        QList<ConsumedCostLayer> &group = groups[groupOf(item.productId, variantKey)];
        if (group.isEmpty()) {
            qCWarning(lcCostLayers) << "No consumed cost layers found for partial return: sale=" << saleId
                                    << "product=" << item.productId << "variant=" << variantKey.value_or(QString());
            continue;
        }
        double need = item.quantity;
        qsizetype i = 0;
        // Example: rows of 3 at cost 10 and 4 at cost 12, with 5 to return. The first pass takes 3
        // and drops the row, the second takes 2 and leaves 2, and returnedCost grows by 30 + 24 =
        // 54.
        while (need > 0 && i < group.size()) {
            const ConsumedCostLayer row = group[i];
            const double take = std::min(need, row.quantityConsumed);
            if (row.originalCostLayerId != ConsumedCostLayer::kFallbackLayerId)
                restoreToLayer(scope, shopId, row, take, saleId);
            stageRowReduction(scope, shopId, row, take);
            // The same threshold as in stageRowReduction, so the list in memory matches what was
            // staged. The index moves on only if the row stays; after a removal the next row
            // already sits at i.
            if (row.quantityConsumed - take > kRowRest) {
                group[i].quantityConsumed = row.quantityConsumed - take;
                ++i;
            } else {
                group.removeAt(i);
            }
            need -= take;
            result.returnedCost += take * row.costAtTimeOfConsumption;
        }
        // A shortfall does not fail the return: what was found is given back, and returnedCost
        // covers only that part.
        if (need > 0)
            qCWarning(lcCostLayers).noquote() << u"Could not find enough consumed cost layers to return for product "_s +
                                                     item.productId + u". Shortfall: "_s + QString::number(need);
        recomputeProductExpiryFromLayers(shopId, item.productId, &scope);
    }
    if (own)
        own->commit();
    co_return result;
}

} // namespace norvale
