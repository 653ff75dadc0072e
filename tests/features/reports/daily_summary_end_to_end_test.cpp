// A day of a shop recorded through the application's own services on the embedded backend: the
// daily summary and the profit report of that day show the same figures, the tiles add up to the
// day's sales, and the drawer closes on the session's count.

#include "features/returns/return_fixture.h"

#include "features/discounts/domain/discount.h"
#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/daily_sales_summary_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/profit_report_controller.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Builds on the fixture for returns, which supplies the clock, the backend and the helpers for
// requests, payments and stored sales.
class DailySummaryEndToEndTest : public ReturnFixture {
protected:
    // Iraq is taken as a fixed three hours ahead of UTC, so 09:00 there becomes 06:00 UTC.
    QDateTime iraq(QDate d, int hour) { return QDateTime(d, QTime(hour, 0), QTimeZone(3 * 3600)).toUTC(); }
};

// The steps follow the clock: last week's sale, the day's sales, a return, an expense and an
// order, then the closing of the drawer. Both reports are made after that, so they see the same
// finished day.
TEST_F(DailySummaryEndToEndTest, TheDaysSummaryAndItsProfitReportAgree)
{
    const QDate lastWeek(2026, 3, 3);
    const QDate day(2026, 3, 10);
    // Records are dated by this clock, so last week's have to be made before it moves on to 10
    // March.
    clock.setNow(Timestamp::fromDateTime(iraq(lastWeek, 10)));
    ReturnTill till(cloud, kShop);
    // While the till is offline, the figures have to come from what its own database holds.
    till.machine.setOnline(false);
    product(till, u"P"_s, 100);
    // The sale on credit further down needs a client to owe the money.
    client(till, u"C1"_s);
    const RepositoryEnvironment env{&clock, &till.machine.connectivity};
    auto expenses = std::make_shared<ExpenseRepository>(till.machine.database, *till.machine.local, *till.machine.sync,
                                                        &till.machine.auth, till.ids, env);
    ExpenseService expenseService(ExpenseService::Services{expenses, till.cash, &till.machine.auth, &till.shopSource,
                                                           &till.employee, nullptr});
    auto orders = std::make_shared<OnlineOrdersRepository>(till.machine.database, *till.machine.local,
                                                           *till.machine.sync, &till.machine.auth, env);

    // Last week: a cash sale in a session of its own.
    const QString oldSession = *till.run(till.cash->openSession(kShop, kShop, 10'000)).id;
    // Two pieces for 5,000, so one piece is worth 2,500. The sale is kept because the return later
    // refers to its id.
    const std::optional<Sale> old = till.complete(request({line(u"P"_s, 2)}, 5'000, 5'000, {payment(u"cash"_s, 5'000)}));
    ASSERT_TRUE(old);
    // 10,000 of float and 5,000 of cash. This count is what the reported day has to open with.
    till.cash->closeSession(oldSession, kShop, kShop, 15'000);

    // The day: a session opened with 50,000.
    clock.setNow(Timestamp::fromDateTime(iraq(day, 9)));
    // The new float of 50,000 differs from the last count of 15,000, so the opening balance shows
    // which of the two was used.
    const QString session = *till.run(till.cash->openSession(kShop, kShop, 50'000)).id;
    ASSERT_NE(session, kShop);
    // Ten minutes between steps give the records distinct times, all inside the open session.
    clock.advance(std::chrono::minutes(10));
    ASSERT_TRUE(till.complete(request({line(u"P"_s, 2)}, 5'000, 5'000, {payment(u"cash"_s, 5'000)})));
    clock.advance(std::chrono::minutes(10));
    ASSERT_TRUE(till.complete(request({line(u"P"_s, 1)}, 2'500, 2'500, {payment(u"card"_s, 2'500)})));
    clock.advance(std::chrono::minutes(10));
    ASSERT_TRUE(till.complete(request({line(u"P"_s, 1)}, 2'500, 2'500, {payment(u"qr"_s, 2'500)})));
    clock.advance(std::chrono::minutes(10));
    // Nothing is paid and there is no entry, so the whole 2,500 is due and makes up the credit
    // bucket.
    ASSERT_TRUE(till.complete(request({line(u"P"_s, 1)}, 2'500, 0, {}, u"C1"_s)));
    clock.advance(std::chrono::minutes(10));
    // A cart discount of 1,000 on two pieces.
    Product p = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"P"_s);
    till.cart->addProduct(p, u"IQD"_s, u"retail"_s);
    // The discount applies to the cart as filled just above. The request already states the
    // reduced total: 2 x 2,500 - 1,000 = 4,000.
    till.cart->applyCartDiscount(Discount::fixedAmount(true, u"خصم"_s, std::nullopt, kShop, 1'000, clock));
    ASSERT_TRUE(till.complete(request({line(u"P"_s, 2)}, 4'000, 4'000, {payment(u"cash"_s, 4'000)})));
    clock.advance(std::chrono::minutes(10));
    // A line priced in dollars: 2 $ at 1,500.
    CartItem dollars = line(u"P"_s, 1);
    dollars.selectedCurrency = u"USD"_s;
    // The price is in dollars but the sale is recorded in dinars: 2 x 1,500 = 3,000.
    dollars.pricesUsd = {{u"retail"_s, 2}};
    ASSERT_TRUE(till.complete(request({dollars}, 3'000, 3'000, {payment(u"cash"_s, 3'000)})));
    clock.advance(std::chrono::minutes(10));
    // Last week's sale comes back, paid back in cash.
    till.returnController->setOriginalSale(storedSale(till, *old->id));
    // One of the two pieces comes back, which refunds half of the 5,000.
    till.returnController->updateReturnQuantity(storedSale(till, *old->id).items[0], 1);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    clock.advance(std::chrono::minutes(10));
    // The expense takes 7,000 out of the drawer and shows in the profit report's expenses, but
    // leaves the gross profit of both reports alone.
    till.run(expenseService.recordExpense(ExpenseCategory::other, u"كهرباء"_s, kShop, 7'000));
    // A delivered online order, paid on delivery.
    OnlineOrder order;
    order.id = u"O1"_s;
    order.shopId = kShop;
    order.orderNumber = 1;
    order.status = OrderStatus::delivered;
    order.total = 6'000;
    order.subtotal = 6'000;
    order.costInPrimaryCurrency = 2'000;
    order.createdAt = clock.now();
    order.updatedAt = order.createdAt;
    // Stored directly, not sold at the till. Its 6,000 therefore counts in the day's sales and
    // cash bucket but not in the drawer session.
    orders->storeLocally(order);
    // The steps so far end at 10:20, so the session closes at 18:20 and the reports are made at
    // 19:20, still on the same Iraq day.
    clock.advance(std::chrono::hours(8));

    // The session closes on its count.
    const CashDrawerSession open = CashDrawerLocalRecords(*till.machine.local).getCashDrawerSession(kShop, session).value();
    // The session was read again from local storage because the sales, the refund and the expense
    // have changed it since it was opened. Taking the expected sum as the count closes it without
    // a difference.
    const double counted = open.expectedIqd();
    till.cash->closeSession(session, kShop, kShop, counted);
    clock.advance(std::chrono::hours(1));

    FinancialFactsService::Sources fs;
    fs.sales = till.sales;
    fs.orders = orders;
    fs.returns = till.returns;
    fs.local = till.machine.local.get();
    fs.currentRate = [] { return 1500.0; };
    // The summary and the profit report share this one service, so they start from the same sales
    // facts.
    auto facts = std::make_shared<FinancialFactsService>(fs);
    // The clock belongs to the fixture, so this shared pointer has a deleter that does nothing;
    // the default one would delete an object it does not own.
    const std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock *) {});
    DailySalesSummaryController summaryController(
        DailySalesSummaryController::Sources::of(facts, till.cash, *till.machine.local, till.plans, sharedClock), kShop);
    till.run(summaryController.fetchSummaryForDate(day));
    ASSERT_TRUE(summaryController.state().summary) << summaryController.state().errorMessage.value_or(QString()).toStdString();
    const DailySalesSummary s = *summaryController.state().summary;

    ProfitReportController::Sources ps;
    // The lambda holds the service through a captured shared pointer, which keeps it alive as long
    // as the report can ask for facts.
    ps.facts = [facts](QString shop, QDateTime start, QDateTime end) {
        return facts->coreSalesFacts(std::move(shop), std::move(start), std::move(end));
    };
    ps.expenses = [expenses](QString shop, Timestamp start, Timestamp end) {
        return expenses->getExpensesByDateRange(std::move(shop), start, end);
    };
    ps.movements = [inventory = till.inventory](QString shop, QDateTime start, QDateTime end) {
        return inventory->getInventoryMovements(std::move(shop), std::move(start), std::move(end));
    };
    // The report gets no product costs here, and its cost still has to match that of the summary.
    ps.productCosts = [](QString) { return QHash<QString, double>(); };
    ps.installmentPayments = [plans = till.plans](QString shop, Timestamp start, Timestamp end) {
        return plans->getPaymentsForDateRange(std::move(shop), start, end);
    };
    ProfitReportController profit(ps);
    // The report takes a range, so it is given the whole Iraq day, from its start to its end.
    till.run(profit.generateReport(kShop, ShopDateUtils::startOfDayIraq(day), ShopDateUtils::endOfDayIraq(day)));
    const ProfitReportState &p2 = profit.state();
    ASSERT_FALSE(p2.errorMessage);

    // Six sales and the delivered order.
    EXPECT_EQ(s.transactionCount, 7);
    EXPECT_EQ(p2.numberOfSales, s.transactionCount);
    // This comes to 25,500. Less the 2,500 refunded, the report must show a revenue of 23,000.
    EXPECT_DOUBLE_EQ(s.totalSalesInPrimaryCurrency, 5'000 + 2'500 + 2'500 + 2'500 + 4'000 + 3'000 + 6'000);
    EXPECT_DOUBLE_EQ(s.totalRefundsInPrimaryCurrency, 2'500) << "last week's sale returned that day";
    EXPECT_DOUBLE_EQ(p2.totalRevenueInPrimaryCurrency, s.totalSalesInPrimaryCurrency - s.totalRefundsInPrimaryCurrency);
    EXPECT_DOUBLE_EQ(p2.totalCogsInPrimaryCurrency, s.totalCostInPrimaryCurrency);
    EXPECT_DOUBLE_EQ(p2.grossProfitInPrimaryCurrency, s.grossProfitInPrimaryCurrency);
    EXPECT_DOUBLE_EQ(p2.totalExpensesInPrimaryCurrency, 7'000);

    double tiles = 0;
    for (const PaymentMethodSummary &b : s.paymentMethods) {
        // Instalment payments are not part of the day's sales and would spoil the sum if they were
        // added.
        if (!b.method.startsWith(u"installment_"_s))
            tiles += b.totalAmountInPrimaryCurrency;
    }
    EXPECT_DOUBLE_EQ(tiles, s.totalSalesInPrimaryCurrency);
    ASSERT_TRUE(s.paymentMethod(u"cash"_s));
    // Three cash sales and the order paid on delivery make 18,000; card, online and credit add
    // 2,500 each to reach 25,500.
    EXPECT_DOUBLE_EQ(s.paymentMethod(u"cash"_s)->totalAmountInPrimaryCurrency, 5'000 + 4'000 + 3'000 + 6'000);
    EXPECT_DOUBLE_EQ(s.paymentMethod(u"card"_s)->totalAmountInPrimaryCurrency, 2'500);
    EXPECT_DOUBLE_EQ(s.paymentMethod(u"online"_s)->totalAmountInPrimaryCurrency, 2'500);
    EXPECT_DOUBLE_EQ(s.paymentMethod(u"credit"_s)->totalAmountInPrimaryCurrency, 2'500);

    // The drawer: last week's count at the day's start, this session's count at its end.
    EXPECT_DOUBLE_EQ(s.openingBalanceInPrimaryCurrency, 15'000);
    // The session was closed with a count, so the summary must show that count as it stands.
    EXPECT_DOUBLE_EQ(s.closingBalanceInPrimaryCurrency, counted);
    // 50,000 + 5,000 + 4,000 + 3,000 in cash − 2,500 refunded − 7,000 of the expense.
    EXPECT_DOUBLE_EQ(counted, 52'500);
}

} // namespace
} // namespace norvale::test
