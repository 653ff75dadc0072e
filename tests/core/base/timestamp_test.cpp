/*
 * Pins down how a time point is read, written, compared and moved. The value is whole seconds
 * since 1970 UTC plus nanoseconds that stay between 0 and 999,999,999 even before 1970. Text is
 * written in UTC with six fractional digits, so a round trip keeps microseconds and drops the
 * rest. The parser takes more forms than the writer makes and answers nullopt for text it refuses,
 * while numbers out of range make the constructor throw.
 */
#include "core/base/timestamp.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using norvale::Timestamp;

TEST(TimestampTest, IsoTextRoundTripsWithMicroseconds)
{
    const Timestamp t(1'765'791'000, 123'456'000);
    EXPECT_EQ(t.toIso(), u"2025-12-15T09:30:00.123456Z"_s);
    EXPECT_EQ(Timestamp::fromIso(t.toIso()), t);
}

TEST(TimestampTest, ReadsIsoForms)
{
    struct Case {
        QString text;
        // Microseconds since 1970 UTC; nullopt marks text that must be refused.
        std::optional<std::int64_t> micros;
    };
    // An offset is subtracted to reach UTC: 03:00 at +03:00 gives 0, and 00:00 at -0130 gives 1.5
    // hours, 5,400,000,000 microseconds. Text without a zone counts as +03:00, so midnight gives
    // -10,800,000,000. Digits past the sixth are cut: .123456789 gives 123,456, where rounding
    // would give 123,457.
    const Case cases[] = {
        {u"1970-01-01T00:00:00Z"_s, 0},
        {u"1970-01-01T03:00:00+03:00"_s, 0},
        {u"1970-01-01T03:00:00+0300"_s, 0},
        {u"1969-12-31T21:00:00-03:00"_s, 0},
        {u"1970-01-01T00:00:00.5Z"_s, 500'000},
        {u"1970-01-01T00:00:00.123456789Z"_s, 123'456},
        {u"1970-01-01 03:01"_s, 60'000'000},       // no zone: Iraq time
        {u"1970-01-01T00:00:00"_s, -10'800'000'000},
        {u"1969-12-31T23:59:59.999999Z"_s, -1},
        {u"2026-02-30T00:00:00Z"_s, std::nullopt},  // no such day
        {u"2026-01-01T24:00:00Z"_s, std::nullopt},
        {u"  1970-01-01T00:00:00,25Z \n"_s, 250'000},  // blanks around, a comma before the fraction
        {u"1970-01-01T00:00:00-0130"_s, 5'400'000'000},
        {u"1970-01-01T00:00:00+03"_s, -10'800'000'000},
        {u"1970-01-01T00:00:00.Z"_s, std::nullopt},           // a point without digits
        {u"1970-01-01T00:00:00.1234567891Z"_s, std::nullopt},  // ten digits of fraction
        {u"1970-01-01T00:00:Z"_s, std::nullopt},
        {u"1970-01-01T00:00:00z"_s, std::nullopt},
        {u"1970-01-01T00:00:00+03:"_s, std::nullopt},
        {u"1970-01-01T00:00:00+033"_s, std::nullopt},
        {u"1970-01-01T00:00:00+03:00x"_s, std::nullopt},
        {u"1970-01-01T00:00:00+24:00"_s, std::nullopt},
        {u"1970-1-01T00:00:00Z"_s, std::nullopt},
        {u"1970-01-01X00:00:00Z"_s, std::nullopt},
        {u"1970-01-01T00:00"_s, -10'800'000'000},
        {u"1970-01-01T0:00"_s, std::nullopt},
        {u"\u0661\u0669\u0667\u0660-01-01T00:00:00Z"_s, std::nullopt},  // Arabic-Indic digits
        {u"0000-01-01T00:00:00Z"_s, std::nullopt},
        {u"yesterday"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = Timestamp::fromIso(c.text);
        // ASSERT ends the test on a mismatch, so c.micros is dereferenced below only when it holds
        // a value.
        ASSERT_EQ(parsed.has_value(), c.micros.has_value()) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->toMicros(), *c.micros) << c.text.toStdString();
        }
    }
}

TEST(TimestampTest, NegativeMillisKeepNanosPositive)
{
    const Timestamp t = Timestamp::fromMillis(-1);
    // One millisecond before 1970 is second -1 plus 999 ms; toMillis() joins them again as -1000 +
    // 999.
    EXPECT_EQ(t.seconds(), -1);
    EXPECT_EQ(t.nanos(), 999'000'000);
    EXPECT_EQ(t.toMillis(), -1);
    EXPECT_EQ(t.toIso(), u"1969-12-31T23:59:59.999000Z"_s);
}

TEST(TimestampTest, RangeIsYearsOneToNineThousandNineHundredNinetyNine)
{
    // Both ends are inclusive. A nanosecond count of 1,000,000,000 is refused, not carried into
    // the seconds.
    EXPECT_NO_THROW(Timestamp(Timestamp::kMinSeconds, 0));
    EXPECT_NO_THROW(Timestamp(Timestamp::kMaxSeconds, 999'999'999));
    EXPECT_THROW(Timestamp(Timestamp::kMinSeconds - 1, 0), std::out_of_range);
    EXPECT_THROW(Timestamp(Timestamp::kMaxSeconds + 1, 0), std::out_of_range);
    EXPECT_THROW(Timestamp(0, 1'000'000'000), std::out_of_range);
    EXPECT_THROW(Timestamp(0, -1), std::out_of_range);
    EXPECT_EQ(Timestamp(Timestamp::kMinSeconds, 0).toIso(), u"0001-01-01T00:00:00.000000Z"_s);
}

TEST(TimestampTest, ArithmeticCarriesAcrossSeconds)
{
    const Timestamp t(10, 900'000'000);
    // 10.9 s plus 0.2 s carries to 11.1 s; 10.9 s minus 0.95 s borrows to 9.95 s.
    EXPECT_EQ(t.addMillis(200), Timestamp(11, 100'000'000));
    EXPECT_EQ(t.addMillis(-1000), Timestamp(9, 900'000'000));
    EXPECT_EQ(t.addMillis(-950), Timestamp(9, 950'000'000));
    EXPECT_EQ(Timestamp(11, 100'000'000).millisSince(t), 200);
    EXPECT_EQ(t.millisSince(Timestamp(11, 100'000'000)), -200);
    EXPECT_LT(t, Timestamp(11, 0));
}

TEST(TimestampTest, DateTimeConversionIsUtcMillis)
{
    const QDateTime dt = QDateTime::fromString(u"2026-12-15T06:00:00.250+03:00"_s, Qt::ISODateWithMs);
    const Timestamp t = Timestamp::fromDateTime(dt);
    EXPECT_EQ(t.toIso(), u"2026-12-15T03:00:00.250000Z"_s);
    // QDateTime compares instants, so the UTC result equals the +03:00 input.
    EXPECT_EQ(t.toDateTime(), dt);
}

TEST(TimestampTest, IsoTextHasFixedWidthFieldsAndDropsTheNanosBelowAMicrosecond)
{
    const struct {
        Timestamp at;
        const char16_t *iso;
    } cases[] = {
        {Timestamp(0, 0), u"1970-01-01T00:00:00.000000Z"},
        {Timestamp(-1, 999'999'999), u"1969-12-31T23:59:59.999999Z"},
        {Timestamp(1'709'164'800 + 86'399, 1'999), u"2024-02-29T23:59:59.000001Z"},
        {Timestamp(951'782'400, 5'000'500), u"2000-02-29T00:00:00.005000Z"},
        {Timestamp(Timestamp::kMaxSeconds, 999'999'999), u"9999-12-31T23:59:59.999999Z"},
        {Timestamp(Timestamp::kMinSeconds + 3'723, 42'000), u"0001-01-01T01:02:03.000042Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.at.toIso(), QString::fromUtf16(c.iso));
        // The expected nanos are cut to whole microseconds: 1,999 becomes 1,000.
        EXPECT_EQ(Timestamp::fromIso(c.at.toIso()), Timestamp(c.at.seconds(), c.at.nanos() / 1000 * 1000));
    }
}
