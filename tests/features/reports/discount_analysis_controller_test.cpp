/*
 * Checks how discounts on sales and delivered orders become a report, in two ways. The table cases
 * pass hand-made sales, orders and products straight to buildReport, so sums and shares can be
 * checked without storage or a clock. The fixture tests run the whole controller over stored rows,
 * where the period's limits, the loading state and a failed load come into play. In both, a sale's
 * total is what remains after the discount.
 */
#include "features/reports/application/discount_analysis_controller.h"

#include "advanced_sales_report_harness.h"

#include <functional>
#include <ostream>

namespace norvale::test {
namespace {

// The rate passed to buildReport, used for dollar lines that carry no rate of their own.
constexpr double kShopRate = 1500;

// Gives the line both price tiers, with wholesale at 80% of retail: 50,000 retail means 40,000
// wholesale. The chosen tier decides which of them counts.
CartItem priced(const QString &productId, double unitPrice, double quantity = 1, const QString &tier = u"retail"_s)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.quantity = quantity;
    item.selectedPriceTier = tier;
    item.pricesIqd = {{u"retail"_s, unitPrice}, {u"wholesale"_s, unitPrice * 0.8}};
    return item;
}

// The total is the amount after discounts and is not derived from the lines, so each case has to
// supply a matching one. A discount of zero leaves its field unset instead of storing a zero. The
// static counter keeps ids distinct across all cases.
Sale saleOf(const QList<CartItem> &items, double total, double cart = 0, double item = 0)
{
    static int next = 0;
    Sale s;
    s.id = QStringLiteral("S%1").arg(++next);
    s.items = items;
    s.totalInPrimaryCurrency = total;
    if (cart > 0)
        s.cartLevelDiscountInPrimaryCurrency = cart;
    if (item > 0)
        s.itemLevelDiscountInPrimaryCurrency = item;
    return s;
}

// The id is the same for every order built here. A rate is stored on the order only when given, in
// the map form that the order model holds.
OnlineOrder orderOf(double total, double discount, OrderStatus status, const QString &currency = u"IQD"_s,
                    std::optional<double> rate = std::nullopt)
{
    OnlineOrder o;
    o.id = u"O1"_s;
    o.total = total;
    o.discount = discount;
    o.status = status;
    o.currency = currency;
    if (rate)
        o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    return o;
}

struct Period {
    QList<Sale> sales;
    QList<OnlineOrder> orders;
    QList<Product> products;
};

// Holds functions rather than data, so a case's period is built when its test runs and its checks
// sit next to it.
struct DiscountCase {
    const char *name;
    std::function<Period()> period;
    std::function<void(const DiscountAnalysisReportModel &)> check;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const DiscountCase &c, std::ostream *os)
{
    *os << c.name;
}

// The result points into the report, so it is valid only while that report lives; null means the
// product has no row.
const TopDiscountedProduct *productIn(const DiscountAnalysisReportModel &r, const QString &id)
{
    for (const TopDiscountedProduct &p : r.topProducts) {
        if (p.productId == id)
            return &p;
    }
    return nullptr;
}

const DiscountTypeData *rowOf(const DiscountAnalysisReportModel &r, const QString &type)
{
    for (const DiscountTypeData &d : r.byType) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

class DiscountAnalysisControllerTableTest : public ::testing::TestWithParam<DiscountCase> {};

TEST_P(DiscountAnalysisControllerTableTest, TheReportOfAPeriod)
{
    const Period p = GetParam().period();
    GetParam().check(DiscountAnalysisController::buildReport(p.sales, p.orders, p.products, kShopRate));
}

const QList<DiscountCase> kCases{
    {"summary",
     [] {
         // Ten sales of 50,000 net give 500,000, and four discounts of 6,250 give 25,000. The rate
         // is measured against net, 25,000 / 500,000 = 5%, and not against the gross of 525,000.
         // The average divides by the four discounted sales, not by all ten.
         Period p;
         for (int i = 0; i < 4; ++i)
             p.sales.append(saleOf({priced(u"A"_s, 56'250)}, 50'000, 6'250));
         for (int i = 0; i < 6; ++i)
             p.sales.append(saleOf({priced(u"A"_s, 50'000)}, 50'000));
         return p;
     },
     [](const auto &r) {
         EXPECT_EQ(r.summary.totalSalesCount, 10);
         EXPECT_EQ(r.summary.discountedSalesCount, 4);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 500'000);
         EXPECT_DOUBLE_EQ(r.summary.totalDiscount, 25'000);
         EXPECT_DOUBLE_EQ(r.summary.discountRate, 5.0);
         EXPECT_DOUBLE_EQ(r.summary.averageDiscount, 6'250);
         EXPECT_DOUBLE_EQ(r.summary.grossSales, 525'000);
     }},
    {"rowsCountTheirOwnKind",
     [] {
         return Period{{saleOf({priced(u"A"_s, 100'000)}, 80'000, 20'000), saleOf({priced(u"B"_s, 10'000)}, 5'000, 0, 5'000),
                        saleOf({priced(u"C"_s, 1'000)}, 1'000)},
                       {},
                       {}};
     },
     [](const auto &r) {
         // Cart and item rows share out the 25,000 as 80% and 20%. The source row covers the same
         // money again, so the percentages of all rows do not add up to 100. Its count is 2
         // because the third sale has no discount.
         ASSERT_EQ(r.byType.size(), 3) << "no online row";
         EXPECT_EQ(r.byType[0], (DiscountTypeData{u"cart_level"_s, u"خصم على الفاتورة"_s, 1, 20'000, 80}));
         EXPECT_EQ(r.byType[1], (DiscountTypeData{u"item_level"_s, u"خصم على المنتجات"_s, 1, 5'000, 20}));
         EXPECT_EQ(r.byType[2], (DiscountTypeData{u"pos_source"_s, u"خصومات المبيعات المحلية"_s, 2, 25'000, 100}));
         EXPECT_EQ(rowOf(r, u"online_source"_s), nullptr);
     }},
    {"theItemDiscountSpreadsByGross",
     [] { return Period{{saleOf({priced(u"A"_s, 60'000), priced(u"B"_s, 40'000)}, 70'000, 0, 30'000)}, {}, {}}; },
     [](const auto &r) {
         // The lines' gross values stand at 60 to 40, so 30,000 splits into 18,000 and 12,000.
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->totalDiscount, 18'000);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->totalDiscount, 12'000);
     }},
    {"theCartDiscountByNetValue",
     [] { return Period{{saleOf({priced(u"A"_s, 75'000), priced(u"B"_s, 25'000)}, 90'000, 10'000)}, {}, {}}; },
     [](const auto &r) {
         // With no item discount the net values are 75,000 and 25,000, so three quarters of the
         // 10,000 goes to A.
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->totalDiscount, 7'500);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->totalDiscount, 2'500);
     }},
    {"twoTiersOfOneProductEachTakeTheirShare",
     [] {
         // Retail 50,000 and wholesale 40,000: net 90,000, a cart discount of 9,000.
         return Period{{saleOf({priced(u"A"_s, 50'000), priced(u"A"_s, 50'000, 1, u"wholesale"_s)}, 81'000, 9'000)}, {}, {}};
     },
     [](const auto &r) {
         ASSERT_NE(productIn(r, u"A"_s), nullptr);
         // Each line is weighed at its own tier, giving shares of 5,000 and 4,000. They meet in
         // one product row, whose count is the number of lines.
         EXPECT_EQ(productIn(r, u"A"_s)->count, 2);
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->totalDiscount, 9'000);
     }},
    {"aLineOfNoQuantityGetsNoShare",
     [] { return Period{{saleOf({priced(u"A"_s, 10'000), priced(u"B"_s, 10'000, 0)}, 9'000, 1'000)}, {}, {}}; },
     [](const auto &r) {
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->totalDiscount, 1'000);
         // A line with zero quantity has no value to weigh, so it gets no row at all, not a row of
         // zero.
         EXPECT_EQ(productIn(r, u"B"_s), nullptr);
     }},
    {"aDollarLineWithoutARateAtTheShopsRate",
     [] {
         // The dinar price is zero and the line has no rate, so its value can only come from 10
         // dollars at 1500, which is 15,000.
         CartItem usd = priced(u"A"_s, 0);
         usd.selectedCurrency = u"USD"_s;
         usd.pricesUsd = {{u"retail"_s, 10}};
         // 15,000 and 5,000 in dinars: the cart discount of 2,000 goes 3 : 1.
         return Period{{saleOf({usd, priced(u"B"_s, 5'000)}, 18'000, 2'000)}, {}, {}};
     },
     [](const auto &r) {
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->totalDiscount, 1'500);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->totalDiscount, 500);
     }},
    {"elevenDiscountedProductsListTen",
     [] {
         // Discounts run from 100 for P0 to 1,100 for P10. The list is ordered by discount, so P10
         // leads and P0 is the one cut off.
         Period p;
         for (int i = 0; i < 11; ++i)
             p.sales.append(saleOf({priced(QStringLiteral("P%1").arg(i), 10'000)}, 10'000 - 100 * (i + 1), 100 * (i + 1)));
         return p;
     },
     [](const auto &r) {
         ASSERT_EQ(r.topProducts.size(), 10);
         EXPECT_EQ(r.topProducts.first().productId, u"P10"_s);
         EXPECT_EQ(productIn(r, u"P0"_s), nullptr);
     }},
    {"anUndeliveredOrderCountsNowhere",
     [] { return Period{{}, {orderOf(50'000, 5'000, OrderStatus::pending), orderOf(9'000, 1'000, OrderStatus::cancelled)}, {}}; },
     [](const auto &r) {
         EXPECT_EQ(r.summary.totalSalesCount, 0);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 0);
         EXPECT_TRUE(r.byType.isEmpty());
     }},
    {"aDollarOrdersDiscountInDinars",
     [] { return Period{{}, {orderOf(40, 5, OrderStatus::delivered, u"USD"_s, 1'310)}, {}}; },
     [](const auto &r) {
         // The order's own rate applies: 40 × 1,310 = 52,400 and 5 × 1,310 = 6,550. The shop's
         // 1500 would have given 60,000 and 7,500.
         EXPECT_DOUBLE_EQ(r.summary.netSales, 52'400);
         EXPECT_DOUBLE_EQ(r.summary.totalDiscount, 6'550);
         ASSERT_NE(rowOf(r, u"online_source"_s), nullptr);
         EXPECT_EQ(rowOf(r, u"online_source"_s)->count, 1);
     }},
    {"noSalesGiveAnEmptyReport", [] { return Period{}; },
     [](const auto &r) {
         EXPECT_EQ(r.summary, DiscountSummary{});
         EXPECT_TRUE(r.byType.isEmpty());
         EXPECT_TRUE(r.topProducts.isEmpty());
     }},
};

// Case names become part of the test names, so they must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Periods, DiscountAnalysisControllerTableTest, ::testing::ValuesIn(kCases),
                         [](const auto &row) { return std::string(row.param.name); });

class DiscountAnalysisControllerTest : public AdvancedSalesHarness {
protected:
    DiscountAnalysisController::Sources discountSources()
    {
        DiscountAnalysisController::Sources s;
        s.facts = facts;
        s.products = [this](QString shop) {
            return productsAfter(&clock, std::chrono::milliseconds(0),
                                 ProductLocalRecords(*machine->local).getAllProducts(shop), productsFail);
        };
        // The deleter does nothing because the fixture owns the clock; a controller must therefore
        // not outlive the fixture.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // Alternates between running events and moving the fake clock by 100 ms, up to 2000 rounds, or
    // 200 seconds of fake time. The assertion then fails if the load never ended, but it leaves
    // only this helper, not the calling test.
    void settleDiscounts(DiscountAnalysisController &c)
    {
        for (int round = 0; round < 2000 && c.state().isLoading; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
        }
        ASSERT_FALSE(c.state().isLoading);
    }
};

TEST_F(DiscountAnalysisControllerTest, ItOpensOnThisMonthFromIraqMidnightAndAPickedLastDayCounts)
{
    // Five past midnight on 1 May in Iraq is still 30 April, 21:05, in UTC. A month cut at UTC
    // midnight would lose this sale.
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 1), 0, 5), 10'000, 4'000);
    storeSale(u"APRIL"_s, iraqAt(QDate(2026, 4, 30), 23, 55), 99'000, 4'000);
    // No load is requested here: constructing the controller starts the first one, and the helper
    // waits for it.
    DiscountAnalysisController c(kReportShop, discountSources());
    settleDiscounts(c);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(kToday));
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 10'000);

    // A delivered order late on the picked range's last day.
    storeOrder(u"O-LATE"_s, iraqAt(QDate(2026, 5, 10), 23, 30), 7'000, OrderStatus::delivered);
    // The picked last day counts to its end, so the order at 23:30 joins the sale: 10,000 + 7,000
    // = 17,000.
    drive(c.loadDays(QDate(2026, 5, 1), QDate(2026, 5, 10)), clock);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 17'000);
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, c.state().startDate, c.state().endDate), clock);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, f.grossPosRevenue + f.onlineRevenue)
        << "the sales before refunds of the other reports";
}

TEST_F(DiscountAnalysisControllerTest, AFailedLoadKeepsTheReportAndSaysSo)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    DiscountAnalysisController c(kReportShop, discountSources());
    settleDiscounts(c);
    // Set only after a good load, so there is an earlier report that the failure could wrongly
    // clear.
    productsFail = true;
    drive(c.loadThisMonth(), clock);
    EXPECT_EQ(c.state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 10'000);
}

} // namespace
} // namespace norvale::test
