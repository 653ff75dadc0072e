#include "core/services/stored_record_readers.h"

#include "core/storage/stored_map_fields.h"

using namespace Qt::StringLiterals;

namespace norvale::stored_records {

namespace {

// Hands the lines of a sale's stored "items" to `sale` element by element, each map element read
// field by field; false when the value is no list (the caller gives it whole then).
bool readLines(const Box &box, const QByteArray &items, SaleFieldReader &sale)
{
    const auto eachLine = [&](const QByteArray &element) {
        CartItemFieldReader line;
        const bool plain = forEachStoredMapItem(element, [&](QByteArrayView name, const QByteArray &value) {
            // What a line doesn't read (its figures stored for other readers) is never decoded.
            if (CartItemFieldReader::reads(name))
                line.field(name, box.decodeStored(value));
        });
        if (plain)
            sale.line(line);
        else
            sale.lineValue(box.decodeStored(element));
    };
    return forEachStoredListItem(items, eachLine, [&sale](qsizetype count) { sale.beginLines(count); });
}

} // namespace

std::optional<Sale> readSale(const Box &box, const QByteArray &encoded, const std::optional<QString> &id,
                             const Clock &clock)
{
    SaleFieldReader sale;
    std::optional<QString> storedId;
    const bool plain = forEachStoredMapItem(encoded, [&](QByteArrayView name, const QByteArray &value) {
        if (!SaleFieldReader::reads(name) || (SaleFieldReader::isLines(name) && readLines(box, value, sale)))
            return;
        const QVariant decoded = box.decodeStored(value);
        if (name == QByteArrayView("id"))
            storedId = decoded.typeId() == QMetaType::QString ? std::optional(decoded.toString()) : std::nullopt;
        sale.field(name, decoded);
    });
    if (!plain)
        return std::nullopt;
    return sale.finish(id ? id : storedId, clock);
}

} // namespace norvale::stored_records
