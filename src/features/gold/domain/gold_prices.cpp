/*
 * Turns a board and its history entries into the variant map the cloud stores, and back again.
 * Writing brings instants to whole microseconds. Reading fills gaps with defaults but refuses a
 * price of the wrong kind, so one bad price fails the whole board. A history entry goes through
 * the board's own conversion first, in both directions, and adds one key.
 */
#include "features/gold/domain/gold_prices.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/variant_numbers.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kRecordedAt = u"recordedAt"_s;

double priceOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return 0;
    if (!holdsNumber(value))
        throw FormatError(u"gold price \""_s + key + u"\" is not a number"_s);
    return value.toDouble();
}

// The cloud keeps microseconds: a finer instant would not read back equal.
Timestamp toMicroseconds(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

} // namespace

// Looks at the type held, not at what it could convert to, so a bare number gives none instead of
// an invented instant.
std::optional<Timestamp> GoldPrices::_parseDateTime(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            return Timestamp::fromDateTime(dt);
        return std::nullopt;
    }
    if (value.metaType().id() == QMetaType::QString)
        return Timestamp::fromIso(value.toString());
    return std::nullopt;
}

double GoldPrices::priceFor(int karat) const
{
    switch (karat) {
    case 24:
        return price24k;
    case 22:
        return price22k;
    case 21:
        return price21k;
    case 18:
        return price18k;
    case 14:
        return price14k;
    default:
        return 0;
    }
}

QVariantMap GoldPrices::toMap() const
{
    return {
        {u"price24k"_s, price24k},
        {u"price22k"_s, price22k},
        {u"price21k"_s, price21k},
        {u"price18k"_s, price18k},
        {u"price14k"_s, price14k},
        {u"currency"_s, currency},
        {u"updatedAt"_s, QVariant::fromValue(toMicroseconds(updatedAt))},
        {u"source"_s, source ? QVariant(*source) : QVariant()},
    };
}

GoldPrices GoldPrices::fromMap(const QVariantMap &map, const Clock &clock)
{
    GoldPrices prices;
    prices.price24k = priceOf(map, u"price24k"_s);
    prices.price22k = priceOf(map, u"price22k"_s);
    prices.price21k = priceOf(map, u"price21k"_s);
    prices.price18k = priceOf(map, u"price18k"_s);
    prices.price14k = priceOf(map, u"price14k"_s);
    const QVariant currency = map.value(u"currency"_s);
    if (currency.isValid() && !currency.isNull())
        prices.currency = currency.toString();
    // A board without a readable instant counts as written now, so it passes for later than one
    // with an earlier stamp.
    prices.updatedAt = _parseDateTime(map.value(u"updatedAt"_s)).value_or(clock.now());
    const QVariant source = map.value(u"source"_s);
    // The null that toMap writes for no source is not text, so it leaves the source unset and
    // distinct from empty text.
    if (source.metaType().id() == QMetaType::QString)
        prices.source = source.toString();
    return prices;
}

QVariantMap GoldPriceHistory::toMap() const
{
    QVariantMap map = prices.toMap();
    map.insert(kRecordedAt, QVariant::fromValue(toMicroseconds(recordedAt)));
    return map;
}

GoldPriceHistory GoldPriceHistory::fromMap(const QVariantMap &map, const Clock &clock)
{
    GoldPriceHistory entry;
    entry.prices = GoldPrices::fromMap(map, clock);
    entry.recordedAt = GoldPrices::_parseDateTime(map.value(kRecordedAt)).value_or(clock.now());
    return entry;
}

} // namespace norvale
