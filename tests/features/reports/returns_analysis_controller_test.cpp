/*
 * Checks how returns become a returns report, first as a pure calculation and then through the
 * live controller. The table half builds sales, returns and products in memory, passes them to the
 * static buildReport with a fixed shop rate, and lets the row's own check read the result. The
 * fixture half stores records through the sales harness, constructs a controller over them, and
 * moves a fake clock by hand until loading ends. Those tests share the harness's clock, stored
 * facts and product-read settings, so waits and failures must be set before the load they are
 * meant to affect.
 */
#include "features/reports/application/returns_analysis_controller.h"

#include "advanced_sales_report_harness.h"

#include <functional>
#include <ostream>

namespace norvale::test {
namespace {

// Fallback dinars per dollar, kept different from the 1310 some returns carry so that an amount
// shows which rate was applied.
constexpr double kShopRate = 1500;

// The name is just the product id, so a display name found in a report cannot have come from the
// line.
CartItem line(const QString &productId, double unitPrice, double quantity = 1)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, unitPrice}};
    return item;
}

CartItem dollarLine(const QString &productId, double unitPriceUsd, double quantity = 1)
{
    // The dinar price is set to 0, so a non-zero amount for this line has to come from the dollar
    // price and a rate.
    CartItem item = line(productId, 0, quantity);
    item.selectedCurrency = u"USD"_s;
    item.pricesUsd = {{u"retail"_s, unitPriceUsd}};
    return item;
}

Sale soldWith(const QString &id, const QList<CartItem> &items)
{
    Sale s;
    s.id = id;
    s.items = items;
    return s;
}

// The refund is given separately from the line prices and need not match their sum; some cases
// rely on that gap.
ReturnTransaction returnOf(const QString &saleId, const QList<CartItem> &items, double refund,
                           std::optional<double> rate = std::nullopt)
{
    ReturnTransaction r;
    r.originalSaleId = saleId;
    r.returnedItems = items;
    r.refundAmountInPrimaryCurrency = refund;
    // With no rate passed the field keeps its default, which is how a case reaches the shop-rate
    // fallback.
    if (rate)
        r.exchangeRateUsedForRefund = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    return r;
}

Product product(const QString &id, const QString &name)
{
    Product p;
    p.id = id;
    p.name = name;
    return p;
}

// Rows fill this by position, so reordering the fields changes what the brace lists in the table
// mean.
struct Period {
    QList<Sale> sales;
    QList<ReturnTransaction> returns;
    QList<Product> products;
};

struct ReportCase {
    const char *name;
    std::function<Period()> period;
    std::function<void(const ReturnsAnalysisReportModel &)> check;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as ReportCase.
void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

// The pointer points into the report's own list, so it is valid only while that report lives; null
// means the product is not listed.
const ProductReturnData *productIn(const ReturnsAnalysisReportModel &report, const QString &id)
{
    for (const ProductReturnData &p : report.topReturnedProducts) {
        if (p.productId == id)
            return &p;
    }
    return nullptr;
}

class ReturnsAnalysisControllerTableTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReturnsAnalysisControllerTableTest, TheReportOfAPeriod)
{
    const Period p = GetParam().period();
    GetParam().check(ReturnsAnalysisController::buildReport(p.sales, p.returns, p.products, kShopRate));
}

const QList<ReportCase> kCases{
    {"noSalesGiveARateOfZero",
     [] { return Period{{}, {returnOf(u"OLD"_s, {line(u"A"_s, 1000)}, 1000)}, {}}; },
     [](const auto &r) {
         // One return over zero sales must give 0 rather than a division by zero.
         EXPECT_EQ(r.summary.returnsCount, 1);
         EXPECT_DOUBLE_EQ(r.summary.returnRatePercent, 0);
     }},
    {"anOlderSalesReturnIsPartialAndInTheRate",
     [] {
         return Period{{soldWith(u"S1"_s, {line(u"A"_s, 1000)})},
                       {returnOf(u"OLD"_s, {line(u"A"_s, 1000)}, 1000), returnOf(u"OLD2"_s, {line(u"A"_s, 1000)}, 1000)},
                       {}};
     },
     [](const auto &r) {
         EXPECT_EQ(r.summary.partialReturnsCount, 2);
         EXPECT_EQ(r.summary.fullReturnsCount, 0);
         // Two returns against one sale in the period: 2 / 1 × 100 = 200, so the rate is not
         // capped.
         EXPECT_DOUBLE_EQ(r.summary.returnRatePercent, 200) << "past 100 when older sales come back";
     }},
    {"everyLineWithPartQuantitiesIsFull",
     [] {
         return Period{{soldWith(u"S1"_s, {line(u"A"_s, 1000, 3), line(u"B"_s, 500, 2)})},
                       {returnOf(u"S1"_s, {line(u"A"_s, 1000, 1), line(u"B"_s, 500, 1)}, 1500)},
                       {}};
     },
     [](const auto &r) {
         // One of three A and one of two B came back; touching every line of the sale is enough
         // for a full return, whatever the quantities.
         EXPECT_EQ(r.summary.fullReturnsCount, 1);
         EXPECT_EQ(r.summary.partialReturnsCount, 0);
     }},
    {"wholeUnitsCountAndTheWholeShareIsTheAmount",
     [] {
         return Period{{},
                       {returnOf(u"S1"_s, {line(u"A"_s, 1000, 2.7)}, 2700), returnOf(u"S2"_s, {line(u"B"_s, 1000, 0.5)}, 500)},
                       {}};
     },
     [](const auto &r) {
         ASSERT_TRUE(productIn(r, u"A"_s) && productIn(r, u"B"_s));
         // The count drops the fraction, 2.7 to 2 and 0.5 to 0, while the amount still takes the
         // whole refund of a single-line return.
         EXPECT_EQ(productIn(r, u"A"_s)->count, 2);
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->amount, 2700);
         EXPECT_EQ(productIn(r, u"B"_s)->count, 0);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->amount, 500);
     }},
    {"aDollarLineAtTheReturnsRate",
     [] { return Period{{}, {returnOf(u"S1"_s, {dollarLine(u"A"_s, 10), line(u"B"_s, 6'900)}, 20'000, 1'310)}, {}}; },
     [](const auto &r) {
         // 10 × 1310 + 6900 equals the 20000 refund, so the shares come out unscaled. At the shop
         // rate the dollar line would weigh 15000 and both figures would shift.
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->amount, 13'100);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->amount, 6'900);
     }},
    {"aDollarLineWithoutARateAtTheShopsRate",
     [] { return Period{{}, {returnOf(u"S1"_s, {dollarLine(u"A"_s, 10), line(u"B"_s, 5'000)}, 20'000)}, {}}; },
     [](const auto &r) {
         // No rate on the return, so 10 × 1500 = 15000, which with 5000 again equals the refund.
         EXPECT_DOUBLE_EQ(productIn(r, u"A"_s)->amount, 15'000);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->amount, 5'000);
     }},
    {"aDollarVariantLineCountsOnceInDinars",
     [] {
         CartItem variant = dollarLine(u"V"_s, 20);
         variant.variantId = u"V1"_s;
         ProductVariant v;
         // The variant's own dinar price wins over the dollar price: 30000 is expected, not 20 ×
         // 1310 = 26200.
         v.pricesIqd = {{u"retail"_s, 30'000}};
         variant.variant = v;
         return Period{{}, {returnOf(u"S1"_s, {variant, line(u"B"_s, 10'000)}, 40'000, 1'310)}, {}};
     },
     [](const auto &r) {
         EXPECT_DOUBLE_EQ(productIn(r, u"V"_s)->amount, 30'000);
         EXPECT_DOUBLE_EQ(productIn(r, u"B"_s)->amount, 10'000);
     }},
    {"aProductGoneFromTheCatalogue",
     [] { return Period{{}, {returnOf(u"S1"_s, {line(u"GONE"_s, 1000), line(u"A"_s, 1000)}, 2000)}, {product(u"A"_s, u"شاي"_s)}}; },
     [](const auto &r) {
         EXPECT_EQ(productIn(r, u"GONE"_s)->name, u"منتج غير معروف"_s);
         EXPECT_EQ(productIn(r, u"A"_s)->name, u"شاي"_s);
     }},
    {"elevenProductsListTen",
     [] {
         Period p;
         for (int i = 0; i < 11; ++i)
             p.returns.append(returnOf(u"S"_s, {line(QStringLiteral("P%1").arg(i), 1000, i + 1)}, 1000.0 * (i + 1)));
         return p;
     },
     [](const auto &r) {
         ASSERT_EQ(r.topReturnedProducts.size(), 10);
         // P10 has both the most units (11) and the largest refund (11000), so this row does not
         // tell which of the two sets the order.
         EXPECT_EQ(r.topReturnedProducts.first().productId, u"P10"_s);
         EXPECT_EQ(productIn(r, u"P0"_s), nullptr) << "the least returned is left out";
     }},
    {"theProductsAddUpToTheRefunds",
     [] {
         return Period{{},
                       {returnOf(u"S1"_s, {line(u"A"_s, 7'000), dollarLine(u"B"_s, 3)}, 9'100, 1'310),
                        returnOf(u"S2"_s, {line(u"A"_s, 2'000, 2)}, 3'333), returnOf(u"S3"_s, {}, 700)},
                       {}};
     },
     [](const auto &r) {
         double sum = 0;
         for (const ProductReturnData &p : r.topReturnedProducts)
             sum += p.amount;
         EXPECT_DOUBLE_EQ(r.summary.totalRefundAmountInPrimaryCurrency, 9'100 + 3'333 + 700);
         // The first return's lines are worth 7000 + 3 × 1310 = 10930 against a refund of 9100, so
         // product amounts must be scaled to the refund. They sum to 12433, while the total is
         // 13133 with the 700 that has no lines.
         EXPECT_DOUBLE_EQ(sum, 9'100 + 3'333) << "a return without lines adds to the total only";
     }},
};

// The row name becomes part of the test name, so it must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Periods, ReturnsAnalysisControllerTableTest, ::testing::ValuesIn(kCases),
                         [](const auto &row) { return std::string(row.param.name); });

class ReturnsAnalysisControllerTest : public AdvancedSalesHarness {
protected:
    ReturnsAnalysisController::Sources returnsSources()
    {
        ReturnsAnalysisController::Sources s;
        s.facts = facts;
        s.products = [this](QString shop) {
            // Reads are numbered in the order they start, and a number past the end of
            // productWaits gets no wait.
            const int call = productReads++;
            const std::chrono::milliseconds wait = productWaits.value(call, std::chrono::milliseconds(0));
            return productsAfter(&clock, wait, ProductLocalRecords(*machine->local).getAllProducts(shop), productsFail);
        };
        // The empty deleter leaves the clock with the fixture, so a controller must not outlive
        // it.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    void settleReturns(ReturnsAnalysisController &c)
    {
        // Events run before each 100 ms step so that finished work is delivered; the cap of 2000
        // rounds stops a stuck load after 200 simulated seconds.
        for (int round = 0; round < 2000 && c.state().isLoading; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
        }
        // A fatal assertion here leaves only this helper, and the calling test carries on.
        ASSERT_FALSE(c.state().isLoading);
    }
};

TEST_F(ReturnsAnalysisControllerTest, ItOpensOnThisMonthFromIraqMidnightAndItsRefundsAreTheProfitReports)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    storeSale(u"OLD"_s, iraqAt(QDate(2026, 4, 10), 12), 8'000, 3'000);
    storeReturn(u"R1"_s, u"S1"_s, iraqAt(QDate(2026, 5, 4), 12), 2'500, 1'000);
    // Midnight on 1 May is the first instant of the period and must be counted, while the return
    // one minute earlier must not. Its sale is from April, so it adds a refund but no sale.
    storeReturn(u"R2"_s, u"OLD"_s, iraqAt(QDate(2026, 5, 1), 0), 8'000, 3'000);
    storeReturn(u"R-APRIL"_s, u"OLD"_s, iraqAt(QDate(2026, 4, 30), 23, 59), 1'000, 100);
    ReturnsAnalysisController c(kReportShop, returnsSources());
    // No load is requested here; constructing the controller already started one.
    settleReturns(c);
    const ReturnsAnalysisState &s = c.state();
    EXPECT_EQ(s.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_EQ(s.endDate, ShopDateUtils::endOfDayIraq(kToday));
    ASSERT_TRUE(s.report);
    EXPECT_EQ(s.report->summary.returnsCount, 2);
    EXPECT_EQ(s.report->summary.salesCount, 1);
    // The same bounds go to the sales facts, so both figures cover one period: 2500 + 8000 =
    // 10500.
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, s.startDate, s.endDate), clock);
    EXPECT_DOUBLE_EQ(s.report->summary.totalRefundAmountInPrimaryCurrency, f.refundsUsed);
    EXPECT_DOUBLE_EQ(f.refundsUsed, 10'500);
}

TEST_F(ReturnsAnalysisControllerTest, OfTwoOverlappingLoadsTheNewerPeriodsReportStays)
{
    storeReturn(u"R-APRIL"_s, u"X"_s, iraqAt(QDate(2026, 4, 10), 12), 1'000, 0);
    storeReturn(u"R-MARCH"_s, u"X"_s, iraqAt(QDate(2026, 3, 10), 12), 2'000, 0);
    ReturnsAnalysisController c(kReportShop, returnsSources());
    settleReturns(c);
    // The older load's catalogue read is slow, the newer one's is not.
    productWaits = QList<std::chrono::milliseconds>(productReads, std::chrono::milliseconds(0));
    // The zeros before these stand for reads already made, so the next read waits 3000 ms and the
    // one after it none. April must therefore be started first.
    productWaits << std::chrono::milliseconds(3000) << std::chrono::milliseconds(0);
    startDetached(c.loadDays(QDate(2026, 4, 1), QDate(2026, 4, 30)), u"april"_s);
    startDetached(c.loadDays(QDate(2026, 3, 1), QDate(2026, 3, 31)), u"march"_s);
    // A fixed 10 simulated seconds outlasts April's 3000 ms. Stopping once loading ends could miss
    // the late April answer that this test is about.
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(c.state().isLoading);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    ASSERT_TRUE(c.state().report);
    // 2000 is March's refund; 1000 would mean the late April load had replaced it.
    EXPECT_DOUBLE_EQ(c.state().report->summary.totalRefundAmountInPrimaryCurrency, 2'000);
}

TEST_F(ReturnsAnalysisControllerTest, AFailedLoadKeepsTheReportAndSaysSo)
{
    storeReturn(u"R1"_s, u"X"_s, iraqAt(QDate(2026, 5, 10), 12), 1'000, 0);
    ReturnsAnalysisController c(kReportShop, returnsSources());
    settleReturns(c);
    productsFail = true;
    drive(c.loadDays(QDate(2026, 4, 1), QDate(2026, 4, 30)), clock);
    EXPECT_EQ(c.state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    ASSERT_TRUE(c.state().report);
    // The 1000 is still May's refund although the dates already say April, so after a failure the
    // report and the period in the state can differ.
    EXPECT_DOUBLE_EQ(c.state().report->summary.totalRefundAmountInPrimaryCurrency, 1'000);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 4, 1))) << "the new period stays";
    productsFail = false;
    drive(c.loadThisMonth(), clock);
    EXPECT_FALSE(c.state().errorMessage);
}

} // namespace
} // namespace norvale::test
