/*
 * Checks the calculations behind the sales facts on plain values, with no storage, clock or
 * network. Sales and orders are first turned into single facts, where the cost is settled from
 * several possible sources, and these are then summed with the period's refunds and returned cost.
 * The last test covers how dollar amounts of orders and cart lines become dinars. The costs looked
 * up by sale or product are handed in as one set of inputs, which some tests extend between
 * checks.
 */
#include "features/reports/application/financial_facts.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_currency.h"

#include "features/pos/domain/cart_item.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace Qt::StringLiterals;

namespace {

// Leaves the date and the items unset, as the calculations here work from the totals alone.
Sale sale(const QString &id, double total, double cost, double refunded = 0)
{
    Sale s;
    s.id = id;
    s.totalInPrimaryCurrency = total;
    s.costInPrimaryCurrency = cost;
    s.refundedInPrimaryCurrency = refunded;
    return s;
}

// The currency keeps its default, which counts as dinars, so the rate passed along changes nothing
// unless a test sets a dollar currency.
OnlineOrder order(const QString &id, OrderStatus status, double total, double cost = 0, QList<OrderItem> items = {})
{
    OnlineOrder o;
    o.id = id;
    o.status = status;
    o.total = total;
    o.costInPrimaryCurrency = cost;
    o.items = std::move(items);
    return o;
}

OrderItem item(const QString &productId, int quantity)
{
    OrderItem i;
    i.productId = productId;
    i.quantity = quantity;
    return i;
}

// One row of the table below. The refunds and returned cost are given for the whole period, apart
// from the sales they belong to.
struct FactsCase {
    const char *name;
    QList<Sale> sales;
    QList<OnlineOrder> orders;
    double returnsRefunds;
    double returnedCogs;
    CoreSalesFacts expected;
};

// Works out the dependent figures from the basic ones. The sales' cost is passed with the returned
// cost already taken off: 8,000 gross, 2,000 refunds and 3,500 cost give 6,000 net and 2,500
// profit.
CoreSalesFacts facts(double gross, double refunds, double posCogs, double online, double onlineCogs, int count,
                     int delivered, double returnedCogs = 0)
{
    CoreSalesFacts f;
    f.grossPosRevenue = gross;
    f.refundsUsed = refunds;
    f.netPosRevenue = gross - refunds;
    f.posCogs = posCogs;
    f.onlineRevenue = online;
    f.onlineCogs = onlineCogs;
    f.netRevenue = f.netPosRevenue + online;
    f.totalCogs = posCogs + onlineCogs;
    f.grossProfit = f.netRevenue - f.totalCogs;
    f.posSaleCount = count;
    f.deliveredOnlineOrderCount = delivered;
    f.returnedCogs = returnedCogs;
    return f;
}

TEST(CoreSalesFactsTest, PeriodFiguresFromSalesOrdersAndReturns)
{
    CostResolutionInputs inputs;
    // Rows of 3 x 1,000 and 2 x 1,500 under the sales costed by their rows.
    for (const QString &id : {u"byRows"_s, u"almostZero"_s})
        inputs.consumedCostBySaleId.insert(id, 3 * 1000.0 + 2 * 1500.0);
    // Reached only by an order that has neither rows nor a booked cost.
    inputs.productCostById.insert(u"P"_s, 4000);

    // Worked figures: the sales' own refunds add up to 150, yet the period's 100 is what counts; a
    // cost of 5,000 less 1,500 returned is 3,500; the delivered order costs 2 x 4,000 = 8,000, its
    // unknown product adding nothing. A negative cost is a recorded one, so it doesn't fall back
    // to the rows.
    const FactsCase cases[] = {
        {"no facts", {}, {}, 0, 0, facts(0, 0, 0, 0, 0, 0, 0)},
        {"a recorded cost of 0 falls back to the rows", {sale(u"byRows"_s, 10000, 0)}, {}, 0, 0,
         facts(10000, 0, 6000, 0, 0, 1, 0)},
        {"a cost below 1e-6 is no recorded cost", {sale(u"almostZero"_s, 10000, 0.0000005)}, {}, 0, 0,
         facts(10000, 0, 6000, 0, 0, 1, 0)},
        {"a negative recorded cost is kept", {sale(u"negative"_s, 1000, -250)}, {}, 0, 0,
         facts(1000, 0, -250, 0, 0, 1, 0)},
        {"cost 0 without rows costs 0", {sale(u"bare"_s, 1000, 0)}, {}, 0, 0, facts(1000, 0, 0, 0, 0, 1, 0)},
        {"refunds are the period's returns, not the sales' refunded",
         {sale(u"a"_s, 5000, 100, 100), sale(u"b"_s, 5000, 100, 50)}, {}, 100, 0, facts(10000, 100, 200, 0, 0, 2, 0)},
        {"returned cost comes off the sales' cost", {sale(u"c"_s, 8000, 5000)}, {}, 2000, 1500,
         facts(8000, 2000, 3500, 0, 0, 1, 0, 1500)},
        {"a cancelled or a pending order adds nothing",
         {},
         {order(u"o1"_s, OrderStatus::cancelled, 7000, 3000), order(u"o2"_s, OrderStatus::pending, 9000, 2000)},
         0,
         0,
         facts(0, 0, 0, 0, 0, 0, 0)},
        {"a delivered order without rows or cost is costed from its lines",
         {},
         {order(u"o3"_s, OrderStatus::delivered, 12000, 0, {item(u"P"_s, 2), item(u"unknown"_s, 1)})},
         0,
         0,
         facts(0, 0, 0, 12000, 8000, 0, 1)},
        {"a sale of total 0 counts", {sale(u"zero"_s, 0, 0)}, {}, 0, 0, facts(0, 0, 0, 0, 0, 1, 0)},
    };
    for (const FactsCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<PosSaleFact> pos;
        for (const Sale &s : c.sales)
            pos.append(posSaleFactOf(s, inputs));
        QList<OnlineOrderFact> online;
        for (const OnlineOrder &o : c.orders)
            online.append(onlineOrderFactOf(o, inputs, 1500));
        // Compares whole facts, so a change in any compared figure fails the case. Orders that
        // aren't delivered are passed in too and have to drop out on the way.
        EXPECT_EQ(computeCoreSalesFacts(online, pos, c.returnsRefunds, c.returnedCogs), c.expected);
    }
}

TEST(CoreSalesFactsTest, ASalesCostAsSoldAddsBackWhatItsReturnsGaveBack)
{
    CostResolutionInputs inputs;
    // The key is the sale's id, and the value is the cost its returns gave back, whatever their
    // dates.
    inputs.returnedCostBySaleId.insert(u"S"_s, 3000);
    // The stored sale was lowered from 6,000 by the return: its cost as sold is 6,000 again.
    EXPECT_DOUBLE_EQ(posSaleFactOf(sale(u"S"_s, 10000, 3000, 5000), inputs).cost, 6000);
    // The refunded amount is passed on as stored, without being changed by the returned cost.
    EXPECT_DOUBLE_EQ(posSaleFactOf(sale(u"S"_s, 10000, 3000, 5000), inputs).refunded, 5000);
    // Wholly returned: the stored cost and the rows are gone; the returns hold the whole cost.
    inputs.returnedCostBySaleId.insert(u"W"_s, 6000);
    EXPECT_DOUBLE_EQ(posSaleFactOf(sale(u"W"_s, 10000, 0, 10000), inputs).cost, 6000);
    // Costed by rows that a partial return lowered.
    inputs.consumedCostBySaleId.insert(u"R"_s, 2000);
    inputs.returnedCostBySaleId.insert(u"R"_s, 1000);
    // The fallback comes first and the returned cost is added after it: 2,000 + 1,000 = 3,000.
    EXPECT_DOUBLE_EQ(posSaleFactOf(sale(u"R"_s, 5000, 0), inputs).cost, 3000);
}

TEST(CoreSalesFactsTest, OrderCostPrefersRowsThenItsBookedCost)
{
    CostResolutionInputs inputs;
    inputs.productCostById.insert(u"P"_s, 4000);
    inputs.consumedCostBySaleId.insert(u"withRows"_s, 5500);
    // All three sources are present: rows 5,500, booked 7,000 and product cost 4,000. The rows
    // win.
    EXPECT_DOUBLE_EQ(onlineOrderFactOf(order(u"withRows"_s, OrderStatus::delivered, 9000, 7000, {item(u"P"_s, 1)}), inputs, 1500).cost,
                     5500);
    // Without rows the booked 7,000 is taken before the lines' 4,000.
    EXPECT_DOUBLE_EQ(onlineOrderFactOf(order(u"booked"_s, OrderStatus::delivered, 9000, 7000, {item(u"P"_s, 1)}), inputs, 1500).cost,
                     7000);
    // An order still out for delivery costs 0 despite its booked cost, so cost and revenue start
    // together.
    EXPECT_DOUBLE_EQ(onlineOrderFactOf(order(u"out"_s, OrderStatus::outForDelivery, 9000, 7000), inputs, 1500).cost, 0);
}

TEST(ReportCurrencyTest, AmountsInDollarsAreTakenAtTheirOwnRate)
{
    OnlineOrder dollars = order(u"usd"_s, OrderStatus::delivered, 20);
    dollars.currency = u"USD"_s;
    EXPECT_DOUBLE_EQ(ReportCurrency::orderAmountInPrimaryCurrency(dollars, 20, 1500), 30000);
    // The order's own rate beats the one passed in: 20 x 1,310 = 26,200.
    dollars.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1310}};
    EXPECT_DOUBLE_EQ(ReportCurrency::orderAmountInPrimaryCurrency(dollars, 20, 1500), 26200);
    // A rate that can't be used is never the rate 1.
    OnlineOrder noRate = order(u"usd2"_s, OrderStatus::delivered, 20);
    // Lower case on purpose: the currency must still be recognised as dollars.
    noRate.currency = u"usd"_s;
    // With neither an own rate nor a usable shop rate, 1,500 is the last resort: 20 x 1,500 =
    // 30,000.
    EXPECT_DOUBLE_EQ(ReportCurrency::orderAmountInPrimaryCurrency(noRate, 20, 0), 30000);
    EXPECT_DOUBLE_EQ(ReportCurrency::orderAmountInPrimaryCurrency(order(u"iqd"_s, OrderStatus::delivered, 20), 20, 1500), 20);

    CartItem line;
    line.productId = u"P"_s;
    line.quantity = 2;
    line.pricesUsd = {{u"retail"_s, 10}};
    line.pricesIqd = {{u"retail"_s, 14000}};
    line.selectedCurrency = u"USD"_s;
    const std::optional<QVariantMap> stored = QVariantMap{{u"usdToIqdRate"_s, 1400}};
    // 2 pieces x 10 dollars x the stored 1,400 = 28,000. In the two checks below, a missing rate
    // and a rate of 0 both give way to the 1,500 passed in.
    EXPECT_DOUBLE_EQ(ReportCurrency::lineValueInPrimaryCurrency(line, stored, 1500), 28000);
    EXPECT_DOUBLE_EQ(ReportCurrency::lineValueInPrimaryCurrency(line, std::nullopt, 1500), 30000);
    EXPECT_DOUBLE_EQ(ReportCurrency::lineValueInPrimaryCurrency(line, QVariantMap{{u"usdToIqdRate"_s, 0}}, 1500), 30000);
    // A variant line is priced in dinars by the cart, whatever its currency says.
    CartItem variant = line;
    // The copy keeps its dollar currency and prices, so only the variant id makes the difference.
    variant.variantId = u"v1"_s;
    EXPECT_DOUBLE_EQ(ReportCurrency::lineValueInPrimaryCurrency(variant, stored, 1500), variant.totalPrice());
    CartItem dinars = line;
    dinars.selectedCurrency = u"IQD"_s;
    // Takes the dinar price directly, 2 x 14,000 = 28,000, with no rate involved.
    EXPECT_DOUBLE_EQ(ReportCurrency::lineValueInPrimaryCurrency(dinars, stored, 1500), 28000);
}

} // namespace
