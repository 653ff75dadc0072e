/*
 * Turns stored dates of several shapes into microseconds since the Unix epoch, and from there into
 * UTC date-times. parseMicros chooses a reader by the variant's type: text goes to parseIsoMicros,
 * which tries a fast path before its regular expression, and maps go to microsFromMap.
 * TimestampConverter::read() wraps this and turns a thrown AppError into a status, and fromJson()
 * builds on read() and throws where a required date cannot be given. Writing starts from a
 * QDateTime and so carries milliseconds only.
 */
#include "shared/utils/timestamp_converter.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "shared/utils/shop_date_utils.h"

#include <QDate>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTimestamp, "norvale.timestamp")

namespace norvale {

namespace {

// Times 1000 this is 8.64e18, still below the 64-bit limit of about 9.22e18, so a checked
// millisecond count can be turned into microseconds without overflow.
constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;  // 100,000,000 days

// Division rounded down, where C++ rounds toward zero: -1 / 1000 is 0, but here it is -1. That
// keeps instants before 1970 in the millisecond they belong to. The divisor must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool isText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

// Looks a key up in either map kind the stores hand over.
QVariant entry(const QVariant &map, const QString &key)
{
    // An absent key gives an invalid QVariant, which isNull() treats the same as a stored null.
    if (map.metaType().id() == QMetaType::QVariantMap)
        return map.toMap().value(key);
    return map.toHash().value(key);
}

bool isMap(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

// The first of the keys whose entry is present and not null.
QVariant firstPresent(const QVariant &map, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        QVariant v = entry(map, key);
        // A null under one spelling does not hide a value stored under the next.
        if (!isNull(v))
            return v;
    }
    return {};
}

std::int64_t truncatedNumber(const QVariant &v, const char *what)
{
    if (holdsInteger(v))
        return v.toLongLong();
    const double d = v.toDouble();
    // The limit lies just under the 64-bit maximum, because casting a double outside the integer's
    // range is undefined behaviour. NaN and infinity are caught by the first test.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        throw FormatError(QString::fromLatin1(what) + u" is not a finite number"_s);
    return static_cast<std::int64_t>(d);  // truncates toward zero
}

std::optional<std::int64_t> microsFromMap(const QVariant &map)
{
    const QVariant type = entry(map, u"@type"_s);
    if (!isNull(type)) {
        if (!isText(type))
            throw FormatError(u"timestamp marker @type is not text"_s);
        // A map marked as some other type is simply not a date: it gives nothing and does not
        // throw. A map with no marker skips this block and is judged by its seconds and
        // nanoseconds.
        if (!type.toString().contains(u"Timestamp"))
            return std::nullopt;
        // When "value" is not text, the marked map falls through to the seconds and nanoseconds
        // entries below.
        const QVariant text = entry(map, u"value"_s);
        if (isText(text))
            return timestamp_detail::parseIsoMicros(text.toString());
    }

    const QVariant seconds = firstPresent(map, {u"_seconds"_s, u"seconds"_s});
    const QVariant nanos = firstPresent(map, {u"_nanoseconds"_s, u"nanoseconds"_s, u"nanos"_s});
    // Runs before the test for missing parts, so a part of the wrong type is reported as damage
    // even when the other part is absent.
    for (const QVariant *part : {&seconds, &nanos}) {
        if (!isNull(*part) && !holdsInteger(*part) && !holdsFloating(*part))
            throw FormatError(u"timestamp seconds or nanoseconds is not a number"_s);
    }
    // Both parts are needed; seconds alone are not taken as a whole second.
    if (isNull(seconds) || isNull(nanos))
        return std::nullopt;
    const std::int64_t s = truncatedNumber(seconds, "seconds");
    const std::int64_t n = truncatedNumber(nanos, "nanoseconds");
    // Must come before the cast to 32 bits, which could turn an oversized nanosecond count into a
    // plausible one.
    if (!Timestamp::isInRange(s, n))
        throw FormatError(u"timestamp seconds or nanoseconds out of range"_s);
    return Timestamp(s, static_cast<std::int32_t>(n)).toMicros();
}

QDateTime dateTimeFromMicros(std::int64_t micros)
{
    // QDateTime holds milliseconds, so the last three digits are dropped here. Rounding down puts
    // -1 microsecond in millisecond -1, not in 0.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::UTC);
}

// Recognizes the placeholder by its exact type text. The parser would not do: the type contains
// "Timestamp", so a map holding nothing else would pass that test, find no seconds and give
// nothing.
bool isServerTimestampMarker(const QVariant &value)
{
    if (!isMap(value))
        return false;
    const QVariant type = entry(value, u"@type"_s);
    return isText(type) && type.toString() == u"FieldValue.serverTimestamp";
}

} // namespace

namespace timestamp_detail {

namespace {

// The digits at [from, from + count) as a number; -1 when one of them is not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form this application writes, "2025-03-19T20:00:00.123456Z", read without the pattern:
// a year of records is hundreds of thousands of such texts. Any other form answers none and is
// left to the pattern, which reads it the same way.
std::optional<std::int64_t> parseCanonicalUtcMicros(QStringView text)
{
    // The size test has to stand first, as it guards the fixed positions read here and by
    // digitsAt(). Twenty is the length of "2025-03-19T20:00:00Z".
    if (text.size() < 20 || text.back() != u'Z' || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T'
        || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    std::int64_t micros = 0;
    if (text.size() > 20) {
        // A fraction between the seconds and the zone: its first six digits count.
        const qsizetype digits = text.size() - 21;
        // The twenty fixed characters and the dot are not digits of the fraction, so ".123456Z" at
        // the end leaves 6 and ".Z" leaves 0, which is refused.
        if (text.at(19) != u'.' || digits < 1)
            return std::nullopt;
        // Runs at least six times, so a short fraction is padded with zeros and ".5" becomes
        // 500000. It also runs to the end of a long one, so a stray character after the sixth
        // digit still refuses the text.
        for (qsizetype i = 0; i < std::max<qsizetype>(digits, 6); ++i) {
            const char16_t c = i < digits ? text.at(20 + i).unicode() : u'0';
            if (c < u'0' || c > u'9')
                return std::nullopt;
            if (i < 6)
                micros = micros * 10 + (c - u'0');
        }
    }
    // Digits alone do not make a date: 2025-02-30 gets this far and is stopped by isValid().
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Whole days since the epoch, negative before 1970; 1970-01-02 gives 1.
    const std::int64_t days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return (days * 86400 + hour * 3600 + minute * 60 + second) * 1'000'000 + micros;
}

} // namespace

std::optional<std::int64_t> parseIsoMicros(QStringView text)
{
    if (const std::optional<std::int64_t> canonical = parseCanonicalUtcMicros(text))
        return canonical;
    // Date, then an optional time, then a zone only after a time; separators may be left out
    // ("20240501T100000Z") as ISO-8601's basic form allows.
    static const QRegularExpression pattern(
        u"^([+-]?\\d{4})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"_s);
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction, 8 the whole zone, and 9 to 11
    // the sign, hours and minutes of an offset. Groups that took no part are empty and read as
    // zero below. Trimming happens only here, so text with outer blanks always takes this slower
    // way.
    const QRegularExpressionMatch m = pattern.match(text.trimmed().toString());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const int hour = m.capturedView(4).isEmpty() ? 0 : m.capturedView(4).toInt();
    const int minute = m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt();
    const int second = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    std::int64_t micros = 0;
    const QStringView fraction = m.capturedView(7);
    // Missing digits count as zero and those past the sixth are cut off, not rounded: ".1234567"
    // gives 123456.
    for (int i = 0; i < 6; ++i)
        micros = micros * 10 + (i < fraction.size() ? fraction.at(i).unicode() - u'0' : 0);

    // Any zone in the text replaces this default: "Z" sets it to zero, and a signed offset sets it
    // to the written hours and minutes, so "+05:30" gives 19800.
    std::int64_t offsetSeconds = ShopDateUtils::kIraqOffsetSeconds;
    if (!m.capturedView(8).isEmpty()) {
        offsetSeconds = 0;
        if (!m.capturedView(9).isEmpty()) {
            const int hours = m.capturedView(10).toInt();
            const int minutes = m.capturedView(11).isEmpty() ? 0 : m.capturedView(11).toInt();
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            offsetSeconds = (m.capturedView(9) == u"-" ? -1 : 1) * (hours * 3600 + minutes * 60);
        }
    }

    const std::int64_t days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // The offset is taken away because the text shows a clock ahead of UTC by that much:
    // "2024-05-01T10:00:00" without a zone becomes 07:00 UTC.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds * 1'000'000 + micros;
}

// Picks the reader by the type the variant holds. Nothing means the value is not a date, while
// FormatError means it has the shape of one but damaged content. A type that no branch takes gives
// nothing.
std::optional<std::int64_t> parseMicros(const QVariant &value)
{
    if (isNull(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toMicros();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return dt.toMSecsSinceEpoch() * 1000;
    }
    if (holdsInteger(value)) {
        // An unsigned value is checked before the conversion to a signed one, since a huge count
        // could come out as a small negative number and pass the range test below.
        if (value.metaType().id() == QMetaType::ULongLong
            && value.toULongLong() > static_cast<qulonglong>(kMaxMillis))
            throw FormatError(u"timestamp milliseconds out of range"_s);
        const std::int64_t millis = value.toLongLong();
        if (millis > kMaxMillis || millis < -kMaxMillis)
            throw FormatError(u"timestamp milliseconds out of range"_s);
        return millis * 1000;
    }
    if (isText(value))
        return parseIsoMicros(value.toString());
    if (isMap(value))
        return microsFromMap(value);
    return std::nullopt;
}

} // namespace timestamp_detail

std::optional<QDateTime> _parseTimestamp(const QVariant &value)
{
    const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(value);
    if (!micros)
        return std::nullopt;
    return dateTimeFromMicros(*micros);
}

Timestamp TimestampConverter::toJson(const QDateTime &dateTime)
{
    // An out-of-range year is raised again as FormatError, with the date itself in the text to
    // help find the record.
    try {
        return Timestamp::fromMillis(dateTime.toMSecsSinceEpoch());
    } catch (const std::out_of_range &) {
        throw FormatError(u"date outside the years a timestamp holds: "_s + dateTime.toString(Qt::ISODate));
    }
}

QDateTime TimestampConverter::fromJson(const QVariant &value, const Clock &clock)
{
    // Since read() reports failures as a status, the choice between a value, the clock and an
    // error is made entirely in this switch.
    const TimestampReading reading = read(value);
    switch (reading.status) {
    case TimestampReading::Status::Read:
        return reading.value;
    case TimestampReading::Status::ServerTimePending:
        // The server is about to stamp it with its own clock: now is the truest reading.
        return clock.now().toDateTime();
    case TimestampReading::Status::Missing:
        throw FormatError(u"a required date is missing"_s);
    case TimestampReading::Status::Unreadable:
        break;
    }
    // Never "now": a record read with it and saved again would carry a date nobody gave it.
    throw FormatError(u"unreadable date"_s);
}

TimestampReading TimestampConverter::read(const QVariant &value)
{
    // A default reading has the status Missing.
    if (isNull(value))
        return {};
    // Has to be asked before parsing, which would give nothing for the placeholder and make it
    // Unreadable.
    if (isServerTimestampMarker(value))
        return {TimestampReading::Status::ServerTimePending, {}};
    try {
        // A value that gives nothing falls through to Unreadable without a log line; only damage
        // that throws is logged.
        if (const std::optional<QDateTime> parsed = _parseTimestamp(value))
            return {TimestampReading::Status::Read, *parsed};
    } catch (const AppError &error) {
        qCWarning(lcTimestamp) << "damaged date:" << error.message();
    }
    return {TimestampReading::Status::Unreadable, {}};
}

std::optional<Timestamp> NullableTimestampConverter::toJson(const std::optional<QDateTime> &dateTime)
{
    if (!dateTime)
        return std::nullopt;
    return TimestampConverter::toJson(*dateTime);
}

} // namespace norvale
