#pragma once

#include "features/inventory/data/inventory_count_local_storage.h"
#include "features/inventory/domain/consumed_cost_layer.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/inventory_movement.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

struct CostLayerForm {
    using Record = CostLayer;  // CostLayer.toMap, "id" included
    static const RecordCodec<Record> codec;
    static QString shopId(const Record &r) { return r.shopId; }
    static QString purchaseOrderId(const Record &r) { return r.purchaseOrderId; }
};

struct ConsumedCostLayerForm {
    using Record = ConsumedCostLayer;  // ConsumedCostLayer.toFirestore: no "id"
    static const RecordCodec<Record> codec;
};

struct InventoryMovementForm {
    using Record = InventoryMovement;  // stored as InventoryMovement.toFirestore, read with the key's id
    static const RecordCodec<Record> codec;
    static QString shopId(const Record &r) { return r.shopId; }
    static QString relatedPurchaseOrderId(const Record &r) { return r.relatedPurchaseOrderId.value_or(QString()); }
};

// The inventory's records of the local store: cost layers ("cost_layers"), the layers consumed by
// sales ("consumed_cost_layers"), stock movements ("inventory_movements") and stock counts
// ("inventory_counts"), each keyed <shop id>_<record id>. Unless said otherwise a failed write
// reaches the caller. All of them throw LocalStoreError (NotInitialized) before the store is open.
class InventoryLocalRecords {
public:
    explicit InventoryLocalRecords(LocalStorageService &store) : m_store(store) {}

    // ---- cost layers ----
    void saveCostLayer(const QString &shopId, const CostLayer &layer);
    // None for an unreadable entry (logged).
    std::optional<CostLayer> getCostLayer(const QString &shopId, const QString &layerId);
    // One damaged layer is left out (logged); the valuation and the expiry scan go on.
    QList<CostLayer> getAllCostLayers(const QString &shopId);
    // Reads every key of the box, keeping the shop's layers of the order; an unreadable entry fails it.
    QList<CostLayer> getCostLayersByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId);
    void deleteCostLayer(const QString &shopId, const QString &productId, const QString &layerId);
    // Through the box's handle as it stands: a closed box fails them.
    void saveConsumedCostLayer(const QString &shopId, const ConsumedCostLayer &layer);
    QList<ConsumedCostLayer> getAllConsumedCostLayers(const QString &shopId);
    void deleteConsumedCostLayer(const QString &shopId, const QString &layerId);

    // ---- stock movements ----
    void saveInventoryMovement(const QString &shopId, const InventoryMovement &movement);
    // One damaged movement is left out (logged); the income statement and the stock reports go on.
    QList<InventoryMovement> getAllInventoryMovements(const QString &shopId);
    QList<InventoryMovement> getInventoryMovementsByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId);
    void deleteInventoryMovement(const QString &shopId, const QString &movementId);

    // ---- stock counts ----
    // A failed save reaches the caller: a count's entries exist nowhere else until they are sent.
    void saveInventoryCount(const InventoryCountSession &session);
    std::optional<InventoryCountSession> getInventoryCount(const QString &shopId, const QString &sessionId);
    QList<InventoryCountSession> getAllInventoryCounts(const QString &shopId);
    void deleteInventoryCount(const QString &shopId, const QString &sessionId);

private:
    InventoryCountLocalStorage &counts();

    LocalStorageService &m_store;
};

} // namespace norvale
