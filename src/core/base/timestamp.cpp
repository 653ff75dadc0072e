/*
 * Converts instants between a pair of seconds and nanoseconds and milliseconds, microseconds,
 * QDateTime or ISO text, and does millisecond arithmetic on them. The nanoseconds count forward
 * from the second even before 1970, so a negative time has negative seconds and nanos of zero or
 * more; a division that rounds down gives that split. The numeric factories and addMillis end in
 * the checking constructor, which throws when out of range. The text reader runs the same range
 * test itself first and answers nullopt instead.
 */
#include "core/base/timestamp.h"

#include <QDate>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// C++ division drops the fraction towards zero, which would leave a negative remainder for times
// before 1970. For -1 and 1000 the quotient is 0 with remainder -1; the signs differ, so it
// becomes -1 and the caller's remainder is 999.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

Timestamp::Timestamp(std::int64_t seconds, std::int32_t nanos)
    : m_seconds(seconds), m_nanos(nanos)
{
    if (!isInRange(seconds, nanos))
        throw std::out_of_range("Timestamp out of range");
}

// Takes nanos as 64 bits so that a caller can test a value before narrowing it for the
// constructor.
bool Timestamp::isInRange(std::int64_t seconds, std::int64_t nanos)
{
    return nanos >= 0 && nanos < kNanosPerSecond && seconds >= kMinSeconds && seconds <= kMaxSeconds;
}

Timestamp Timestamp::fromMillis(std::int64_t millis)
{
    // For -1 ms, secs is -1 and the rest is 999 ms, stored as 999,000,000 ns.
    const std::int64_t secs = floorDiv(millis, 1000);
    return Timestamp(secs, static_cast<std::int32_t>((millis - secs * 1000) * 1'000'000));
}

Timestamp Timestamp::fromMicros(std::int64_t micros)
{
    const std::int64_t secs = floorDiv(micros, 1'000'000);
    return Timestamp(secs, static_cast<std::int32_t>((micros - secs * 1'000'000) * 1000));
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return fromMillis(dateTime.toMSecsSinceEpoch());
}

namespace {
// Reads `count` ASCII digits at `at`; false when the text is shorter or holds anything else.
bool readDigits(QStringView text, qsizetype at, qsizetype count, int &value)
{
    // Tested before any indexing, so text that ends early fails here instead of being read past
    // its end.
    if (at < 0 || at + count > text.size())
        return false;
    int read = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        read = read * 10 + (c - u'0');
    }
    // Written only on success; after a failure the caller's variable keeps its earlier value.
    value = read;
    return true;
}

// Answers false past the end, so fromIso can probe for optional parts without a length test of its
// own. The position must not be negative.
bool charAt(QStringView text, qsizetype at, char16_t c)
{
    return at < text.size() && text[at].unicode() == c;
}
} // namespace

// "yyyy-MM-dd" then "T" or a blank, "HH:mm", optional ":ss" with an optional fraction of one to
// nine digits after "." or ",", and an optional zone: "Z", "+HH", "+HHmm" or "+HH:mm". Every
// stored record carries its dates in this text, so it is read by hand, not by a pattern.
std::optional<Timestamp> Timestamp::fromIso(QStringView text)
{
    const QStringView s = text.trimmed();
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // These parts sit at fixed positions, and the first mismatch ends the test.
    if (!readDigits(s, 0, 4, year) || !charAt(s, 4, u'-') || !readDigits(s, 5, 2, month) || !charAt(s, 7, u'-')
        || !readDigits(s, 8, 2, day) || !(charAt(s, 10, u'T') || charAt(s, 10, u' ')) || !readDigits(s, 11, 2, hour)
        || !charAt(s, 13, u':') || !readDigits(s, 14, 2, minute))
        return std::nullopt;
    // The position just after "HH:mm", where seconds, a zone or the end may follow.
    qsizetype at = 16;

    std::int64_t nanos = 0;
    if (charAt(s, at, u':')) {
        if (!readDigits(s, at + 1, 2, second))
            return std::nullopt;
        at += 3;
        if (charAt(s, at, u'.') || charAt(s, at, u',')) {
            ++at;
            int digits = 0;
            while (at < s.size() && s[at].unicode() >= u'0' && s[at].unicode() <= u'9') {
                // A tenth digit rejects the whole text; nothing is rounded or cut off.
                if (++digits > 9)
                    return std::nullopt;
                nanos = nanos * 10 + (s[at].unicode() - u'0');
                ++at;
            }
            if (digits == 0)
                return std::nullopt;
            // Scales the fraction to nanoseconds: ".5" reads as 5 with one digit, and eight more
            // factors of ten make it 500,000,000.
            for (int i = digits; i < 9; ++i)
                nanos *= 10;
        }
    }

    // QDate knows the month lengths and leap years, so 30 February fails here. A leap second
    // written as 60 is refused too.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    // Text without a zone was written on a shop's clock: the house rule reads it as Iraq time
    // (UTC+3, no daylight saving), the same as every other date reader, never as UTC or the
    // machine's zone.
    std::int64_t offsetSeconds = kIraqOffsetSeconds;
    if (at < s.size()) {
        // All that is left must form the zone, so trailing characters make the text invalid.
        const QStringView zone = s.sliced(at);
        if (zone == u"Z") {
            offsetSeconds = 0;
        } else {
            const char16_t sign = zone.front().unicode();
            int hours = 0;
            int minutes = 0;
            // The exact sizes tell the three forms apart and leave no room for extra characters;
            // with "+HH" the minutes stay 0.
            const bool valid = (sign == u'+' || sign == u'-') && readDigits(zone, 1, 2, hours)
                               && (zone.size() == 3 || (zone.size() == 5 && readDigits(zone, 3, 2, minutes))
                                   || (zone.size() == 6 && charAt(zone, 3, u':') && readDigits(zone, 4, 2, minutes)));
            if (!valid || hours > 23 || minutes > 59)
                return std::nullopt;
            offsetSeconds = (sign == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        }
    }

    const std::int64_t days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // The offset is subtracted because local time runs ahead of UTC by that much:
    // "1970-01-01T03:00" without a zone gives 10800 - 10800 = 0.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    // Checked after the shift, which can push a valid date over the edge: midnight on 0001-01-01
    // without a zone falls three hours before the minimum.
    if (!isInRange(seconds, nanos))
        return std::nullopt;
    return Timestamp(seconds, static_cast<std::int32_t>(nanos));
}

std::int64_t Timestamp::toMillis() const
{
    // Since nanos is never negative, this rounds down on both sides of 1970: -1 s with 999,999,999
    // ns gives -1000 + 999 = -1.
    return m_seconds * 1000 + m_nanos / 1'000'000;
}

std::int64_t Timestamp::toMicros() const
{
    return m_seconds * 1'000'000 + m_nanos / 1000;
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMillis(), Qt::UTC);
}

QString Timestamp::toIso() const
{
    // Rounding down keeps the time of day positive: second -1 is day -1 and second 86399, so
    // 1969-12-31T23:59:59.
    const std::int64_t days = floorDiv(m_seconds, 86400);
    const std::int64_t secondOfDay = m_seconds - days * 86400;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    const int year = date.year();
    if (year >= 0 && year <= 9999 && m_nanos >= 0 && m_nanos < kNanosPerSecond) {
        // Written digit by digit: every queued record carries times, and formatting them with
        // QString::arg cost more than the rest of the record's text.
        char16_t out[27];
        // Fills the field from its last digit back, so short values get leading zeros: 7 in width
        // 2 becomes "07".
        const auto digits = [&out](int at, std::int64_t value, int width) {
            for (int i = width - 1; i >= 0; --i) {
                out[at + i] = static_cast<char16_t>(u'0' + value % 10);
                value /= 10;
            }
        };
        digits(0, year, 4);
        out[4] = u'-';
        digits(5, date.month(), 2);
        out[7] = u'-';
        digits(8, date.day(), 2);
        out[10] = u'T';
        digits(11, secondOfDay / 3600, 2);
        out[13] = u':';
        digits(14, (secondOfDay / 60) % 60, 2);
        out[16] = u':';
        digits(17, secondOfDay % 60, 2);
        out[19] = u'.';
        digits(20, m_nanos / 1000, 6);
        out[26] = u'Z';
        // The length is passed because the buffer has no terminating zero.
        return QString(reinterpret_cast<const QChar *>(out), 27);
    }
    return u"%1-%2-%3T%4:%5:%6.%7Z"_s.arg(year, 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(secondOfDay / 3600, 2, 10, QChar(u'0'))
        .arg((secondOfDay / 60) % 60, 2, 10, QChar(u'0'))
        .arg(secondOfDay % 60, 2, 10, QChar(u'0'))
        .arg(m_nanos / 1000, 6, 10, QChar(u'0'));
}

Timestamp Timestamp::addMillis(std::int64_t millis) const
{
    // Whole seconds and the remainder are added apart, then the carry brings nanos back into
    // range. Adding -1500 ms to 10 s gives -500,000,000 ns and carry -1, so 10 - 1 - 1 = 8 s and
    // 500,000,000 ns.
    const std::int64_t totalNanos = m_nanos + (millis % 1000) * 1'000'000;
    const std::int64_t carry = floorDiv(totalNanos, kNanosPerSecond);
    return Timestamp(m_seconds + millis / 1000 + carry,
                     static_cast<std::int32_t>(totalNanos - carry * kNanosPerSecond));
}

std::int64_t Timestamp::millisSince(const Timestamp &other) const
{
    // Joining both parts before dividing settles any borrow: 2 s minus 1.999 s is 1,000,000,000 -
    // 999,000,000 ns, which is 1 ms.
    const std::int64_t nanos = (m_seconds - other.m_seconds) * kNanosPerSecond + (m_nanos - other.m_nanos);
    return nanos / 1'000'000;
}

} // namespace norvale
