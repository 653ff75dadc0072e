/*
 * Checks how the money of a sale, a return or an online order is divided among its lines. The
 * helpers build records whose total is set apart from their line prices, so a test can tell a
 * share of the total from a plain line value. The expected figures follow one pattern: a line's
 * value over the sum of the values, times the amount to share, with costs following the lines' own
 * costs where these exist. Dollar lines are turned into dinars before they are weighed.
 */
#include "features/reports/application/sale_line_shares.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// A unit cost of 0 leaves the cost field unset, which stands for a line without a known cost
// rather than one that costs nothing.
CartItem line(const QString &productId, double unitPrice, double quantity = 1, double unitCost = 0)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, unitPrice}};
    if (unitCost > 0)
        item.costInPrimaryCurrency = unitCost;
    return item;
}

// The dinar price is 0, so the line's worth comes from its dollar price alone.
CartItem dollarLine(const QString &productId, double unitPriceUsd)
{
    CartItem item = line(productId, 0);
    item.selectedCurrency = u"USD"_s;
    item.pricesUsd = {{u"retail"_s, unitPriceUsd}};
    return item;
}

// The total is taken as given and not added up from the items. The id is fixed at S1, which the
// cost test uses as its key, and without a rate the sale records none.
Sale saleOf(const QList<CartItem> &items, double total, std::optional<double> rate = std::nullopt)
{
    Sale sale;
    sale.id = u"S1"_s;
    sale.items = items;
    sale.totalInPrimaryCurrency = total;
    if (rate)
        sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    return sale;
}

double revenueSum(const QList<LineShare> &shares)
{
    double sum = 0;
    for (const LineShare &s : shares)
        sum += s.revenue;
    return sum;
}

// Differs from the 1,310 recorded on the sales below, so using the wrong rate shows: 10 dollars
// would be 15,000 instead of 13,100.
constexpr double kShopRate = 1500;

// The lines are worth 75,000 and 25,000, together 100,000. Of the 90,000 paid they take three
// quarters and one quarter: 67,500 and 22,500.
TEST(SaleLineSharesTest, TheCartDiscountIsSharedByTheLinesValuesAndTheSharesAddUpToTheTotal)
{
    Sale sale = saleOf({line(u"A"_s, 37'500, 2), line(u"B"_s, 25'000)}, 90'000);
    sale.cartLevelDiscountInPrimaryCurrency = 10'000;
    const QList<LineShare> shares = SaleLineShares::ofSale(sale, 0.0, kShopRate);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_DOUBLE_EQ(shares[0].revenue, 67'500);
    EXPECT_DOUBLE_EQ(shares[1].revenue, 22'500);
    EXPECT_DOUBLE_EQ(revenueSum(shares), sale.totalInPrimaryCurrency);
}

struct CurrencyCase {
    const char *name;
    CartItem first;
    double expectedFirst;
};

// Named in the test list by its name alone.
void PrintTo(const CurrencyCase &c, std::ostream *os)
{
    *os << c.name;
}

class SaleLineSharesCurrencyTest : public ::testing::TestWithParam<CurrencyCase> {};

// A wrong value shifts both shares. With the dollar line taken at 1,500, the first share would be
// 20,000 × 15,000 / 21,900, about 13,699, and not 13,100.
TEST_P(SaleLineSharesCurrencyTest, ALineIsValuedInDinarsOnce)
{
    const CurrencyCase &c = GetParam();
    // The second line, 6,900 dinars, sets the proportions: the shares equal the values.
    const Sale sale = saleOf({c.first, line(u"B"_s, 6'900)}, c.expectedFirst + 6'900, 1'310);
    const QList<LineShare> shares = SaleLineShares::ofSale(sale, 0.0, kShopRate);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_DOUBLE_EQ(shares[0].revenue, c.expectedFirst);
    EXPECT_DOUBLE_EQ(shares[1].revenue, 6'900);
}

// Carries two competing prices: 20 dollars on the line, 26,200 dinars at the sale's rate, and
// 30,000 dinars on the variant. The variant's has to win.
CartItem variantLine()
{
    // An older record's variant line that still says "USD": its price is the variant's dinars.
    CartItem item = dollarLine(u"V"_s, 20);
    item.variantId = u"V1"_s;
    ProductVariant variant;
    variant.id = u"V1"_s;
    variant.pricesIqd = {{u"retail"_s, 30'000}};
    item.variant = variant;
    return item;
}

// The row's name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores, so the names are written without spaces.
INSTANTIATE_TEST_SUITE_P(Lines, SaleLineSharesCurrencyTest,
                         ::testing::Values(CurrencyCase{"dollarAtTheSalesRate", dollarLine(u"A"_s, 10), 13'100},
                                           CurrencyCase{"variantInDinars", variantLine(), 30'000},
                                           CurrencyCase{"dinars", line(u"A"_s, 4'000, 3), 12'000}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(SaleLineSharesTest, TheCostAsSoldIsSharedByTheLinesCostsElseByRevenue)
{
    const Sale sale = saleOf({line(u"A"_s, 10'000, 1, 3'000), line(u"B"_s, 10'000, 1, 1'000)}, 20'000);
    const QList<LineShare> byCost = SaleLineShares::ofSale(sale, 8'000.0, kShopRate);
    // Costs of 3,000 and 1,000 split the 8,000 three to one, although both lines bring the same
    // revenue.
    EXPECT_DOUBLE_EQ(byCost[0].cost, 6'000);
    EXPECT_DOUBLE_EQ(byCost[1].cost, 2'000);

    // With no line costs, the revenues of 15,000 and 5,000 give the same three-to-one split.
    const Sale noCosts = saleOf({line(u"A"_s, 15'000), line(u"B"_s, 5'000)}, 20'000);
    const QList<LineShare> byRevenue = SaleLineShares::ofSale(noCosts, 8'000.0, kShopRate);
    EXPECT_DOUBLE_EQ(byRevenue[0].cost, 6'000);
    EXPECT_DOUBLE_EQ(byRevenue[1].cost, 2'000);

    // Resolved as the sales facts resolve it: the recorded cost after a return plus what the
    // return gave back.
    CostResolutionInputs inputs;
    inputs.returnedCostBySaleId.insert(u"S1"_s, 1'000);
    Sale afterReturn = sale;
    afterReturn.costInPrimaryCurrency = 3'000;
    const QList<LineShare> resolved = SaleLineShares::ofSale(afterReturn, inputs, kShopRate);
    // The 3,000 still recorded plus the 1,000 returned under S1 makes 4,000.
    EXPECT_DOUBLE_EQ(resolved[0].cost + resolved[1].cost, 4'000);
}

TEST(SaleLineSharesTest, ASaleOfNoLinesSharesNothingAndOneOfNoTotalOnlyItsCost)
{
    EXPECT_TRUE(SaleLineShares::ofSale(saleOf({}, 5'000), 100.0, kShopRate).isEmpty());
    // The line is priced at 1,000 but the sale's total is 0: its revenue share is 0, while it
    // still carries the whole cost of 500.
    const QList<LineShare> zero = SaleLineShares::ofSale(saleOf({line(u"A"_s, 1'000)}, 0), 500.0, kShopRate);
    ASSERT_EQ(zero.size(), 1);
    EXPECT_EQ(zero[0], (LineShare{0, 500})) << "the goods given away cost what the sales facts count";
}

TEST(SaleLineSharesTest, AReturnOfOneOfTwoLinesTakesItsOwnShare)
{
    ReturnTransaction r;
    r.originalSaleId = u"S1"_s;
    r.returnedItems = {line(u"A"_s, 7'500, 1, 2'000)};
    r.refundAmountInPrimaryCurrency = 6'750;
    r.refundedCogsInPrimaryCurrency = 2'000;
    // A single line takes the whole refund of 6,750, not its price of 7,500.
    const QList<LineShare> one = SaleLineShares::ofReturn(r, kShopRate);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].revenue, 6'750);
    EXPECT_DOUBLE_EQ(one[0].cost, 2'000);

    r.returnedItems.append(line(u"B"_s, 2'500, 1, 0));
    r.refundAmountInPrimaryCurrency = 9'000;
    // Lines of 7,500 and 2,500 share the 9,000 refund as 6,750 and 2,250. B has no cost of its
    // own, so A keeps the full 2,000.
    const QList<LineShare> two = SaleLineShares::ofReturn(r, kShopRate);
    ASSERT_EQ(two.size(), 2);
    EXPECT_DOUBLE_EQ(two[0].revenue, 6'750);
    EXPECT_DOUBLE_EQ(two[1].revenue, 2'250);
    EXPECT_DOUBLE_EQ(two[0].cost, 2'000) << "the cost follows the lines' own costs";
    EXPECT_DOUBLE_EQ(two[1].cost, 0);
}

TEST(SaleLineSharesTest, AnOrdersItemsShareItsTotalAndItsCost)
{
    OnlineOrder order;
    OrderItem a;
    a.productId = u"A"_s;
    a.price = 10;
    a.quantity = 3;
    OrderItem b;
    b.productId = u"B"_s;
    b.price = 10;
    b.quantity = 1;
    order.items = {a, b};
    order.currency = u"USD"_s;
    OnlineOrderFact fact;
    fact.total = 52'400;  // 40 dollars at 1,310
    fact.cost = 20'000;
    fact.delivered = true;
    // The prices are in dollars and the fact in dinars, which is no conflict because the prices
    // only set proportions: 30 and 10 out of 40 give three quarters and one quarter of both total
    // and cost.
    const QList<LineShare> shares = SaleLineShares::ofOrder(order, fact);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_DOUBLE_EQ(shares[0].revenue, 39'300);
    EXPECT_DOUBLE_EQ(shares[1].revenue, 13'100);
    EXPECT_DOUBLE_EQ(shares[0].cost, 15'000);
    EXPECT_DOUBLE_EQ(shares[1].cost, 5'000);
}

} // namespace
} // namespace norvale
