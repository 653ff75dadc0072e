#include "features/inventory/data/stored_movement_reader.h"

#include "core/storage/stored_map_fields.h"

using namespace Qt::StringLiterals;

namespace norvale::stored_records {

std::optional<InventoryMovement> readInventoryMovement(const Box &box, const QByteArray &encoded, const QString &id,
                                                       const Clock &clock)
{
    InventoryMovementFieldReader movement;
    const bool plain = forEachStoredMapItem(encoded, [&](QByteArrayView name, const QByteArray &value) {
        // What a movement doesn't read is never decoded; the texts its movements repeat (shop,
        // product, kind, unit) come out of the codec shared among them.
        const int field = InventoryMovementFieldReader::fieldOf(name);
        if (field >= 0)
            movement.set(field, box.decodeStored(value));
    });
    if (!plain)
        return std::nullopt;
    return movement.finish(id, clock);
}

std::optional<Timestamp> readInventoryMovementTime(const Box &box, const QByteArray &encoded)
{
    std::optional<Timestamp> at;
    const bool plain = forEachStoredMapItem(encoded, [&](QByteArrayView name, const QByteArray &value) {
        // A name given twice counts with its last value, as in a map.
        if (name == QByteArrayView("timestamp"))
            at = InventoryMovement::storedTimestamp(box.decodeStored(value));
    });
    return plain ? at : std::nullopt;
}

} // namespace norvale::stored_records
