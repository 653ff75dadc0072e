// A month of a shop recorded through the till's own completion and return on the embedded
// backend, with two delivered online orders: the tax report of the month splits its sales into the
// payment split's parts, and its sales, invoices and refunded tax are the sales facts'.

#include "features/returns/return_fixture.h"

#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/payment_split.h"
#include "features/reports/application/tax_report_controller.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Books a month of till sales, one return and three online orders, then checks the tax report
// twice: against the payment splits of the same stored records, and against amounts written out by
// hand. The hand-written amounts matter because the report and the splits could otherwise agree on
// a wrong figure.
class TaxReportEndToEndTest : public ReturnFixture {
protected:
    // Takes an hour on an Iraqi wall clock at a fixed UTC+3 and gives it in UTC, so the result
    // doesn't depend on the zone of the machine running the test.
    static QDateTime iraq(QDate d, int hour) { return QDateTime(d, QTime(hour, 0), QTimeZone(3 * 3600)).toUTC(); }

    // The sale's id.
    QString at(ReturnTill &till, QDate day, int hour, SaleCompletionRequest r)
    {
        // The clock has to be set before the completion, since the request itself is given no date
        // here.
        clock.setNow(Timestamp::fromDateTime(iraq(day, hour)));
        const std::optional<Sale> sale = till.complete(std::move(r));
        EXPECT_TRUE(sale);
        return sale ? sale->id.value_or(QString()) : QString();
    }

    // Writes an order straight into the local store, past the till, with one time serving as
    // created, updated and delivered.
    static void storeOrder(OnlineOrdersRepository &orders, const QString &id, const QDateTime &when, double total,
                           OrderStatus status, PaymentMethod method)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kShop;
        o.orderNumber = 1;
        o.status = status;
        o.paymentMethod = method;
        o.subtotal = o.total = total;
        o.currency = u"IQD"_s;
        o.createdAt = o.updatedAt = Timestamp::fromDateTime(when);
        // Filled whatever the status, so O3, still out for delivery, has a delivery time too and
        // differs from the delivered orders by its status.
        o.deliveredAt = o.createdAt;
        orders.storeLocally(o);
    }
};

TEST_F(TaxReportEndToEndTest, TheMonthsTilesAreItsPaymentSplitsParts)
{
    const QDate march(2026, 3, 1);
    clock.setNow(Timestamp::fromDateTime(iraq(march, 8)));
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 100);
    client(till, u"C1"_s);
    const RepositoryEnvironment env{&clock, &till.machine.connectivity};
    auto orders = std::make_shared<OnlineOrdersRepository>(till.machine.database, *till.machine.local,
                                                           *till.machine.sync, &till.machine.auth, env);
    // The cash session opens before the first sale. Its 50,000 float is in none of the sums
    // expected below.
    const QString session = *till.run(till.cash->openSession(kShop, kShop, 50'000)).id;
    ASSERT_FALSE(session.isEmpty());

    // The id is kept because one of these two pieces is brought back on the 22nd.
    const QString returned =
        at(till, march.addDays(1), 10, request({line(u"P"_s, 2)}, 5'000, 5'000, {payment(u"cash"_s, 5'000)}));
    at(till, march.addDays(4), 11, request({line(u"P"_s, 1)}, 2'500, 2'500, {payment(u"card"_s, 2'500)}));
    // Neither cash nor card by name: the report is expected to count it in cardSales with the card
    // sale.
    at(till, march.addDays(7), 12, request({line(u"P"_s, 1)}, 2'500, 2'500, {payment(u"qr"_s, 2'500)}));
    // On the client's account, whole and in part.
    at(till, march.addDays(10), 13, request({line(u"P"_s, 1)}, 2'500, 0, {}, u"C1"_s));
    // Splits into two parts: 2,000 in cash and the remaining 3,000 on credit.
    at(till, march.addDays(13), 14, request({line(u"P"_s, 2)}, 5'000, 2'000, {payment(u"cash"_s, 2'000)}, u"C1"_s));
    // 10,000 handed over for 7,500: the change is no takings.
    at(till, march.addDays(16), 15, request({line(u"P"_s, 3)}, 7'500, 10'000, {payment(u"cash"_s, 10'000)}));
    // Late in the evening of the 20th in Iraq: the 20th's row, whatever the machine's day.
    at(till, march.addDays(19), 23, request({line(u"P"_s, 1)}, 2'500, 2'500, {payment(u"cash"_s, 2'500)}));

    clock.setNow(Timestamp::fromDateTime(iraq(march.addDays(21), 9)));
    // The sale is read back from storage as it was recorded. It must be set as the original before
    // a quantity is chosen, and process() comes last.
    till.returnController->setOriginalSale(storedSale(till, returned));
    till.returnController->updateReturnQuantity(storedSale(till, returned).items[0], 1);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();

    storeOrder(*orders, u"O1"_s, iraq(march.addDays(22), 12), 17'000, OrderStatus::delivered, PaymentMethod::cashOnDelivery);
    storeOrder(*orders, u"O2"_s, iraq(march.addDays(23), 12), 8'000, OrderStatus::delivered, PaymentMethod::online);
    // The 99,000 must appear in no figure. It is large enough that counting it by mistake would
    // break each total.
    storeOrder(*orders, u"O3"_s, iraq(march.addDays(24), 12), 99'000, OrderStatus::outForDelivery,
               PaymentMethod::cashOnDelivery);
    // Moved past the last order, to the 28th, so that the current month loaded below reaches over
    // all the records.
    clock.setNow(Timestamp::fromDateTime(iraq(march.addDays(27), 9)));

    FinancialFactsService::Sources s;
    s.sales = till.sales;
    s.orders = orders;
    s.returns = till.returns;
    s.local = till.machine.local.get();
    // The same 1500 is passed to paymentSplitOf for the orders further down, so both sides of the
    // comparison use one rate.
    s.currentRate = [] { return 1500.0; };
    auto facts = std::make_shared<FinancialFactsService>(std::move(s));
    TaxReportController::Sources sources;
    sources.facts = facts;
    // Holds the till by reference, which works because the till is declared before the controller
    // and so outlives it.
    sources.products = [&till](QString shop) -> QCoro::Task<QList<Product>> {
        co_return ProductLocalRecords(*till.machine.local).getAllProducts(shop);
    };
    sources.categories = [](QString) { return QList<Category>{}; };
    sources.installmentPayments = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
        co_return QList<InstallmentPayment>{};
    };
    sources.taxRate = [](const QString &) { return std::optional<double>(15); };
    // The fixture owns the clock, so the shared pointer gets a deleter that does nothing.
    sources.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
    TaxReportController tax(kShop, std::move(sources));
    drive(tax.loadThisMonth(), clock);
    ASSERT_FALSE(tax.state().errorMessage);
    ASSERT_TRUE(tax.state().report);
    const TaxSummary &t = tax.state().report->summary;

    // The month's split, sale by sale and order by order.
    double cash = 0, credit = 0, other = 0;
    // Uses the range the controller chose, so the sums cover the same days as the report.
    const QList<Sale> sales = drive(till.sales->getSalesForDateRange(kShop, tax.state().startDate, tax.state().endDate), clock);
    ASSERT_EQ(sales.size(), 7);
    for (const Sale &sale : sales) {
        const PaymentSplit split = paymentSplitOf(sale);
        cash += split.cash();
        credit += split.credit();
        // Whatever was paid but not in cash, here card and QR. The unpaid part is already in
        // credit.
        other += split.paid() - split.cash();
    }
    for (const OnlineOrder &o : orders->localOrders(kShop)) {
        if (o.status != OrderStatus::delivered)
            continue;
        const PaymentSplit split = paymentSplitOf(o, 1500);
        cash += split.cash();
        other += split.paid() - split.cash();
    }
    EXPECT_DOUBLE_EQ(t.cashSales, cash);
    EXPECT_DOUBLE_EQ(t.creditSales, credit);
    EXPECT_DOUBLE_EQ(t.cardSales, other);
    // Comes to 34,000. The 7,500 sale counts at its price, not at the 10,000 handed over.
    EXPECT_DOUBLE_EQ(t.cashSales, 5'000 + 2'000 + 7'500 + 2'500 + 17'000);
    EXPECT_DOUBLE_EQ(t.creditSales, 2'500 + 3'000);
    EXPECT_DOUBLE_EQ(t.cardSales, 2'500 + 2'500 + 8'000);
    // 34,000 + 5,500 + 13,000 = 52,500. The return doesn't lower netSales; it is taken off in the
    // tax figures below.
    EXPECT_DOUBLE_EQ(t.cashSales + t.creditSales + t.cardSales, t.netSales);

    const CoreSalesFacts f = drive(facts->coreSalesFacts(kShop, tax.state().startDate, tax.state().endDate), clock);
    EXPECT_EQ(t.invoiceCount, f.posSaleCount + f.deliveredOnlineOrderCount);
    EXPECT_DOUBLE_EQ(t.netSales, f.grossPosRevenue + f.onlineRevenue);
    EXPECT_GT(f.refundsUsed, 0);
    // Prices include the 15% tax, so the tax in an amount is 15/115 of it: 115 holds 15, not
    // 17.25.
    EXPECT_DOUBLE_EQ(t.taxRefunded, f.refundsUsed * 15 / 115);
    EXPECT_DOUBLE_EQ(t.netTax, (t.netSales - f.refundsUsed) * 15 / 115);

    const QList<DailyTaxSummary> &days = tax.state().report->dailyBreakdown;
    ASSERT_EQ(days.size(), 8) << "seven days of sales and the day of the return";
    // The newest day comes first. The 22nd has no sale, just the refund, and the online orders of
    // the 23rd and 24th add no rows although they count in the summary.
    EXPECT_EQ(days[0], (DailyTaxSummary{march.addDays(21), 0, 0, f.refundsUsed}));
    EXPECT_EQ(days[1].date, march.addDays(19));
    EXPECT_DOUBLE_EQ(days[1].sales, 2'500);
}

} // namespace
} // namespace norvale::test
