/*
 * Tests ProfitReportController in two settings. In the first, its reads are lambdas that answer
 * from fields on the fixture, so a test sets those fields, runs a report and compares
 * controller->state(). In the second, the sales figures come from a FinancialFactsService over
 * repositories on one local machine, and the other reads return nothing. Both settings run
 * generateReport through drive with a fake clock, so waits take no real time and overlapping
 * requests end in a chosen order.
 */
#include "features/reports/application/profit_report_controller.h"

#include "core/data/repo_test_fixture.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"
#include "support/running_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Stands for the shop, its owner and the employee alike, so the records stored below all refer to
// the same id.
const QString kShop = u"owner1"_s;
// 15 March 2026, 10:00 in Iraq.
const QDateTime kNow = QDateTime(QDate(2026, 3, 15), QTime(10, 0), QTimeZone(3 * 3600)).toUTC();

QDateTime dayStart(QDate d) { return ShopDateUtils::startOfDayIraq(d); }
QDateTime dayEnd(QDate d) { return ShopDateUtils::endOfDayIraq(d); }

// Gross profit is worked out here, so the three amounts agree: 1,000,000 of revenue with 600,000
// of cost gives 400,000. The two counts stay separate because the report adds them up itself.
CoreSalesFacts factsOf(double revenue, double cogs, int pos = 0, int online = 0)
{
    CoreSalesFacts f;
    f.netRevenue = revenue;
    f.totalCogs = cogs;
    f.grossProfit = revenue - cogs;
    f.posSaleCount = pos;
    f.deliveredOnlineOrderCount = online;
    return f;
}

// The id comes from the amount, so 150,000 becomes "E150000". Two expenses of the same amount in
// one list would share an id.
ExpenseRecord expense(double amount, ExpenseType type = ExpenseType::general)
{
    ExpenseRecord e;
    e.id = u"E"_s + QString::number(amount);
    e.amountInPrimaryCurrency = amount;
    e.expenseType = type;
    return e;
}

// The id joins the product and the signed change, as in "P10-3", which keeps the two P1 recounts
// of -2 and 3 apart. The time matters, because one case places a movement just outside the period.
InventoryMovement movement(const QString &product, InventoryMovementType type, int change, const QDateTime &at)
{
    InventoryMovement m;
    m.id = product + QString::number(change);
    m.productId = product;
    m.type = type;
    m.quantityChange = change;
    m.timestamp = Timestamp::fromDateTime(at);
    return m;
}

InstallmentPayment payment(double amount)
{
    InstallmentPayment p;
    p.planId = u"PL1"_s;
    p.shopId = kShop;
    p.amount = amount;
    return p;
}

// The controller over fakes of its reads; each facts read may wait on the fake clock first.
class ProfitReportControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(Timestamp::fromDateTime(kNow));
        controller = std::make_unique<ProfitReportController>(sources());
    }

    ProfitReportController::Sources sources()
    {
        ProfitReportController::Sources s;
        // Each call records the period it was asked for before it can wait or fail, so refused
        // reads are listed too. The answer and the failure flag are copied before the wait, so a
        // test may change the fields for its next request while this one is still pending.
        s.facts = [this](QString, QDateTime start, QDateTime end) -> QCoro::Task<CoreSalesFacts> {
            factsAsked.append({start, end});
            const CoreSalesFacts answer = facts;
            const bool fail = factsFail;
            // Waits are handed out in call order, one per read. Once the list is empty, reads
            // answer without touching the clock.
            const std::chrono::milliseconds wait = delays.isEmpty() ? std::chrono::milliseconds(0) : delays.takeFirst();
            if (wait.count() > 0)
                co_await clock.sleep(wait);
            if (fail)
                throw std::runtime_error("facts unreadable");
            co_return answer;
        };
        s.expenses = [this](QString, Timestamp, Timestamp) -> QCoro::Task<QList<ExpenseRecord>> { co_return QList<ExpenseRecord>(expenses); };
        // The asked period is ignored and the whole list is returned. The controller itself must
        // therefore drop a movement that falls outside the period, which one case of the table
        // relies on.
        s.movements = [this](QString, QDateTime, QDateTime) -> QCoro::Task<QList<InventoryMovement>> {
            co_return QList<InventoryMovement>(movements);
        };
        // A plain function and not a task. A product absent from the hash has no known cost, as
        // with GONE in the table.
        s.productCosts = [this](QString) {
            ++productReads;
            return costs;
        };
        s.installmentPayments = [this](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
            if (installmentsFail)
                throw std::runtime_error("no payments");
            co_return QList<InstallmentPayment>(installments);
        };
        return s;
    }

    // Takes whole Iraqi days, both ends included, and returns once the report has ended, so the
    // state can be read straight after.
    void report(QDate first, QDate last) { drive(controller->generateReport(kShop, dayStart(first), dayEnd(last)), clock); }

    FakeClock clock;
    CoreSalesFacts facts;
    bool factsFail = false;
    QList<std::chrono::milliseconds> delays;
    QList<std::pair<QDateTime, QDateTime>> factsAsked;
    QList<ExpenseRecord> expenses;
    QList<InventoryMovement> movements;
    QHash<QString, double> costs;
    int productReads = 0;
    QList<InstallmentPayment> installments;
    bool installmentsFail = false;
    // Declared last and so destroyed first, while the clock and the lists that its sources reach
    // through the fixture still exist.
    std::unique_ptr<ProfitReportController> controller;
};

// One controller serves all the cases in turn, so every fixture list is set again for each case
// and a figure left over from the one before would show as a mismatch.
TEST_F(ProfitReportControllerTest, TheFiguresOfAPeriod)
{
    const QDate first(2026, 3, 1);
    const QDate last(2026, 3, 15);
    // 10 March at 01:00 in Iraq, well within the period from 1 to 15 March.
    const QDateTime inside = dayStart(QDate(2026, 3, 10)).addSecs(3600);
    struct Case {
        const char *name;
        CoreSalesFacts facts;
        QList<ExpenseRecord> expenses;
        QList<InventoryMovement> movements;
        QList<InstallmentPayment> installments;
        int sales;
        double revenue, gross, grossMargin, expensesTotal, damage, net, netMargin;
        int expenseCount, incidents;
        double collected;
        int payments;
    };
    // In the first case gross is 1,000,000 - 600,000 = 400,000, or 40%. Three lost units of P10 at
    // 10,000 cost 30,000, so net is 400,000 - 150,000 - 30,000 = 220,000, or 22%. In the supplier
    // case both expenses are counted, but only 10,000 is subtracted: 50,000 - 10,000 = 40,000.
    const std::vector<Case> cases{
        {"the worked example", factsOf(1'000'000, 600'000, 2, 0), {expense(150'000)},
         {movement(u"P10"_s, InventoryMovementType::adjustmentOut, -3, inside)}, {},
         2, 1'000'000, 400'000, 40.0, 150'000, 30'000, 220'000, 22.0, 1, 1, 0, 0},
        {"no revenue: margins 0, net the costs' negative", factsOf(0, 0), {expense(20'000)},
         {movement(u"P10"_s, InventoryMovementType::adjustmentOut, -1, inside)}, {},
         0, 0, 0, 0, 20'000, 10'000, -30'000, 0, 1, 1, 0, 0},
        {"a supplier payment counts in the number only", factsOf(100'000, 50'000, 1),
         {expense(500'000, ExpenseType::purchasePayment), expense(10'000)}, {}, {},
         1, 100'000, 50'000, 50.0, 10'000, 0, 40'000, 40.0, 2, 0, 0, 0},
        {"a stock-in adjustment and a sale are no loss; a recount below 0 is", factsOf(100'000, 0, 1), {},
         {movement(u"P10"_s, InventoryMovementType::adjustmentIn, 5, inside),
          movement(u"P10"_s, InventoryMovementType::sale, -4, inside),
          movement(u"P1"_s, InventoryMovementType::recount, -2, inside),
          movement(u"P1"_s, InventoryMovementType::recount, 3, inside),
          movement(u"GONE"_s, InventoryMovementType::adjustmentOut, -7, inside)}, {},
         1, 100'000, 100'000, 100.0, 0, 2'000, 98'000, 98.0, 0, 2, 0, 0},
        {"a loss after the period's last day is not the period's", factsOf(0, 0), {},
         {movement(u"P10"_s, InventoryMovementType::adjustmentOut, -1, dayEnd(last).addMSecs(1))}, {},
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"instalments are apart from the profit", factsOf(200'000, 100'000, 1), {}, {},
         {payment(50'000), payment(25'000)}, 1, 200'000, 100'000, 50.0, 0, 0, 100'000, 50.0, 0, 0, 75'000, 2},
        {"two sales and one delivered order are three", factsOf(30'000, 0, 2, 1), {}, {}, {},
         3, 30'000, 30'000, 100.0, 0, 0, 30'000, 100.0, 0, 0, 0, 0},
    };
    // Unit costs for the losses. In the mixed case the P1 recount of -2 costs 2 x 1,000 = 2,000.
    // GONE has no entry here, so it adds nothing to the cost but still makes the second incident.
    costs = {{u"P10"_s, 10'000}, {u"P1"_s, 1'000}};
    for (const Case &c : cases) {
        facts = c.facts;
        expenses = c.expenses;
        movements = c.movements;
        installments = c.installments;
        report(first, last);
        const ProfitReportState &s = controller->state();
        EXPECT_EQ(s.numberOfSales, c.sales) << c.name;
        EXPECT_DOUBLE_EQ(s.totalRevenueInPrimaryCurrency, c.revenue) << c.name;
        EXPECT_DOUBLE_EQ(s.grossProfitInPrimaryCurrency, c.gross) << c.name;
        // Margins come from a division, so they are compared within a tolerance and not exactly.
        EXPECT_NEAR(s.grossMargin, c.grossMargin, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(s.totalExpensesInPrimaryCurrency, c.expensesTotal) << c.name;
        EXPECT_DOUBLE_EQ(s.totalDamageCostInPrimaryCurrency, c.damage) << c.name;
        EXPECT_DOUBLE_EQ(s.netProfitInPrimaryCurrency, c.net) << c.name;
        EXPECT_NEAR(s.netMargin, c.netMargin, 1e-9) << c.name;
        EXPECT_EQ(s.numberOfExpenses, c.expenseCount) << c.name;
        EXPECT_EQ(s.numberOfDamageIncidents, c.incidents) << c.name;
        EXPECT_DOUBLE_EQ(s.totalInstallmentPaymentsInPrimaryCurrency, c.collected) << c.name;
        EXPECT_EQ(s.installmentPaymentCount, c.payments) << c.name;
        EXPECT_FALSE(s.isLoading) << c.name;
        EXPECT_FALSE(s.errorMessage) << c.name;
    }
}

// Both end days count, so 366 days reach back 365 days from the end: 15 March 2025 to 15 March
// 2026. A longer request loses its earliest days and keeps its end, while 30 days pass unchanged
// and start on 14 February.
TEST_F(ProfitReportControllerTest, ThePeriodIsCappedAt366Days)
{
    const QDate end(2026, 3, 15);
    struct Case {
        int days;
        QDateTime start;
    };
    const std::vector<Case> cases{
        {400, dayStart(end.addDays(-365))},
        {366, dayStart(end.addDays(-365))},
        {30, dayStart(end.addDays(-29))},
    };
    for (const Case &c : cases) {
        factsAsked.clear();
        // A period of c.days days that includes its end starts c.days - 1 days earlier.
        report(end.addDays(-(c.days - 1)), end);
        EXPECT_EQ(controller->state().startDate, c.start) << c.days;
        EXPECT_EQ(controller->state().endDate, dayEnd(end)) << c.days;
        // The list was cleared for this case, so a single entry means one facts read per report.
        // It also guards the call to first() below.
        ASSERT_EQ(factsAsked.size(), 1);
        EXPECT_EQ(factsAsked.first().first, c.start) << c.days << ": the figures cover the capped period";
    }
}

// A good report comes first, so that there are figures to keep. The second asks for another period
// and fails, and the 500,000 and 4 sales of the first must still stand beside the message.
TEST_F(ProfitReportControllerTest, AFailingReadKeepsTheFormerFiguresWithTheMessage)
{
    facts = factsOf(500'000, 200'000, 4);
    report(QDate(2026, 3, 1), QDate(2026, 3, 15));
    ASSERT_DOUBLE_EQ(controller->state().totalRevenueInPrimaryCurrency, 500'000);
    factsFail = true;
    report(QDate(2026, 3, 14), QDate(2026, 3, 14));
    const ProfitReportState &s = controller->state();
    // The user sees a general "something went wrong, try again" and not the text of the exception.
    EXPECT_EQ(s.errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(s.isLoading);
    EXPECT_DOUBLE_EQ(s.totalRevenueInPrimaryCurrency, 500'000);
    EXPECT_EQ(s.numberOfSales, 4);
    // A failed instalment read alone hides the instalments and nothing else.
    factsFail = false;
    installmentsFail = true;
    report(QDate(2026, 3, 1), QDate(2026, 3, 15));
    // The facts read worked this time, so the message left by the failed run must be gone as well.
    EXPECT_FALSE(controller->state().errorMessage);
    EXPECT_EQ(controller->state().installmentPaymentCount, 0);
    EXPECT_DOUBLE_EQ(controller->state().totalRevenueInPrimaryCurrency, 500'000);
}

// The older request waits 5,000 ms and the newer 100 ms, so the newer ends first. When the older
// one ends, its 111 must not replace the 222 or bring back the February period.
TEST_F(ProfitReportControllerTest, AnOlderRequestEndingLastChangesNothing)
{
    delays = {std::chrono::milliseconds(5000), std::chrono::milliseconds(100)};
    facts = factsOf(111, 0, 1);
    // The controller is passed as a parameter because this lambda object is gone after the
    // statement while its coroutine still waits. A parameter lives in the coroutine's frame, but a
    // capture would be left dangling. The task also has to start while facts still holds 111,
    // since the read copies its answer when called.
    RunningTask<bool> older([](ProfitReportController &c) -> QCoro::Task<bool> {
        co_await c.generateReport(kShop, dayStart(QDate(2026, 2, 1)), dayEnd(QDate(2026, 2, 28)));
        co_return true;
    }(*controller));
    facts = factsOf(222, 0, 2);
    report(QDate(2026, 3, 1), QDate(2026, 3, 15));
    // The newer report is complete and no longer loading before the clock is moved past the older
    // one's wait.
    EXPECT_DOUBLE_EQ(controller->state().totalRevenueInPrimaryCurrency, 222);
    EXPECT_FALSE(controller->state().isLoading);
    // 6,000 ms is more than the older read's 5,000 ms, so its answer arrives now and the checks
    // below see what it did to the state.
    clock.advance(std::chrono::milliseconds(6000));
    older.result();
    EXPECT_DOUBLE_EQ(controller->state().totalRevenueInPrimaryCurrency, 222);
    EXPECT_EQ(controller->state().startDate, dayStart(QDate(2026, 3, 1)));
}

// A change has three meanings: a field not assigned keeps its value, one given a value takes it,
// and one given an empty optional of its own type is set to none. That is why the empty optionals
// below are spelled out with their type.
TEST_F(ProfitReportControllerTest, TheStateCopiesFieldByFieldAndSetsOptionalsBackToNone)
{
    ProfitReportState s;
    ProfitReportState::Changes c;
    c.startDate = std::optional<QDateTime>(kNow);
    c.errorMessage = std::optional<QString>(u"x"_s);
    c.numberOfSales = 3;
    const ProfitReportState set = s.copyWith(c);
    EXPECT_EQ(set.startDate, kNow);
    EXPECT_EQ(set.numberOfSales, 3);
    ProfitReportState::Changes back;
    back.startDate = std::optional<QDateTime>();
    back.errorMessage = std::optional<QString>();
    const ProfitReportState cleared = set.copyWith(back);
    EXPECT_FALSE(cleared.startDate);
    EXPECT_FALSE(cleared.errorMessage);
    EXPECT_EQ(cleared.numberOfSales, 3) << "a field not given keeps its value";
    EXPECT_NE(set, cleared);
    // The text starts with the counts and ends with the loading flag and message. A whole amount
    // is written without decimals and a missing message as null.
    EXPECT_TRUE(set.toString().startsWith(u"ProfitReportState(numberOfSales: 3, totalRevenueInPrimaryCurrency: 0,"_s));
    EXPECT_TRUE(cleared.toString().endsWith(u"isLoading: false, errorMessage: null)"_s));
}

// The controller over the real sales facts of a machine.
class ProfitReportOverFactsTest : public ::testing::Test {
protected:
    // The shop's cloud record is written before the machine is made, and the repositories take the
    // machine's database, store and sync by reference, so this order has to stay. Everything but
    // the sales facts is empty, so the report shows only what the stored sales and returns
    // produce.
    void SetUp() override
    {
        clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 2), QTime(10, 0), QTimeZone(3 * 3600))));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        const RepositoryEnvironment env{&clock, &machine->connectivity};
        sales = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        orders = std::make_shared<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync,
                                                          &machine->auth, env);
        returns = std::make_shared<ReturnRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        sales->markSalesBoxWhole(kShop);
        machine->setOnline(false);
        FinancialFactsService::Sources fs;
        fs.sales = sales;
        fs.orders = orders;
        fs.returns = returns;
        fs.local = machine->local.get();
        // A constant rate, so two reports can differ only through the stored records.
        fs.currentRate = [] { return 1500.0; };
        service = std::make_shared<FinancialFactsService>(fs);
        ProfitReportController::Sources s;
        s.facts = [this](QString shop, QDateTime start, QDateTime end) {
            return service->coreSalesFacts(std::move(shop), std::move(start), std::move(end));
        };
        s.expenses = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<ExpenseRecord>> { co_return {}; };
        s.movements = [](QString, QDateTime, QDateTime) -> QCoro::Task<QList<InventoryMovement>> { co_return {}; };
        s.productCosts = [](QString) { return QHash<QString, double>(); };
        s.installmentPayments = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
            co_return {};
        };
        controller = std::make_unique<ProfitReportController>(s);
    }

    // Writes sale S1 on each call: two units at 5,000, a total of 10,000. A second call with other
    // amounts stands for the same sale as it looks after a return. The cost given is what remains
    // on the sale, not its first cost.
    void storeSale(double cost, double refunded)
    {
        Sale s;
        s.id = u"S1"_s;
        s.shopId = kShop;
        s.employeeId = kShop;
        s.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(11, 0), QTimeZone(3 * 3600)));
        s.totalInPrimaryCurrency = 10000;
        s.finalTotalAmount = 10000;
        s.paidInPrimaryCurrency = 10000;
        s.costInPrimaryCurrency = cost;
        s.refundedInPrimaryCurrency = refunded;
        s.hasReturns = refunded > 0;
        CartItem line;
        line.productId = u"P"_s;
        line.name = u"منتج"_s;
        line.quantity = 2;
        line.pricesIqd = {{u"retail"_s, 5000}};
        s.items = {line};
        SaleLocalRecords(*machine->local).saveSale(kShop, s);
    }

    // Returns a copy, so a result kept by the test is not changed by the next report.
    ProfitReportState march()
    {
        drive(controller->generateReport(kShop, dayStart(QDate(2026, 3, 1)), dayEnd(QDate(2026, 3, 31))), clock);
        return controller->state();
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    // The repositories below hold pointers into this machine, so it is declared before them and
    // destroyed after them.
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<FinancialFactsService> service;
    std::unique_ptr<ProfitReportController> controller;
};

// March first shows 10,000 of revenue and 10,000 - 6,000 = 4,000 of profit. In April one of the
// two units comes back, refunding 5,000 and 3,000 of cost. Reading only the changed sale would
// turn March into 5,000 and 2,000, so the report has to use the return's own date and amounts.
TEST_F(ProfitReportOverFactsTest, AnAprilReturnOfAMarchSaleLeavesMarchAlone)
{
    storeSale(6000, 0);
    const ProfitReportState before = march();
    ASSERT_DOUBLE_EQ(before.totalRevenueInPrimaryCurrency, 10000);
    ASSERT_DOUBLE_EQ(before.grossProfitInPrimaryCurrency, 4000);

    ReturnTransaction r;
    r.id = u"R1"_s;
    r.shopId = kShop;
    r.originalSaleId = u"S1"_s;
    r.processedByEmployeeId = kShop;
    r.refundAmountInPrimaryCurrency = 5000;
    r.originalRefundAmount = 5000;
    r.refundedCogsInPrimaryCurrency = 3000;
    r.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 4, 5), QTime(9, 30), QTimeZone(3 * 3600)));
    CartItem line;
    line.productId = u"P"_s;
    line.name = u"منتج"_s;
    line.quantity = 1;
    r.returnedItems = {line};
    machine->local->saveReturn(kShop, r.toMap());
    // The sale as the return leaves it: cost 6,000 - 3,000 = 3,000, with 5,000 refunded.
    storeSale(3000, 5000);

    // Compares the whole state, so counts, margins and dates must match as well as the two amounts
    // checked above.
    EXPECT_EQ(march(), before);
}

} // namespace
} // namespace norvale::test
