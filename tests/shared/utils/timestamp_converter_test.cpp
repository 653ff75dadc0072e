/*
 * Pins how stored values of many shapes become UTC instants or doubles, and how instants are
 * written back. The same kinds of input pass through several readers that differ in how they treat
 * bad data: some give no value, some report a status and some throw FormatError. Precision differs
 * as well, since QDateTime results stop at milliseconds, ISO text is read to the microsecond and a
 * Timestamp carries nanoseconds. Text without a zone is expected to mean Iraq time, three hours
 * ahead of UTC, in each reader that is given it.
 */
#include "shared/utils/json_double_parser.h"
#include "shared/utils/repository_date_helpers.h"
#include "shared/utils/timestamp_converter.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"

#include "qt_printers.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace norvale;
using norvale::test::utc;

namespace {
// A valid variant holding nullptr, which is how Qt hands over a JSON null. It is not the same as
// QVariant(), which is invalid and stands for an absent key, so the tables list both.
QVariant nullValue()
{
    return QVariant::fromValue(nullptr);
}

// Builds the tagged map form, in which @type says how value is to be read.
QVariantMap marker(const QString &type, const QVariant &value)
{
    return {{u"@type"_s, type}, {u"value"_s, value}};
}
} // namespace

TEST(ParseTimestampTest, EveryStoredShape)
{
    struct Case {
        const char *what;
        QVariant value;
        std::optional<QDateTime> expected;
    };
    // This is second 1'714'546'800 since the epoch, the number behind most of the expectations
    // below.
    const QDateTime seven = utc(2024, 5, 1, 7, 0);
    // An expected nullopt means the value is quietly taken as no date; shapes that throw have
    // their own test. Several rows fix a rule: a date alone is midnight in Iraq, so 2024-05-01
    // becomes 21:00 UTC on 30 April; a fraction of .123456 is cut to 123 ms; 10.9 seconds counts
    // as 10; a seconds key without its nanosecond partner is not a date; and the @type name is
    // case-sensitive. An integer is taken as milliseconds, but the floating-point 1.7e12 is not.
    const Case cases[] = {
        {"null", nullValue(), std::nullopt},
        {"absent", QVariant(), std::nullopt},
        {"Timestamp", QVariant::fromValue(Timestamp(1'714'546'800, 250'000'000)), seven.addMSecs(250)},
        {"UTC date-time", QVariant(seven), seven},
        {"offset date-time", QVariant(seven.toOffsetFromUtc(-18000)), seven},
        {"integer 0", QVariant(0), utc(1970, 1, 1)},
        {"integer ms", QVariant(qint64(1'714'546'800'123)), seven.addMSecs(123)},
        {"negative ms", QVariant(qint64(-1)), utc(1969, 12, 31, 23, 59, 59, 999)},
        {"ISO with offset", QVariant(u"2024-05-01T10:00:00+03:00"_s), seven},
        {"ISO with Z", QVariant(u"2024-05-01T07:00:00Z"_s), seven},
        {"ISO fraction", QVariant(u"2024-05-01T07:00:00.123456Z"_s), seven.addMSecs(123)},
        {"ISO space and minus", QVariant(u"2024-05-01 02:00-05:00"_s), seven},
        {"ISO basic form", QVariant(u"20240501T070000Z"_s), seven},
        // Text without a zone was written on a shop's clock: Iraq time, whatever the machine says.
        {"ISO zone-less", QVariant(u"2024-05-01T10:00:00"_s), seven},
        {"date alone", QVariant(u"2024-05-01"_s), utc(2024, 4, 30, 21, 0)},
        {"not a date", QVariant(u"yesterday"_s), std::nullopt},
        {"no such day", QVariant(u"2024-02-30"_s), std::nullopt},
        {"empty text", QVariant(QString()), std::nullopt},
        {"_seconds map", QVariant(QVariantMap{{u"_seconds"_s, 10}, {u"_nanoseconds"_s, 0}}), utc(1970, 1, 1, 0, 0, 10)},
        {"seconds map", QVariant(QVariantMap{{u"seconds"_s, 10}, {u"nanoseconds"_s, 5'000'000}}), utc(1970, 1, 1, 0, 0, 10, 5)},
        {"nanos key", QVariant(QVariantMap{{u"seconds"_s, 10.9}, {u"nanos"_s, 0}}), utc(1970, 1, 1, 0, 0, 10)},
        {"seconds only", QVariant(QVariantMap{{u"seconds"_s, 10}}), std::nullopt},
        {"hash map", QVariant(QVariantHash{{u"_seconds"_s, 10}, {u"_nanoseconds"_s, 0}}), utc(1970, 1, 1, 0, 0, 10)},
        {"marker", QVariant(marker(u"Timestamp"_s, u"2024-05-01T07:00:00Z"_s)), seven},
        {"marker bad text", QVariant(marker(u"Timestamp"_s, u"soon"_s)), std::nullopt},
        {"marker lower case", QVariant(marker(u"timestamp"_s, u"2024-05-01T07:00:00Z"_s)), std::nullopt},
        {"server time placeholder", QVariant(marker(u"FieldValue.serverTimestamp"_s, nullValue())), std::nullopt},
        {"marker with seconds", QVariant(QVariantMap{{u"@type"_s, u"Timestamp"_s}, {u"seconds"_s, 10}, {u"nanoseconds"_s, 0}}),
         utc(1970, 1, 1, 0, 0, 10)},
        {"floating point", QVariant(1.7e12), std::nullopt},
        {"boolean", QVariant(true), std::nullopt},
        {"list", QVariant(QVariantList{1, 2}), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> parsed = _parseTimestamp(c.value);
        // Stops before the dereferences below when only one side has a value.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.what;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.what;
            // QDateTime equality compares instants, so a result in another zone would pass the
            // line above. The UTC form needs its own check.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.what;
        }
    }
}

TEST(ParseTimestampTest, ReadsWhatTheJsonReaderHandsOver)
{
    // The parser refuses floating-point numbers, so key a is readable only because Qt's JSON
    // reader delivers a whole number as an integer variant. This test guards that link between the
    // two.
    const QVariant fromJson = QJsonDocument::fromJson(
        R"({"a": 1714546800000, "b": {"_seconds": 1714546800, "_nanoseconds": 0}})").toVariant();
    const QVariantMap map = fromJson.toMap();
    EXPECT_EQ(_parseTimestamp(map.value(u"a"_s)), utc(2024, 5, 1, 7, 0));
    EXPECT_EQ(_parseTimestamp(map.value(u"b"_s)), utc(2024, 5, 1, 7, 0));
}

TEST(ParseTimestampTest, DamagedShapesThrow)
{
    // These values have a recognised shape with impossible content, so they raise an error where
    // unknown shapes give nullopt. The millisecond limit is 8.64e15 either side of the epoch,
    // which is 100,000,000 days; 1e15 seconds is 1e18 ms and far outside it. Nanoseconds must stay
    // between 0 and 999'999'999, because 1'000'000'000 would be another whole second.
    const QVariant cases[] = {
        QVariant(qint64(8'640'000'000'000'001)),
        QVariant(qint64(-8'640'000'000'000'001)),
        QVariant(QVariantMap{{u"@type"_s, 5}, {u"value"_s, u"2024-05-01"_s}}),
        QVariant(QVariantMap{{u"seconds"_s, u"10"_s}, {u"nanoseconds"_s, 0}}),
        QVariant(QVariantMap{{u"seconds"_s, 10}, {u"nanoseconds"_s, 1'000'000'000}}),
        QVariant(QVariantMap{{u"seconds"_s, 10}, {u"nanoseconds"_s, -1}}),
        QVariant(QVariantMap{{u"seconds"_s, std::nan("")}, {u"nanoseconds"_s, 0}}),
        QVariant(QVariantMap{{u"seconds"_s, qint64(1e15)}, {u"nanoseconds"_s, 0}}),
    };
    for (const QVariant &value : cases)
        EXPECT_THROW(_parseTimestamp(value), FormatError) << value.toString().toStdString();
    // The limit itself is still accepted; only the next millisecond is refused.
    EXPECT_NO_THROW(_parseTimestamp(QVariant(qint64(8'640'000'000'000'000))));
}

TEST(TimestampConverterTest, EveryReaderReportsAnUnreadableDate)
{
    // The clock stands at a moment that appears in none of the rows, so a result taken from the
    // clock cannot be confused with one read from the value.
    const FakeClock clock(Timestamp::fromDateTime(utc(2026, 3, 5, 11, 7)));
    struct Case {
        const char *what;
        QVariant value;
        TimestampReading::Status status;
    };
    // The status separates cases that _parseTimestamp merges into nullopt: null is Missing,
    // garbage text is Unreadable and the server-time marker is ServerTimePending. The damaged map
    // must be reported as Unreadable here and not escape as an exception.
    const Case cases[] = {
        {"null", nullValue(), TimestampReading::Status::Missing},
        {"garbage text", QVariant(u"not a date"_s), TimestampReading::Status::Unreadable},
        {"other marker", QVariant(marker(u"FieldValue.increment"_s, 1)), TimestampReading::Status::Unreadable},
        {"server time", QVariant(marker(u"FieldValue.serverTimestamp"_s, nullValue())),
         TimestampReading::Status::ServerTimePending},
        {"damaged map", QVariant(QVariantMap{{u"seconds"_s, u"x"_s}, {u"nanos"_s, 0}}), TimestampReading::Status::Unreadable},
        {"a date", QVariant(u"2024-05-01T07:00:00Z"_s), TimestampReading::Status::Read},
    };
    for (const Case &c : cases) {
        const TimestampReading reading = TimestampConverter::read(c.value);
        EXPECT_EQ(reading.status, c.status) << c.what;
        // A pending server time also leaves value invalid, so a caller has to look at the status
        // before using the value.
        EXPECT_EQ(reading.value.isValid(), c.status == TimestampReading::Status::Read) << c.what;
    }
    // The record reader: only a date or a pending server time gives a value; everything else is
    // refused rather than read as now, so a record read and written back keeps no false date.
    for (const Case &c : cases) {
        if (c.status == TimestampReading::Status::Read || c.status == TimestampReading::Status::ServerTimePending)
            EXPECT_NO_THROW(TimestampConverter::fromJson(c.value, clock)) << c.what;
        else
            EXPECT_THROW(TimestampConverter::fromJson(c.value, clock), FormatError) << c.what;
    }
    // A pending server time has no date of its own, so the record reader fills it with the clock's
    // present time.
    EXPECT_EQ(TimestampConverter::fromJson(QVariant(marker(u"FieldValue.serverTimestamp"_s, nullValue())), clock),
              utc(2026, 3, 5, 11, 7));
    EXPECT_EQ(TimestampConverter::fromJson(QVariant(u"2024-05-01T07:00:00Z"_s), clock), utc(2024, 5, 1, 7, 0));
    EXPECT_EQ(TimestampConverter::read(QVariant(u"2024-05-01T07:00:00Z"_s)).value, utc(2024, 5, 1, 7, 0));
}

TEST(TimestampConverterTest, WritesTimestampsAndNullableStaysNull)
{
    const QDateTime when = utc(2024, 5, 1, 7, 0, 0, 250);
    // The 250 ms become 250'000'000 ns beside the whole second. The next line gives the same
    // instant with a +3 hour offset and must write the same Timestamp.
    EXPECT_EQ(TimestampConverter::toJson(when), Timestamp(1'714'546'800, 250'000'000));
    EXPECT_EQ(TimestampConverter::toJson(when.toOffsetFromUtc(10800)), Timestamp(1'714'546'800, 250'000'000));
    EXPECT_EQ(NullableTimestampConverter::toJson(std::nullopt), std::nullopt);
    EXPECT_EQ(NullableTimestampConverter::toJson(when), Timestamp(1'714'546'800, 250'000'000));
    // The nullable reader turns unreadable text into no value, where TimestampConverter::fromJson
    // throws.
    EXPECT_EQ(NullableTimestampConverter::fromJson(QVariant(u"garbage"_s)), std::nullopt);
    // Round trip through the stored form.
    EXPECT_EQ(_parseTimestamp(QVariant::fromValue(TimestampConverter::toJson(when))), when);
}

TEST(RepositoryDateHelpersTest, TimestampsDatesAndIsoText)
{
    EXPECT_EQ(RepositoryDateHelpers::timestampToDateTime(std::nullopt), std::nullopt);
    EXPECT_EQ(RepositoryDateHelpers::timestampToDateTime(Timestamp(10, 0)), utc(1970, 1, 1, 0, 0, 10));
    EXPECT_EQ(RepositoryDateHelpers::timestampToIso8601(std::nullopt), std::nullopt);
    // Three fraction digits are written when the time is whole milliseconds, and six when
    // microseconds remain. So 123'456'789 ns gives .123456 with the last 789 ns cut off, and 5'000
    // ns gives .000005.
    EXPECT_EQ(RepositoryDateHelpers::timestampToIso8601(Timestamp(1'714'546'800, 0)), u"2024-05-01T07:00:00.000Z"_s);
    EXPECT_EQ(RepositoryDateHelpers::timestampToIso8601(Timestamp(1'714'546'800, 123'456'789)),
              u"2024-05-01T07:00:00.123456Z"_s);
    EXPECT_EQ(RepositoryDateHelpers::timestampToIso8601(Timestamp(1'714'546'800, 5'000)),
              u"2024-05-01T07:00:00.000005Z"_s);

    const Timestamp exact(1'714'546'800, 123'456'789);
    // A Timestamp passes through whole and keeps its last 789 ns, which a detour through text or
    // QDateTime would lose. The text below it keeps six digits, so .123456 becomes 123'456'000 ns.
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(QVariant::fromValue(exact)), exact);  // unchanged
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(QVariant(u"2024-05-01T07:00:00.123456Z"_s)),
              Timestamp(1'714'546'800, 123'456'000));
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(QVariant(utc(2024, 5, 1, 7, 0))), Timestamp(1'714'546'800, 0));
    // 1500 ms splits into 1 second and 500'000'000 ns.
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(QVariant(qint64(1500))), Timestamp(1, 500'000'000));
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(nullValue()), std::nullopt);
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(QVariant(u"soon"_s)), std::nullopt);
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(QVariant(marker(u"Timestamp"_s, u"1970-01-01T00:00:10Z"_s))),
              Timestamp(10, 0));
}

TEST(RepositoryDateHelpersTest, IsoTextReadsToTheMicrosecondInEveryForm)
{
    constexpr std::int64_t k0700Utc = 1'714'546'800'000'000;  // 2024-05-01T07:00:00Z
    const struct {
        const char16_t *text;
        // Optional, because -1 is a real answer: it is the microsecond just before the epoch, as
        // one row shows.
        std::optional<std::int64_t> micros;
    } cases[] = {
        {u"2024-05-01T07:00:00Z", k0700Utc},
        {u"2024-05-01T07:00:00.5Z", k0700Utc + 500'000},
        {u"2024-05-01T07:00:00.000005Z", k0700Utc + 5},
        {u"2024-05-01T07:00:00.123456789Z", k0700Utc + 123'456},
        {u"1969-12-31T23:59:59.999999Z", -1},
        {u" 2024-05-01T07:00:00Z ", k0700Utc},
        {u"2024-05-01T07:00:00z", k0700Utc},
        {u"2024-05-01T10:00:00+03:00", k0700Utc},
        {u"2024-05-01T02:00:00.25-05:00", k0700Utc + 250'000},
        {u"2024-05-01T10:00:00", k0700Utc},  // without a zone: Iraq time
        {u"20240501T070000Z", k0700Utc},
        {u"2024-02-30T07:00:00Z", std::nullopt},
        {u"2024-05-01T24:00:00Z", std::nullopt},
        {u"2024-05-01T07:60:00Z", std::nullopt},
        {u"2024-05-01T07:00:00.Z", std::nullopt},
        {u"2024-05-01T07:00:0xZ", std::nullopt},
        {u"2024-05-01T07:00:00.12a4Z", std::nullopt},
        {u"2024-05-01X07:00:00Z", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(timestamp_detail::parseIsoMicros(QStringView(c.text)), c.micros);
    }
}

TEST(JsonDoubleParserTest, NumbersFromEveryShape)
{
    struct Case {
        QVariant value;
        std::optional<double> expected;
    };
    // Text must be a number from end to end: outer spaces, a leading dot and a trailing dot pass,
    // while a decimal comma or trailing letters do not. 1e400 is too large for a double and
    // becomes infinity, not a missing value. A boolean is not read as 0 or 1.
    const Case cases[] = {
        {QVariant(2.5), 2.5},
        {QVariant(7), 7.0},
        {QVariant(qint64(1) << 40), 1099511627776.0},
        {QVariant(u"12.5"_s), 12.5},
        {QVariant(u" -3 "_s), -3.0},
        {QVariant(u"1e3"_s), 1000.0},
        {QVariant(u".5"_s), 0.5},
        {QVariant(u"+4."_s), 4.0},
        {QVariant(u"abc"_s), std::nullopt},
        {QVariant(u"1,5"_s), std::nullopt},
        {QVariant(u"12abc"_s), std::nullopt},
        {QVariant(QString()), std::nullopt},
        {QVariant(u"Infinity"_s), std::numeric_limits<double>::infinity()},
        {QVariant(u"1e400"_s), std::numeric_limits<double>::infinity()},
        {nullValue(), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(true), std::nullopt},
        {QVariant(QVariantList{1}), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jsonToNullableDouble(c.value), c.expected) << c.value.toString().toStdString();
        // The plain reader gives 0.0 wherever the nullable one gives nothing, so its callers
        // cannot tell a stored zero from unreadable data.
        EXPECT_EQ(jsonToDouble(c.value), c.expected.value_or(0.0)) << c.value.toString().toStdString();
    }
    // NaN never equals itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(jsonToDouble(QVariant(u"NaN"_s))));
}

// Text written without a zone has one reading wherever it is read: Iraq time.
TEST(TimestampConverterTest, ZonelessTextReadsAsIraqTimeInEveryReader)
{
    const QString texts[] = {u"2024-05-01T10:00:00"_s, u"2024-05-01 10:00"_s, u"2024-05-01T10:00:00.250"_s};
    for (const QString &text : texts) {
        // Shared code and core each have their own entry point for ISO text, and both must settle
        // on the same instant.
        const std::optional<QDateTime> shared = _parseTimestamp(QVariant(text));
        const std::optional<Timestamp> core = Timestamp::fromIso(text);
        ASSERT_TRUE(shared && core) << text.toStdString();
        EXPECT_EQ(core->toDateTime(), *shared) << text.toStdString();
        // Comparing the two readers alone would miss a mistake they share, so the result is also
        // checked against fixed text: 10:00 in Iraq is 07:00 UTC. The format leaves out seconds,
        // which lets the .250 row use the same expectation.
        EXPECT_EQ(core->toDateTime().toString(u"yyyy-MM-dd HH:mm"_s), u"2024-05-01 07:00"_s) << text.toStdString();
    }
}
