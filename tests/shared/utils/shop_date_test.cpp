#include "shared/utils/formatters.h"
#include "shared/utils/shop_date_utils.h"

#include "core/base/clock.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace norvale;
using norvale::test::utc;

namespace {
FakeClock clockAt(const QDateTime &instant)
{
    return FakeClock(Timestamp::fromDateTime(instant));
}
} // namespace

// This suite is registered once per machine zone (UTC, Asia/Baghdad, America/New_York); this
// proves the zone asked for is the one the process really runs in.
TEST(MachineTimeZoneTest, RunsInTheRequestedZone)
{
    const QByteArray zone = qgetenv("TZ");
    int expected = 0;
    if (zone == "UTC")
        expected = 0;
    else if (zone == "Asia/Baghdad")
        expected = 3 * 3600;
    else if (zone == "America/New_York")
        expected = -5 * 3600;
    else
        GTEST_SKIP() << "TZ is not one of the zones this suite is registered with";
    EXPECT_EQ(QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), expected);
}

TEST(ShopDateUtilsTest, IraqDayBoundsFromTheCalendarDay)
{
    const QDateTime start = utc(2024, 4, 30, 21, 0, 0, 0);
    const QDateTime end = utc(2024, 5, 1, 20, 59, 59, 999);

    EXPECT_EQ(ShopDateUtils::startOfDayIraq(QDate(2024, 5, 1)), start);
    EXPECT_EQ(ShopDateUtils::endOfDayIraq(QDate(2024, 5, 1)), end);

    // An Iraq wall-clock value late in the Iraq day and one just after its midnight.
    const QDateTime lateEvening = ShopDateUtils::toIraqTime(utc(2024, 5, 1, 20, 30));
    const QDateTime justAfterMidnight = ShopDateUtils::toIraqTime(utc(2024, 4, 30, 21, 0, 0, 1));
    for (const QDateTime &inDay : {lateEvening, justAfterMidnight}) {
        EXPECT_EQ(ShopDateUtils::startOfDayIraq(inDay), start);
        EXPECT_EQ(ShopDateUtils::endOfDayIraq(inDay), end);
    }
    EXPECT_EQ(ShopDateUtils::startOfDayIraq(start).timeSpec(), Qt::UTC);

    // The bounds are one day apart minus a millisecond, also across a month end.
    EXPECT_EQ(ShopDateUtils::startOfDayIraq(QDate(2024, 3, 1)), utc(2024, 2, 29, 21, 0));
    EXPECT_EQ(ShopDateUtils::endOfDayIraq(QDate(2024, 12, 31)), utc(2024, 12, 31, 20, 59, 59, 999));
}

TEST(ShopDateUtilsTest, NextIraqMidnightEndsTheIraqDayOfAnyInstant)
{
    struct Case {
        QDateTime instant;
        QDateTime expected;
    };
    const Case cases[] = {
        // 23:30 in Iraq is still 1 May there, though UTC already shows 20:30 of that day.
        {utc(2024, 5, 1, 20, 30), utc(2024, 5, 1, 21, 0)},
        // 00:30 on 2 May in Iraq is 21:30 on 1 May in UTC: the day that ends is 2 May.
        {utc(2024, 5, 1, 21, 30), utc(2024, 5, 2, 21, 0)},
        // Iraq midnight itself begins the day, so the bound is the next midnight.
        {utc(2024, 4, 30, 21, 0), utc(2024, 5, 1, 21, 0)},
        // The same instant given as a New York wall clock (the evening of 30 April there).
        {utc(2024, 5, 1, 2, 0).toOffsetFromUtc(-4 * 3600), utc(2024, 5, 1, 21, 0)},
        // Across a year end.
        {utc(2024, 12, 31, 12, 0), utc(2024, 12, 31, 21, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShopDateUtils::startOfNextDayIraq(c.instant), c.expected) << c.instant.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_FALSE(ShopDateUtils::startOfNextDayIraq(QDateTime()).isValid());
}

TEST(ShopDateUtilsTest, TodayInIraqRollsOverAtIraqMidnight)
{
    struct Case {
        QDateTime now;
        QDate iraqDate;
    };
    const Case cases[] = {
        {utc(2024, 5, 1, 22, 30), QDate(2024, 5, 2)},
        {utc(2024, 5, 1, 20, 59, 59, 999), QDate(2024, 5, 1)},
        {utc(2024, 5, 1, 21, 0), QDate(2024, 5, 2)},
        {utc(2024, 12, 31, 21, 0), QDate(2025, 1, 1)},
        // New York's daylight-saving switch (10 March 2024, 07:00 UTC) moves nothing here.
        {utc(2024, 3, 10, 7, 30), QDate(2024, 3, 10)},
    };
    for (const Case &c : cases) {
        const FakeClock clock = clockAt(c.now);
        const QDateTime today = ShopDateUtils::todayInIraq(clock);
        EXPECT_EQ(today.date(), c.iraqDate) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(today.toMSecsSinceEpoch(), c.now.toMSecsSinceEpoch());  // same instant
        EXPECT_EQ(ShopDateUtils::startOfDayIraq(today), ShopDateUtils::startOfDayIraq(c.iraqDate));
        EXPECT_LE(ShopDateUtils::startOfDayIraq(today), c.now);
        EXPECT_GE(ShopDateUtils::endOfDayIraq(today), c.now);
    }
}

TEST(ShopDateUtilsTest, IraqTimeShowsTheIraqClock)
{
    const QDateTime iraq = ShopDateUtils::toIraqTime(utc(2024, 5, 1, 22, 30));
    EXPECT_EQ(iraq.date(), QDate(2024, 5, 2));
    EXPECT_EQ(iraq.time(), QTime(1, 30));
    EXPECT_EQ(iraq.offsetFromUtc(), 10800);
    EXPECT_FALSE(ShopDateUtils::toIraqTime(QDateTime()).isValid());
    EXPECT_EQ(ShopDateUtils::iraqDate(utc(2024, 5, 1, 21, 0)), QDate(2024, 5, 2));
}

TEST(AppFormattersTest, DateIsTheIraqCalendarDate)
{
    EXPECT_EQ(AppFormatters::formatDate(utc(2024, 5, 1, 10, 0)), u"2024/05/01"_s);
    EXPECT_EQ(AppFormatters::formatDate(utc(2024, 5, 1, 22, 30)), u"2024/05/02"_s);
    EXPECT_EQ(AppFormatters::formatDate(utc(2024, 1, 9, 20, 59)), u"2024/01/09"_s);
    EXPECT_EQ(AppFormatters::formatDate(QDateTime()), QString());
}

TEST(AppFormattersTest, RelativeTimeInArabic)
{
    using namespace std::chrono;
    // 22:30 UTC is already the next day in Iraq, and still the same day in UTC and New York.
    const QDateTime now = utc(2024, 5, 31, 22, 30);
    struct Case {
        milliseconds ago;
        QString expected;
    };
    const Case cases[] = {
        {seconds(0), u"الآن"_s},
        {seconds(59), u"الآن"_s},
        {milliseconds(59'999), u"الآن"_s},
        {seconds(-3600), u"الآن"_s},  // in the future
        {seconds(60), u"منذ 1 دقيقة"_s},
        {minutes(59) + seconds(59), u"منذ 59 دقيقة"_s},
        {hours(1), u"منذ 1 ساعة"_s},
        {hours(23) + minutes(59), u"منذ 23 ساعة"_s},
        {hours(24), u"منذ 1 يوم"_s},
        {hours(24 * 29), u"منذ 29 يوم"_s},
        {hours(24 * 30) - seconds(1), u"منذ 29 يوم"_s},
        {hours(24 * 30), u"2024/05/02"_s},
        {hours(24 * 45), u"2024/04/17"_s},
    };
    const FakeClock clock = clockAt(now);
    for (const Case &c : cases) {
        const QDateTime then = now.addMSecs(-c.ago.count());
        EXPECT_EQ(AppFormatters::getRelativeTime(then, clock), c.expected) << c.ago.count();
    }
}
