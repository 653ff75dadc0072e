#include "features/inventory/domain/inventory_movement.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}
} // namespace

QString inventoryMovementTypeName(InventoryMovementType type)
{
    switch (type) {
    case InventoryMovementType::initialStock:
        return u"initialStock"_s;
    }
    return u"initialStock"_s;
}

QVariantMap InventoryMovement::toFirestore() const
{
    return {{u"productId"_s, productId},
            {u"variantId"_s, orNull(variantId)},
            {u"shopId"_s, shopId},
            {u"type"_s, inventoryMovementTypeName(type)},
            {u"quantityChange"_s, quantityChange},
            {u"stockBefore"_s, stockBefore},
            {u"stockAfter"_s, stockAfter},
            {u"timestamp"_s, QVariant::fromValue(timestamp)},
            {u"notes"_s, orNull(notes)}};
}

QVariantMap InventoryMovement::toMap() const
{
    QVariantMap map = toFirestore();
    if (id)
        map.insert(u"id"_s, *id);
    map.insert(u"timestamp"_s, timestamp.toIso());
    map.insert(u"type"_s, QString(u"InventoryMovementType."_s + inventoryMovementTypeName(type)));
    return map;
}

} // namespace norvale
