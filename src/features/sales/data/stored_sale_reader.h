#pragma once

#include "core/base/clock.h"
#include "core/storage/box_store.h"
#include "features/sales/domain/sale.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvale::stored_records {

// Records read straight from an entry's stored bytes (as Box::forEachStored gives them) by their
// field readers, without building the entry's map on the way: a year of a busy shop's sales is
// hundreds of thousands of maps of maps, and making them cost more than the records. Each reads as
// the record's fromMap reads the decoded value, with the same errors. Safe on several threads.

// The sale of the bytes with `id` as its id, else (none given) the stored "id" when that is text.
// None when the bytes are no map with text names: the decoded value is read then. Throws
// FormatError or BoxStoreError for an entry that can't be read.
std::optional<Sale> readSale(const Box &box, const QByteArray &encoded, const std::optional<QString> &id,
                             const Clock &clock);

// The sale's creation time straight from its stored bytes, read as parseMicros reads the decoded
// "createdAt": the one field a time window orders by, found without reading any other. None when
// the bytes are no map with text names, or hold no "createdAt" that reads as a time: the decoded
// value tells then. Throws BoxStoreError for damaged bytes.
std::optional<Timestamp> readSaleCreatedAt(const Box &box, const QByteArray &encoded);

} // namespace norvale::stored_records
