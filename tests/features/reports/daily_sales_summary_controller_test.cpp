/*
 * Checks the figures the daily summary controller puts in its state, with the sales, orders,
 * returns, drawer sessions and instalments held by a harness. The controller tests store their
 * rows first and then build a controller, whose constructor starts a fetch of today; they read
 * that result or fetch another day. Its sources are functions, so a test can wrap one to make it
 * throw or answer late. Hours given to iraqAt are Iraq hours, and the harness clock stands at
 * 20:00 on kToday, which is "now" for a session still open. One further test covers
 * signedMovementAmount by itself.
 */
#include "daily_summary_harness.h"

#include "features/reports/application/signed_movement_amount.h"
#include "support/running_task.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace norvale::test {
namespace {

const QString kShop = DailySummaryHarness::kShop;
// Today is 15 March 2026; the reported past day is 10 March.
const QDate kToday(2026, 3, 15);
const QDate kDay(2026, 3, 10);

// Both values are QVariants, so a test can also store a number as the method or a string as the
// amount, as the malformed entry test does.
QVariantMap pay(const QVariant &method, const QVariant &amount)
{
    return {{u"method"_s, method}, {u"amount"_s, amount}};
}

// The line carries no price or cost, so an order's cost has to come from the stored product: 2 + 3
// pieces of P1 at 1,000 make 5,000.
OrderItem lineOf(const QString &product, int quantity)
{
    OrderItem item;
    item.productId = product;
    item.quantity = quantity;
    return item;
}

InstallmentPayment installment(double amount, const QString &method)
{
    InstallmentPayment p;
    p.planId = u"PL1"_s;
    p.shopId = kShop;
    p.amount = amount;
    p.paymentMethod = method;
    return p;
}

class DailySalesSummaryControllerTest : public ::testing::Test {
protected:
    // Each test gets its own fixture and so an empty harness. As a member it outlives the
    // controllers a test body makes, whose sources read from it.
    DailySummaryHarness h{iraqAt(kToday, 20)};

    // Waiting for the constructor's fetch keeps it from overlapping with the fetch a test starts
    // next, so errors and log messages belong to the latter.
    std::unique_ptr<DailySalesSummaryController> make(DailySalesSummaryController::Sources s)
    {
        auto c = std::make_unique<DailySalesSummaryController>(std::move(s), kShop);
        // The first fetch, today's, runs on creation.
        processEventsUntil([&] { return !c->state().isLoading; });
        return c;
    }
    std::unique_ptr<DailySalesSummaryController> make() { return make(h.summarySources()); }

    // A failed fetch keeps the former summary in the state, so the error and the selected date are
    // checked before the summary is handed on. They are EXPECTs because a gtest ASSERT needs a
    // function returning void; with no summary at all, an empty one is returned.
    DailySalesSummary summaryOf(DailySalesSummaryController &c, QDate day)
    {
        h.run(c.fetchSummaryForDate(day));
        EXPECT_FALSE(c.state().errorMessage) << "the day " << day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(c.state().selectedDate, day);
        return c.state().summary.value_or(DailySalesSummary{});
    }

    // The busy day: four sales, orders of every status, last week's sale returned that day,
    // instalment payments.
    void storeBusyDay()
    {
        // The unpaid 6,000 of S1 is both its due amount and a credit entry, yet it must reach the
        // credit bucket once.
        h.storeSale(u"S1"_s, iraqAt(kDay, 12), 10'000, 6'000, 6'000, {pay(u"cash"_s, 4'000), pay(u"credit"_s, 6'000)});
        // The entries of S2 cover 90,000 of 100,000 and name no credit. The 10,000 still due
        // becomes the second credit entry: 6,000 + 10,000 = 16,000.
        h.storeSale(u"S2"_s, iraqAt(kDay, 11), 100'000, 10'000, 50'000, {pay(u"cash"_s, 60'000), pay(u"card"_s, 30'000)});
        // QR is counted under the key online, while the fib of S4 keeps its own key.
        h.storeSale(u"S3"_s, iraqAt(kDay, 10), 5'000, 0, 2'000, {pay(u"QR"_s, 5'000)});
        // No recorded cost: its consumed rows cost it.
        h.storeSale(u"S4"_s, iraqAt(kDay, 9), 8'000, 0, 0, {pay(u"fib"_s, 8'000)});
        // Three pieces at 1,000 give S4 a cost of 3,000 in place of its recorded 0.
        h.storeRow(u"C4"_s, u"S4"_s, iraqAt(kDay, 9), 3, 1'000);
        // Last week's sale, part of it returned on the day.
        h.storeSale(u"S0"_s, iraqAt(kDay.addDays(-7), 9), 9'000, 0, 4'000, {pay(u"cash"_s, 9'000)});
        // The refund of 3,000 and the 1,000 of cost given back fall on the reported day, while the
        // 9,000 of S0 stays in its own week.
        h.storeReturn(u"R1"_s, u"S0"_s, iraqAt(kDay, 15), 3'000, 1'000);
        h.storeProduct(u"P1"_s, 1'000);
        h.storeOrder(u"O1"_s, iraqAt(kDay, 13), 25'000, OrderStatus::delivered, {lineOf(u"P1"_s, 2), lineOf(u"P1"_s, 3)});
        int n = 0;
        // Just one of these orders counted by mistake would add 70,000 to the sales, 9,000 to the
        // cost and 1 to the count.
        for (const OrderStatus s : {OrderStatus::pending, OrderStatus::accepted, OrderStatus::preparing, OrderStatus::ready,
                                    OrderStatus::outForDelivery, OrderStatus::cancelled})
            h.storeOrder(u"X"_s + QString::number(++n), iraqAt(kDay, 14), 70'000, s, {lineOf(u"P1"_s, 9)});
        // The payment without a method ends up under installment_cash; the one of 0 adds neither
        // an amount nor an entry.
        h.installmentList = {installment(0, u"cash"_s), installment(50'000, QString())};
    }
};

TEST_F(DailySalesSummaryControllerTest, TheDaysBucketsAreThePartsOfThePaymentSplit)
{
    storeBusyDay();
    auto c = make();
    const DailySalesSummary s = summaryOf(*c, kDay);
    struct Bucket {
        QString key;
        double amount;
        int entries;
    };
    // Position matters here. The keys stand as S1 to S4 first bring them, not by amount: credit
    // with 16,000 comes before card with 30,000.
    const std::vector<Bucket> expected{
        {u"cash"_s, 4'000 + 60'000 + 25'000, 3}, {u"credit"_s, 6'000 + 10'000, 2}, {u"card"_s, 30'000, 1},
        {u"online"_s, 5'000, 1},  {u"fib"_s, 8'000, 1}, {u"installment_cash"_s, 50'000, 1},
    };
    // A wrong size has to stop the test, as the loop below uses one index for both lists.
    ASSERT_EQ(s.paymentMethods.size(), qsizetype(expected.size()));
    double tiles = 0;
    for (qsizetype i = 0; i < s.paymentMethods.size(); ++i) {
        const PaymentMethodSummary &b = s.paymentMethods.at(i);
        EXPECT_EQ(b.method, expected.at(i).key);
        EXPECT_DOUBLE_EQ(b.totalAmountInPrimaryCurrency, expected.at(i).amount) << b.method.toStdString();
        EXPECT_EQ(b.transactionCount, expected.at(i).entries) << b.method.toStdString();
        // Instalments stand beside the day's sales, not within them: 89,000 + 16,000 + 30,000 +
        // 5,000 + 8,000 = 148,000, without the 50,000.
        if (!b.method.startsWith(u"installment_"_s))
            tiles += b.totalAmountInPrimaryCurrency;
    }
    EXPECT_DOUBLE_EQ(tiles, s.totalSalesInPrimaryCurrency) << "the tiles add up to the day's sales";

    // Four sales and the one delivered order; no other order counts.
    EXPECT_EQ(s.transactionCount, 5);
    EXPECT_DOUBLE_EQ(s.totalSalesInPrimaryCurrency, 148'000);
    // Costs 6,000 + 50,000 + 2,000 + 3,000 (its rows) + 5,000 (the order's lines), less the 1,000
    // the day's return gave back.
    EXPECT_DOUBLE_EQ(s.totalCostInPrimaryCurrency, 65'000);
    EXPECT_DOUBLE_EQ(s.totalRefundsInPrimaryCurrency, 3'000) << "a return made that day counts that day";
    // 148,000 of sales less 3,000 refunded less 65,000 of cost.
    EXPECT_DOUBLE_EQ(s.grossProfitInPrimaryCurrency, 80'000);
    EXPECT_DOUBLE_EQ(s.creditSalesInPrimaryCurrency, 16'000);
    EXPECT_DOUBLE_EQ(s.totalInstallmentPaymentsInPrimaryCurrency, 50'000);
    EXPECT_EQ(s.installmentPaymentCount, 1) << "a payment of 0 is ignored";
    EXPECT_FALSE(s.fromThisMachineOnly);
    EXPECT_EQ(s.date, kDay);
}

// Both controllers read the same stored rows. The report gives revenue net of refunds while the
// summary keeps the two apart, so 148,000 - 3,000 = 145,000 is what has to match; cost and gross
// profit match as they are.
TEST_F(DailySalesSummaryControllerTest, TheDaysFiguresAreTheProfitReportsOfThatDay)
{
    storeBusyDay();
    auto c = make();
    const DailySalesSummary s = summaryOf(*c, kDay);
    ProfitReportController profit(h.profitSources());
    h.run(profit.generateReport(kShop, ShopDateUtils::startOfDayIraq(kDay), ShopDateUtils::endOfDayIraq(kDay)));
    const ProfitReportState &p = profit.state();
    EXPECT_EQ(p.numberOfSales, s.transactionCount);
    EXPECT_DOUBLE_EQ(p.totalRevenueInPrimaryCurrency, s.totalSalesInPrimaryCurrency - s.totalRefundsInPrimaryCurrency);
    EXPECT_DOUBLE_EQ(p.totalCogsInPrimaryCurrency, s.totalCostInPrimaryCurrency);
    EXPECT_DOUBLE_EQ(p.grossProfitInPrimaryCurrency, s.grossProfitInPrimaryCurrency);
}

TEST_F(DailySalesSummaryControllerTest, SignedMovementAmountOverEveryType)
{
    // The sign is the effect on the cash in the drawer: 1 puts cash in, -1 takes it out, 0 leaves
    // the sum alone. An initial movement is 0 because the session's opening float already holds
    // that money.
    struct Row {
        CashMovementType type;
        double sign;
    };
    const std::vector<Row> rows{
        {CashMovementType::initial, 0},          {CashMovementType::salePayment, 1},
        {CashMovementType::cardSalePayment, 0},  {CashMovementType::clientPayment, 1},
        {CashMovementType::installmentPayment, 1}, {CashMovementType::refundPayment, -1},
        {CashMovementType::refundToCard, 0},     {CashMovementType::expensePayment, -1},
        {CashMovementType::purchasePayment, -1}, {CashMovementType::salaryPayment, -1},
        {CashMovementType::ownerWithdrawal, -1}, {CashMovementType::ownerDeposit, 1},
        {CashMovementType::cashIn, 1},           {CashMovementType::cashOut, -1},
        {CashMovementType::bankDeposit, 0},      {CashMovementType::bankWithdrawal, 0},
        {CashMovementType::other, 0},
    };
    // A row lost from the table fails here; a new movement type needs both a row and a new count.
    ASSERT_EQ(rows.size(), 17u);
    for (const Row &r : rows) {
        // The type alone decides the sign. A salePayment gives 2,500 and an expensePayment -2,500,
        // whichever sign the amount was stored with.
        for (const double stored : {2'500.0, -2'500.0}) {
            CashMovement m;
            m.type = r.type;
            m.amountInPrimaryCurrency = stored;
            EXPECT_DOUBLE_EQ(signedMovementAmount(m), r.sign * 2'500) << cashMovementTypeToString(r.type).toStdString()
                                                                       << " stored as " << stored;
        }
    }
}

// The opening is what the drawer held when the day began, the closing what it held at the day's
// end, or now if the day is today. A count made at closing wins over a sum of movements.
TEST_F(DailySalesSummaryControllerTest, TheDrawerHoldsWhatItsSessionsSay)
{
    const QDate before = kDay.addDays(-1);
    struct Case {
        const char *name;
        std::function<void(DailySummaryHarness &)> store;
        QDate day;
        double opening;
        double closing;
    };
    const std::vector<Case> cases{
        {"no session that day: both the last count before",
         [&](DailySummaryHarness &h) {
             h.storeSession(u"sess-A"_s, iraqAt(before, 9), 20'000, iraqAt(before, 21), 48'000);
         },
         kDay, 48'000, 48'000},
        {"one session closed with a count",
         [&](DailySummaryHarness &h) {
             h.storeSession(u"sess-A"_s, iraqAt(before, 9), 20'000, iraqAt(before, 21), 30'000);
             // The day opens with the last count, 30,000, not with this session's float of 50,000.
             // It closes with the count of 64,000, although float and movements give 50,000 +
             // 20,000 - 5,000 = 65,000.
             h.storeSession(u"sess-B"_s, iraqAt(kDay, 9), 50'000, iraqAt(kDay, 18), 64'000);
             h.storeMovement(u"m1"_s, u"sess-B"_s, CashMovementType::salePayment, 20'000, iraqAt(kDay, 10));
             h.storeMovement(u"m2"_s, u"sess-B"_s, CashMovementType::expensePayment, 5'000, iraqAt(kDay, 11));
         },
         kDay, 30'000, 64'000},
        {"two sessions: the later one's count",
         [&](DailySummaryHarness &h) {
             // No count comes before this day, so it opens at 0 rather than at the first float.
             h.storeSession(u"sess-A"_s, iraqAt(kDay, 8), 50'000, iraqAt(kDay, 13), 60'000);
             h.storeSession(u"sess-B"_s, iraqAt(kDay, 14), 60'000, iraqAt(kDay, 20), 80'000);
             h.storeSale(u"S1"_s, iraqAt(kDay, 10), 10'000, 0, 0, {pay(u"cash"_s, 10'000)}, u"sess-A"_s);
         },
         kDay, 0, 80'000},
        {"a session open across midnight: its float and movements before midnight",
         [&](DailySummaryHarness &h) {
             h.storeSession(u"sess-N"_s, iraqAt(before, 20), 10'000, iraqAt(kDay, 3), 22'000);
             // This movement repeats the float and is signed 0, so midnight finds 10,000 + 5,000 =
             // 15,000 and not 25,000. The 9,000 by card adds nothing, and the 7,000 comes an hour
             // after midnight.
             h.storeMovement(u"m1"_s, u"sess-N"_s, CashMovementType::initial, 10'000, iraqAt(before, 20));
             h.storeMovement(u"m2"_s, u"sess-N"_s, CashMovementType::salePayment, 5'000, iraqAt(before, 22));
             h.storeMovement(u"m3"_s, u"sess-N"_s, CashMovementType::cardSalePayment, 9'000, iraqAt(before, 23));
             h.storeMovement(u"m4"_s, u"sess-N"_s, CashMovementType::salePayment, 7'000, iraqAt(kDay, 1));
         },
         kDay, 15'000, 22'000},
        {"today with a session open: up to now",
         [&](DailySummaryHarness &h) {
             // Without a closing time or count the balance is worked out up to 20:00: 50,000 +
             // 10,000 - 1,500 = 58,500.
             h.storeSession(u"sess-T"_s, iraqAt(kToday, 8), 50'000, {}, {}, 10'000);
             h.storeMovement(u"m1"_s, u"sess-T"_s, CashMovementType::salePayment, 10'000, iraqAt(kToday, 9));
             h.storeMovement(u"m2"_s, u"sess-T"_s, CashMovementType::refundPayment, 1'500, iraqAt(kToday, 19));
         },
         kToday, 0, 58'500},
    };
    for (const Case &c : cases) {
        // The cases reuse ids such as sess-A with other figures, so each one needs a harness of
        // its own.
        DailySummaryHarness fresh{iraqAt(kToday, 20)};
        c.store(fresh);
        DailySalesSummaryController controller(fresh.summarySources(), kShop);
        // The constructor's fetch of today may still be under way here; the fetch started last
        // decides the state.
        fresh.run(controller.fetchSummaryForDate(c.day));
        ASSERT_TRUE(controller.state().summary) << c.name;
        EXPECT_DOUBLE_EQ(controller.state().summary->openingBalanceInPrimaryCurrency, c.opening) << c.name;
        EXPECT_DOUBLE_EQ(controller.state().summary->closingBalanceInPrimaryCurrency, c.closing) << c.name;
        EXPECT_FALSE(controller.state().summary->fromThisMachineOnly) << c.name;
    }
}

TEST_F(DailySalesSummaryControllerTest, ASessionWhoseMovementsAreNotHereYetMarksTheSummary)
{
    // The session record carries 10,000 that no stored movement accounts for. Just the float can
    // be counted, and the summary is marked; the drawer case with the same session and its
    // movements is not.
    h.storeSession(u"sess-T"_s, iraqAt(kToday, 8), 50'000, {}, {}, 10'000);
    auto c = make();
    ASSERT_TRUE(c->state().summary);
    EXPECT_TRUE(c->state().summary->fromThisMachineOnly);
    EXPECT_DOUBLE_EQ(c->state().summary->closingBalanceInPrimaryCurrency, 50'000);
}

TEST_F(DailySalesSummaryControllerTest, AFailingMovementReadFailsTheSummary)
{
    // Still open when the day ends: its movements count in the closing balance.
    h.storeSession(u"sess-B"_s, iraqAt(kDay, 9), 50'000, iraqAt(kDay.addDays(1), 2), 64'000);
    h.storeSale(u"S1"_s, iraqAt(kDay, 10), 10'000, 0, 0, {pay(u"cash"_s, 10'000)}, u"sess-B"_s);
    DailySalesSummaryController::Sources s = h.summarySources();
    bool fail = false;
    // The copy is taken before the member is replaced, otherwise the wrapper would end up calling
    // itself.
    auto read = s.sessionMovements;
    s.sessionMovements = [&fail, read](QString sessionId, QString shopId) {
        // The flag is captured by reference, so the test can switch the failure on after the
        // controller has taken its sources.
        if (fail)
            throw std::runtime_error("the movements box is unreadable");
        return read(std::move(sessionId), std::move(shopId));
    };
    auto c = make(std::move(s));
    // A good fetch comes first, so that the state holds a summary and a date the failing one must
    // leave alone.
    const DailySalesSummary today = summaryOf(*c, kToday);
    fail = true;
    h.run(c->fetchSummaryForDate(kDay));
    EXPECT_EQ(c->state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(c->state().isLoading);
    EXPECT_EQ(c->state().summary, today) << "the former summary stays with its date";
    EXPECT_EQ(c->state().selectedDate, kToday);
}

// Qt takes the message handler as a plain function pointer, which can carry no captures, so the
// list is reached through this global. While it is null, keepMessage drops what it gets.
QStringList *g_logged = nullptr;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_logged)
        g_logged->append(message);
}

TEST_F(DailySalesSummaryControllerTest, AMalformedEntryIsSkippedAndLogged)
{
    // A method of 7 is not a string, so that entry is skipped. The whole 6,000 paid for S1 still
    // goes to cash, not just the 2,000 its valid entry names.
    h.storeSale(u"S1"_s, iraqAt(kDay, 10), 6'000, 0, 0, {pay(QVariant(7), 2'000), pay(u"cash"_s, 2'000)});
    h.storeSale(u"S2"_s, iraqAt(kDay, 11), 3'000, 0, 0, {pay(u"card"_s, u"3000"_s)});
    auto c = make();
    QStringList logged;
    g_logged = &logged;
    // Installed after make(), so that messages of the first fetch are not counted. The former
    // handler returns and the global is cleared before the local list goes out of scope.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const DailySalesSummary s = summaryOf(*c, kDay);
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    EXPECT_EQ(s.transactionCount, 2);
    ASSERT_TRUE(s.paymentMethod(u"cash"_s));
    // S2's only entry took no share: its paid part is cash.
    EXPECT_DOUBLE_EQ(s.paymentMethod(u"cash"_s)->totalAmountInPrimaryCurrency, 9'000);
    EXPECT_FALSE(s.paymentMethod(u"card"_s));
    EXPECT_EQ(logged.filter(u"takes no share"_s).size(), 2) << logged.join(u"\n"_s).toStdString();
}

TEST_F(DailySalesSummaryControllerTest, AnOlderFetchEndingLastChangesNothing)
{
    h.storeSale(u"S1"_s, iraqAt(kDay, 10), 10'000, 0, 0, {pay(u"cash"_s, 10'000)});
    DailySalesSummaryController::Sources s = h.summarySources();
    auto load = s.salesPeriod;
    FakeClock *clock = h.clock.get();
    // After its wait the coroutine still reads load and clock from this lambda object. The
    // controller keeps the object among its sources, and c lives until the test ends.
    s.salesPeriod = [load, clock](QString shop, QDateTime start, QDateTime end) -> QCoro::Task<SalesPeriodData> {
        // The day of 10 March answers slowly.
        if (ShopDateUtils::iraqDate(start) == kDay)
            co_await clock->sleep(std::chrono::seconds(5));
        co_return co_await load(std::move(shop), std::move(start), std::move(end));
    };
    auto c = make(std::move(s));
    // The controller is a parameter and not a capture because a coroutine keeps its parameters in
    // its frame, while captures would vanish with this temporary lambda at the first suspension.
    RunningTask<bool> older([](DailySalesSummaryController &ctl) -> QCoro::Task<bool> {
        co_await ctl.fetchSummaryForDate(kDay);
        co_return true;
    }(*c));
    // The fetch for 14 March is not delayed, so it ends while the older one still waits on the
    // fake clock.
    h.run(c->fetchSummaryForDate(kToday.addDays(-1)));
    EXPECT_EQ(c->state().selectedDate, kToday.addDays(-1));
    EXPECT_FALSE(c->state().isLoading);
    // Six seconds get past the sleep of five, and the older fetch finishes with one sale in hand.
    // Were it applied, the state would show 10 March and a count of 1.
    h.clock->advance(std::chrono::seconds(6));
    older.result();
    EXPECT_EQ(c->state().selectedDate, kToday.addDays(-1));
    ASSERT_TRUE(c->state().summary);
    EXPECT_EQ(c->state().summary->date, kToday.addDays(-1));
    EXPECT_EQ(c->state().summary->transactionCount, 0);
}

} // namespace
} // namespace norvale::test
