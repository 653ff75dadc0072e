#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What moved stock. Only the opening entry is known so far; the inventory records add theirs.
enum class InventoryMovementType { initialStock };

QString inventoryMovementTypeName(InventoryMovementType type);

// One change of a product's stock: the cloud's shops/{shopId}/products/{productId}/
// inventoryMovements/{id}, and the local box "inventory_movements" (<shopId>_<id>).
struct InventoryMovement {
    std::optional<QString> id;
    QString productId;
    std::optional<QString> variantId;
    QString shopId;
    InventoryMovementType type = InventoryMovementType::initialStock;
    int quantityChange = 0;
    int stockBefore = 0;
    int stockAfter = 0;
    Timestamp timestamp;
    std::optional<QString> notes;

    // Without "id"; "timestamp" a timestamp, "type" the type's name ("initialStock").
    QVariantMap toFirestore() const;
    // With "id" when set; "timestamp" as ISO-8601 text and "type" as
    // "InventoryMovementType.<name>".
    QVariantMap toMap() const;
};

} // namespace norvale
