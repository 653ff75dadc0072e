/*
 * Checks the discount figures of a shop dashboard against hand-worked numbers: the day's totals,
 * the amount and text of one sale's card, and the list of today's discounted sales. Small builders
 * make sales, cart lines and online orders in memory, and each test passes them to the code under
 * test with a fixed "now" and a fallback rate of 1500 dinars to the dollar. Times are given on the
 * Iraq clock, so the cases can sit right at the edges of the local day.
 */
#include "features/dashboard/application/dashboard_controller.h"

#include "features/discounts/application/sale_discount_figures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Noon of 10 May 2026 in Iraq (09:00 UTC).
const Timestamp kNow = Timestamp::fromMillis(QDateTime(QDate(2026, 5, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());

// Reads the clock time as if it were UTC, then takes off three hours to get the real instant.
// Midnight on the 10th becomes 21:00 UTC on the 9th, so the Iraq day spans two UTC dates.
Timestamp iraqTime(int day, int hour, int minute, int second, int millis = 0)
{
    const QDateTime local(QDate(2026, 5, day), QTime(hour, minute, second, millis), Qt::UTC);
    return Timestamp::fromMillis(local.toMSecsSinceEpoch() - 3 * 3600 * 1000);
}

Discount percent(double value)
{
    // No kind is set here, so the cases rely on a default-constructed discount being a percentage:
    // a value of 10 on 3 x 1000 is expected to give 300.
    Discount d;
    d.id = u"d"_s;
    d.label = u"خصم"_s;
    d.value = value;
    d.shopId = u"shop1"_s;
    return d;
}

// `quantity` units at `price` in `currency`, with a percentage discount when given.
CartItem line(double price, double quantity, const QString &currency, std::optional<double> discountPercent)
{
    CartItem item;
    item.productId = u"p"_s;
    item.name = u"منتج"_s;
    item.quantity = quantity;
    // A dollar line gets its dinar price at 1500, the same as the fallback rate. Only a sale
    // storing another rate can show which one was used: 2 dollars give 2900 at 1450, but 3000 from
    // these prices.
    item.pricesIqd = {{u"retail"_s, currency == u"USD"_s ? price * 1500 : price}};
    item.pricesUsd = {{u"retail"_s, price}};
    item.selectedCurrency = currency;
    if (discountPercent)
        item.appliedDiscount = percent(*discountPercent);
    return item;
}

// The total is taken as given and not worked out from the items, so each case must pass the amount
// left after its discounts. Without a rate, exchangeRateUsed stays unset and the fallback applies.
Sale sale(Timestamp at, double total, QList<CartItem> items, std::optional<double> cart = std::nullopt,
          std::optional<double> rate = std::nullopt)
{
    Sale s;
    s.id = u"s"_s;
    s.shopId = u"shop1"_s;
    s.createdAt = at;
    s.totalInPrimaryCurrency = total;
    s.items = std::move(items);
    s.cartLevelDiscountInPrimaryCurrency = cart;
    if (rate)
        s.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    return s;
}

OnlineOrder delivered(Timestamp at, double total, const QString &currency = u"IQD"_s)
{
    OnlineOrder o;
    o.id = u"o"_s;
    o.status = OrderStatus::delivered;
    o.total = total;
    o.currency = currency;
    // Creation and delivery share one moment, so a single argument places the order on a day.
    o.createdAt = at;
    o.deliveredAt = at;
    return o;
}

struct MetricsCase {
    const char *name;
    QList<Sale> sales;
    QList<OnlineOrder> orders;
    double discounts;
    double revenue;
    // A percentage of revenue plus discounts, that is, of the sales before discount: 800 off with
    // 2200 taken gives 800 / 3000 * 100, about 26.67.
    double share;
};

TEST(DashboardMetricsTest, TodaysDiscountsAndTheirShareOfTheIraqDay)
{
    Sale refunded = sale(iraqTime(10, 11, 0, 0), 5000, {line(1000, 3, u"IQD"_s, 10)});
    // The refund comes off the revenue only, 5000 - 2000 = 3000, while the line's discount still
    // counts in full as 300.
    refunded.refundedInPrimaryCurrency = 2000;
    // Carries both a line and a cart discount, so the expected zero shows that neither kind is
    // counted for an online sale.
    Sale online = sale(iraqTime(10, 11, 0, 0), 4000, {line(1000, 4, u"IQD"_s, 50)}, 700.0);
    online.saleType = u"online"_s;
    const MetricsCase cases[] = {
        // 10 % of 3 x 1000 on the line, 500 off the cart.
        {"dinar line and cart", {sale(iraqTime(10, 10, 0, 0), 2200, {line(1000, 3, u"IQD"_s, 10)}, 500.0)}, {}, 800, 2200,
         800.0 / 3000 * 100},
        // 10 % of 2 x 10 dollars is 2 dollars: 2900 dinars at the sale's own rate, never 2.
        {"dollar line at the sale's rate", {sale(iraqTime(10, 10, 0, 0), 26100, {line(10, 2, u"USD"_s, 10)}, {}, 1450.0)},
         {}, 2900, 26100, 2900.0 / 29000 * 100},
        {"dollar line without a stored rate", {sale(iraqTime(10, 10, 0, 0), 27000, {line(10, 2, u"USD"_s, 10)})}, {}, 3000,
         27000, 3000.0 / 30000 * 100},
        {"a line without a discount counts nothing", {sale(iraqTime(10, 10, 0, 0), 3000, {line(1000, 3, u"IQD"_s, {})})},
         {}, 0, 3000, 0},
        {"the day's first and last moments",
         {sale(iraqTime(10, 0, 0, 0), 900, {line(1000, 1, u"IQD"_s, 10)}),
          sale(iraqTime(10, 23, 59, 59, 500), 900, {line(1000, 1, u"IQD"_s, 10)}),
          sale(iraqTime(9, 23, 59, 59, 999), 900, {line(1000, 1, u"IQD"_s, 10)}),
          sale(iraqTime(11, 0, 0, 0), 900, {line(1000, 1, u"IQD"_s, 10)})},
         {}, 200, 1800, 200.0 / 2000 * 100},
        {"refunds lower the revenue", {refunded}, {}, 300, 3000, 300.0 / 3300 * 100},
        {"delivered online orders of today join the revenue",
         {sale(iraqTime(10, 10, 0, 0), 900, {line(1000, 1, u"IQD"_s, 10)})},
         {delivered(iraqTime(10, 9, 0, 0), 9100), delivered(iraqTime(9, 9, 0, 0), 50000), delivered(iraqTime(10, 9, 0, 0), 2, u"USD"_s)},
         100, 13000, 100.0 / 13100 * 100},
        {"an online sale is revenue, not a counter discount", {online}, {}, 0, 4000, 0},
        {"no revenue gives no share", {sale(iraqTime(10, 10, 0, 0), 0, {line(1000, 1, u"IQD"_s, 10)})}, {}, 100, 0, 0},
    };
    for (const MetricsCase &c : cases) {
        // A failed EXPECT does not stop the loop, so the trace tells which case a failure belongs
        // to.
        SCOPED_TRACE(c.name);
        const DashboardMetrics m = DashboardMetrics::compute(c.sales, c.orders, kNow, 1500);
        EXPECT_DOUBLE_EQ(m.totalDiscountsGiven, c.discounts);
        // Dollar orders are converted before they are added: 900 + 9100 + 2 x 1500 = 13000, with
        // yesterday's 50000 left out.
        EXPECT_DOUBLE_EQ(m.totalSales, c.revenue);
        // With zero revenue the share must be 0 even when discounts exist; 100 / (0 + 100) would
        // otherwise give 100.
        EXPECT_DOUBLE_EQ(m.discountPercentageOfSales, c.share);
    }
}

TEST(DashboardMetricsTest, TheSaleCardsAmountAndDescription)
{
    struct CardCase {
        const char *name;
        Sale sale;
        double amount;
        QString description;
    };
    Sale cartOnly = sale(kNow, 1000, {line(1000, 1, u"IQD"_s, {})}, 500.0);
    Sale cartAndLines = sale(kNow, 1000, {line(1000, 1, u"IQD"_s, 10)}, 500.0);
    // The stored line total is added to the cart discount, 500 + 100 = 600.
    cartAndLines.itemLevelDiscountInPrimaryCurrency = 100;
    QList<CartItem> five{line(1000, 1, u"IQD"_s, 10), line(1000, 1, u"IQD"_s, 20), line(1000, 1, u"IQD"_s, {}),
                         line(1000, 1, u"IQD"_s, {}), line(1000, 1, u"IQD"_s, {})};
    // Neither discount total is stored, so the amount has to come from the lines: 10 % and 20 % of
    // 1000 give 300.
    Sale localFive = sale(kNow, 5000, five);
    // A copy that differs only in its sale type, so the differing text can come from nothing else:
    // a local sale counts its 2 discounted lines, an online one all 5.
    Sale onlineFive = localFive;
    onlineFive.saleType = u"online"_s;
    // One dollar off at the stored 1400 gives 1400 dinars; the fallback rate would give 1500.
    Sale dollarLines = sale(kNow, 1000, {line(10, 1, u"USD"_s, 10)}, {}, 1400.0);
    const CardCase cases[] = {
        {"cart only", cartOnly, 500, u"خصم على السلة"_s},
        {"cart and lines", cartAndLines, 600, u"خصم سلة + منتجات"_s},
        // Stored without the two totals: the lines' own discounts are the amount.
        {"two discounted lines of five, local", localFive, 300, u"2 قطعة مخفضة"_s},
        {"the same lines, online", onlineFive, 300, u"5 قطعة مخفضة"_s},
        {"a dollar line at the sale's rate", dollarLines, 1400, u"1 قطعة مخفضة"_s},
    };
    for (const CardCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SaleDiscountFigures figures = SaleDiscountFigures::of(c.sale, 1500);
        EXPECT_DOUBLE_EQ(figures.amount(), c.amount);
        EXPECT_EQ(saleDiscountDescription(c.sale, figures), c.description);
    }
}

TEST(DashboardMetricsTest, TodaysDiscountedSalesRunFromTheFirstToTheLastMillisecondNewestFirst)
{
    Sale first = sale(iraqTime(10, 0, 0, 0), 900, {line(1000, 1, u"IQD"_s, 10)});
    first.id = u"first"_s;
    // Half a second past 23:59:59, so a day that ended on the whole second would lose this sale.
    Sale last = sale(iraqTime(10, 23, 59, 59, 500), 900, {line(1000, 1, u"IQD"_s, 10)});
    last.id = u"last"_s;
    // Has no lines at all: a cart discount alone is enough to be listed.
    Sale noon = sale(iraqTime(10, 12, 0, 0), 900, {}, 100.0);
    noon.id = u"noon"_s;
    // Falls within the day but has no discount, so it must be dropped for that reason alone.
    Sale plain = sale(iraqTime(10, 12, 30, 0), 1000, {line(1000, 1, u"IQD"_s, {})});
    plain.id = u"plain"_s;
    Sale yesterday = sale(iraqTime(9, 23, 59, 59, 999), 900, {line(1000, 1, u"IQD"_s, 10)});
    yesterday.id = u"yesterday"_s;
    Sale tomorrow = sale(iraqTime(11, 0, 0, 0), 900, {line(1000, 1, u"IQD"_s, 10)});
    tomorrow.id = u"tomorrow"_s;
    // The input is deliberately out of time order, so the expected order can't come from merely
    // keeping the input's.
    const QList<Sale> listed = salesWithDiscountsOn({first, plain, yesterday, last, tomorrow, noon}, kNow, 1500);
    QStringList ids;
    for (const Sale &s : listed)
        ids.append(*s.id);
    EXPECT_EQ(ids, (QStringList{u"last"_s, u"noon"_s, u"first"_s}));
}

} // namespace
