/*
 * Runs the income statement controller on a fake clock against a computation that stays pending
 * until a test opens it, so overlapping runs can end in a chosen order. A test starts a run
 * detached, lets its answer through, pumps events while the clock moves, and reads the published
 * state. Runs are numbered in the order they start, and a run must have started before it can be
 * let through. A second, parameterised fixture needs no held computation and checks the periods
 * the setters derive from a fixed instant.
 */
#include "features/reports/application/income_statement_controller.h"

#include "core/base/async.h"
#include "features/reports/application/data_change_tracker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QTimeZone>

#include <chrono>
#include <stdexcept>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// The zone is a fixed offset of 10800 seconds, so the result does not depend on the machine's
// zone: midnight on 1 March 2026 becomes 21:00 UTC on 28 February.
Timestamp iraq(int y, int m, int d, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, m, d), QTime(hour, minute, second, ms),
                                             QTimeZone(10800))
                                       .toUTC());
}

// Periods end on their last millisecond, inclusive; one millisecond more would be the next day's
// midnight.
Timestamp dayEnd(int y, int m, int d)
{
    return iraq(y, m, d, 23, 59, 59, 999);
}

// A computation whose answer waits on the fake clock until the test opens it.
struct HeldComputation {
    FakeClock &clock;
    int started = 0;
    // One flag per started run, indexed by its number; an index is valid once that run has called
    // compute.
    QList<bool> released;
    bool failing = false;
    double revenue = 1'000;

    // QCoro tasks start eagerly, so the call itself runs up to the first sleep. When it returns,
    // the run already has its number and its flag, and a test may set the flag straight away.
    QCoro::Task<IncomeStatementData> compute(QString, Timestamp start, Timestamp end)
    {
        const int n = started++;
        released.append(false);
        // Figure and failure are copied before the first suspension, so a later change to revenue
        // or failing affects the runs started afterwards and not this one.
        const double figure = revenue;
        const bool fails = failing;
        // The flag is looked up again on each pass because the list may have grown while this run
        // slept.
        while (!released[n])
            co_await clock.sleep(std::chrono::milliseconds(50));
        if (fails)
            throw std::runtime_error("injected: the expenses could not be read");
        IncomeStatementData d;
        d.netPosRevenue = figure;
        d.startDate = start;
        d.endDate = end;
        co_return d;
    }
};

class IncomeStatementControllerTest : public ::testing::Test {
protected:
    void make(bool watchVersion = true)
    {
        IncomeStatementController::Services services;
        services.compute = [this](QString shop, Timestamp s, Timestamp e) { return held.compute(shop, s, e); };
        services.clock = clock;
        if (watchVersion)
            services.dataVersion = version;
        controller = std::make_unique<IncomeStatementController>(services);
    }
    // Lets run n answer and waits for isLoading to fall, which suits the run that owns that flag;
    // for the others the tests use settle(). A failed ASSERT in here leaves this helper, not the
    // calling test.
    void release(int n)
    {
        held.released[n] = true;
        // Each poll moves the clock by the 50 ms the computation sleeps; without that the sleeper
        // would not wake.
        ASSERT_TRUE(processEventsUntil([&] {
            clock->advance(std::chrono::milliseconds(50));
            return !controller->state().isLoading;
        }));
        drainEvents();
    }
    // Gives the controller 20 steps of 50 ms, one second of fake time, with no condition to wait
    // for. This is how a test shows that something did not happen.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            clock->advance(std::chrono::milliseconds(50));
            drainEvents();
        }
    }

    // The clock comes first because tracker and held are built from it, and the controller last so
    // that it is destroyed before the held computation its lambda reaches.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(iraq(2026, 3, 15, 10));
    std::shared_ptr<DataChangeTracker> tracker = std::make_shared<DataChangeTracker>(*clock);
    std::shared_ptr<DataVersion> version = std::make_shared<DataVersion>(tracker);
    HeldComputation held{*clock};
    std::unique_ptr<IncomeStatementController> controller;
};

TEST_F(IncomeStatementControllerTest, StartsOnTheCurrentIraqMonthWithNothingComputed)
{
    make();
    EXPECT_EQ(controller->state().startDate, iraq(2026, 3, 1));
    EXPECT_EQ(controller->state().endDate, dayEnd(2026, 3, 31));
    EXPECT_FALSE(controller->state().data);
    EXPECT_FALSE(controller->state().isLoading);
    EXPECT_EQ(held.started, 0);
}

TEST_F(IncomeStatementControllerTest, AFailureKeepsTheStatementBesideTheErrorAndAPeriodChangeClearsTheError)
{
    make();
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 3, 1), dayEnd(2026, 3, 31)), u"t"_s);
    release(0);
    ASSERT_TRUE(controller->state().data);
    held.failing = true;
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 3, 1), dayEnd(2026, 3, 31)), u"t"_s);
    EXPECT_TRUE(controller->state().isLoading);
    EXPECT_TRUE(controller->state().data) << "the old statement stays held while loading";
    release(1);
    EXPECT_EQ(controller->state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->netPosRevenue, 1'000);

    controller->setLastYear();
    EXPECT_FALSE(controller->state().errorMessage);
    EXPECT_EQ(controller->state().startDate, iraq(2025, 1, 1));
    EXPECT_EQ(controller->state().endDate, dayEnd(2025, 12, 31));
    EXPECT_TRUE(controller->state().data) << "a period change keeps the statement until it is computed";
}

TEST_F(IncomeStatementControllerTest, AnOlderRunEndingLastChangesNothing)
{
    make();
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 1, 1), dayEnd(2026, 1, 31)), u"t"_s);
    // Set between the two starts: January keeps 1,000 and February gets 2,000, so the figure tells
    // which run was published.
    held.revenue = 2'000;
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 2, 1), dayEnd(2026, 2, 28)), u"t"_s);
    held.released[1] = true;
    ASSERT_TRUE(processEventsUntil([&] {
        clock->advance(std::chrono::milliseconds(50));
        return controller->state().data.has_value();
    }));
    const IncomeStatementState latest = controller->state();
    held.released[0] = true;
    settle();
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->netPosRevenue, 2'000);
    EXPECT_EQ(controller->state().data->startDate, iraq(2026, 2, 1));
    EXPECT_EQ(controller->state().startDate, iraq(2026, 2, 1));
    EXPECT_FALSE(controller->state().isLoading);
    EXPECT_EQ(controller->state().data, latest.data);
}

TEST_F(IncomeStatementControllerTest, AnOlderFailingRunPublishesNoError)
{
    make();
    held.failing = true;
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 1, 1), dayEnd(2026, 1, 31)), u"t"_s);
    held.failing = false;
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 2, 1), dayEnd(2026, 2, 28)), u"t"_s);
    // release(0) would wait for a loading flag that stays up while run 1 is pending, so the run is
    // opened by hand and time is stepped.
    held.released[0] = true;
    settle();
    EXPECT_TRUE(controller->state().isLoading) << "the latest run still owns the loading flag";
    EXPECT_FALSE(controller->state().errorMessage);
    release(1);
    EXPECT_FALSE(controller->state().errorMessage);
    EXPECT_TRUE(controller->state().data);
}

TEST_F(IncomeStatementControllerTest, ADataChangeKeepsThePeriodAndFiguresAndComputesAgainOnce)
{
    make();
    startDetached(controller->generateIncomeStatement(u"s1"_s, iraq(2026, 2, 1), dayEnd(2026, 2, 28)), u"t"_s);
    release(0);
    ASSERT_TRUE(controller->state().data);

    // Three sales while a refresh could not yet start: one computation, once the first has ended.
    held.revenue = 5'000;
    tracker->recordSalesChange();
    drainEvents();
    ASSERT_EQ(held.started, 2) << "nothing running: the change computes at once";
    tracker->recordSalesChange();
    tracker->recordExpenseChange();
    drainEvents();
    EXPECT_EQ(held.started, 2) << "changes during a computation wait for it";
    EXPECT_EQ(controller->state().startDate, iraq(2026, 2, 1));
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->netPosRevenue, 1'000) << "the figures stay on show";
    EXPECT_FALSE(controller->state().isLoading);

    // A refresh leaves isLoading false, so release(1) could return before the answer arrived;
    // settle() steps the time instead.
    held.released[1] = true;
    settle();
    ASSERT_EQ(held.started, 3) << "one more computation for the changes made meanwhile";
    held.released[2] = true;
    settle();
    EXPECT_EQ(held.started, 3);
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->netPosRevenue, 5'000);
    EXPECT_EQ(controller->state().startDate, iraq(2026, 2, 1));
    EXPECT_EQ(controller->state().endDate, dayEnd(2026, 2, 28));
}

TEST_F(IncomeStatementControllerTest, ADataChangeBeforeAnyStatementComputesNothing)
{
    make();
    tracker->recordSalesChange();
    settle();
    EXPECT_EQ(held.started, 0);
    EXPECT_EQ(controller->state().startDate, iraq(2026, 3, 1));
}

// The period setters read the Iraq date, never the machine's: run under several zones.
struct SetterCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    Timestamp now;
    void (IncomeStatementController::*setter)();
    Timestamp start;
    Timestamp end;
};

void PrintTo(const SetterCase &c, std::ostream *os)
{
    *os << c.name;
}


class IncomeStatementPeriodTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(IncomeStatementPeriodTest, TheSettersGiveIraqDays)
{
    auto clock = std::make_shared<FakeClock>(GetParam().now);
    IncomeStatementController::Services services;
    services.compute = [](QString, Timestamp, Timestamp) -> QCoro::Task<IncomeStatementData> { co_return {}; };
    services.clock = clock;
    IncomeStatementController controller(services);
    (controller.*GetParam().setter)();
    EXPECT_EQ(controller.state().startDate, GetParam().start);
    EXPECT_EQ(controller.state().endDate, GetParam().end);
}

// The instants sit where a wrong zone or wrong arithmetic shows. lastYear runs at 01:00 on 1
// January 2026 in Iraq, still 22:00 on 31 December 2025 in UTC, where a UTC reading would give
// 2024. January has to step back into December of the year before, and March 2024 into a February
// of 29 days.
INSTANTIATE_TEST_SUITE_P(
    Periods, IncomeStatementPeriodTest,
    ::testing::Values(
        SetterCase{"thisMonth", iraq(2026, 4, 30, 23, 30), &IncomeStatementController::setThisMonth, iraq(2026, 4, 1),
                   dayEnd(2026, 4, 30)},
        // 00:30 Iraq on 1 May is still 30 April in UTC and in New York.
        SetterCase{"thisMonthJustAfterMidnight", iraq(2026, 5, 1, 0, 30), &IncomeStatementController::setThisMonth,
                   iraq(2026, 5, 1), dayEnd(2026, 5, 31)},
        SetterCase{"lastMonthInJanuary", iraq(2026, 1, 10, 9), &IncomeStatementController::setLastMonth,
                   iraq(2025, 12, 1), dayEnd(2025, 12, 31)},
        SetterCase{"lastMonthInALeapMarch", iraq(2024, 3, 15, 9), &IncomeStatementController::setLastMonth,
                   iraq(2024, 2, 1), dayEnd(2024, 2, 29)},
        SetterCase{"thisYear", iraq(2026, 7, 4, 9), &IncomeStatementController::setThisYear, iraq(2026, 1, 1),
                   dayEnd(2026, 12, 31)},
        SetterCase{"lastYear", iraq(2026, 1, 1, 1), &IncomeStatementController::setLastYear, iraq(2025, 1, 1),
                   dayEnd(2025, 12, 31)}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
} // namespace norvale::test
