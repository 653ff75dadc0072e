#include "features/sales/data/stored_sale_reader.h"

#include "core/storage/stored_map_fields.h"
#include "shared/utils/timestamp_converter.h"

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

std::optional<Timestamp> readSaleCreatedAt(const Box &box, const QByteArray &encoded)
{
    StoredItemReader in(box, encoded);
    const std::optional<qsizetype> count = in.enterMap();
    if (!count)
        return std::nullopt;
    for (qsizetype i = 0; i < *count; ++i) {
        const std::optional<QByteArrayView> name = in.name();
        if (!name)
            return std::nullopt;
        if (*name != QByteArrayView("createdAt")) {
            in.skip();
            continue;
        }
        const QVariant createdAt = in.value();
        try {
            if (const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(createdAt))
                return Timestamp::fromMicros(*micros);
        } catch (const std::exception &) {
            // Read as the decoded value's reader reads it: a time it refuses is no order.
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace norvale::stored_records
