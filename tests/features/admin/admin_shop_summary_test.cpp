/*
 * Checks how a shop's stored map becomes the summary the administrator sees: dates in several
 * stored shapes, names and feature switches, crash and sales figures, and whether the shop is
 * online. The tests pass a map, an id and a fixed current time to fromMap and compare the result,
 * so no cloud or running clock is needed.
 */
#include "features/admin/domain/admin_shop_summary.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000);
// Equals 2023-11-14 22:13:20 UTC, the moment that the readable cases below spell in their own
// ways. It differs from kNow, so a fallback to now can't pass for a date that was read.
const QDateTime kInstant = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

struct DateCase {
    const char *name;
    QVariant stored;
    std::optional<QDateTime> expected;
};

TEST(AdminShopSummaryTest, EachDateRuleReadsItsShape)
{
    // The accepted shapes are narrow: a 64-bit integer counts as milliseconds while a double does
    // not, and a _seconds that is no number gives way to seconds. The offset of 10800 seconds is
    // three hours, so 01:13:20 there is 22:13:20 UTC the day before.
    const DateCase cases[] = {
        {"absent", QVariant(), std::nullopt},
        {"null", QVariant::fromValue(nullptr), std::nullopt},
        {"a date-time", QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone(10800)), kInstant},
        {"a timestamp", QVariant::fromValue(Timestamp(1'700'000'000, 0)), kInstant},
        {"{_seconds}", QVariantMap{{u"_seconds"_s, qint64(1'700'000'000)}, {u"_nanoseconds"_s, 0}}, kInstant},
        {"{seconds}", QVariantMap{{u"seconds"_s, qint64(1'700'000'000)}}, kInstant},
        {"{_seconds} not a number, {seconds} is", QVariantMap{{u"_seconds"_s, u"x"_s}, {u"seconds"_s, qint64(1'700'000'000)}}, kInstant},
        {"a map without seconds", QVariantMap{{u"minutes"_s, 3}}, std::nullopt},
        {"ISO text", u"2023-11-14T22:13:20Z"_s, kInstant},
        {"ISO text with Iraq's offset", u"2023-11-15T01:13:20+03:00"_s, kInstant},
        {"text that is no date", u"أمس"_s, std::nullopt},
        {"whole milliseconds", qint64(1'700'000'000'000), kInstant},
        {"a fraction", 1.7e12, std::nullopt},
        {"a flag", true, std::nullopt},
        {"a list", QVariantList{1, 2}, std::nullopt},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = AdminShopSummary::toDate(c.stored);
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch());
        }
        // lastSeen is read by the same rules, createdAt falls back to now.
        const AdminShopSummary s = AdminShopSummary::fromMap({{u"createdAt"_s, c.stored}, {u"lastSeen"_s, c.stored}}, u"s1"_s, kNow);
        EXPECT_EQ(s.lastSeen.has_value(), c.expected.has_value());
        EXPECT_EQ(s.createdAt.toMSecsSinceEpoch(), c.expected ? c.expected->toMSecsSinceEpoch() : kNow.toMillis());
    }
}

TEST(AdminShopSummaryTest, NamesFeaturesAndFiguresReadAsStored)
{
    const AdminShopSummary unnamed = AdminShopSummary::fromMap({}, u"s1"_s, kNow);
    EXPECT_EQ(unnamed.id, u"s1"_s);
    EXPECT_EQ(unnamed.name, u"متجر بدون اسم"_s);
    // A missing or null name gets the placeholder, but a stored empty name stays empty.
    EXPECT_EQ((AdminShopSummary::fromMap({{u"name"_s, QVariant::fromValue(nullptr)}}, u"s1"_s, kNow).name), u"متجر بدون اسم"_s);
    EXPECT_EQ((AdminShopSummary::fromMap({{u"name"_s, QString()}}, u"s1"_s, kNow).name), QString());
    EXPECT_FALSE(unnamed.email.has_value());
    EXPECT_EQ(unnamed.todaySalesCount, 0);
    EXPECT_EQ(unnamed.recentCrashCount, 0);

    const AdminShopSummary s = AdminShopSummary::fromMap(
        {{u"name"_s, u"متجر النور"_s}, {u"email"_s, u"a@b.iq"_s}, {u"businessType"_s, u"grocery"_s},
         {u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, u"yes"_s}, {u"installments"_s, true}, {u"taxTracking"_s, 1}}}},
        u"s2"_s, kNow);
    EXPECT_EQ(s.email, u"a@b.iq"_s);
    EXPECT_EQ(s.businessType, u"grocery"_s);
    // The default passed is the opposite of the expected value, here and in the next two lines, so
    // a dropped key would fail. The text yes and the number 1 read as off; the stored true reads
    // as on.
    EXPECT_EQ(s.shopFeatures.value(u"loyalty"_s, true), false);
    EXPECT_EQ(s.shopFeatures.value(u"installments"_s, false), true);
    EXPECT_EQ(s.shopFeatures.value(u"taxTracking"_s, true), false);
    EXPECT_TRUE((AdminShopSummary::fromMap({{u"shopFeatures"_s, u"all"_s}}, u"s3"_s, kNow).shopFeatures.isEmpty()));

    const AdminShopSummary counted = s.copyWithStats(3, 17);
    EXPECT_EQ(counted.recentCrashCount, 3);
    EXPECT_EQ(counted.todaySalesCount, 17);
    EXPECT_EQ(counted.name, s.name);
    EXPECT_EQ(counted.shopFeatures, s.shopFeatures);
}

// A value of the wrong kind is refused with an exception instead of being turned into text, so 42
// does not become a name.
TEST(AdminShopSummaryTest, ATextFieldOfAnotherKindIsAFormatError)
{
    for (const QString &key : {u"name"_s, u"email"_s, u"phone1"_s, u"logoUrl"_s, u"city"_s, u"businessType"_s}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_THROW((AdminShopSummary::fromMap({{key, 42}}, u"s1"_s, kNow)), FormatError);
    }
}

// Whole minutes are compared: 299 seconds make 4 and count as online, 300 make 5 and do not. A
// lastSeen in the future gives a negative age, which is below five.
TEST(AdminShopSummaryTest, OnlineMeansFewerThanFiveWholeMinutesSinceLastSeen)
{
    struct Case {
        const char *name;
        std::optional<qint64> secondsAgo;
        bool online;
    };
    const Case cases[] = {
        {"never seen", std::nullopt, false},
        {"just now", 0, true},
        {"4 minutes 59 seconds ago", 299, true},
        {"5 minutes ago", 300, false},
        {"an hour ago", 3600, false},
        {"in the future", -600, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap map;
        if (c.secondsAgo)
            map.insert(u"lastSeen"_s, QVariant::fromValue(kNow.addSeconds(-*c.secondsAgo)));
        EXPECT_EQ(AdminShopSummary::fromMap(map, u"s1"_s, kNow).isOnline(kNow), c.online);
    }
}

} // namespace
