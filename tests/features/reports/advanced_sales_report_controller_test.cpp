/*
 * Drives the advanced sales report's controller over the harness's local store and checks the
 * state it publishes. The tests store records around a period's edges, open the controller or
 * change its range, and let the fake clock run until neither the report nor its comparison is
 * loading. Waits and failures set on the harness decide when a load ends and whether it succeeds.
 * The race test starts two loads at once, and the last test covers how long holds keep a
 * controller alive.
 */
#include "advanced_sales_report_harness.h"

#include <ostream>

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/report_date_range.h"

namespace norvale::test {
namespace {

class AdvancedSalesReportControllerTest : public AdvancedSalesHarness {};

TEST_F(AdvancedSalesReportControllerTest, ANewControllerLoadsThirtyIraqDaysBackThenThePreviousPeriodRightBeforeIt)
{
    // 20 April 2026, as today is 20 May. The period covers 31 days with both ends, so the previous
    // one runs from 20 March to 19 April.
    const QDate first = kToday.addDays(-30);
    storeSale(u"IN-FIRST"_s, iraqAt(first, 0, 0), 1000, 100);
    storeSale(u"IN-TODAY"_s, iraqAt(kToday, 9, 0), 2000, 100);
    // The last minute before the period, and the first instant of the previous period.
    storeSale(u"PREV-LAST"_s, iraqAt(first.addDays(-1), 23, 59), 3000, 100);
    storeSale(u"PREV-FIRST"_s, iraqAt(first.addDays(-31), 0, 0), 4000, 100);
    // One minute before the previous period opens on 20 March, so it must appear in neither list.
    storeSale(u"BEFORE"_s, iraqAt(first.addDays(-32), 23, 59), 5000, 100);

    // The catalogue takes a second to read: the load is under way when the constructor returns.
    productWaits = {std::chrono::milliseconds(1000)};
    // Built here rather than with open(), which would settle the load before the loading flag
    // could be seen.
    controller = std::make_shared<AdvancedSalesReportController>(kReportShop, sources());
    EXPECT_TRUE(controller->state().isLoading) << "loading as soon as it exists";
    settle();
    const AdvancedSalesReportState &s = controller->state();
    EXPECT_EQ(s.startDate, ShopDateUtils::startOfDayIraq(first));
    EXPECT_EQ(s.endDate, ShopDateUtils::endOfDayIraq(kToday));
    // The newest sale comes first, whatever the order of storing.
    EXPECT_EQ(idsOf(s.sales), (QStringList{u"IN-TODAY"_s, u"IN-FIRST"_s}));
    // Both dates are optional, so they are checked before being dereferenced below.
    ASSERT_TRUE(s.previousPeriodEndDate && s.previousPeriodStartDate);
    // A day ends at its last millisecond, so one millisecond before the start is 23:59:59.999 on
    // 19 April.
    EXPECT_EQ(*s.previousPeriodEndDate, s.startDate.addMSecs(-1)) << "no instant between the periods";
    EXPECT_EQ(s.previousPeriodStartDate->msecsTo(*s.previousPeriodEndDate), s.startDate.msecsTo(s.endDate));
    EXPECT_EQ(*s.previousPeriodStartDate, ShopDateUtils::startOfDayIraq(first.addDays(-31)));
    EXPECT_EQ(idsOf(s.previousPeriodSales), (QStringList{u"PREV-LAST"_s, u"PREV-FIRST"_s}));
    EXPECT_FALSE(s.error);
}

TEST_F(AdvancedSalesReportControllerTest, ARangeLongerThanTheCapStartsAtTheCappedStartAndSoDoesTheComparison)
{
    open();
    // 399 days back is 16 April 2025; the cap moves the start to 365 days back, 20 May 2025.
    const QDate chosenFirst = kToday.addDays(-399);
    const QDateTime capped = ReportDateRange::cappedStart(ShopDateUtils::startOfDayIraq(chosenFirst),
                                                          ShopDateUtils::endOfDayIraq(kToday));
    ASSERT_EQ(capped, ShopDateUtils::startOfDayIraq(kToday.addDays(-365)));
    // One sale a minute inside the capped start and one a minute outside, to pin the edge from
    // both sides.
    storeSale(u"CAPPED-FIRST"_s, capped.addSecs(60), 1000, 100);
    storeSale(u"CUT"_s, capped.addSecs(-60), 1000, 100);
    storeSale(u"CHOSEN-FIRST"_s, iraqAt(chosenFirst, 12), 1000, 100);

    // run() ends with the range's own task; settle() then waits for the comparison as well.
    run(controller->setDateRange(chosenFirst, kToday));
    settle();
    const AdvancedSalesReportState &s = controller->state();
    EXPECT_EQ(s.startDate, capped) << "the period line shows what was loaded";
    EXPECT_EQ(s.endDate, ShopDateUtils::endOfDayIraq(kToday));
    EXPECT_EQ(idsOf(s.sales), QStringList{u"CAPPED-FIRST"_s});
    ASSERT_TRUE(s.previousPeriodStartDate && s.previousPeriodEndDate);
    EXPECT_EQ(*s.previousPeriodEndDate, capped.addMSecs(-1));
    EXPECT_EQ(s.previousPeriodStartDate->msecsTo(*s.previousPeriodEndDate), capped.msecsTo(s.endDate));
    // The sales cut off by the cap aren't lost: the previous period is as long as the capped one,
    // from 19 May 2024 to 19 May 2025, and holds both.
    EXPECT_EQ(idsOf(s.previousPeriodSales), (QStringList{u"CUT"_s, u"CHOSEN-FIRST"_s}));
}

TEST_F(AdvancedSalesReportControllerTest, TheComparisonReloadsOnlyWhenThePreviousPeriodHeldNoSales)
{
    // 10 April 2026, inside the previous period of 20 March to 19 April.
    storeSale(u"PREV"_s, iraqAt(kToday.addDays(-40), 12), 1000, 100);
    open();
    ASSERT_EQ(controller->state().previousPeriodSales.size(), 1);
    // The counter goes up with each call of salesForRange, so an unchanged number proves the kept
    // sales were used again.
    const int reads = comparisonReads;
    controller->toggleComparison(false);
    EXPECT_FALSE(controller->state().showComparison);
    EXPECT_EQ(controller->state().previousPeriodSales.size(), 1) << "switching off keeps it";
    controller->toggleComparison(true);
    settle();
    EXPECT_EQ(comparisonReads, reads) << "not read again";

    // A period whose previous period had no sale reads it at every switch-on.
    run(controller->setDateRange(QDate(2025, 1, 10), QDate(2025, 1, 12)));
    settle();
    // The period before 10 to 12 January 2025 is 7 to 9 January, where nothing is stored.
    ASSERT_TRUE(controller->state().previousPeriodSales.isEmpty());
    const int emptyReads = comparisonReads;
    for (int round = 1; round <= 2; ++round) {
        controller->toggleComparison(false);
        controller->toggleComparison(true);
        settle();
        // One more read for each switch-on: the first round expects emptyReads + 1, the second
        // emptyReads + 2.
        EXPECT_EQ(comparisonReads, emptyReads + round);
    }
}

TEST_F(AdvancedSalesReportControllerTest, AFailingFirstLoadShowsTheErrorWithEmptyListsAndARetryClearsIt)
{
    storeSale(u"S1"_s, iraqAt(kToday, 8), 1000, 100);
    // The flag is read when the catalogue is asked for, so it must be set before open() and, once
    // cleared, holds for the next load.
    productsFail = true;
    open();
    {
        const AdvancedSalesReportState &s = controller->state();
        EXPECT_FALSE(s.isLoading);
        // The state carries a general message for the user, not the text of the exception thrown
        // by the harness.
        EXPECT_EQ(s.error, u"صار خطأ — حاول مرة ثانية"_s);
        // A sale is stored, yet the list is empty: a failed catalogue read leaves no half-loaded
        // report.
        EXPECT_TRUE(s.sales.isEmpty());
        EXPECT_TRUE(s.returns.isEmpty());
        EXPECT_TRUE(s.products.isEmpty());
        EXPECT_TRUE(s.clients.isEmpty());
    }
    productsFail = false;
    run(controller->fetchSalesReport());
    settle();
    EXPECT_FALSE(controller->state().error);
    EXPECT_EQ(idsOf(controller->state().sales), QStringList{u"S1"_s});
}

struct RaceCase {
    // Serves both as the printed value and as the suffix of the test's name, so it may hold only
    // letters, digits and underscores.
    const char *name;
    // The product read's wait of the first and of the second range's load.
    int firstWaitMs;
    int secondWaitMs;
};

// Named in the test list by its name alone.
void PrintTo(const RaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class AdvancedSalesReportControllerRaceTest : public AdvancedSalesHarness,
                                              public ::testing::WithParamInterface<RaceCase> {};

TEST_P(AdvancedSalesReportControllerRaceTest, TheLatestRangeDecidesWhateverLoadEndsLast)
{
    storeSale(u"APRIL"_s, iraqAt(QDate(2026, 4, 10), 12), 1000, 100);
    storeSale(u"MARCH"_s, iraqAt(QDate(2026, 3, 10), 12), 2000, 100);
    open();
    // Fills the places of the reads that open() has already made, so the two waits added next fall
    // to the two ranges. After one read the list is {0, first, second}.
    productWaits = QList<std::chrono::milliseconds>(productReads, std::chrono::milliseconds(0));
    productWaits << std::chrono::milliseconds(GetParam().firstWaitMs) << std::chrono::milliseconds(GetParam().secondWaitMs);
    controller->toggleComparison(false);

    bool firstDone = false;
    bool secondDone = false;
    // The lambda captures nothing, because a coroutine would lose its captures once the lambda is
    // gone. The task is moved into the coroutine's own frame, and the flag is a reference to a
    // local of the test.
    auto track = [](QCoro::Task<void> t, bool &done) -> QCoro::Task<void> {
        co_await std::move(t);
        done = true;
    };
    // Both tasks are started without waiting, so the second range is chosen while the first is
    // still loading.
    startDetached(track(controller->setDateRange(QDate(2026, 4, 1), QDate(2026, 4, 30)), firstDone),
                  u"first range"_s);
    startDetached(track(controller->setDateRange(QDate(2026, 3, 1), QDate(2026, 3, 31)), secondDone),
                  u"second range"_s);
    // At most 400 steps of 100 ms, 40 seconds on the fake clock, well beyond the longest wait of 5
    // seconds; a load that hangs ends the loop and fails the assertion after it.
    for (int round = 0; round < 400 && !(firstDone && secondDone); ++round) {
        QCoreApplication::processEvents();
        const AdvancedSalesReportState &s = controller->state();
        // Only the second load counts here. When it ends first, loading must be over although the
        // first is still waiting.
        if (!secondDone) {
            EXPECT_TRUE(s.isLoading) << "loading until the latest load has published";
        }
        EXPECT_FALSE(s.sales.size() == 1 && s.sales.first().id == u"APRIL"_s) << "the older range never shows";
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(firstDone && secondDone);
    const AdvancedSalesReportState &s = controller->state();
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    // In the case firstEndsLast, April's load ends about four seconds after March has been shown
    // and must not replace it.
    EXPECT_EQ(idsOf(s.sales), QStringList{u"MARCH"_s});
}

INSTANTIATE_TEST_SUITE_P(Orders, AdvancedSalesReportControllerRaceTest,
                         ::testing::Values(RaceCase{"firstEndsLast", 5000, 1000}, RaceCase{"firstEndsFirst", 1000, 5000}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(AdvancedSalesReportControllerTest, OnlyDeliveredOrdersCountAndADollarOrderCountsInDinars)
{
    storeSale(u"S1"_s, iraqAt(kToday.addDays(-2), 12), 10'000, 4'000);
    // Made in the period, delivered forty days later.
    storeOrder(u"O-DELIVERED"_s, iraqAt(kToday.addDays(-3), 12), 6'000, OrderStatus::delivered);
    // Ten dollars at the order's stored rate of 1,310 make 13,100 dinars; the harness's current
    // rate of 1,500 would give 15,000.
    storeOrder(u"O-USD"_s, iraqAt(kToday.addDays(-4), 12), 10, OrderStatus::delivered, u"USD"_s, 1'310);
    storeOrder(u"O-CANCELLED"_s, iraqAt(kToday.addDays(-5), 12), 50'000, OrderStatus::cancelled);
    storeOrder(u"O-PENDING"_s, iraqAt(kToday.addDays(-6), 12), 70'000, OrderStatus::pending);
    open();
    // The sum is 29,100. The cancelled 50,000 and the pending 70,000 are left out.
    EXPECT_DOUBLE_EQ(controller->totalGrossInPrimaryCurrency(), 10'000 + 6'000 + 13'100);
    EXPECT_DOUBLE_EQ(controller->totalNetInPrimaryCurrency(), 10'000 + 6'000 + 13'100);
    // One sale and two delivered orders.
    EXPECT_EQ(controller->totalTransactionCount(), 3);
    EXPECT_EQ(controller->state().sales.size(), 1) << "orders are not sales of the table";
}

TEST_F(AdvancedSalesReportControllerTest, TheInstallmentPaymentsAreSummedAndTheirFailureLeavesZero)
{
    InstallmentPayment a;
    a.amount = 25'000;
    InstallmentPayment b;
    b.amount = 15'000;
    installmentPayments = {a, b};
    storeSale(u"S1"_s, iraqAt(kToday, 8), 1000, 100);
    open();
    EXPECT_DOUBLE_EQ(controller->state().totalInstallmentPaymentsInPrimaryCurrency, 40'000);
    EXPECT_EQ(controller->state().installmentPaymentCount, 2);

    // Fails on a second load, after 40,000 was shown, so the zero below proves that the old sum
    // isn't kept.
    installmentsFail = true;
    run(controller->fetchSalesReport());
    settle();
    EXPECT_DOUBLE_EQ(controller->state().totalInstallmentPaymentsInPrimaryCurrency, 0);
    EXPECT_EQ(controller->state().installmentPaymentCount, 0);
    EXPECT_FALSE(controller->state().error) << "the report loads without them";
    EXPECT_EQ(controller->state().sales.size(), 1);
}

TEST_F(AdvancedSalesReportControllerTest, AnOfflineReadSaysItHoldsThisMachinesRecordsOnly)
{
    storeSale(u"S1"_s, iraqAt(kToday, 8), 1000, 100);
    // The harness ends its set-up by taking the machine offline, so this load can't reach the
    // cloud.
    open();
    EXPECT_TRUE(controller->state().fromThisMachineOnly);
}

TEST_F(AdvancedSalesReportControllerTest, AControllerLivesWhileAScreenHoldsIt)
{
    // The second controller's catalogue read takes a second.
    productWaits = {std::chrono::milliseconds(0), std::chrono::milliseconds(1000)};
    ProviderContainer container;
    // Replaces the provider's slot with one whose factory builds the controller over the harness's
    // sources. The factory runs again when a new controller is needed, which the second half of
    // the test relies on.
    container.overrideWith(advancedSalesReportControllerProvider,
                           std::function<std::shared_ptr<AdvancedSalesReportSlot>(ProviderContainer &, const QString &)>(
                               [this](ProviderContainer &, const QString &shop) {
                                   return std::make_shared<AdvancedSalesReportSlot>([this, shop] {
                                       return std::make_shared<AdvancedSalesReportController>(shop, sources());
                                   });
                               }));
    // Watches the first controller without keeping it alive.
    std::weak_ptr<AdvancedSalesReportController> first;
    {
        AdvancedSalesReportHold screen(container, kReportShop);
        AdvancedSalesReportHold dialog(container, kReportShop);
        EXPECT_EQ(&screen.controller(), &dialog.controller()) << "one controller per shop";
        first = screen.shared();
        // settle() reads the fixture's own pointer, so it is lent the controller here. That makes
        // it one more owner, and it is reset before the block ends or the controller would outlive
        // both holds.
        controller = screen.shared();
        settle();
        // A mark on the old state, to tell a new controller from the old one.
        controller->setSearchQuery(u"x"_s);
        controller.reset();
    }
    EXPECT_TRUE(first.expired()) << "gone with its last screen";
    AdvancedSalesReportHold again(container, kReportShop);
    EXPECT_TRUE(again.controller().state().searchQuery.isEmpty()) << "a new state";
    // Still loading, because the second catalogue read sleeps for a second and the clock hasn't
    // moved since the hold was made.
    EXPECT_TRUE(again.controller().state().isLoading) << "and a new load";
    controller = again.shared();
    settle();
    controller.reset();
}

} // namespace
} // namespace norvale::test
