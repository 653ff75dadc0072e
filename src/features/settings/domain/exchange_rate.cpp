/*
 * Converts a dollar rate to and from the map used for storage. Reading is strict about the rate
 * and lenient about its time: without a usable rate there is no result, while a bad time is
 * replaced by the caller's. fromFirestore treats a missing or null rate as its own case and hands
 * the rest to fromMap.
 */
#include "features/settings/domain/exchange_rate.h"

#include "shared/utils/repository_date_helpers.h"

#include <QMetaType>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {

QVariantMap ExchangeRate::toMap() const
{
    return {{u"usdToIqdRate"_s, usdToIqdRate}, {u"lastUpdated"_s, QVariant::fromValue(lastUpdated)}};
}

std::optional<ExchangeRate> ExchangeRate::fromMap(const QVariantMap &map, Timestamp fallbackTime)
{
    const QVariant rate = map.value(u"usdToIqdRate"_s);
    const int type = rate.metaType().id();
    const bool isNumber = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                          type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float;
    if (!isNumber)
        return std::nullopt;
    const double value = rate.toDouble();
    // Refuses 0, -5, infinity and NaN, none of which can convert money.
    if (!std::isfinite(value) || !(value > 0))
        return std::nullopt;
    ExchangeRate read;
    read.usdToIqdRate = value;
    read.lastUpdated = readTime(map.value(u"lastUpdated"_s)).value_or(fallbackTime);
    return read;
}

std::optional<ExchangeRate> ExchangeRate::fromFirestore(const QVariantMap &data, Timestamp fallbackTime)
{
    const QVariant rate = data.value(u"usdToIqdRate"_s);
    if (!rate.isValid() || rate.isNull())
        return fallback(fallbackTime);
    return fromMap(data, fallbackTime);
}

std::optional<Timestamp> ExchangeRate::readTime(const QVariant &value)
{
    try {
        return RepositoryDateHelpers::parseLegacyDate(value);
    } catch (const std::exception &) {
        // A damaged time costs only the time: the rate itself was read.
        return std::nullopt;
    }
}

} // namespace norvale
