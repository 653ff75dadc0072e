#include "core/services/stored_record_readers.h"

#include "core/storage/stored_map_fields.h"

#include <QHash>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace norvale::stored_records {

namespace {

// A price map whose names are text and whose values are numbers, straight into its prices; false,
// with nothing read, for any other value (the line reads it as a value then).
bool readPrices(StoredItemReader &in, int key, CartItemFieldReader &line)
{
    const qsizetype start = in.position();
    const std::optional<qsizetype> count = in.enterMap();
    if (!count)
        return false;
    PriceMap prices;
    for (qsizetype i = 0; i < *count; ++i) {
        const std::optional<QByteArrayView> name = in.name();
        const std::optional<double> price = name ? in.number() : std::nullopt;
        if (!price) {
            in.rewind(start);
            return false;
        }
        prices.insert(prices.cend(), StoredItemReader::sharedName(*name), *price);
    }
    line.prices(key, std::move(prices));
    return true;
}

// One element of a sale's lines read field by field into `line`; false when it is no map with text
// names (what was read of it is then of no use: the element is read whole instead).
bool readLine(StoredItemReader &in, CartItemFieldReader &line)
{
    const std::optional<qsizetype> count = in.enterMap();
    if (!count)
        return false;
    for (qsizetype i = 0; i < *count; ++i) {
        const std::optional<QByteArrayView> name = in.name();
        if (!name)
            return false;
        const int key = CartItemFieldReader::keyOf(*name);
        // What a line doesn't read (its figures stored for other readers) is never decoded.
        if (key < 0)
            in.skip();
        else if (!CartItemFieldReader::isPriceMap(key) || !readPrices(in, key, line))
            line.field(key, in.value());
    }
    return true;
}

// Hands the lines of a sale's stored "items" to `sale` element by element; false, with nothing
// read, when the value is no list (the caller gives it whole then).
bool readLines(StoredItemReader &in, SaleFieldReader &sale)
{
    const std::optional<qsizetype> count = in.enterList();
    if (!count)
        return false;
    sale.beginLines(*count);
    for (qsizetype i = 0; i < *count; ++i) {
        const qsizetype element = in.position();
        CartItemFieldReader line;
        if (readLine(in, line)) {
            sale.line(line);
        } else {
            in.rewind(element);
            sale.lineValue(in.value());
        }
    }
    return true;
}

// The stored bytes of a text value read last on this thread, and the value.
struct LastText {
    std::array<char, 48> bytes;
    qsizetype size = -1;
    QVariant value;
};

// A stored value whose text was met before on this thread shares the text read then: a year of a
// shop's movements names the same shop, products, kinds and units hundreds of thousands of times,
// and one copy among them spares as many allocations and the memory they take. Text bytes read
// as the same text in any box, so the value is the one decodeStored gives. `last` is the field's
// text of the record before, which is mostly the same; then the few thousand texts met first. Short
// texts alone: a field that turns out to hold data, not names, is read as it comes once that many
// are kept.
QVariant repeatedValue(const Box &box, const QByteArray &item, LastText &last)
{
    constexpr qsizetype kMostShared = 4096;
    constexpr int kTextMajorType = 3;
    if (item.isEmpty() || item.size() > static_cast<qsizetype>(last.bytes.size())
        || (static_cast<uchar>(item.front()) >> 5) != kTextMajorType)
        return box.decodeStored(item);
    if (last.size == item.size() && std::memcmp(last.bytes.data(), item.constData(), item.size()) == 0)
        return last.value;
    thread_local QHash<QByteArray, QVariant> known;
    QVariant value;
    if (const auto it = known.constFind(item); it != known.cend()) {
        value = it.value();
    } else {
        value = box.decodeStored(item);
        if (known.size() < kMostShared)
            known.insert(QByteArray(item.constData(), item.size()), value);
    }
    std::memcpy(last.bytes.data(), item.constData(), item.size());
    last.size = item.size();
    last.value = value;
    return value;
}

} // namespace

std::optional<Sale> readSale(const Box &box, const QByteArray &encoded, const std::optional<QString> &id,
                             const Clock &clock)
{
    StoredItemReader in(box, encoded);
    const std::optional<qsizetype> count = in.enterMap();
    if (!count)
        return std::nullopt;
    SaleFieldReader sale;
    std::optional<QString> storedId;
    for (qsizetype i = 0; i < *count; ++i) {
        const std::optional<QByteArrayView> name = in.name();
        if (!name)
            return std::nullopt;
        const int key = SaleFieldReader::keyOf(*name);
        if (key < 0) {
            in.skip();
            continue;
        }
        if (SaleFieldReader::isLines(key) && readLines(in, sale))
            continue;
        QVariant decoded = in.value();
        if (SaleFieldReader::isId(key))
            storedId = decoded.typeId() == QMetaType::QString ? std::optional(decoded.toString()) : std::nullopt;
        sale.field(key, std::move(decoded));
    }
    return sale.finish(id ? id : storedId, clock);
}

std::optional<InventoryMovement> readInventoryMovement(const Box &box, const QByteArray &encoded, const QString &id,
                                                       const Clock &clock)
{
    thread_local std::array<LastText, InventoryMovementFieldReader::kKeptFields> last;
    InventoryMovementFieldReader movement;
    const bool plain = forEachStoredMapItem(encoded, [&](QByteArrayView name, const QByteArray &value) {
        // What a movement doesn't read is never decoded.
        const int field = InventoryMovementFieldReader::fieldOf(name);
        if (field < 0)
            return;
        movement.set(field, InventoryMovementFieldReader::repeats(field)
                                ? repeatedValue(box, value, last[static_cast<std::size_t>(field)])
                                : box.decodeStored(value));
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
