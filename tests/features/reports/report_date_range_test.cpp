/*
 * Checks the bounds of report periods, which follow Iraq's calendar and not the machine's. The
 * preset tests set a fake clock to a wall time in Iraq, ask for a range and compare its ends with
 * day bounds built by the helpers here. A range runs from 00:00 on its first day to 23:59:59.999
 * on its last. The tests for picked days, the cap and the date texts need no clock.
 */
#include "features/reports/domain/report_date_range.h"

#include "shared/utils/report_date_text.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace norvale;
using namespace Qt::StringLiterals;

namespace {

// An instant given on Iraq's clock (UTC+3), the same UTC instant whatever the machine's zone.
QDateTime iraq(QDate date, int hour, int minute)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC();
}

QDateTime startOf(QDate day)
{
    return iraq(day, 0, 0);
}

QDateTime endOf(QDate day)
{
    // 23:59 plus 59,999 ms is 23:59:59.999, the last millisecond of the day.
    return iraq(day, 23, 59).addMSecs(59'999);
}

TEST(ReportDateRangeTest, ThisWeekStartsOnTheSaturdayBeforeEachWeekday)
{
    // 2026-03-07 is a Saturday; the week runs to Friday 2026-03-13.
    const QDate saturday(2026, 3, 7);
    // Qt counts Monday as 1, so 6 is Saturday. The check guards the date that the loop below
    // builds on.
    ASSERT_EQ(saturday.dayOfWeek(), 6);
    // With k = 0 the week is one day long and starts on the day itself; with k = 6 it is Friday
    // and the start is still the same Saturday.
    for (int k = 0; k <= 6; ++k) {
        const QDate day = saturday.addDays(k);
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // Early in the Iraq day, when the machine's calendar (west of Iraq) still shows the day before.
        FakeClock clock(Timestamp::fromDateTime(iraq(day, 1, 15)));
        const ReportDateRange week = ReportDateRange::forPreset(ReportQuickRange::thisWeek, clock);
        EXPECT_EQ(week.start, startOf(saturday)) << "k = " << k;
        EXPECT_EQ(week.end, endOf(day));
        EXPECT_EQ(week.preset, ReportQuickRange::thisWeek);
    }
}

TEST(ReportDateRangeTest, PresetsOnTheFirstOfAMonth)
{
    // 00:30 on 1 March in Iraq is 21:30 UTC on 28 February, so a calendar read in UTC would give
    // February's bounds.
    FakeClock clock(Timestamp::fromDateTime(iraq(QDate(2026, 3, 1), 0, 30)));
    const ReportDateRange today = ReportDateRange::forPreset(ReportQuickRange::today, clock);
    const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, clock);
    EXPECT_EQ(month.start, today.start);
    EXPECT_EQ(month.end, today.end);
    EXPECT_EQ(today.start, startOf(QDate(2026, 3, 1)));

    const ReportDateRange yesterday = ReportDateRange::forPreset(ReportQuickRange::yesterday, clock);
    EXPECT_EQ(yesterday.start, startOf(QDate(2026, 2, 28)));
    EXPECT_EQ(yesterday.end, endOf(QDate(2026, 2, 28))) << "the end of the previous month's last day";
}

TEST(ReportDateRangeTest, LateInTheIraqDayTodayIsStillThatDate)
{
    // 23:30 in Iraq is 20:30 UTC; machines east of Iraq already show the next day.
    FakeClock clock(Timestamp::fromDateTime(iraq(QDate(2026, 12, 17), 23, 30)));
    const ReportDateRange today = ReportDateRange::forPreset(ReportQuickRange::today, clock);
    EXPECT_EQ(today.start, startOf(QDate(2026, 12, 17)));
    EXPECT_EQ(today.end, endOf(QDate(2026, 12, 17)));
    EXPECT_EQ(today.firstDay(), QDate(2026, 12, 17));
    EXPECT_EQ(today.lastDay(), QDate(2026, 12, 17));
    // Three hours back from 23:59:59.999 is 20:59:59.999 UTC on the same date.
    EXPECT_EQ(today.end.toUTC(), QDateTime(QDate(2026, 12, 17), QTime(20, 59, 59, 999), Qt::UTC));
}

// The custom preset has no bounds of its own to compute, so it takes today's and differs from
// today just in its preset.
TEST(ReportDateRangeTest, CustomGivesTodaysBoundsWithItsOwnPreset)
{
    FakeClock clock(Timestamp::fromDateTime(iraq(QDate(2026, 5, 20), 12, 0)));
    const ReportDateRange custom = ReportDateRange::forPreset(ReportQuickRange::custom, clock);
    const ReportDateRange today = ReportDateRange::forPreset(ReportQuickRange::today, clock);
    EXPECT_EQ(custom.preset, ReportQuickRange::custom);
    EXPECT_EQ(custom.start, today.start);
    EXPECT_EQ(custom.end, today.end);
}

TEST(ReportDateRangeTest, PickedDaysRunFromTheFirstStartToTheLastEnd)
{
    const ReportDateRange picked = ReportDateRange::forDays(QDate(2026, 4, 1), QDate(2026, 4, 5));
    EXPECT_EQ(picked.start, startOf(QDate(2026, 4, 1)));
    EXPECT_EQ(picked.end, endOf(QDate(2026, 4, 5))) << "the last picked day is whole";
    EXPECT_EQ(picked.preset, ReportQuickRange::custom);
}

TEST(ReportDateRangeTest, TheCapStartsAtTheIraqDay365DaysBeforeTheEnd)
{
    // From 17 December 2026 back 365 days is 17 December 2025, as no 29 February lies between.
    // With both end days whole, the longest range covers 366 calendar days.
    const QDateTime end = endOf(QDate(2026, 12, 17));
    EXPECT_EQ(ReportDateRange::cappedStart(startOf(QDate(2020, 1, 1)), end), startOf(QDate(2025, 12, 17)));
    // A start already inside the cap comes back unchanged, not moved out to the limit.
    const QDateTime inside = startOf(QDate(2026, 6, 1));
    EXPECT_EQ(ReportDateRange::cappedStart(inside, end), inside);
}

TEST(ReportDateRangeTest, ReportDatesUseIraqMonthNamesAndWesternDigits)
{
    EXPECT_EQ(ReportDateText::yMMMd(QDate(2026, 3, 5)), u"5 آذار 2026"_s);
    EXPECT_EQ(ReportDateText::yMMMEd(QDate(2026, 12, 17)), u"الخميس، 17 كانون الأول 2026"_s);
    // An instant is shown on Iraq's calendar: 22:30 UTC on 31 December is already 1 January there.
    const QDateTime lateUtc(QDate(2026, 12, 31), QTime(22, 30), Qt::UTC);
    EXPECT_EQ(ReportDateText::yMMMd(lateUtc), u"1 كانون الثاني 2027"_s);
}

} // namespace
