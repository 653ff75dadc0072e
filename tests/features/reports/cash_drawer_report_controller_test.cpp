/*
 * Drives the cash drawer report controller against an in-memory set of reads, whose sessions,
 * sales, employees, delays and failures the tests set up. A load takes a date range, reads its
 * sessions, counts sales and returns for each one, names who opened it and adds up totals, and the
 * tests then look at the controller's state. The clock is a fake one, so the waits and the
 * overlapping loads happen only as far as a test advances it. Loads started without a task to wait
 * on are followed by polling the loading flag.
 */
#include "cash_drawer_report_harness.h"

#include "support/drive.h"
#include "features/reports/domain/report_date_range.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace norvale::test {
namespace {

// The expected ranges are counted from this day, so the clock of the reads has to stand on it. The
// Iraqi week it falls in began the day before, on Saturday the 14th.
const QDate kSunday(2026, 3, 15);

class CashDrawerReportControllerTest : public ::testing::Test {
protected:
    CashReportReads reads;

    // Loads the current month while advancing the fake clock, and returns a copy of the report. A
    // failed load is reported here, and the caller then gets an empty report.
    CashDrawerReportModel loadMonth(CashDrawerReportController &c)
    {
        const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *reads.clock);
        drive(c.loadReport(month.start, month.end), *reads.clock);
        EXPECT_FALSE(c.state().isLoading);
        EXPECT_FALSE(c.state().errorMessage.has_value());
        return c.state().report.value_or(CashDrawerReportModel());
    }
    // Returns a pointer into the given report, so that report must outlive it, and null when no
    // session starts at that moment. Tests therefore give their sessions different start times.
    static const CashDrawerSessionSummary *byStart(const CashDrawerReportModel &m, Timestamp startedAt)
    {
        for (const CashDrawerSessionSummary &s : m.sessions)
            if (s.startedAt == startedAt)
                return &s;
        return nullptr;
    }
};

TEST_F(CashDrawerReportControllerTest, ADiscrepancyIsADifferenceAboveOneHundredthEitherWay)
{
    struct Row {
        std::optional<double> difference;
        bool discrepancy;
    };
    // The limit itself is not a discrepancy: 0.01 passes and 0.02 does not, with either sign. A
    // session with no difference recorded has none either.
    const Row rows[] = {{0.005, false}, {0.01, false}, {-0.01, false}, {0.02, true}, {-0.02, true},
                        {5000, true},   {std::nullopt, false}, {0, false}};
    for (const Row &row : rows) {
        CashDrawerSessionSummary s;
        s.difference = row.difference;
        EXPECT_EQ(s.hasDiscrepancy(), row.discrepancy) << row.difference.value_or(-1);
    }
}

TEST_F(CashDrawerReportControllerTest, TheReportCountsSessionsSalesReturnsAndAbsoluteDifferences)
{
    const QDate d(2026, 3, 2);
    reads.addEmployee(u"e1"_s, u"علي"_s);
    reads.addSession(u"residue"_s, u"e1"_s, iraqMoment(d, QTime(8, 0)), 0.005, 1000);
    reads.addSession(u"cent"_s, u"e1"_s, iraqMoment(d.addDays(1), QTime(8, 0)), 0.01, 2000);
    reads.addSession(u"short"_s, u"e1"_s, iraqMoment(d.addDays(2), QTime(8, 0)), 0.02, 3000);
    // No difference means the drawer is still open. The session adds its cash to the totals but
    // nothing to the differences.
    reads.addSession(u"open"_s, u"e1"_s, iraqMoment(d.addDays(3), QTime(8, 0)), std::nullopt, 4000);
    reads.addSale(u"short"_s);
    // A returned sale counts twice over, once among the sales and once among the returns, so this
    // session ends with two sales and one return.
    reads.addSale(u"short"_s, true);
    reads.addSale(std::nullopt);
    reads.addSale(QString());
    reads.addSale(u"not-listed"_s);
    auto c = reads.controller();
    const CashDrawerReportModel m = loadMonth(*c);

    ASSERT_EQ(m.sessions.size(), 4);
    // Newest first.
    EXPECT_EQ(m.sessions.first().startedAt, iraqMoment(d.addDays(3), QTime(8, 0)));
    const CashDrawerSessionSummary *open = byStart(m, iraqMoment(d.addDays(3), QTime(8, 0)));
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->isClosed);
    EXPECT_FALSE(open->endedAt.has_value());
    EXPECT_FALSE(open->difference.has_value());
    const CashDrawerSessionSummary *counted = byStart(m, iraqMoment(d.addDays(2), QTime(8, 0)));
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->salesCount, 2);
    EXPECT_EQ(counted->returnsCount, 1);
    EXPECT_TRUE(counted->isClosed);
    EXPECT_EQ(counted->employeeName, u"علي"_s);
    // Only the 0.02 session is a discrepancy; the residue and the cent are not.
    EXPECT_EQ(m.sessionsWithDiscrepancy(), 1);
    // 1,000 + 2,000 + 3,000 + 4,000, the open session included.
    EXPECT_EQ(m.totals.totalSalesCash, 10000);
    // 0.005 + 0.01 + 0.02: differences too small to be a discrepancy still go into the total.
    // Compared loosely because these fractions have no exact binary form.
    EXPECT_NEAR(m.totals.totalDifference, 0.035, 1e-9);
    // Two sales and their one return; the sales of no session or of an unlisted one count nowhere.
    EXPECT_EQ(m.totals.totalTransactions, 3);
}

TEST_F(CashDrawerReportControllerTest, AShortageAndASurplusAddUpInsteadOfCancelling)
{
    reads.addSession(u"a"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 2), QTime(8, 0)), 5000);
    reads.addSession(u"b"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 3), QTime(8, 0)), -5000);
    auto c = reads.controller();
    const CashDrawerReportModel m = loadMonth(*c);
    // Each difference is added without its sign. A signed sum would give zero and hide both
    // errors.
    EXPECT_EQ(m.totals.totalDifference, 10000);
    EXPECT_EQ(m.sessionsWithDiscrepancy(), 2);
}

TEST_F(CashDrawerReportControllerTest, OpenersAreNamedByEmployeeOrAsTheOwnerElseUnknown)
{
    const QDate d(2026, 3, 4);
    reads.addEmployee(u"e1"_s, u"علي"_s);
    // An employee with no id must not lend a name to an opener that is not in the list.
    reads.addEmployee(QString(), u"بلا رقم"_s);
    reads.addSession(u"s1"_s, u"e1"_s, iraqMoment(d, QTime(8, 0)));
    reads.addSession(u"s2"_s, u"owner"_s, iraqMoment(d, QTime(9, 0)));
    reads.addSession(u"s3"_s, u"gone"_s, iraqMoment(d, QTime(10, 0)));
    auto c = reads.controller();
    const CashDrawerReportModel m = loadMonth(*c);
    EXPECT_EQ(byStart(m, iraqMoment(d, QTime(8, 0)))->employeeName, u"علي"_s);
    EXPECT_EQ(byStart(m, iraqMoment(d, QTime(9, 0)))->employeeName, CashDrawerReportController::kOwnerFallbackName);
    // An unknown opener has no name at all, which leaves the wording to whoever shows the report.
    EXPECT_FALSE(byStart(m, iraqMoment(d, QTime(10, 0)))->employeeName.has_value());
}

TEST_F(CashDrawerReportControllerTest, OnlineAnUnknownOpenerWaitsUpToFiveSecondsForTheCloudList)
{
    reads.online = true;
    reads.addSession(u"s1"_s, u"e2"_s, iraqMoment(QDate(2026, 3, 4), QTime(8, 0)));
    auto c = reads.controller();
    const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *reads.clock);

    // The cloud's list arrives 2 seconds in: the name is taken from it.
    const Timestamp started = reads.clock->now();
    // Started without waiting, so that the employee can be added while the load is still looking
    // for the name.
    startDetached(c->loadReport(month.start, month.end), u"test"_s);
    while (reads.clock->now() < started.addMillis(2000)) {
        QCoreApplication::processEvents();
        reads.clock->advance(std::chrono::milliseconds(100));
    }
    // Two seconds in, the load is still held up by the missing name.
    EXPECT_TRUE(c->state().isLoading);
    reads.addEmployee(u"e2"_s, u"زينب"_s);
    ASSERT_TRUE(processEventsUntil([&] {
        reads.clock->advance(std::chrono::milliseconds(50));
        return !c->state().isLoading;
    }));
    EXPECT_EQ(c->state().report->sessions.first().employeeName, u"زينب"_s);
    // The wait ends soon after the name turns up and does not run its full five seconds.
    EXPECT_LT(reads.clock->now(), started.addMillis(3000));

    // Never there: after 5 seconds the local list answers, and the opener stays unknown.
    reads.addSession(u"s2"_s, u"gone"_s, iraqMoment(QDate(2026, 3, 5), QTime(8, 0)));
    const Timestamp again = reads.clock->now();
    drive(c->loadReport(month.start, month.end), *reads.clock);
    EXPECT_GE(reads.clock->now(), again.addMillis(5000));
    // The first session is the newest, the one opened on 5 March by someone in no list.
    EXPECT_FALSE(c->state().report->sessions.first().employeeName.has_value());

    // Offline nothing is waited for.
    reads.online = false;
    // The same unknown opener is still there, so only being offline can explain the short load.
    const Timestamp offline = reads.clock->now();
    drive(c->loadReport(month.start, month.end), *reads.clock);
    EXPECT_LT(reads.clock->now(), offline.addMillis(500));
}

TEST_F(CashDrawerReportControllerTest, BothWeekPresetsStartOnSaturday)
{
    auto c = reads.controller();
    c->loadThisWeek();
    drainEvents();
    ASSERT_TRUE(processEventsUntil([&] { return !c->state().isLoading; }));
    // The range chips and the controller work out the week separately, and both must agree or the
    // same label would show different days.
    const ReportDateRange chips = ReportDateRange::forPreset(ReportQuickRange::thisWeek, *reads.clock);
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 14)));
    EXPECT_EQ(c->state().endDate, ShopDateUtils::endOfDayIraq(kSunday));
    EXPECT_EQ(c->state().startDate, chips.start);
    EXPECT_EQ(c->state().endDate, chips.end);

    c->loadToday();
    ASSERT_TRUE(processEventsUntil([&] { return !c->state().isLoading; }));
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(kSunday));
    c->loadThisMonth();
    ASSERT_TRUE(processEventsUntil([&] { return !c->state().isLoading; }));
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    EXPECT_EQ(c->state().endDate, ShopDateUtils::endOfDayIraq(kSunday));
}

TEST_F(CashDrawerReportControllerTest, TheStartStateIsTheLastSevenIraqDays)
{
    auto c = reads.controller();
    EXPECT_FALSE(c->state().isLoading);
    EXPECT_FALSE(c->state().report.has_value());
    // Seven days back from the 15th, so the range opens at the start of 8 March and closes at the
    // end of today. Nothing is loaded until it is asked for.
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(kSunday.addDays(-7)));
    EXPECT_EQ(c->state().endDate, ShopDateUtils::endOfDayIraq(kSunday));
}

TEST_F(CashDrawerReportControllerTest, AFailedPickedRangeKeepsTheReportAndItsRetryLoadsThatRange)
{
    // Lies outside March, so the month's report does not hold it. Finding one session at the end
    // proves that the January range was loaded.
    reads.addSession(u"s1"_s, u"owner"_s, iraqMoment(QDate(2026, 1, 10), QTime(8, 0)), 0);
    auto c = reads.controller();
    const CashDrawerReportModel month = loadMonth(*c);
    const QDateTime from = ShopDateUtils::startOfDayIraq(QDate(2026, 1, 5));
    const QDateTime to = ShopDateUtils::endOfDayIraq(QDate(2026, 1, 20));
    // Fails one read only, so the retry further down succeeds without any reset.
    reads.failingReads = 1;
    drive(c->loadReport(from, to), *reads.clock);
    EXPECT_EQ(c->state().errorMessage, CashDrawerReportState::kError);
    EXPECT_EQ(c->state().report, month);
    // The state takes the new dates even though the load failed and the old report is still on
    // show. Reload works from these dates, and would fetch the month again if they had been put
    // back.
    EXPECT_EQ(c->state().startDate, from);
    EXPECT_EQ(c->state().endDate, to);

    c->reload();
    ASSERT_TRUE(processEventsUntil([&] { return !c->state().isLoading; }));
    EXPECT_FALSE(c->state().errorMessage.has_value());
    EXPECT_EQ(reads.asked.last(), std::make_pair(from, to));
    EXPECT_EQ(c->state().report->sessions.size(), 1);
}

TEST_F(CashDrawerReportControllerTest, ANewerPeriodSupersedesASlowerLoadStillRunning)
{
    reads.addSession(u"month"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 2), QTime(8, 0)));
    reads.addSession(u"today"_s, u"owner"_s, iraqMoment(kSunday, QTime(8, 0)));
    auto c = reads.controller();
    QSignalSpy changes(c.get(), &CashDrawerReportController::stateChanged);
    reads.sessionsDelay = std::chrono::milliseconds(3000);
    c->loadThisMonth();
    // Lets the month's read begin while the delay is still three seconds. Without this it could
    // pick up the zero delay set next, and the two loads would not overlap.
    drainEvents();
    reads.sessionsDelay = std::chrono::milliseconds(0);
    c->loadToday();
    ASSERT_TRUE(processEventsUntil([&] { return !c->state().isLoading; }));
    // The month would hold two sessions and today holds one, so the count tells which load is on
    // show.
    EXPECT_EQ(c->state().report->sessions.size(), 1);
    // The month's read ends later and changes nothing.
    for (int i = 0; i < 40; ++i) {
        // Forty steps of 100 ms make four seconds, enough for the slow read of three seconds to
        // finish.
        reads.clock->advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(c->state().isLoading);
    ASSERT_EQ(c->state().report->sessions.size(), 1);
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(kSunday));
    // One read for each load: dropping the late result must not set off another.
    EXPECT_EQ(reads.asked.size(), 2);
}

} // namespace
} // namespace norvale::test
