/*
 * Checks how a shop's products, their variants and a period's sales become a report by product,
 * size and colour. Products, sales, returns and orders go into a local store and reach the
 * controller through the sources the fixture gives it, while variants come from plain maps and
 * time from a test clock. A test stores its data first, then loads a period and reads the report
 * from the controller's state. The fixture also counts the sales reads, notes cloud questions and
 * can delay a read, so a test can tell what was skipped and which of two loads won.
 */
#include "features/reports/application/variant_performance_controller.h"

#include "advanced_sales_report_harness.h"
#include "features/reports/application/product_sales_figures.h"

#include <functional>
#include <ostream>

namespace norvale::test {
namespace {

// The cost is set only when it is above zero; otherwise the item keeps its default. The product id
// doubles as the name, since no test here looks at a line's name.
CartItem variantLine(const QString &productId, const QString &variantId, double unitPrice, double quantity = 1,
                     double unitCost = 0)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.variantId = variantId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, unitPrice}};
    if (unitCost > 0)
        item.costInPrimaryCurrency = unitCost;
    return item;
}

// A price of zero leaves the price list empty, so a test that isn't about prices can leave the
// argument out.
ProductVariant variantOf(const QString &id, const QString &productId, VariantAttributes attributes, int stock,
                         double price = 0)
{
    ProductVariant v;
    v.id = id;
    v.productId = productId;
    v.shopId = kReportShop;
    v.attributes = std::move(attributes);
    v.stock = stock;
    if (price > 0)
        v.pricesIqd = {{u"retail"_s, price}};
    return v;
}

// Ties one controller to the harness's local store and to maps and flags a test may change between
// loads. The sources read these through the fixture when called, so a change takes effect from the
// next call on.
class VariantPerformanceControllerTest : public AdvancedSalesHarness {
protected:
    VariantPerformanceController::Sources variantSources()
    {
        VariantPerformanceController::Sources s;
        s.products = [this](QString shop) {
            return productsAfter(&clock, std::chrono::milliseconds(0),
                                 ProductLocalRecords(*machine->local).getAllProducts(shop), productsFail);
        };
        s.period = [this](QString shop, QDateTime start, QDateTime end) -> QCoro::Task<SalesPeriodData> {
            // The read takes its number before it can suspend, so a load that sleeps keeps its own
            // place in periodWaits even when another load starts meanwhile. A number past the end
            // of the list means no wait.
            ++periodReads;
            const int call = periodReads - 1;
            // The sleep runs on the test clock, so it ends when the clock is advanced and not with
            // real time.
            if (const auto wait = periodWaits.value(call, std::chrono::milliseconds(0)); wait.count() > 0)
                co_await clock.sleep(wait);
            SalesPeriodData data = co_await facts->loadSalesPeriod(shop, start, end);
            // This flag, carried by the period's data, is how a test tells the controller that the
            // cloud can be reached. Left as the local load set it, products without local variants
            // are not looked up there.
            if (cloudReachable)
                data.fromThisMachineOnly = false;
            co_return data;
        };
        s.currentRate = [this] { return rate; };
        s.localVariants = [this](QString productId, QString) { return localVariants.value(productId); };
        s.variants = [this](QString productId, QString) -> QCoro::Task<QList<ProductVariant>> {
            // The product is noted before the answer is looked up, so an empty answer still leaves
            // its trace.
            cloudAsked.append(productId);
            co_return cloudVariants.value(productId);
        };
        // The deleter does nothing because the fixture keeps the clock; the pointer merely lends
        // it to the controller.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    VariantPerformanceController &make()
    {
        variants = std::make_unique<VariantPerformanceController>(kReportShop, variantSources());
        return *variants;
    }

    // The period of May 2026 up to today, loaded to its end.
    const VariantPerformanceReportModel &loadMay()
    {
        // An existing controller is kept, so a second call loads over the first report in the same
        // state. The tests of repeated loads depend on that.
        if (!variants)
            make();
        run(variants->loadDays(QDate(2026, 5, 1), kToday));
        // A fatal ASSERT needs a function returning void, so a missing report is recorded here and
        // an empty one returned, static so that the reference stays valid. The usual reference
        // leads to the controller's current report: read it before loading again.
        EXPECT_TRUE(variants->state().report);
        static const VariantPerformanceReportModel none;
        return variants->state().report ? *variants->state().report : none;
    }

    // With hasVariants false the product must stay out of the report, whatever variants the maps
    // hold for it.
    void storeVariantProduct(const QString &id, const QString &name, bool hasVariants = true)
    {
        Product p;
        p.id = id;
        p.shopId = kReportShop;
        p.name = name;
        p.hasVariants = hasVariants;
        p.createdAt = p.updatedAt = clock.now();
        ProductLocalRecords(*machine->local).saveProduct(kReportShop, p);
    }

    // Builds a sale paid in full. Without a total it costs the sum of its lines; a lower total
    // stands for a cart discount. The sale is returned unstored, so a test can still change it
    // before calling store.
    Sale saleOf(const QString &id, const QList<CartItem> &lines, std::optional<double> total = std::nullopt,
                std::optional<double> storedRate = std::nullopt, QDate day = QDate(2026, 5, 3))
    {
        Sale s;
        s.id = id;
        s.shopId = kReportShop;
        s.employeeId = kReportShop;
        // Noon in Iraq is 09:00 UTC, so the sale has the same date in both zones and stays clear
        // of the edges of a day.
        s.createdAt = Timestamp::fromDateTime(iraqAt(day, 12));
        double sum = 0;
        double cost = 0;
        for (const CartItem &l : lines) {
            // Dinar lines count as they are; others are converted by the sale's own rate if given,
            // else by the current one. A $10 line at 1,000 adds 10,000.
            sum += l.totalPrice() * (l.selectedCurrency == u"IQD"_s ? 1 : storedRate.value_or(rate));
            // The cost is already in the primary currency, so it takes no rate, even on a dollar
            // line.
            cost += l.totalCostPriceInPrimaryCurrency();
        }
        s.items = lines;
        s.totalInPrimaryCurrency = s.finalTotalAmount = s.paidInPrimaryCurrency = total.value_or(sum);
        s.costInPrimaryCurrency = cost;
        if (storedRate)
            s.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *storedRate}};
        return s;
    }

    // Refund and returned cost are given outright and not worked out from the lines, because a
    // refund after a discount differs from the list price. The default day lies three days after
    // that of saleOf.
    void storeReturnOf(const QString &id, const QString &saleId, const QList<CartItem> &lines, double refund,
                       double returnedCost, QDate day = QDate(2026, 5, 6))
    {
        ReturnTransaction r;
        r.id = id;
        r.shopId = kReportShop;
        r.originalSaleId = saleId;
        r.processedByEmployeeId = kReportShop;
        r.refundAmountInPrimaryCurrency = r.originalRefundAmount = refund;
        r.refundedCogsInPrimaryCurrency = returnedCost;
        r.createdAt = Timestamp::fromDateTime(iraqAt(day, 12));
        r.returnedItems = lines;
        machine->local->saveReturn(kReportShop, r.toMap());
    }

    // Gives null when the product has no row. The pointer leads into the report and is good only
    // as long as the report is.
    const ProductVariantPerformance *rowOf(const VariantPerformanceReportModel &report, const QString &productId)
    {
        for (const ProductVariantPerformance &row : report.products)
            if (row.productId == productId)
                return &row;
        return nullptr;
    }

    std::unique_ptr<VariantPerformanceController> variants;
    // Variants by product id; a product missing from a map gets an empty list.
    QHash<QString, QList<ProductVariant>> localVariants;
    QHash<QString, QList<ProductVariant>> cloudVariants;
    QStringList cloudAsked;
    // Waits by the number of the sales read, counted from zero over the whole test and not per
    // load.
    QList<std::chrono::milliseconds> periodWaits;
    int periodReads = 0;
    bool cloudReachable = false;
};

TEST_F(VariantPerformanceControllerTest, AShopWithoutVariantProductsGetsAnEmptyReportWithoutReadingTheSales)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s, false);
    // The sale is there so that an empty report proves the skipping, not merely a shop that sold
    // nothing.
    store(saleOf(u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 10'000)}));
    const VariantPerformanceReportModel &report = loadMay();
    EXPECT_EQ(periodReads, 0) << "the sales are not read";
    EXPECT_TRUE(report.products.isEmpty());
    EXPECT_TRUE(report.sizePerformance.isEmpty());
    EXPECT_TRUE(report.colorPerformance.isEmpty());
    EXPECT_EQ(report.totals, VariantPerformanceTotals{});
    EXPECT_FALSE(variants->state().isLoading);
}

TEST_F(VariantPerformanceControllerTest, SalesOfAProductWithoutVariantsCountNowhere)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s);
    storeVariantProduct(u"P2"_s, u"حذاء"_s, false);
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"المقاس"_s, u"M"_s}}, 5)};
    // Both products have a size M, so a sale of P2 that slipped through would show up in P1's size
    // group below.
    localVariants[u"P2"_s] = {variantOf(u"V2"_s, u"P2"_s, {{u"المقاس"_s, u"M"_s}}, 5)};
    store(saleOf(u"S1"_s, {variantLine(u"P2"_s, u"V2"_s, 10'000, 3)}));
    const VariantPerformanceReportModel &report = loadMay();
    // P1 keeps its row although it sold nothing: a product is listed for having variants, not for
    // having sales.
    ASSERT_EQ(report.products.size(), 1);
    EXPECT_EQ(report.products[0].productId, u"P1"_s);
    EXPECT_EQ(report.totals.totalSold, 0);
    EXPECT_DOUBLE_EQ(report.totals.totalRevenue, 0);
    ASSERT_EQ(report.sizePerformance.size(), 1);
    EXPECT_EQ(report.sizePerformance[0].soldQuantity, 0) << "the other product's size M sold nothing here";
}

struct RoundingCase {
    const char *name;
    QList<double> quantities;
    int sold;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const RoundingCase &c, std::ostream *os) { *os << c.name; }

class VariantPerformanceRoundingTest : public VariantPerformanceControllerTest,
                                       public ::testing::WithParamInterface<RoundingCase> {};

// Rounding comes after adding: 0.4 and 0.4 make 0.8, which gives 1, while rounding line by line
// would give 0. And 2.5 gives 3, where rounding to the even number would give 2.
TEST_P(VariantPerformanceRoundingTest, TheSoldQuantityIsTheSumRoundedHalfAwayFromZero)
{
    storeVariantProduct(u"P1"_s, u"قماش"_s);
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"اللون"_s, u"أحمر"_s}}, 10)};
    int n = 0;
    // Each quantity goes into a sale with an id of its own, so the sum has to be taken across
    // sales and no sale replaces another.
    for (const double q : GetParam().quantities)
        store(saleOf(u"S"_s + QString::number(++n), {variantLine(u"P1"_s, u"V1"_s, 1'000, q)}));
    const VariantPerformanceReportModel &report = loadMay();
    ASSERT_EQ(report.products.size(), 1);
    EXPECT_EQ(report.products[0].variants[0].soldQuantity, GetParam().sold);
    EXPECT_EQ(report.products[0].totalSold, GetParam().sold);
}

INSTANTIATE_TEST_SUITE_P(Quantities, VariantPerformanceRoundingTest,
                         ::testing::Values(RoundingCase{"twoAndAHalfGivesThree", {2.5}, 3},
                                           RoundingCase{"twoLinesOfPointFourGiveOne", {0.4, 0.4}, 1},
                                           RoundingCase{"pointFourAloneGivesNone", {0.4}, 0}));

// The rate is the expected sell-through in percent, sold / (sold + stock): 199 sold with 801 left
// is 199 of 1,000, or 19.9.
struct StatusCase {
    const char *name;
    int sold;
    int stock;
    StockStatus status;
    double rate;
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

// Needs no store or controller, since the status follows from the row's own numbers.
class VariantStockStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(VariantStockStatusTest, TheRowsStatusFollowsItsStockAndSellThrough)
{
    const StatusCase &c = GetParam();
    ProductVariantPerformance row;
    row.totalSold = c.sold;
    row.totalStock = c.stock;
    row.sellThroughRate = ProductVariantPerformance::sellThroughOf(c.sold, c.stock);
    EXPECT_DOUBLE_EQ(row.sellThroughRate, c.rate);
    EXPECT_EQ(row.stockStatus(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, VariantStockStatusTest,
    ::testing::Values(StatusCase{"noStockIsOutOfStockEvenWhenItSold", 12, 0, StockStatus::outOfStock, 100},
                      StatusCase{"exactlyEightyIsHealthy", 80, 20, StockStatus::healthy, 80},
                      StatusCase{"aboveEightyIsLow", 81, 19, StockStatus::lowStock, 81},
                      StatusCase{"exactlyTwentyIsHealthy", 20, 80, StockStatus::healthy, 20},
                      StatusCase{"nineteenPointNineIsOverStock", 199, 801, StockStatus::overStock, 19.9},
                      StatusCase{"stockThatSoldNothingIsOverStock", 0, 7, StockStatus::overStock, 0},
                      StatusCase{"aNegativeStockSumIsNotOutOfStock", 0, -3, StockStatus::overStock, 0}));

TEST_F(VariantPerformanceControllerTest, SizesAndColoursAreGroupedAcrossProductsByTheirArabicNameFirst)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s);
    storeVariantProduct(u"P2"_s, u"بنطلون"_s);
    // V1 carries both size names with different values and has no colour; V2 has a colour and no
    // size. The shares are taken of all 8 sold, so these gaps must show in them.
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"size"_s, u"S"_s}, {u"المقاس"_s, u"M"_s}}, 4),
                              variantOf(u"V2"_s, u"P1"_s, {{u"color"_s, u"blue"_s}}, 2)};
    // V3 has just the English name for its size, which is used when the Arabic one is absent.
    localVariants[u"P2"_s] = {variantOf(u"V3"_s, u"P2"_s, {{u"size"_s, u"M"_s}, {u"اللون"_s, u"أسود"_s}}, 6)};
    store(saleOf(u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 1'000, 2), variantLine(u"P1"_s, u"V2"_s, 1'000, 4),
                           variantLine(u"P2"_s, u"V3"_s, 1'000, 2)}));
    const VariantPerformanceReportModel &report = loadMay();
    ASSERT_EQ(report.sizePerformance.size(), 1) << "M of both products is one group; \"المقاس\" wins over size S";
    const AttributePerformance &m = report.sizePerformance[0];
    EXPECT_EQ(m.value, u"M"_s);
    EXPECT_EQ(m.soldQuantity, 4);
    EXPECT_EQ(m.stock, 10);
    EXPECT_DOUBLE_EQ(m.revenue, 4'000);
    EXPECT_DOUBLE_EQ(m.salesShare, 50) << "the 4 sold without a size leave the sizes at half of all sold";
    ASSERT_EQ(report.colorPerformance.size(), 2);
    EXPECT_EQ(report.colorPerformance[0].value, u"blue"_s) << "most sold first";
    // Blue has 4 of 8 sold, or 50, and black 2 of 8, or 25. The missing 25 are V1's two, which
    // have no colour.
    EXPECT_DOUBLE_EQ(report.colorPerformance[0].salesShare + report.colorPerformance[1].salesShare, 75);
    EXPECT_EQ(report.totals.variantCount, 3);
    EXPECT_EQ(report.totals.productCount, 2);
    // P1 took 6,000 from its two variants, P2 took 2,000.
    EXPECT_EQ(report.products[0].productId, u"P1"_s) << "the higher revenue first";
}

TEST_F(VariantPerformanceControllerTest, ACartDiscountAReturnAndADollarLineShapeTheVariantsRevenue)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s);
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"المقاس"_s, u"L"_s}}, 5, 10'000)};
    // P9 is not stored as a product, so it gets no row. It still bears its part of the discount:
    // 27,000 × 10,000 / 30,000 leaves it 9,000 and the variant 18,000.
    CartItem dollars;
    dollars.productId = u"P9"_s;
    dollars.name = u"P9"_s;
    dollars.selectedCurrency = u"USD"_s;
    dollars.pricesUsd = {{u"retail"_s, 10}};
    // 2 × 10,000 of the variant and $10 at the sale's 1,000: 30,000 before a cart discount of 3,000.
    Sale sale = saleOf(u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 10'000, 2, 4'000), dollars}, 27'000, 1'000);
    // The stored sale's cost is lowered by what its return gave back.
    sale.costInPrimaryCurrency = 4'000;
    store(sale);
    // One of the two shirts came back, refunded 9,000 and giving back its cost of 4,000.
    storeReturnOf(u"R1"_s, u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 10'000, 1, 4'000)}, 9'000, 4'000);
    const VariantPerformanceReportModel &report = loadMay();
    ASSERT_EQ(report.products.size(), 1);
    const VariantSalesData &v = report.products[0].variants[0];
    // The variant's share of 27,000 by 20,000 of 30,000 is 18,000; less the return's 9,000.
    EXPECT_DOUBLE_EQ(v.revenue, 9'000);
    EXPECT_EQ(v.soldQuantity, 1);
    // The price shown is the list price, untouched by the discount and the refund.
    EXPECT_DOUBLE_EQ(v.price, 10'000);
    EXPECT_DOUBLE_EQ(report.products[0].profit, 9'000 - 4'000);
}

// Compares the report with the same period worked out by product, then checks that the products
// add up to the period. Sale S1 sold 28,000 of goods for 25,000, so P1 gets 6,250 of it and P2
// 18,750. S2 adds 20,000 to P1 and its return takes 6,500 away, which leaves P1 at 19,750.
TEST_F(VariantPerformanceControllerTest, EachProductsFiguresAreItsShareBreakdownOfThePeriod)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s);
    storeVariantProduct(u"P2"_s, u"فستان"_s);
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"المقاس"_s, u"S"_s}}, 3),
                              variantOf(u"V2"_s, u"P1"_s, {{u"المقاس"_s, u"M"_s}}, 3)};
    localVariants[u"P2"_s] = {variantOf(u"V3"_s, u"P2"_s, {{u"اللون"_s, u"أحمر"_s}}, 1)};
    store(saleOf(u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 7'000, 1, 3'000), variantLine(u"P2"_s, u"V3"_s, 21'000, 1, 9'000)},
                 25'000));
    store(saleOf(u"S2"_s, {variantLine(u"P1"_s, u"V2"_s, 7'000, 3, 3'000)}, 20'000));
    storeReturnOf(u"R1"_s, u"S2"_s, {variantLine(u"P1"_s, u"V2"_s, 7'000, 1, 3'000)}, 6'500, 3'000);
    // A delivered order of the red dress, and one on its way that sold nothing yet.
    for (const auto &[id, status] : {std::pair{u"O1"_s, OrderStatus::delivered}, std::pair{u"O2"_s, OrderStatus::pending}}) {
        OnlineOrder o;
        o.id = id;
        o.shopId = kReportShop;
        o.orderNumber = 3;
        o.status = status;
        OrderItem item;
        item.productId = u"P2"_s;
        item.variantId = u"V3"_s;
        item.productName = u"فستان"_s;
        item.price = 20'000;
        item.quantity = 2;
        o.items = {item};
        o.total = o.subtotal = 40'000;
        o.costInPrimaryCurrency = 18'000;
        o.createdAt = o.updatedAt = Timestamp::fromDateTime(iraqAt(QDate(2026, 5, 8), 12));
        // The pending order has the same items and amounts, so counting it by mistake would add
        // another 40,000 to P2.
        if (status == OrderStatus::delivered)
            o.deliveredAt = o.createdAt;
        orders->storeLocally(o);
    }
    const VariantPerformanceReportModel &report = loadMay();

    // Loads the period again, past the controller, with the same bounds as loadMay; other bounds
    // would make the comparison meaningless.
    const SalesPeriodData period = drive(facts->loadSalesPeriod(kReportShop, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)),
                                                                ShopDateUtils::endOfDayIraq(kToday)),
                                         clock);
    const ProductSalesFigures figures = ProductSalesFigures::of(period, rate);
    for (const QString &id : {u"P1"_s, u"P2"_s}) {
        const ProductVariantPerformance *row = rowOf(report, id);
        ASSERT_NE(row, nullptr) << id.toStdString();
        const SoldFigures expected = figures.product(id);
        // Splitting a discounted total gives fractions, so amounts are compared within 0.01 and
        // quantities exactly.
        EXPECT_NEAR(row->revenue, expected.revenue, 0.01) << id.toStdString();
        EXPECT_NEAR(row->profit, expected.profit(), 0.01) << id.toStdString();
        EXPECT_EQ(row->totalSold, static_cast<int>(std::round(expected.quantity))) << id.toStdString();
    }
    // And the shares add up to the period's revenue and cost, as the profit report shows them.
    EXPECT_NEAR(rowOf(report, u"P1"_s)->revenue + rowOf(report, u"P2"_s)->revenue, period.facts.netRevenue, 0.01);
    EXPECT_NEAR(figures.total().cost, period.facts.totalCogs, 0.01);
    // One from S1 and three from S2, less the one returned.
    EXPECT_EQ(rowOf(report, u"P1"_s)->totalSold, 3);
    EXPECT_EQ(rowOf(report, u"P2"_s)->totalSold, 3) << "one sold at the till, two delivered";
    // 18,750 less a cost of 9,000 from the till, and 40,000 less 18,000 from the delivered order:
    // 31,750.
    EXPECT_NEAR(rowOf(report, u"P2"_s)->profit, 25'000 * 21'000 / 28'000.0 - 9'000 + 40'000 - 18'000, 0.01);
}

TEST_F(VariantPerformanceControllerTest, TheDefaultPeriodRunsFromIraqMidnightThirtyDaysBackToTheEndOfToday)
{
    // Calls make and no load, so the dates seen here are those set on construction.
    make();
    EXPECT_EQ(variants->state().startDate, ShopDateUtils::startOfDayIraq(kToday.addDays(-30)));
    EXPECT_EQ(variants->state().endDate, ShopDateUtils::endOfDayIraq(kToday));
    EXPECT_EQ(variants->state().startDate.toUTC().time(), QTime(21, 0)) << "Iraq midnight is 21:00 UTC";
    EXPECT_FALSE(variants->state().report);
    EXPECT_FALSE(variants->state().isLoading) << "nothing loads by itself";
}

TEST_F(VariantPerformanceControllerTest, AProductWithNoLocalVariantsIsAskedOfTheCloudOnlyWhenItCanBeReached)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s);
    storeVariantProduct(u"P2"_s, u"حذاء"_s);
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"المقاس"_s, u"S"_s}}, 3)};
    cloudVariants[u"P2"_s] = {variantOf(u"V2"_s, u"P2"_s, {{u"المقاس"_s, u"42"_s}}, 8)};

    // P2 is left out altogether while offline; it doesn't appear as a row of zeros.
    const VariantPerformanceReportModel &offline = loadMay();
    EXPECT_TRUE(cloudAsked.isEmpty()) << "offline, the cloud is not asked product by product";
    EXPECT_TRUE(offline.fromThisMachineOnly);
    EXPECT_EQ(offline.products.size(), 1);

    cloudReachable = true;
    // The same controller loads again, so the first report is not to be read from here on.
    const VariantPerformanceReportModel &online = loadMay();
    EXPECT_EQ(cloudAsked, QStringList{u"P2"_s}) << "only the product with none here";
    EXPECT_FALSE(online.fromThisMachineOnly);
    EXPECT_EQ(online.products.size(), 2);
}

TEST_F(VariantPerformanceControllerTest, AFailedLoadKeepsTheLastReportAndAnOlderLoadNeverPublishes)
{
    storeVariantProduct(u"P1"_s, u"قميص"_s);
    localVariants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"المقاس"_s, u"S"_s}}, 3)};
    store(saleOf(u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 5'000)}));
    // April's sale has another amount than May's, so 5,000 or 7,000 tells whose report is in the
    // state.
    store(saleOf(u"S2"_s, {variantLine(u"P1"_s, u"V1"_s, 7'000)}, std::nullopt, std::nullopt, QDate(2026, 4, 10)));
    loadMay();
    productsFail = true;
    // Fails at the products, before the sales are read, so periodReads stays at 1.
    run(variants->loadDays(QDate(2026, 4, 1), QDate(2026, 4, 30)));
    EXPECT_EQ(variants->state().errorMessage, VariantPerformanceState::kError);
    ASSERT_TRUE(variants->state().report);
    EXPECT_DOUBLE_EQ(variants->state().report->totals.totalRevenue, 5'000) << "May's report stays";

    // April's load waits a second on its sales; May's, started after it, ends first.
    productsFail = false;
    // Fills the places of the reads already made, so that the next two entries fall to the next
    // two loads. After one read the list is 0, 1000, 0: April is read 1 and waits, May is read 2
    // and doesn't.
    periodWaits = QList<std::chrono::milliseconds>(periodReads, std::chrono::milliseconds(0));
    periodWaits << std::chrono::milliseconds(1000) << std::chrono::milliseconds(0);
    startDetached(variants->loadDays(QDate(2026, 4, 1), QDate(2026, 4, 30)), u"april"_s);
    run(variants->loadDays(QDate(2026, 5, 1), kToday));
    // Thirty steps of 100 ms make three seconds, well past April's wait. Without them April's load
    // would never come back and the test would prove nothing.
    for (int i = 0; i < 30; ++i) {
        clock.advance(std::chrono::milliseconds(100));
        settleEvents();
    }
    // The first May, the late April and the second May. April did read its sales, so its result
    // was dropped and not merely never fetched.
    EXPECT_EQ(periodReads, 3);
    EXPECT_FALSE(variants->state().isLoading);
    EXPECT_FALSE(variants->state().errorMessage);
    EXPECT_EQ(variants->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    ASSERT_TRUE(variants->state().report);
    EXPECT_DOUBLE_EQ(variants->state().report->totals.totalRevenue, 5'000) << "April's late result is dropped";
}

} // namespace
} // namespace norvale::test
