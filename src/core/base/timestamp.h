#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace norvale {

// A UTC instant as whole seconds and nanoseconds: the cloud's own timestamp. QDateTime keeps only
// milliseconds, so records that must round-trip through the cloud carry this type instead.
class Timestamp {
public:
    static constexpr std::int64_t kMinSeconds = -62135596800;  // 0001-01-01T00:00:00Z
    static constexpr std::int64_t kMaxSeconds = 253402300799;  // 9999-12-31T23:59:59Z

    constexpr Timestamp() = default;
    // Throws std::out_of_range outside the years 1 to 9999 or when nanos is not in [0, 1e9).
    Timestamp(std::int64_t seconds, std::int32_t nanos);

    static bool isInRange(std::int64_t seconds, std::int64_t nanos);

    static Timestamp fromMillis(std::int64_t millis);
    static Timestamp fromMicros(std::int64_t micros);
    static Timestamp fromDateTime(const QDateTime &dateTime);
    // Iraq's offset from UTC, the zone of text written without one.
    static constexpr std::int64_t kIraqOffsetSeconds = 3 * 3600;

    // Accepts ISO-8601 with a zone designator ("Z" or "+03:00") and up to nine fraction digits;
    // text without a zone is read as Iraq time.
    static std::optional<Timestamp> fromIso(QStringView text);

    constexpr std::int64_t seconds() const { return m_seconds; }
    constexpr std::int32_t nanos() const { return m_nanos; }
    std::int64_t toMillis() const;
    std::int64_t toMicros() const;
    QDateTime toDateTime() const;  // UTC, truncated to milliseconds
    // "2026-12-15T09:30:00.123456Z": microseconds, the precision the cloud keeps.
    QString toIso() const;

    Timestamp addMillis(std::int64_t millis) const;
    Timestamp addSeconds(std::int64_t seconds) const { return addMillis(seconds * 1000); }
    // Signed difference this - other in milliseconds, truncated.
    std::int64_t millisSince(const Timestamp &other) const;

    friend constexpr auto operator<=>(const Timestamp &, const Timestamp &) = default;
    friend constexpr bool operator==(const Timestamp &, const Timestamp &) = default;

private:
    std::int64_t m_seconds = 0;
    std::int32_t m_nanos = 0;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::Timestamp)
