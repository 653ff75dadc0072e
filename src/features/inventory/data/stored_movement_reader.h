#pragma once

#include "core/base/clock.h"
#include "core/storage/box_store.h"
#include "features/inventory/domain/inventory_movement.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvale::stored_records {

// Records read straight from an entry's stored bytes (as Box::forEachStored gives them) by their
// field readers, without building the entry's map on the way: a year of a busy shop's stock movements is
// hundreds of thousands of maps, and making them cost more than the records. Each reads as
// the record's fromMap reads the decoded value, with the same errors. Safe on several threads.

// The stock movement of the bytes with `id` as its id (the stored map's own is never read, as
// InventoryMovement::fromMap reads none). None when the bytes are no map with text names: the
// decoded value is read then. Throws FormatError or BoxStoreError for an entry that can't be read.
std::optional<InventoryMovement> readInventoryMovement(const Box &box, const QByteArray &encoded, const QString &id,
                                                       const Clock &clock);
// The time of the movement of the bytes, as readInventoryMovement reads it, decoding that field
// alone; none when the bytes are no map with text names or hold no readable time. Throws
// BoxStoreError for damaged bytes.
std::optional<Timestamp> readInventoryMovementTime(const Box &box, const QByteArray &encoded);

} // namespace norvale::stored_records
