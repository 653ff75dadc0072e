#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QDateTime>
#include <QVariant>

#include <optional>

namespace norvale {

// Reads a date in any shape the local store or the cloud hands over, as a UTC date-time:
// - a Timestamp or a QDateTime;
// - an integer: milliseconds since the Unix epoch;
// - ISO-8601 text: a date alone, or a date and time with an optional fraction and an optional
//   zone ("Z" or an offset such as +03:00). Text without a zone was written on a shop's clock and
//   reads as Iraq time, never the machine's zone;
// - the queued marker map {"@type": "Timestamp", "value": ISO text};
// - the maps {"_seconds", "_nanoseconds"} and {"seconds", "nanoseconds"/"nanos"}.
// Anything else, and text that does not parse, gives nothing. These shapes are damaged data and
// throw FormatError: an integer more than 100,000,000 days from the epoch, an "@type" that is not
// text, a seconds or nanoseconds entry that is not a number, and seconds or nanoseconds outside
// what a Timestamp holds.
std::optional<QDateTime> _parseTimestamp(const QVariant &value);

// The answer of a reader that must tell a missing date from one it could not read.
struct TimestampReading {
    enum class Status {
        Missing,            // null or absent
        Read,               // `value` holds the UTC date-time
        ServerTimePending,  // a placeholder for a server time that has not been filled in yet
        Unreadable,         // something is stored but it is not a date we can read
    };
    Status status = Status::Missing;
    QDateTime value;

    bool isRead() const { return status == Status::Read; }
};

// Between a record's non-null date field and its stored form.
class TimestampConverter {
public:
    static Timestamp toJson(const QDateTime &dateTime);
    // A record's non-null date. A placeholder for a server time still to be filled in reads as
    // now; a missing or unreadable value throws FormatError, so a record read and saved again
    // never gains a date nobody gave it. Readers that must go on past a damaged date use read().
    static QDateTime fromJson(const QVariant &value, const Clock &clock = Clock::system());
    // Never throws.
    static TimestampReading read(const QVariant &value);
};

// The same for nullable date fields: nothing stays nothing.
class NullableTimestampConverter {
public:
    static std::optional<Timestamp> toJson(const std::optional<QDateTime> &dateTime);
    static std::optional<QDateTime> fromJson(const QVariant &value) { return _parseTimestamp(value); }
};

namespace timestamp_detail {
// The instant in microseconds since the epoch, the precision record dates keep; the same rules
// and failures as _parseTimestamp.
std::optional<std::int64_t> parseMicros(const QVariant &value);
// ISO-8601 text to microseconds since the epoch; zone-less text reads as Iraq time.
std::optional<std::int64_t> parseIsoMicros(QStringView text);
} // namespace timestamp_detail

} // namespace norvale
