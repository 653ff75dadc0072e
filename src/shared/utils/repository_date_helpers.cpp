/*
 * Converts between Timestamp and the date forms kept in records. The three ISO writers share one
 * formatter and differ only in the zone of the date-time they hand it and in the suffix. Reading
 * goes through timestamp_detail::parseMicros, so microseconds survive a write and a read.
 */
#include "shared/utils/repository_date_helpers.h"

#include "core/base/app_error.h"
#include "shared/utils/timestamp_converter.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QDateTime> RepositoryDateHelpers::timestampToDateTime(const std::optional<Timestamp> &timestamp)
{
    if (!timestamp)
        return std::nullopt;
    return timestamp->toDateTime();
}

namespace {
// Milliseconds always, the microseconds after them only when there are any.
QString isoWithMicros(const QDateTime &dateTime, const Timestamp &timestamp)
{
    // With nanos 123456789 the division gives 123456, and the remainder 456 is what the
    // milliseconds "123" leave out. Anything finer than a microsecond is dropped.
    const int micros = (timestamp.nanos() / 1000) % 1000;
    QString text = dateTime.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
    if (micros != 0)
        text += u"%1"_s.arg(micros, 3, 10, QChar(u'0'));
    return text;
}
} // namespace

std::optional<QString> RepositoryDateHelpers::timestampToIso8601(const std::optional<Timestamp> &timestamp)
{
    if (!timestamp)
        return std::nullopt;
    return isoWithMicros(timestamp->toDateTime(), *timestamp) + u'Z';
}

QString RepositoryDateHelpers::timestampToLocalIso8601(const Timestamp &timestamp)
{
    return isoWithMicros(timestamp.toDateTime().toLocalTime(), timestamp);
}

QString RepositoryDateHelpers::timestampToIraqIso8601(const Timestamp &timestamp)
{
    return isoWithMicros(timestamp.toDateTime().toOffsetFromUtc(static_cast<int>(Timestamp::kIraqOffsetSeconds)), timestamp);
}

std::optional<Timestamp> RepositoryDateHelpers::parseLegacyDate(const QVariant &value)
{
    // Returned as it is, without the detour through microseconds.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(value);
    if (!micros)
        return std::nullopt;
    // parseMicros accepts a wider span of years than a Timestamp, so the range failure is turned
    // into the error that other damaged dates raise.
    try {
        return Timestamp::fromMicros(*micros);
    } catch (const std::out_of_range &) {
        throw FormatError(u"date outside the years a timestamp holds"_s);
    }
}

} // namespace norvale
