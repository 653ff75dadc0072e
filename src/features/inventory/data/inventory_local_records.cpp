/*
 * Converts cost layers, consumed layers, stock movements and stock counts to maps and back, and
 * keeps them in the local store's boxes. Free functions do the converting, codecs bundle them, and
 * rules pair a codec with a box and with what a failure does; most methods just hand a rule and
 * the ids to the store. Stock counts go another way, through a storage object attached to the
 * store that opens its own box when needed.
 */
#include "features/inventory/data/inventory_local_records.h"

#include "core/base/clock.h"
#include "core/services/local_storage_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

using namespace records;

namespace {

// A layer is stored with its id inside the map; consumed layers and movements are stored without
// one and get it back from the key when they are read.
QVariantMap storedCostLayer(const CostLayer &layer)
{
    return layer.toMap();
}

CostLayer readCostLayer(QVariantMap stored, const std::optional<QString> &id)
{
    return CostLayer::fromMap(stored, id);
}

QString costLayerId(const CostLayer &layer)
{
    return layer.id.value_or(QString());
}

QVariantMap storedConsumedCostLayer(const ConsumedCostLayer &row)
{
    return row.toFirestore();
}

ConsumedCostLayer readConsumedCostLayer(QVariantMap stored, const std::optional<QString> &id)
{
    return ConsumedCostLayer::fromMap(stored, id.value_or(QString()));
}

QString consumedCostLayerId(const ConsumedCostLayer &row)
{
    return row.id;
}

QVariantMap storedMovement(const InventoryMovement &movement)
{
    return movement.toFirestore();
}

InventoryMovement readMovement(QVariantMap stored, const std::optional<QString> &id)
{
    return InventoryMovement::fromMap(stored, id.value_or(QString()));
}

QString movementId(const InventoryMovement &movement)
{
    return movement.id.value_or(QString());
}

QVariantMap storedCount(const InventoryCountSession &session)
{
    return session.toLocalMap();
}

InventoryCountSession readCount(QVariantMap stored, const std::optional<QString> &id)
{
    return InventoryCountSession::fromLocalMap(stored, id, Clock::system());
}

QString countId(const InventoryCountSession &session)
{
    return session.id;
}

// The search by order walks the whole box, other shops' keys included, so the shop is compared
// too. Otherwise an order id that two shops share, such as "manual_adjustment", would mix their
// layers.
bool costLayerOfOrder(const CostLayer &r, const QString &shopId, const QString &orderId)
{
    return CostLayerForm::shopId(r) == shopId && CostLayerForm::purchaseOrderId(r) == orderId;
}

// A movement with no order reads as an empty order id here, so it matches only a search for an
// empty one.
bool movementOfOrder(const InventoryMovement &r, const QString &shopId, const QString &orderId)
{
    return InventoryMovementForm::shopId(r) == shopId && InventoryMovementForm::relatedPurchaseOrderId(r) == orderId;
}

constexpr QStringView kCostLayers = u"cost_layers";
constexpr QStringView kConsumed = u"consumed_cost_layers";
constexpr QStringView kMovements = u"inventory_movements";
constexpr QStringView kCounts = u"inventory_counts";

} // namespace

// With constinit the compiler guarantees that a codec is ready before any code runs, so the rules
// below and static objects elsewhere can use it whatever the order of initialisation.
constinit const RecordCodec<CostLayer> CostLayerForm::codec{storedCostLayer, readCostLayer, costLayerId};
constinit const RecordCodec<ConsumedCostLayer> ConsumedCostLayerForm::codec{storedConsumedCostLayer, readConsumedCostLayer,
                                                                          consumedCostLayerId};
constinit const RecordCodec<InventoryMovement> InventoryMovementForm::codec{storedMovement, readMovement, movementId};
constinit const RecordCodec<InventoryCountSession> InventoryCountSessionForm::codec{storedCount, readCount, countId};

namespace {

const auto kSaveCostLayer = saveRule<CostLayerForm>(kCostLayers);
const auto kSaveConsumed = saveRule<ConsumedCostLayerForm>(kConsumed, Failure::raise, Notice::none, Access::handleAsIs);
const auto kSaveMovement = saveRule<InventoryMovementForm>(kMovements);

const auto kDeleteCostLayer = deleteRule(kCostLayers);
const auto kDeleteConsumed = deleteRule(kConsumed, Failure::raise, Notice::none, Access::handleAsIs);
const auto kDeleteMovement = deleteRule(kMovements);

const auto kGetCostLayer = getRule<CostLayerForm>(kCostLayers, Failure::none);

// One damaged layer or row is left out (logged); the valuation and the expiry scan go on.
const auto kListCostLayers = skipping(listRule<CostLayerForm>(kCostLayers, Failure::partial));
// Not wrapped in skipping, unlike the full list: a damaged layer fails the read instead of leaving
// the order's list short. No id is asked of the key, as a layer's map holds its own.
const auto kCostLayersOfOrder =
    keeping(listRule<CostLayerForm>(kCostLayers, Failure::raise, IdSource::none), &costLayerOfOrder, Selection::allKeys);
const auto kListConsumed = skipping(listRule<ConsumedCostLayerForm>(kConsumed, Failure::partial));
// One damaged movement is left out (logged); the income statement and the stock reports go on.
const auto kListMovements = [] {
    // The flag is set on the finished rule, so entries that are not maps are passed over as well
    // as the damaged ones.
    auto rule = skipping(listRule<InventoryMovementForm>(kMovements, Failure::raise));
    rule.skipNonMaps = true;
    return rule;
}();
const auto kMovementsOfOrder =
    keeping(listRule<InventoryMovementForm>(kMovements, Failure::raise), &movementOfOrder, Selection::allKeys);

} // namespace

// The id in the key comes from the record itself through its codec, so a caller can't file a layer
// under an id other than its own.
void InventoryLocalRecords::saveCostLayer(const QString &shopId, const CostLayer &layer) { m_store.saveWith(kSaveCostLayer, shopId, CostLayerForm::codec.idOf(layer), layer); }
std::optional<CostLayer> InventoryLocalRecords::getCostLayer(const QString &shopId, const QString &layerId) { return m_store.getWith(kGetCostLayer, shopId, layerId); }
QList<CostLayer> InventoryLocalRecords::getAllCostLayers(const QString &shopId) { return m_store.listWith(kListCostLayers, shopId); }
QList<CostLayer> InventoryLocalRecords::getCostLayersByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId) { return m_store.listWith(kCostLayersOfOrder, shopId, purchaseOrderId); }
// The product id takes no part: a layer's key is made of the shop and layer ids.
void InventoryLocalRecords::deleteCostLayer(const QString &shopId, const QString &, const QString &layerId) { m_store.deleteWith(kDeleteCostLayer, shopId, layerId); }
void InventoryLocalRecords::saveConsumedCostLayer(const QString &shopId, const ConsumedCostLayer &layer) { m_store.saveWith(kSaveConsumed, shopId, ConsumedCostLayerForm::codec.idOf(layer), layer); }
QList<ConsumedCostLayer> InventoryLocalRecords::getAllConsumedCostLayers(const QString &shopId) { return m_store.listWith(kListConsumed, shopId); }
void InventoryLocalRecords::deleteConsumedCostLayer(const QString &shopId, const QString &layerId) { m_store.deleteWith(kDeleteConsumed, shopId, layerId); }

void InventoryLocalRecords::saveInventoryMovement(const QString &shopId, const InventoryMovement &movement) { m_store.saveWith(kSaveMovement, shopId, InventoryMovementForm::codec.idOf(movement), movement); }
QList<InventoryMovement> InventoryLocalRecords::getAllInventoryMovements(const QString &shopId) { return m_store.listWith(kListMovements, shopId); }
QList<InventoryMovement> InventoryLocalRecords::getInventoryMovementsByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId) { return m_store.listWith(kMovementsOfOrder, shopId, purchaseOrderId); }
void InventoryLocalRecords::deleteInventoryMovement(const QString &shopId, const QString &movementId) { m_store.deleteWith(kDeleteMovement, shopId, movementId); }

// The count storage belongs to the store, not to this object, so a wrapper can be made and dropped
// freely. The lambdas capture the store for the same reason: this object may be gone when the box
// is next opened, while the store has to outlive them.
InventoryCountLocalStorage &InventoryLocalRecords::counts()
{
    m_store.requireReady();
    LocalStorageService &store = m_store;
    return store.attachment<InventoryCountLocalStorage>([&store] {
        return std::make_unique<InventoryCountLocalStorage>(
            [&store] { return store.boxFor(kCounts, Access::reopen); });
    });
}

void InventoryLocalRecords::saveInventoryCount(const InventoryCountSession &session)
{
    // Checked before the id, so a store that is not open yet is reported as that and not as a
    // count without an id.
    m_store.requireReady();
    // Called for its failure alone, as the result is dropped: a count without an id stops here,
    // before anything is written.
    requiredId(InventoryCountSessionForm::codec.idOf(session), "the stock count");
    counts().save(session.shopId, session);
}

std::optional<InventoryCountSession> InventoryLocalRecords::getInventoryCount(const QString &shopId, const QString &sessionId)
{
    return counts().get(shopId, sessionId);
}

QList<InventoryCountSession> InventoryLocalRecords::getAllInventoryCounts(const QString &shopId)
{
    return counts().getAll(shopId);
}

void InventoryLocalRecords::deleteInventoryCount(const QString &shopId, const QString &sessionId)
{
    counts().remove(shopId, sessionId);
}

} // namespace norvale
