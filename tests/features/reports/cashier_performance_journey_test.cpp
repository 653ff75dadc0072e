// The employee performance report end to end on the embedded backend: two cashiers of one till
// sell through the completion, each on a drawer session of their own, and the second takes back
// goods the first sold; the report reads them through the sales facts and the drawer sessions.

#include "features/returns/return_fixture.h"

#include "features/employees/data/employee_local_records.h"
#include "features/employees/domain/employee.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/cashier_performance_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kAli = u"cashier-ali"_s;
const QString kSara = u"cashier-sara"_s;

class CashierPerformanceJourneyTest : public ReturnFixture {
protected:
    void SetUp() override
    {
        // The base runs first because the till below is built on the cloud it shares.
        ReturnFixture::SetUp();
        // One till serves both cashiers. Only the signed-in account changes between shifts, so a
        // row can go to the right person only through the ids stored on sales and sessions.
        owned = std::make_unique<ReturnTill>(cloud, kShop);
        orders = std::make_shared<OnlineOrdersRepository>(till().machine.database, *till().machine.local,
                                                          *till().machine.sync, &till().machine.auth, till().env);
        FinancialFactsService::Sources s;
        s.sales = till().sales;
        s.orders = orders;
        s.returns = till().returns;
        s.local = till().machine.local.get();
        // A fixed rate keeps the facts the same from run to run. The amounts asserted below are
        // all in dinars.
        s.currentRate = [] { return 1500.0; };
        facts = std::make_shared<FinancialFactsService>(std::move(s));
        // The records use the same ids that later sign in and open drawers. The Arabic names
        // expected on the rows come from here.
        for (const auto &[id, name] : QList<std::pair<QString, QString>>{{kAli, u"علي"_s}, {kSara, u"سارة"_s}})
            EmployeeLocalRecords(*till().machine.local)
                .saveEmployee(kShop, Employee{id, kShop, name, u"Cashier"_s, std::nullopt, true, clock.now()});
    }

    ReturnTill &till() { return *owned; }

    CashierPerformanceController::Sources sources()
    {
        CashierPerformanceController::Sources s;
        s.facts = facts;
        const std::shared_ptr<CashDrawerRepository> drawer = till().cash;
        // The lambda holds the repository by shared pointer, while the local storage below is
        // captured raw and belongs to the till. A controller made from these sources must
        // therefore not outlive the fixture's till.
        s.sessions = [drawer](QString shop, Timestamp start, Timestamp end) {
            return drawer->getSessionsForDateRange(std::move(shop), start, end);
        };
        LocalStorageService *local = till().machine.local.get();
        s.employees = [local](const QString &shop) { return EmployeeLocalRecords(*local).getAllEmployees(shop); };
        s.storedSale = [local](const QString &shop, const QString &saleId) {
            return SaleLocalRecords(*local).getSale(shop, saleId);
        };
        // The deleter does nothing because the clock is a member of the fixture. The controller
        // then sees each advance the test makes, which is what lets an open drawer be measured up
        // to now.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // The signed-in account of the till becomes the cashier's, who opens a drawer.
    QString startShift(const QString &cashier)
    {
        // Signing in comes before the drawer opens, so the sales and returns that follow are
        // processed under this cashier. The drawer starts with 0 in it, and its id is handed back
        // for closing.
        till().machine.auth.signIn(cashier);
        return *till().run(till().cash->openSession(kShop, cashier, 0)).id;
    }

    Sale sell(const QString &productId, int quantity, double price)
    {
        // The cash paid equals the total, so no change is due: 3 at 10,000 is a payment of 30,000.
        const double total = quantity * price;
        const std::optional<Sale> sale =
            till().complete(request({line(productId, quantity, price)}, total, total, {payment(u"cash"_s, total)}));
        EXPECT_TRUE(sale);
        // The stored copy is returned, not the completion's result, because a later return needs
        // the sale as the till keeps it. After a failed completion an empty sale comes back
        // without an id, and giveBack must not be called with it.
        return sale ? storedSale(till(), *sale->id) : Sale{};
    }

    void giveBack(const Sale &sale, double quantity)
    {
        // The sale is read again by id so that the return starts from its current stored state.
        // The original must be set before a quantity can be chosen for one of its lines.
        till().returnController->setOriginalSale(storedSale(till(), *sale.id));
        till().returnController->updateReturnQuantity(sale.items[0], quantity);
        ASSERT_TRUE(till().process()) << till().returnController->state().error.value_or(QString()).toStdString();
    }

    // Declared first and so destroyed last: the orders repository and the facts service below were
    // built on parts of this till.
    std::unique_ptr<ReturnTill> owned;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<FinancialFactsService> facts;
};

TEST_F(CashierPerformanceJourneyTest, AReturnTakenBackByOneCashierLowersTheSellersRowAndTheTeamIsTheIncomeStatement)
{
    // Offline, so the whole journey has to work from what the till stores locally.
    till().machine.setOnline(false);
    product(till(), u"P"_s, 40, 4'000);
    product(till(), u"Q"_s, 40, 1'000);
    const QDate day = ShopDateUtils::iraqDate(clock.now().toDateTime());

    const QString aliShift = startShift(kAli);
    // Ali sells 3 × 10,000 and then 2 × 2,500, which makes 35,000 over two sales.
    const Sale aliSale = sell(u"P"_s, 3, 10'000);
    sell(u"Q"_s, 2, 2'500);
    // These four hours are Ali's whole session and come back as his work duration.
    clock.advance(std::chrono::hours(4));
    // Ali counts 500 dinars short.
    const std::optional<CashDrawerSession> open = till().run(till().cash->getCurrentOpenSession(kShop));
    ASSERT_TRUE(open);
    // The count is derived from the session's own expected amount, so the difference is -500
    // whatever the drawer should hold.
    const CashDrawerSession aliClosed = till().cash->closeSession(aliShift, kShop, kAli, open->expectedIqd() - 500);
    ASSERT_TRUE(aliClosed.differenceIqd);
    EXPECT_DOUBLE_EQ(*aliClosed.differenceIqd, -500);

    // Half an hour passes with no drawer open. It must appear in neither cashier's work duration.
    clock.advance(std::chrono::minutes(30));
    startShift(kSara);
    sell(u"Q"_s, 4, 2'500);
    clock.advance(std::chrono::hours(1));
    // One of Ali's three units of P comes back while Sara is signed in, so the return's processor
    // and the sale's seller are different people.
    giveBack(aliSale, 1);
    ASSERT_EQ(storedReturns(till()).size(), 1);
    EXPECT_EQ(storedReturns(till()).first().processedByEmployeeId, kSara);
    // The refund is taken from the stored return and not written as a number. The
    // greater-than-zero check keeps the later comparisons from passing on an empty refund.
    const double refund = storedReturns(till()).first().refundAmountInPrimaryCurrency;
    ASSERT_GT(refund, 0);

    CashierPerformanceController report(kShop, sources());
    // Both ends are the start of the same shop day, so the report covers that one day. The facts
    // further down are asked for with the dates the controller ended up with.
    drive(report.loadReport(ShopDateUtils::startOfDayIraq(day), ShopDateUtils::startOfDayIraq(day)), clock);
    ASSERT_TRUE(report.state().report) << report.state().errorMessage.value_or(QString()).toStdString();
    const CashierPerformanceReportModel &r = *report.state().report;
    ASSERT_EQ(r.employees.size(), 2);

    // These point into the report's own list and hold only while the controller's state is left as
    // it is.
    const CashierPerformance *ali = nullptr;
    const CashierPerformance *sara = nullptr;
    for (const CashierPerformance &row : r.employees) {
        if (row.employeeId == kAli)
            ali = &row;
        if (row.employeeId == kSara)
            sara = &row;
    }
    ASSERT_TRUE(ali && sara);
    EXPECT_EQ(ali->employeeName, u"علي"_s);
    EXPECT_EQ(ali->salesCount, 2);
    EXPECT_DOUBLE_EQ(ali->netSales, 30'000 + 5'000 - refund) << "the seller answers for the goods that came back";
    EXPECT_EQ(ali->returnsCount, 1);
    EXPECT_DOUBLE_EQ(ali->refundedAmount, refund);
    EXPECT_EQ(ali->sessionsCount, 1);
    EXPECT_DOUBLE_EQ(ali->cashDifference, -500);
    EXPECT_EQ(ali->workDuration, std::chrono::hours(4));
    EXPECT_EQ(sara->employeeName, u"سارة"_s);
    EXPECT_DOUBLE_EQ(sara->netSales, 10'000) << "taking the goods back costs her nothing";
    EXPECT_EQ(sara->returnsCount, 0);
    EXPECT_EQ(sara->sessionsCount, 1);
    EXPECT_EQ(sara->workDuration, std::chrono::hours(1)) << "her open drawer counts to now";

    // The totals are checked against facts read separately for the same period, so the report and
    // the income figures cannot drift apart unnoticed.
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kShop, report.state().startDate, report.state().endDate), clock);
    EXPECT_DOUBLE_EQ(r.totals.totalNetSales, f.netPosRevenue);
    EXPECT_DOUBLE_EQ(r.totals.totalGrossProfit, f.netPosRevenue - f.posCogs);
    EXPECT_EQ(r.totals.totalSalesCount, f.posSaleCount);
    // Ali's 35,000 less the refund still stands above Sara's 10,000, so he leads even after the
    // return.
    EXPECT_EQ(r.employees.first().employeeId, kAli) << "the highest net sales first";
}

} // namespace
} // namespace norvale::test
