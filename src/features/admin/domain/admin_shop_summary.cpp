/*
 * Turns a raw shop document into a typed summary. Parsing is strict for text and lenient for the
 * rest: text of the wrong kind throws, an unreadable date falls back or stays empty, and a feature
 * flag that is not a boolean counts as off. The two counts are not taken from the document;
 * copyWithStats() adds them to a copy once they are known.
 */
#include "features/admin/domain/admin_shop_summary.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_value.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Only null becomes none. An empty string is kept as a value, so a shop named "" does not get the
// placeholder name.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    switch (cloud_value::kindOf(value)) {
    case cloud_value::Kind::Null:
        return std::nullopt;
    case cloud_value::Kind::String:
        return value.toString();
    default:
        throw FormatError(u"The shop field "_s + key + u" is not text"_s);
    }
}

// Accepts the integer kind only; a fraction or numeric text gives none instead of being converted.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    if (cloud_value::kindOf(value) != cloud_value::Kind::Integer)
        return std::nullopt;
    return value.toLongLong();
}

std::optional<QDateTime> fromMillis(qint64 millis)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QDateTime> AdminShopSummary::toDate(const QVariant &value)
{
    // A plain QDateTime is recognised by its type before the cloud kinds are looked at, and is
    // converted to UTC like the other results.
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional<QDateTime>(date.toUTC()) : std::nullopt;
    }
    switch (cloud_value::kindOf(value)) {
    case cloud_value::Kind::Null:
        return std::nullopt;
    case cloud_value::Kind::Timestamp:
        return value.value<Timestamp>().toDateTime();
    case cloud_value::Kind::Map: {
        const QVariantMap map = value.toMap();
        // "_seconds" is tried first and "seconds" only when that gives no integer. Any fraction in
        // the map is ignored, so the result has whole-second precision.
        std::optional<qint64> seconds = wholeNumber(map.value(u"_seconds"_s));
        if (!seconds)
            seconds = wholeNumber(map.value(u"seconds"_s));
        if (!seconds)
            return std::nullopt;
        return fromMillis(*seconds * 1000);
    }
    case cloud_value::Kind::String: {
        const auto parsed = Timestamp::fromIso(value.toString());
        if (!parsed)
            return std::nullopt;
        return parsed->toDateTime();
    }
    case cloud_value::Kind::Integer:
        // A bare integer is taken as milliseconds, unlike the map's seconds: 1700000000 here is a
        // day in January 1970, while as seconds it would be in November 2023.
        return fromMillis(value.toLongLong());
    default:
        return std::nullopt;
    }
}

AdminShopSummary AdminShopSummary::fromMap(const QVariantMap &map, const QString &shopId, const Timestamp &now)
{
    AdminShopSummary s;
    s.id = shopId;
    s.name = optionalText(map, u"name"_s).value_or(kNoName);
    s.email = optionalText(map, u"email"_s);
    s.phone1 = optionalText(map, u"phone1"_s);
    s.logoUrl = optionalText(map, u"logoUrl"_s);
    s.createdAt = toDate(map.value(u"createdAt"_s)).value_or(now.toDateTime());
    s.city = optionalText(map, u"city"_s);
    s.businessType = optionalText(map, u"businessType"_s);
    s.lastSeen = toDate(map.value(u"lastSeen"_s));
    const QVariant features = map.value(u"shopFeatures"_s);
    if (cloud_value::kindOf(features) == cloud_value::Kind::Map) {
        const QVariantMap entries = features.toMap();
        // A stored 1 or "true" is not a boolean and becomes false, though its key is still
        // entered.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            s.shopFeatures.insert(it.key(), cloud_value::kindOf(it.value()) == cloud_value::Kind::Boolean && it.value().toBool());
    }
    return s;
}

bool AdminShopSummary::isOnline(const Timestamp &now) const
{
    if (!lastSeen)
        return false;
    // The division drops the remainder: 299000 ms gives 4 and is online, 300000 ms gives 5 and is
    // not. A future lastSeen gives zero or a negative number, which also passes.
    const qint64 minutes = lastSeen->msecsTo(now.toDateTime()) / 60000;
    return minutes < kOnlineMinutes;
}

AdminShopSummary AdminShopSummary::copyWithStats(int crashCount, int salesCount) const
{
    AdminShopSummary copy = *this;
    copy.recentCrashCount = crashCount;
    copy.todaySalesCount = salesCount;
    return copy;
}

} // namespace norvale
