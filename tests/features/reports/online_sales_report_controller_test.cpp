/*
 * Drives the online sales report controller through whole loads on a fake clock, with orders
 * placed in the harness's stores and product reads that can be delayed or made to fail.
 * Constructing the controller starts its first load, so data and delays must be set up before it.
 * The figures tests run a table of orders against expected figures and hold the result against the
 * sales facts of the same period. The others cover the choice of period, retries, offline reads
 * and overlapping loads, and last the state's value semantics.
 */
#include "features/reports/application/online_sales_report_controller.h"

#include "advanced_sales_report_harness.h"

#include <functional>
#include <ostream>

namespace norvale::test {
namespace {

using namespace std::chrono_literals;

class OnlineSalesReportHarness : public AdvancedSalesHarness {
protected:
    // The controller's way to its data, routed through the fixture so that a test can watch and
    // disturb it. The functions capture this and read productWaits, productsFail and the rate when
    // called, so a change made between two loads applies to the next one.
    OnlineSalesReportController::Sources onlineSources()
    {
        OnlineSalesReportController::Sources s;
        s.orders = [this](QString shop, Timestamp start, Timestamp end, ReadReport *report) {
            // Noted before the read begins, so the list holds when each attempt started and not
            // when it ended.
            attemptTimes.append(clock.now().toMillis());
            return orders->getOrdersByDateRange(std::move(shop), start, end, report);
        };
        s.products = [this](QString shop) {
            // Read number n waits for entry n of productWaits, and reads past the end of the list
            // don't wait. With {10s}, only the first product read is slow.
            const int call = productReads++;
            const std::chrono::milliseconds wait = productWaits.value(call, 0ms);
            return productsAfter(&clock, wait, ProductLocalRecords(*machine->local).getAllProducts(shop), productsFail);
        };
        s.currentRate = [this] { return rate; };
        // The fixture owns the clock as a plain member, so the shared pointer gets a deleter that
        // does nothing; the default one would delete an object that was not allocated with new.
        s.clock = std::shared_ptr<Clock>(&clock, [](Clock *) {});
        return s;
    }

    // Opens the report on its first period and returns once both the load and the comparison are
    // done. Orders stored after this call show only after another fetch.
    OnlineSalesReportController &openReport()
    {
        report = std::make_unique<OnlineSalesReportController>(kReportShop, onlineSources());
        settleReport();
        return *report;
    }

    // Turns the event loop and the fake clock by hand, 100 ms a round, for up to 300 s of fake
    // time, enough for a load with all its retries. Events go first in a round, so a load that
    // needs no waiting finishes without moving the clock.
    void settleReport()
    {
        for (int round = 0; round < 3000; ++round) {
            QCoreApplication::processEvents();
            if (!report->state().isLoading && !report->state().isComputingComparison)
                return;
            clock.advance(100ms);
        }
        ADD_FAILURE() << "the report never finished loading";
    }

    // The controller goes first, because its sources reach into the harness that the base class
    // then takes down.
    void TearDown() override
    {
        report.reset();
        AdvancedSalesHarness::TearDown();
    }

    std::unique_ptr<OnlineSalesReportController> report;
    QList<qint64> attemptTimes;
};

// ---- The figures of a period, as a table ----

struct PlacedOrder {
    QString id;
    QDateTime at;
    double total;
    OrderStatus status;
    QString currency = u"IQD"_s;
    // Without a rate of its own, an order in dollars is converted at the shop's current rate.
    std::optional<double> storedRate = std::nullopt;
};

// What a period should come to. The pending count takes only orders whose status is pending, while
// pending revenue also takes accepted, preparing, ready and outgoing ones. The change is a
// fraction, 0.2 for a fifth more, and is empty when the period before has no delivered revenue to
// compare with.
struct Figures {
    int total = 0;
    int delivered = 0;
    int pending = 0;
    int cancelled = 0;
    double revenue = 0;
    double pendingRevenue = 0;
    std::optional<double> change;
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ from row to row.
struct FiguresCase {
    const char *name;
    QList<PlacedOrder> orders;
    Figures expected;
};

// GoogleTest finds this by argument type and prints the row's name on a failure, where it would
// otherwise dump the struct's bytes.
void PrintTo(const FiguresCase &c, std::ostream *os)
{
    *os << c.name;
}

// The first load covers this month: 1 May 2026 to the end of 20 May in Iraq; the period before
// ends a millisecond before it and is as long: from 11 April.
const QDateTime kMay5 = iraqAt(QDate(2026, 5, 5), 12);
// Inside the period before, so an order placed here changes only the comparison and not the
// counts.
const QDateTime kApril20 = iraqAt(QDate(2026, 4, 20), 12);

// Expected figures stand in the order total, delivered, pending, cancelled, revenue, pending
// revenue, change. With every status, pending revenue is 1'000 + 8'000 = 9'000, as the ready order
// counts there too. A 20 dollar order gives 30'000 at the shop's rate of 1'500 and 26'200 at its
// own 1'310. In the last row the order one millisecond before 1 May falls in the earlier period,
// so 7'000 against 7'000 gives a change of 0.0, not an empty one.
const QList<FiguresCase> kFigures{
    {"noOrdersGiveZeros", {}, {}},
    {"everyStatusInItsCount",
     {{u"P"_s, kMay5, 1'000, OrderStatus::pending},
      {u"D"_s, kMay5, 2'000, OrderStatus::delivered},
      {u"C"_s, kMay5, 4'000, OrderStatus::cancelled},
      {u"R"_s, kMay5, 8'000, OrderStatus::ready}},
     {4, 1, 1, 1, 2'000, 9'000, std::nullopt}},
    {"anOrderOnTheRoadIsPendingRevenue",
     {{u"OUT"_s, kMay5, 10'000, OrderStatus::outForDelivery}}, {1, 0, 0, 0, 0, 10'000, std::nullopt}},
    {"anAcceptedOrderIsPendingRevenueButNotAPendingOrder",
     {{u"ACC"_s, kMay5, 5'000, OrderStatus::accepted}, {u"PREP"_s, kMay5, 3'000, OrderStatus::preparing}},
     {2, 0, 0, 0, 0, 8'000, std::nullopt}},
    {"aDollarOrderAtTheShopsRate",
     {{u"USD"_s, kMay5, 20, OrderStatus::delivered, u"USD"_s}}, {1, 1, 0, 0, 30'000, 0, std::nullopt}},
    {"aDollarOrderAtItsOwnRate",
     {{u"USD"_s, kMay5, 20, OrderStatus::delivered, u"USD"_s, 1'310},
      {u"USDP"_s, kMay5, 10, OrderStatus::pending, u"USD"_s, 1'310}},
     {2, 1, 1, 0, 26'200, 13'100, std::nullopt}},
    {"aFifthMoreThanThePeriodBefore",
     {{u"NOW"_s, kMay5, 1'200'000, OrderStatus::delivered}, {u"THEN"_s, kApril20, 1'000'000, OrderStatus::delivered}},
     {1, 1, 0, 0, 1'200'000, 0, 0.2}},
    {"nothingDeliveredBeforeGivesNoChange",
     {{u"NOW"_s, kMay5, 1'200'000, OrderStatus::delivered}, {u"THEN"_s, kApril20, 1'000'000, OrderStatus::cancelled}},
     {1, 1, 0, 0, 1'200'000, 0, std::nullopt}},
    {"anOrderAtTheEndsLastMillisecondBelongsToThePeriod",
     {{u"END"_s, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 20)), 7'000, OrderStatus::delivered},
      {u"BEFORE"_s, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)).addMSecs(-1), 7'000, OrderStatus::delivered}},
     {1, 1, 0, 0, 7'000, 0, 0.0}},
};

class OnlineSalesReportControllerFiguresTest : public OnlineSalesReportHarness,
                                               public ::testing::WithParamInterface<FiguresCase> {};

TEST_P(OnlineSalesReportControllerFiguresTest, TheFiguresOfThePeriod)
{
    // Stored before the report opens, since its construction already starts the load.
    for (const PlacedOrder &o : GetParam().orders)
        storeOrder(o.id, o.at, o.total, o.status, o.currency, o.storedRate);
    OnlineSalesReportController &c = openReport();
    const Figures &want = GetParam().expected;
    EXPECT_EQ(c.totalOrders(), want.total);
    EXPECT_EQ(c.deliveredOrders(), want.delivered);
    EXPECT_EQ(c.pendingOrders(), want.pending);
    EXPECT_EQ(c.cancelledOrders(), want.cancelled);
    EXPECT_DOUBLE_EQ(c.totalRevenue(), want.revenue);
    EXPECT_DOUBLE_EQ(c.totalPendingRevenue(), want.pendingRevenue);
    // Must stop the test on a mismatch: the comparison below dereferences the controller's value
    // whenever one is expected.
    ASSERT_EQ(c.revenueChangePercent().has_value(), want.change.has_value());
    if (want.change) {
        EXPECT_NEAR(*c.revenueChangePercent(), *want.change, 1e-12);
    }
    // With no filter chosen, the list holds the orders of every status, cancelled ones included.
    EXPECT_EQ(c.filteredAndSortedOrders().size(), want.total);
    // Whatever the statuses, the delivered figures are the sales facts' of the same period.
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, c.state().startDate, c.state().endDate), clock);
    EXPECT_DOUBLE_EQ(c.totalRevenue(), f.onlineRevenue);
    EXPECT_EQ(c.deliveredOrders(), f.deliveredOnlineOrderCount);
}

INSTANTIATE_TEST_SUITE_P(Periods, OnlineSalesReportControllerFiguresTest, ::testing::ValuesIn(kFigures),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Loads ----

class OnlineSalesReportControllerTest : public OnlineSalesReportHarness {};

TEST_F(OnlineSalesReportControllerTest, ItOpensOnThisMonthWithThePeriodBeforeEndingAMillisecondEarlier)
{
    OnlineSalesReportController &c = openReport();
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(kToday));

    drive(c.setDays(QDate(2026, 3, 1), QDate(2026, 3, 31)), clock);
    // The period before March ends on 28 February at 23:59:59.999 and, being 31 days long as well,
    // starts on 29 January.
    ASSERT_TRUE(c.state().previousPeriodEndDate && c.state().previousPeriodStartDate);
    EXPECT_EQ(*c.state().previousPeriodEndDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)).addMSecs(-1));
    EXPECT_EQ(c.state().previousPeriodStartDate->msecsTo(*c.state().previousPeriodEndDate),
              c.state().startDate.msecsTo(c.state().endDate));

    // An instant range is widened to its whole Iraq days: 21:30 UTC is already the next Iraq day.
    drive(c.setDateRange(QDateTime(QDate(2026, 3, 1), QTime(21, 30), Qt::UTC),
                         QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)),
          clock);
    // 21:30 UTC on 1 March is 00:30 on 2 March in Iraq, and 09:00 UTC on 2 March is noon there, so
    // the range comes down to the single day of 2 March.
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)).addDays(1));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 3, 2)));
}

TEST_F(OnlineSalesReportControllerTest, EveryAttemptTimingOutRetriesThreeTimesThenGivesTheTimeOutMessage)
{
    storeOrder(u"O1"_s, kMay5, 5'000, OrderStatus::delivered);
    // One wait for each of the four attempts, each far longer than an attempt is given, so none
    // can succeed.
    productWaits = {120s, 120s, 120s, 120s};
    const qint64 opened = clock.now().toMillis();
    report = std::make_unique<OnlineSalesReportController>(kReportShop, onlineSources());
    std::optional<OnlineSalesReportState> afterFirst;
    // Stepped by hand and not through openReport, to catch the state between two attempts. The
    // loop runs at all only because the report is already loading once constructed.
    for (int round = 0; round < 2000 && report->state().isLoading; ++round) {
        QCoreApplication::processEvents();
        // At 31 s the first attempt has been given up and the second, due at 32 s, has not begun,
        // so the retry message is on show.
        if (!afterFirst && clock.now().toMillis() - opened >= 31'000)
            afterFirst = report->state();
        clock.advance(100ms);
    }
    QList<qint64> seconds;
    for (qint64 at : std::as_const(attemptTimes))
        seconds.append(at - opened);
    // The gaps are 32, 33 and 34.5 s, which fits 30 s for an attempt followed by pauses of 2, 3
    // and 4.5 s, each half as long again.
    EXPECT_EQ(seconds, (QList<qint64>{0, 32'000, 65'000, 99'500}));
    ASSERT_TRUE(afterFirst);
    EXPECT_TRUE(afterFirst->isLoading);
    // The retry notice travels in the error field while the report is still loading, so an error
    // alone doesn't mean that the load is over.
    EXPECT_EQ(afterFirst->error, u"جاري إعادة المحاولة (1/4)..."_s);
    EXPECT_FALSE(report->state().isLoading);
    EXPECT_EQ(report->state().error, u"انقطع الاتصال — تحقق من سرعة الإنترنت وجرب ثاني"_s);
    // The orders read itself was quick, but without the products the attempt counts as failed and
    // its orders are not shown.
    EXPECT_TRUE(report->state().orders.isEmpty());
}

TEST_F(OnlineSalesReportControllerTest, AFailedFetchKeepsTheOrdersAndTheRetryFetchesTheSamePeriod)
{
    storeOrder(u"O1"_s, kMay5, 5'000, OrderStatus::delivered);
    OnlineSalesReportController &c = openReport();
    ASSERT_EQ(c.totalOrders(), 1);
    productsFail = true;
    // A failure after a good load sets the message and leaves the earlier orders in place, so the
    // page doesn't go blank.
    drive(c.fetchOnlineSalesReport(), clock);
    EXPECT_EQ(c.state().error, u"صار خطأ غير متوقع — جرب ثاني"_s);
    EXPECT_EQ(c.totalOrders(), 1);
    productsFail = false;
    const QDateTime start = c.state().startDate;
    drive(c.fetchOnlineSalesReport(), clock);
    EXPECT_EQ(c.state().error, std::nullopt);
    EXPECT_EQ(c.state().startDate, start);
}

TEST_F(OnlineSalesReportControllerTest, OfflineItShowsThisMachinesOrdersAndSaysSoThenOnlineTheCloudsToo)
{
    storeOrder(u"LOCAL"_s, kMay5, 50'000, OrderStatus::delivered);
    // An order only the cloud holds: a dollar one, at its own rate.
    OnlineOrder cloudOnly;
    // Written straight to the cloud and not through storeOrder, so this machine's own records
    // don't have it. Its date of 6 May lies in the period the report opens on.
    cloudOnly.id = u"WEB"_s;
    cloudOnly.shopId = kReportShop;
    cloudOnly.orderNumber = 7;
    cloudOnly.status = OrderStatus::delivered;
    cloudOnly.total = cloudOnly.subtotal = 10;
    cloudOnly.currency = u"USD"_s;
    cloudOnly.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1'400.0}};
    cloudOnly.createdAt = cloudOnly.updatedAt = Timestamp::fromDateTime(iraqAt(QDate(2026, 5, 6), 9));
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kReportShop, u"online_orders"_s, u"WEB"_s}),
                                         cloudOnly.toMap()));

    OnlineSalesReportController &c = openReport();
    EXPECT_TRUE(c.state().fromThisMachineOnly) << "offline the answer is the device's alone";
    EXPECT_EQ(c.totalOrders(), 1);
    EXPECT_DOUBLE_EQ(c.totalRevenue(), 50'000);

    machine->setOnline(true);
    drive(c.fetchOnlineSalesReport(), clock);
    EXPECT_FALSE(c.state().fromThisMachineOnly);
    EXPECT_EQ(c.totalOrders(), 2);
    // 50'000 from this machine's order and 10 dollars at 1'400 = 14'000 from the cloud's, each
    // counted once.
    EXPECT_DOUBLE_EQ(c.totalRevenue(), 64'000);
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, c.state().startDate, c.state().endDate), clock);
    EXPECT_DOUBLE_EQ(c.totalRevenue(), f.onlineRevenue);
    EXPECT_EQ(c.deliveredOrders(), f.deliveredOnlineOrderCount);
}

TEST_F(OnlineSalesReportControllerTest, APeriodPickedDuringALoadIsTheOneShownAndTheReportStaysLoadingUntilItIs)
{
    storeOrder(u"MAY"_s, kMay5, 5'000, OrderStatus::delivered);
    storeOrder(u"MARCH"_s, iraqAt(QDate(2026, 3, 10), 12), 9'000, OrderStatus::delivered);
    // The month's first read waits 10 s; the later pick's answers at once.
    productWaits = {10s};
    report = std::make_unique<OnlineSalesReportController>(kReportShop, onlineSources());
    // Lets the month's load reach its product read before March is picked, so that it takes the 10
    // s wait. Otherwise the pick's own read could come first and be the slow one.
    QCoreApplication::processEvents();
    bool march = false;
    // The controller and the flag are passed as arguments, not captured: the lambda is a temporary
    // that is gone once this statement ends, while the coroutine's parameters live on in its
    // frame. The flag is held by reference, so it must outlive the task.
    startDetached([](OnlineSalesReportController *c, bool &done) -> QCoro::Task<void> {
        co_await c->setDays(QDate(2026, 3, 1), QDate(2026, 3, 31));
        done = true;
    }(report.get(), march), u"pick"_s);
    // Runs 30 s of fake time, well past the 10 s wait, so the month's late answer has arrived and
    // had its chance to replace March.
    for (int round = 0; round < 300; ++round) {
        QCoreApplication::processEvents();
        clock.advance(100ms);
    }
    ASSERT_TRUE(march);
    EXPECT_FALSE(report->state().isLoading);
    ASSERT_EQ(report->totalOrders(), 1);
    EXPECT_EQ(report->filteredAndSortedOrders().first().id, u"MARCH"_s) << "the month's late answer shows nothing";
}

TEST_F(OnlineSalesReportControllerTest, TheListIsNewestFirst)
{
    // Stored in neither rising nor falling date order, so the order of storing can't pass for the
    // sorting.
    storeOrder(u"B"_s, iraqAt(QDate(2026, 5, 3), 12), 1, OrderStatus::pending);
    storeOrder(u"C"_s, iraqAt(QDate(2026, 5, 9), 12), 1, OrderStatus::pending);
    storeOrder(u"A"_s, iraqAt(QDate(2026, 5, 1), 12), 1, OrderStatus::pending);
    OnlineSalesReportController &c = openReport();
    QStringList ids;
    for (const OnlineOrder &o : c.filteredAndSortedOrders())
        ids.append(o.id);
    EXPECT_EQ(ids, (QStringList{u"C"_s, u"B"_s, u"A"_s}));
}

// ---- The state ----

TEST(OnlineSalesReportStateTest, EqualityHashAndTextCoverEveryFieldTheListsElementByElement)
{
    const OnlineSalesReportState a = OnlineSalesReportState::initial(u"S1"_s, iraqAt(QDate(2026, 5, 20), 10));
    // The state's own default reaches back to 20 April, unlike the controller, which opens on the
    // first of the month.
    EXPECT_EQ(a.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 4, 20)));
    EXPECT_EQ(a.endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 20)));
    OnlineOrder order;
    order.id = u"O1"_s;
    order.total = 100;
    OnlineSalesReportStateChanges withOrder;
    withOrder.orders = QList<OnlineOrder>{order};
    const OnlineSalesReportState b = a.copyWith(withOrder);
    OnlineSalesReportState c = b;
    // QList copies share their data, and comparing two lists on the same data can end at the
    // pointer. Detaching gives c its own copy, so the equality below really compares the orders.
    c.orders.detach();
    EXPECT_EQ(b, c);
    EXPECT_EQ(qHash(b), qHash(c));
    c.orders[0].total = 101;
    EXPECT_NE(b, c) << "an order's own field counts";
    // Unequal values may share a hash in general; this expects the order's total to take part in
    // it.
    EXPECT_NE(qHash(b), qHash(c));

    OnlineSalesReportStateChanges errorSet;
    // The error is an optional inside an optional: the outer one says whether the field was given,
    // the inner one is the new value. Emplacing nullopt therefore means "given, and empty", which
    // clears the error, while an untouched field keeps the old one.
    errorSet.error.emplace(u"x"_s);
    OnlineSalesReportStateChanges errorCleared;
    errorCleared.error.emplace(std::nullopt);
    EXPECT_EQ(b.copyWith(errorSet).copyWith({}).error, u"x"_s) << "a field not given keeps its value";
    EXPECT_EQ(b.copyWith(errorSet).copyWith(errorCleared).error, std::nullopt);

    const QString text = b.toString();
    EXPECT_TRUE(text.startsWith(u"OnlineSalesReportState(shopId: \"S1\", startDate: "_s)) << text.toStdString();
    // Listed in the order the text must print them. The order shows as its id alone, and the
    // filters, sorting and paging show their defaults.
    const QStringList names{u"isLoading"_s,    u"isComputingComparison"_s, u"showComparison"_s, u"error"_s,
                            u"orders: [O1]"_s, u"products"_s,              u"previousPeriodStartDate"_s,
                            u"previousPeriodEndDate"_s, u"previousPeriodOrders"_s, u"selectedProductId"_s,
                            u"statusFilter: all"_s, u"paymentFilter: all"_s, u"searchQuery"_s, u"groupBy: day"_s,
                            u"sortField: date"_s, u"sortAscending: false"_s, u"currentPage: 1"_s, u"pageSize: 25"_s};
    qsizetype at = 0;
    for (const QString &name : names) {
        const qsizetype found = text.indexOf(name, at);
        // Each search starts from the previous match and must land beyond it, so a field out of
        // order fails as well as a missing one, for which indexOf gives -1.
        ASSERT_GT(found, at) << name.toStdString() << " in order in " << text.toStdString();
        at = found;
    }
    EXPECT_TRUE(text.endsWith(u')'));
}

} // namespace
} // namespace norvale::test
