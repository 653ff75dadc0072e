/*
 * Checks the tax report on two levels. The table cases hand ready-made sales, orders, returns,
 * products and categories straight to buildReport and compare the resulting summary, category rows
 * and day rows. The fixture tests run a whole controller over stored records, an in-memory list of
 * instalment payments and a clock the test moves by hand, and look at the state each load leaves
 * behind. Figures are chosen around a 15 percent rate already inside the price, so the tax part of
 * an amount is amount * 15 / 115.
 */
#include "features/reports/application/tax_report_controller.h"

#include "advanced_sales_report_harness.h"
#include "features/reports/application/payment_split.h"
#include "features/reports/domain/report_date_range.h"

#include <cmath>
#include <functional>
#include <ostream>

namespace norvale::test {
namespace {

// Used as the current rate in the table cases. It converts only dollar amounts that carry no rate
// of their own: 10 dollars become 15,000 dinars.
constexpr double kShopRate = 1500;

// Builds a line priced in dinars under the retail tier, the tier it also selects. A test that
// wants a dollar line sets the currency and the dollar prices on the result.
CartItem line(const QString &productId, double unitPrice, double quantity = 1)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.quantity = quantity;
    item.selectedPriceTier = u"retail"_s;
    item.pricesIqd = {{u"retail"_s, unitPrice}};
    return item;
}

QVariantMap entry(const QString &method, const QVariant &amount)
{
    return {{u"method"_s, method}, {u"amount"_s, amount}};
}

// The total is what the customer owes after discounts, so a test that adds discounts afterwards
// raises gross sales, not net. Without items the sale gets one P1 line worth the whole total,
// which keeps the lines and the total in agreement. The default time is noon in Iraq, well away
// from a day boundary.
Sale saleOf(double total, QList<QVariantMap> payments, QList<CartItem> items = {},
            const QDateTime &at = iraqAt(QDate(2026, 5, 3), 12))
{
    // Counts on across all cases of a run, so the sales of one case have different ids, but a
    // given sale's id depends on which cases ran before it. No check should name such an id.
    static int next = 0;
    Sale s;
    s.id = QStringLiteral("S%1").arg(++next);
    s.shopId = kReportShop;
    s.totalInPrimaryCurrency = total;
    s.paymentMethods = std::move(payments);
    s.items = items.isEmpty() ? QList<CartItem>{line(u"P1"_s, total)} : std::move(items);
    s.createdAt = Timestamp::fromDateTime(at);
    return s;
}

// Every order gets the id O1, so cases with several orders also rely on buildReport not merging
// them by id. Without a rate exchangeRateUsed stays unset, and the report must fall back to the
// current rate.
OnlineOrder orderOf(double total, OrderStatus status, PaymentMethod method = PaymentMethod::cashOnDelivery,
                    const QString &currency = u"IQD"_s, std::optional<double> rate = std::nullopt)
{
    OnlineOrder o;
    o.id = u"O1"_s;
    o.total = total;
    o.status = status;
    o.paymentMethod = method;
    o.currency = currency;
    if (rate)
        o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    return o;
}

// The date is the moment of the return itself, which decides its day row. All returns share the id
// R1, and two of them in one case must both count.
ReturnTransaction returnOf(double refund, const QDateTime &at)
{
    ReturnTransaction r;
    r.id = u"R1"_s;
    r.refundAmountInPrimaryCurrency = refund;
    r.createdAt = Timestamp::fromDateTime(at);
    return r;
}

// An empty categoryId stands for a product with no category, which the report puts in the
// uncategorised row.
Product productIn(const QString &id, std::optional<QString> categoryId)
{
    Product p;
    p.id = id;
    p.name = id;
    p.categoryId = std::move(categoryId);
    return p;
}

Category categoryNamed(const QString &id, const QString &name)
{
    Category c;
    c.id = id;
    c.name = name;
    return c;
}

// One row of the table. The inputs are a function rather than a value, so they are built when the
// test runs and not while the static table is being set up.
struct TaxCase {
    const char *name;
    std::function<TaxReportController::Inputs()> inputs;
    std::function<void(const TaxReportModel &)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TaxCase &c, std::ostream *os)
{
    *os << c.name;
}

// Starts a case with no records at all, so each case adds just the ones it is about.
TaxReportController::Inputs withRate(double rate)
{
    TaxReportController::Inputs in;
    in.taxRate = rate;
    in.currentRate = kShopRate;
    return in;
}

// Returns a pointer into the report's own list, valid as long as the report lives, or null when no
// row has that name. Callers that look up a row by name do not depend on the order of the rows.
const TaxByCategory *rowNamed(const TaxReportModel &r, const QString &name)
{
    for (const TaxByCategory &c : r.categories) {
        if (c.categoryName == name)
            return &c;
    }
    return nullptr;
}

// Cash, credit and card are meant to split net sales without gap or overlap, so this sum is
// compared with netSales.
double tiles(const TaxSummary &s)
{
    return s.cashSales + s.creditSales + s.cardSales;
}

class TaxReportControllerTableTest : public ::testing::TestWithParam<TaxCase> {};

// Needs no clock, storage or event loop: buildReport is called as a plain function of its inputs.
TEST_P(TaxReportControllerTableTest, TheReportOfAPeriod)
{
    GetParam().check(TaxReportController::buildReport(GetParam().inputs()));
}

const QList<TaxCase> kCases{
    {"fifteenPercentOf115000Is15000",
     [] {
         // The price includes the tax: 115,000 * 15 / 115 = 15,000. Taking 15 percent of the full
         // price would give 17,250.
         auto in = withRate(15);
         in.sales = {saleOf(115'000, {entry(u"cash"_s, 115'000)})};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.taxCollected, 15'000);
         EXPECT_DOUBLE_EQ(r.summary.taxRefunded, 0);
         EXPECT_DOUBLE_EQ(r.summary.netTax, 15'000);
         EXPECT_DOUBLE_EQ(r.taxRate, 15);
     }},
    {"aRateOfZeroGivesNoTax",
     [] {
         auto in = withRate(0);
         in.sales = {saleOf(115'000, {entry(u"cash"_s, 115'000)})};
         // The return is here so that a refund too is seen to yield no tax at a rate of zero.
         in.returns = {returnOf(500, iraqAt(QDate(2026, 5, 4), 9))};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.netTax, 0);
         EXPECT_DOUBLE_EQ(r.summary.taxCollected, 0);
         EXPECT_DOUBLE_EQ(r.summary.taxRefunded, 0);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 115'000) << "every other figure as usual";
         EXPECT_DOUBLE_EQ(r.taxRate, 0);
     }},
    {"aNegativeRateGivesNoTax",
     [] {
         // Put into the formula, -10 would give 115,000 * -10 / 90, a negative tax. The report
         // must treat the rate as zero and also say so in its taxRate.
         auto in = withRate(-10);
         in.sales = {saleOf(115'000, {entry(u"cash"_s, 115'000)})};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.netTax, 0);
         EXPECT_DOUBLE_EQ(r.summary.taxCollected, 0);
         EXPECT_DOUBLE_EQ(r.taxRate, 0) << "the screen shows no tax tiles";
         EXPECT_EQ(r.summary.invoiceCount, 1);
     }},
    {"aDiscountedSalePaidInCashAddsWhatWasPaid",
     [] {
         auto in = withRate(15);
         Sale s = saleOf(900, {entry(u"cash"_s, 900)});
         // Both kinds of discount are added back for gross sales: 900 + 60 + 40 = 1,000. Net sales
         // and the cash tile stay at the 900 paid.
         s.cartLevelDiscountInPrimaryCurrency = 60;
         s.itemLevelDiscountInPrimaryCurrency = 40;
         in.sales = {s};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.grossSales, 1'000);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 900);
         EXPECT_DOUBLE_EQ(r.summary.cashSales, 900) << "not scaled by net over gross (810)";
     }},
    {"aSaleWithoutEntriesIsCash",
     [] {
         auto in = withRate(15);
         in.sales = {saleOf(40'000, {})};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.cashSales, 40'000);
         EXPECT_DOUBLE_EQ(r.summary.cardSales, 0);
     }},
    {"theThreeTilesAreTheSplitsPartsAndAddUpToNetSales",
     [] {
         auto in = withRate(15);
         // 100,000 with 30,000 due: the paid 70,000 shared 4 : 2 : 1 by cash, card and transfer.
         Sale mixed = saleOf(100'000, {entry(u"cash"_s, 40'000), entry(u"card"_s, 20'000), entry(u"transfer"_s, 10'000)});
         // The credit tile comes from this due amount; no payment entry speaks of it.
         mixed.dueInPrimaryCurrency = 30'000;
         // Tendered 50,000 for 45,000: the change is no takings.
         Sale change = saleOf(45'000, {entry(u"cash"_s, 50'000)});
         in.sales = {mixed, change, saleOf(5'000, {entry(u"cheque"_s, 5'000)})};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.cashSales, 40'000 + 45'000);
         EXPECT_DOUBLE_EQ(r.summary.creditSales, 30'000);
         EXPECT_DOUBLE_EQ(r.summary.cardSales, 20'000 + 10'000 + 5'000) << "card, transfer and any other way";
         // Both sides are 150,000: 85,000 cash, 30,000 credit and 35,000 card against sales of
         // 100,000, 45,000 and 5,000.
         EXPECT_DOUBLE_EQ(tiles(r.summary), r.summary.netSales);
     }},
    {"aMalformedEntryIsSkippedAndTheSaleStillCounts",
     [] {
         auto in = withRate(15);
         // The first sale's only entry has text for an amount, so nothing readable is left and it
         // counts as cash. The second has a number for a method next to a good card entry, which
         // then carries the whole 10,000.
         in.sales = {saleOf(20'000, {entry(u"card"_s, u"lots"_s)}),
                     saleOf(10'000, {QVariantMap{{u"method"_s, 7}, {u"amount"_s, 10'000}}, entry(u"card"_s, 10'000)})};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_EQ(r.summary.invoiceCount, 2);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 30'000);
         EXPECT_DOUBLE_EQ(r.summary.cashSales, 20'000) << "a sale with no readable entry is cash";
         EXPECT_DOUBLE_EQ(r.summary.cardSales, 10'000);
     }},
    {"returnsRefundTheirTaxPart",
     [] {
         auto in = withRate(15);
         in.sales = {saleOf(115'000, {entry(u"cash"_s, 115'000)})};
         // Two returns of 500 together hold 500 * 15 / 115, about 65.22, of tax. Only the tax
         // figures go down by it.
         in.returns = {returnOf(300, iraqAt(QDate(2026, 5, 4), 9)), returnOf(200, iraqAt(QDate(2026, 5, 5), 9))};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.taxRefunded, 500.0 * 15 / 115);
         EXPECT_DOUBLE_EQ(r.summary.netTax, 15'000 - 500.0 * 15 / 115);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 115'000) << "sales stay before refunds";
     }},
    {"onlyDeliveredOrdersCountCashOnDeliveryAsCashOnlineAsCard",
     [] {
         auto in = withRate(15);
         OnlineOrder cod = orderOf(23'000, OrderStatus::delivered);
         // Gross sales add the order's discounts back: 23,000 + 1,000 + 500 + 11,500 = 36,000,
         // while net sales are 23,000 + 11,500 = 34,500.
         cod.discount = 1'000;
         cod.itemDiscountTotal = 500;
         // The three undelivered orders are large on purpose: if one slipped in, every total would
         // be far off.
         in.orders = {cod, orderOf(11'500, OrderStatus::delivered, PaymentMethod::online),
                      orderOf(99'000, OrderStatus::pending), orderOf(99'000, OrderStatus::outForDelivery),
                      orderOf(99'000, OrderStatus::cancelled)};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_EQ(r.summary.invoiceCount, 2);
         EXPECT_DOUBLE_EQ(r.summary.netSales, 34'500);
         EXPECT_DOUBLE_EQ(r.summary.grossSales, 36'000);
         EXPECT_DOUBLE_EQ(r.summary.cashSales, 23'000);
         EXPECT_DOUBLE_EQ(r.summary.cardSales, 11'500);
         // 34,500 * 15 / 115 = 4,500, so orders are taxed like sales even though they appear in no
         // row.
         EXPECT_DOUBLE_EQ(r.summary.taxCollected, 34'500.0 * 15 / 115);
         EXPECT_TRUE(r.dailyBreakdown.isEmpty()) << "orders enter no day row";
         EXPECT_TRUE(r.categories.isEmpty()) << "nor a category row";
     }},
    {"aDollarOrderCountsInDinarsAtItsStoredRate",
     [] {
         auto in = withRate(15);
         // The first order uses its stored 1,310 and gives 26,200; the second has none and uses
         // the current 1,500, giving 15,000. The sum is 41,200.
         in.orders = {orderOf(20, OrderStatus::delivered, PaymentMethod::online, u"USD"_s, 1'310),
                      orderOf(10, OrderStatus::delivered, PaymentMethod::online, u"USD"_s)};
         return in;
     },
     [](const TaxReportModel &r) {
         EXPECT_DOUBLE_EQ(r.summary.netSales, 20 * 1'310 + 10 * kShopRate);
         EXPECT_DOUBLE_EQ(r.summary.cardSales, r.summary.netSales);
     }},
    {"aCategorysSalesAreItsLinesSharesAndAddUpToTheSales",
     [] {
         auto in = withRate(15);
         // Covers the ways a category can be missing: N has none, and G points to an id that is
         // not in the category list. The LOST line sold below has no product here at all.
         in.products = {productIn(u"A"_s, u"c1"_s), productIn(u"B"_s, u"c2"_s), productIn(u"N"_s, std::nullopt),
                        productIn(u"G"_s, u"ghost"_s)};
         in.categories = {categoryNamed(u"c1"_s, u"مشروبات"_s), categoryNamed(u"c2"_s, u"حلويات"_s)};
         // Lines of 60,000 and 40,000 with a cart discount of 10,000: shares 54,000 and 36,000.
         Sale s1 = saleOf(90'000, {entry(u"cash"_s, 90'000)}, {line(u"A"_s, 30'000, 2), line(u"B"_s, 40'000)});
         s1.cartLevelDiscountInPrimaryCurrency = 10'000;
         // A dollar line of $10 at the sale's rate of 1,400.
         CartItem usd = line(u"A"_s, 0);
         usd.selectedCurrency = u"USD"_s;
         usd.pricesUsd = {{u"retail"_s, 10}};
         Sale s2 = saleOf(14'000, {entry(u"cash"_s, 14'000)}, {usd});
         s2.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1'400}};
         Sale s3 = saleOf(9'000, {entry(u"cash"_s, 9'000)},
                          {line(u"N"_s, 3'000), line(u"LOST"_s, 3'000), line(u"G"_s, 3'000)});
         in.sales = {s1, s2, s3};
         return in;
     },
     [](const TaxReportModel &r) {
         ASSERT_EQ(r.categories.size(), 4);
         // The count is of lines, not units or sales: A was sold as two units in one line of the
         // first sale and one line of the second, which makes 2.
         EXPECT_EQ(r.categories[0], (TaxByCategory{u"مشروبات"_s, 2, 54'000 + 14'000})) << "highest sales first";
         EXPECT_EQ(r.categories[1], (TaxByCategory{u"حلويات"_s, 1, 36'000}));
         const TaxByCategory *none = rowNamed(r, u"غير مصنّف"_s);
         ASSERT_NE(none, nullptr);
         // Both lines belong to the same sale, yet they count as 2.
         EXPECT_EQ(none->transactionCount, 2) << "no category and an unknown product";
         EXPECT_DOUBLE_EQ(none->sales, 6'000);
         ASSERT_NE(rowNamed(r, u"ghost"_s), nullptr) << "a category not read shows its id";
         double sum = 0;
         for (const TaxByCategory &c : r.categories)
             sum += c.sales;
         // The rows are 68,000, 36,000, 6,000 and 3,000, which is 113,000, the same as the sales
         // of 90,000, 14,000 and 9,000.
         EXPECT_DOUBLE_EQ(sum, r.summary.netSales);
     }},
    {"dayRowsAreIraqDaysNewestFirstWithTheReturnsMadeThatDay",
     [] {
         auto in = withRate(15);
         // 23:30 and 00:30 in Iraq: 20:30 and 21:30 UTC of one UTC day, two Iraq days.
         in.sales = {saleOf(1'000, {}, {}, iraqAt(QDate(2026, 5, 3), 23, 30)),
                     saleOf(2'000, {}, {}, iraqAt(QDate(2026, 5, 4), 0, 30)),
                     saleOf(4'000, {}, {}, iraqAt(QDate(2026, 5, 4), 18))};
         // Ten past midnight in Iraq on 6 May is 21:10 UTC on 5 May, so a grouping by UTC day
         // would put this return a day early.
         in.returns = {returnOf(700, iraqAt(QDate(2026, 5, 6), 0, 10))};
         return in;
     },
     [](const TaxReportModel &r) {
         // 6 May gets a row from a return alone, while 5 May, with neither a sale nor a return,
         // gets none.
         ASSERT_EQ(r.dailyBreakdown.size(), 3);
         EXPECT_EQ(r.dailyBreakdown[0], (DailyTaxSummary{QDate(2026, 5, 6), 0, 0, 700}));
         EXPECT_EQ(r.dailyBreakdown[1], (DailyTaxSummary{QDate(2026, 5, 4), 2, 6'000, 0}));
         EXPECT_EQ(r.dailyBreakdown[2], (DailyTaxSummary{QDate(2026, 5, 3), 1, 1'000, 0}));
     }},
    {"aPeriodWithoutSalesStillReports", [] { return withRate(15); },
     [](const TaxReportModel &r) {
         // Every figure must equal a default summary, even though the tax rate is 15.
         EXPECT_EQ(r.summary, (TaxSummary{}));
         EXPECT_TRUE(r.categories.isEmpty());
         EXPECT_TRUE(r.dailyBreakdown.isEmpty());
     }},
};

// The case name becomes part of the test's name, so GoogleTest requires it to be unique in the
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Periods, TaxReportControllerTableTest, ::testing::ValuesIn(kCases),
                         [](const auto &row) { return std::string(row.param.name); });

// Adds to the sales harness what the tax controller reads besides the sales: the tax rate, the
// categories and the instalment payments. Tests store records first, then create a controller from
// taxSources and drive its loads on the harness clock.
class TaxReportControllerTest : public AdvancedSalesHarness {
protected:
    // Stands in for the instalment read. The arguments are taken by value so the coroutine holds
    // its own copies. A throw inside it is kept in the task and comes out where the task is
    // awaited, as a failed read would, not at the call.
    static QCoro::Task<QList<InstallmentPayment>> paymentsIn(QList<InstallmentPayment> all, Timestamp start, Timestamp end,
                                                             bool fail)
    {
        if (fail)
            throw std::runtime_error("the installment payments can't be read");
        QList<InstallmentPayment> in;
        for (const InstallmentPayment &p : all) {
            // Both ends belong to the range: a payment exactly at the start or at the end is kept.
            if (!(p.paymentDate < start) && !(end < p.paymentDate))
                in.append(p);
        }
        co_return in;
    }

    // The functions capture the fixture and look at its flags and lists on every call, so a test
    // can change them between two loads of one controller. A controller made from these sources
    // must not outlive the fixture.
    TaxReportController::Sources taxSources()
    {
        TaxReportController::Sources s;
        s.facts = facts;
        s.products = [this](QString shop) {
            // Numbers the product reads from zero, so the nth read takes the nth entry of
            // productWaits. Reads beyond the list do not wait.
            const int call = productReads++;
            return productsAfter(&clock, productWaits.value(call, std::chrono::milliseconds(0)),
                                 ProductLocalRecords(*machine->local).getAllProducts(shop), productsFail);
        };
        // Only c1 has a name here, whatever is stored. A product in any other category shows up
        // under its category id.
        s.categories = [](QString) { return QList<Category>{categoryNamed(u"c1"_s, u"مشروبات"_s)}; };
        s.installmentPayments = [this](QString, Timestamp start, Timestamp end) {
            return paymentsIn(installmentPayments, start, end, installmentsFail);
        };
        s.taxRate = [this](const QString &shop) -> std::optional<double> {
            // Any shop but the report's own has no rate, so a controller asking for the wrong shop
            // would report no tax.
            return shop == kReportShop ? shopTaxRate : std::nullopt;
        };
        // The clock belongs to the fixture, so the shared pointer gets a deleter that does
        // nothing. The default one would delete an object that was not allocated for it.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // For loads started detached, which drive does not wait for. Each round handles the waiting
    // events and then moves the clock by 100 ms, so timed waits can end without real time passing.
    void settleTax(TaxReportController &c)
    {
        // The limit of 2,000 rounds, 200 seconds on the test clock, turns a load that never ends
        // into a failed check instead of a hanging run.
        for (int round = 0; round < 2000 && c.state().isLoading; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
        }
        ASSERT_FALSE(c.state().isLoading);
    }

    // Adds only to the list that paymentsIn filters; nothing is written to storage. The ids follow
    // the size of the list: IP0, IP1 and so on.
    void storePaymentAt(const QDateTime &at, double amount)
    {
        InstallmentPayment p;
        p.id = QStringLiteral("IP%1").arg(installmentPayments.size());
        p.amount = amount;
        p.paymentDate = p.createdAt = Timestamp::fromDateTime(at);
        installmentPayments.append(p);
    }

    // Empty means that no shop, and so no rate, could be read.
    std::optional<double> shopTaxRate = 15.0;
};

// The first checks come before any load: the constructor sets the dates but reads nothing.
TEST_F(TaxReportControllerTest, ItStartsOnThirtyIraqDaysWithoutAReportAndLoadsTheMonthWhenAsked)
{
    TaxReportController c(kReportShop, taxSources());
    EXPECT_FALSE(c.state().report);
    EXPECT_FALSE(c.state().isLoading);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(kToday.addDays(-30)));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(kToday));

    // Ten minutes lie between the two sales. Five past midnight on 1 May in Iraq is 21:05 UTC on
    // 30 April, so a month cut by UTC would lose this sale. Its 11,500 holds 1,500 of tax.
    storeSale(u"MAY1"_s, iraqAt(QDate(2026, 5, 1), 0, 5), 11'500, 0);
    storeSale(u"APRIL"_s, iraqAt(QDate(2026, 4, 30), 23, 55), 99'000, 0);
    drive(c.loadThisMonth(), clock);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    ASSERT_TRUE(c.state().report);
    EXPECT_EQ(c.state().report->summary.invoiceCount, 1);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netTax, 1'500);
}

// The cut moves the start forward and leaves the end where it was, so the newest days are kept.
TEST_F(TaxReportControllerTest, FourHundredDaysAreCutToTheCap)
{
    TaxReportController c(kReportShop, taxSources());
    drive(c.loadDays(kToday.addDays(-400), kToday), clock);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(kToday.addDays(-ReportDateRange::kCapDays)));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(kToday));
    EXPECT_EQ(ShopDateUtils::iraqDate(c.state().startDate).daysTo(kToday) + 1, 366) << "366 days with the last";
}

// A missing rate is no error: the load finishes, the sales are reported and only the tax is zero.
TEST_F(TaxReportControllerTest, WithoutTheShopThereIsNoTax)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 115'000, 0);
    shopTaxRate.reset();
    TaxReportController c(kReportShop, taxSources());
    drive(c.loadThisMonth(), clock);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 115'000);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netTax, 0);
    EXPECT_DOUBLE_EQ(c.state().report->taxRate, 0);
}

TEST_F(TaxReportControllerTest, AReturnMadeInAprilOfAMarchSaleLandsInAprilsRow)
{
    storeSale(u"MARCH"_s, iraqAt(QDate(2026, 3, 20), 12), 23'000, 0);
    storeReturn(u"R1"_s, u"MARCH"_s, iraqAt(QDate(2026, 4, 5), 10), 11'500, 0);
    TaxReportController c(kReportShop, taxSources());

    // The range holds the sale but not its return, so March has one row, made by the sale, with no
    // returns in it.
    drive(c.loadDays(QDate(2026, 3, 1), QDate(2026, 3, 31)), clock);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.taxRefunded, 0) << "March's figures stay as they were";
    ASSERT_EQ(c.state().report->dailyBreakdown.size(), 1);
    EXPECT_DOUBLE_EQ(c.state().report->dailyBreakdown[0].returns, 0);

    drive(c.loadDays(QDate(2026, 4, 1), QDate(2026, 4, 30)), clock);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.taxRefunded, 1'500);
    // April has no sales of its own, so the net tax is 0 - 11,500 * 15 / 115 = -1,500. It must not
    // be cut off at zero.
    EXPECT_DOUBLE_EQ(c.state().report->summary.netTax, -1'500);
    ASSERT_EQ(c.state().report->dailyBreakdown.size(), 1);
    EXPECT_EQ(c.state().report->dailyBreakdown[0], (DailyTaxSummary{QDate(2026, 4, 5), 0, 0, 11'500}));
}

// Each kind of record has something late on 10 May, and the order and the payment also have one
// five minutes into 11 May. What should count is 10,000 + 7,000 in sales and the one payment of
// 25,000.
TEST_F(TaxReportControllerTest, APickedLastDayCountsItsOrdersAndInstalmentsToItsEnd)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 10), 23, 40), 10'000, 0);
    storeOrder(u"O-LATE"_s, iraqAt(QDate(2026, 5, 10), 23, 30), 7'000, OrderStatus::delivered);
    storeOrder(u"O-AFTER"_s, iraqAt(QDate(2026, 5, 11), 0, 5), 5'000, OrderStatus::delivered);
    storePaymentAt(iraqAt(QDate(2026, 5, 10), 22), 25'000);
    storePaymentAt(iraqAt(QDate(2026, 5, 11), 0, 5), 99'000);
    TaxReportController c(kReportShop, taxSources());
    // As a picker gives them: the first instants of the first and the last day.
    drive(c.loadReport(ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)), ShopDateUtils::startOfDayIraq(QDate(2026, 5, 10))),
          clock);
    ASSERT_TRUE(c.state().report);
    // The end given was the first instant of 10 May. Taken as it stands, it would leave out
    // everything sold or paid on that day.
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 10)));
    EXPECT_EQ(c.state().report->summary.invoiceCount, 2);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 17'000);
    EXPECT_EQ(c.state().installmentPaymentCount, 1);
    EXPECT_DOUBLE_EQ(c.state().totalInstallmentPaymentsInPrimaryCurrency, 25'000);
}

// Compares the report with the shared sales facts rather than with fixed numbers, so the two can't
// drift apart unnoticed.
TEST_F(TaxReportControllerTest, ItsFiguresAreTheSalesFactsAndTheCategoryRowsAddUpToTheTillsSales)
{
    storeProduct(u"P1"_s, u"شاي"_s, std::nullopt, std::nullopt, u"c1"_s);
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 30'000, 0);
    storeSale(u"S2"_s, iraqAt(QDate(2026, 5, 4), 12), 20'000, 0);
    // 40 dollars at the order's own 1,310 are 52,400 dinars. They belong to net sales but to no
    // category, which is why the category row is compared with the till's revenue alone.
    storeOrder(u"O1"_s, iraqAt(QDate(2026, 5, 5), 12), 40, OrderStatus::delivered, u"USD"_s, 1'310);
    storeReturn(u"R1"_s, u"S1"_s, iraqAt(QDate(2026, 5, 6), 12), 5'000, 0);
    TaxReportController c(kReportShop, taxSources());
    drive(c.loadThisMonth(), clock);
    ASSERT_TRUE(c.state().report);
    const TaxReportModel &r = *c.state().report;
    // Uses the bounds the controller settled on, so both sides cover exactly the same period.
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, c.state().startDate, c.state().endDate), clock);
    EXPECT_EQ(r.summary.invoiceCount, f.posSaleCount + f.deliveredOnlineOrderCount);
    EXPECT_DOUBLE_EQ(r.summary.netSales, f.grossPosRevenue + f.onlineRevenue);
    EXPECT_DOUBLE_EQ(r.summary.taxRefunded, TaxReportController::taxPartOf(f.refundsUsed, 15));
    ASSERT_EQ(r.categories.size(), 1);
    EXPECT_EQ(r.categories[0].categoryName, u"مشروبات"_s);
    EXPECT_DOUBLE_EQ(r.categories[0].sales, f.grossPosRevenue);
    EXPECT_TRUE(r.fromThisMachineOnly) << "offline: the figures are this machine's";
}

// Two reports work out category sales separately and must agree on how a cart discount is shared
// out.
TEST_F(TaxReportControllerTest, EachCategoryRowIsTheAdvancedReportsGroupOfThatCategory)
{
    storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s, std::nullopt, u"c1"_s);
    storeProduct(u"P2"_s, u"بسكويت"_s, u"حلويات"_s, std::nullopt, u"c2"_s);
    Sale mixed = makeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 45'000, 0, {{u"P1"_s, 30'000}, {u"P2"_s, 20'000}});
    // The discount of 5,000 on lines worth 50,000 takes a tenth from each: 27,000 for P1 and
    // 18,000 for P2. With the second sale's 12,000 the c2 group comes to 30,000.
    mixed.cartLevelDiscountInPrimaryCurrency = 5'000;
    store(mixed);
    store(makeSale(u"S2"_s, iraqAt(QDate(2026, 5, 4), 12), 12'000, 0, {{u"P2"_s, 12'000}}));
    TaxReportController tax(kReportShop, taxSources());
    drive(tax.loadDays(QDate(2026, 5, 1), QDate(2026, 5, 20)), clock);
    ASSERT_TRUE(tax.state().report);
    AdvancedSalesReportController &advanced = open();
    run(advanced.setDateRange(QDate(2026, 5, 1), QDate(2026, 5, 20)));
    settle();
    advanced.setGroupBy(GroupByOption::category);
    QHash<QString, double> groups;
    for (const SaleGroupTotal &g : advanced.groupTotals())
        groups.insert(g.key, g.amount);
    ASSERT_EQ(tax.state().report->categories.size(), 2);
    // The advanced report names its groups by the products' category text, the tax report by the
    // categories read: here both say "مشروبات" for c1.
    EXPECT_DOUBLE_EQ(rowNamed(*tax.state().report, u"مشروبات"_s)->sales, groups.value(u"مشروبات"_s));
    EXPECT_DOUBLE_EQ(rowNamed(*tax.state().report, u"c2"_s)->sales, groups.value(u"حلويات"_s))
        << "c2 is not among the categories read, so its row shows its id";
    EXPECT_DOUBLE_EQ(groups.value(u"مشروبات"_s), 27'000);
}

// Three loads on one controller. The first fills the report and the instalment figures, so the
// later checks can tell a kept value from one that was reset.
TEST_F(TaxReportControllerTest, AFailedLoadKeepsTheReportAndAFailedInstalmentReadHidesOnlyThem)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 0);
    storePaymentAt(iraqAt(QDate(2026, 5, 3), 12), 8'000);
    TaxReportController c(kReportShop, taxSources());
    drive(c.loadThisMonth(), clock);
    ASSERT_EQ(c.state().installmentPaymentCount, 1);

    // The product read is needed for the report, so its failure ends the load with an error
    // message while the earlier report stays on screen.
    productsFail = true;
    drive(c.loadThisMonth(), clock);
    EXPECT_EQ(c.state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(c.state().isLoading);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 10'000);

    productsFail = false;
    // Instalments are an extra beside the report. Their failure sets no error and leaves the sales
    // alone, but count and sum go back to zero rather than showing the 8,000 of the earlier load.
    installmentsFail = true;
    drive(c.loadThisMonth(), clock);
    EXPECT_FALSE(c.state().errorMessage);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 10'000);
    EXPECT_EQ(c.state().installmentPaymentCount, 0);
    EXPECT_DOUBLE_EQ(c.state().totalInstallmentPaymentsInPrimaryCurrency, 0);
}

TEST_F(TaxReportControllerTest, AnOlderLoadThatEndsLastPublishesNothing)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 0);
    storeSale(u"S2"_s, iraqAt(QDate(2026, 4, 3), 12), 50'000, 0);
    // The first load's product read takes ten seconds, the second's none.
    productWaits = {std::chrono::milliseconds(10'000), std::chrono::milliseconds(0)};
    TaxReportController c(kReportShop, taxSources());
    // April has to be started first, so that its product read gets the ten-second wait and May
    // overtakes it.
    startDetached(c.loadDays(QDate(2026, 4, 1), QDate(2026, 4, 30)), u"april"_s);
    startDetached(c.loadThisMonth(), u"may"_s);
    settleTax(c);
    ASSERT_TRUE(c.state().report);
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 10'000);
    // Twenty seconds go past April's wait, so its read can finish. Without this step the last
    // checks would prove nothing about a late answer.
    clock.advance(std::chrono::seconds(20));
    settleEvents();
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_DOUBLE_EQ(c.state().report->summary.netSales, 10'000) << "April's late answer is dropped";
}

struct QuarterCase {
    QDate today;
    QDate firstDay;
};

// Adds the parameter through WithParamInterface because the base is already a GoogleTest fixture;
// TestWithParam would bring in a second Test base.
class TaxReportQuarterTest : public TaxReportControllerTest, public ::testing::WithParamInterface<QuarterCase> {};

TEST_P(TaxReportQuarterTest, TheQuarterStartsOnItsFirstMonthsFirstIraqDay)
{
    // Half an hour into the Iraq day: the machine's day may still be the one before.
    clock.setNow(Timestamp::fromDateTime(iraqAt(GetParam().today, 0, 30)));
    TaxReportController c(kReportShop, taxSources());
    drive(c.loadThisQuarter(), clock);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(GetParam().firstDay));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(GetParam().today));
}

// One day from each quarter, none from a quarter's first month, so a start at the current month
// would fail in all four. The months differ, which keeps the generated test names unique.
INSTANTIATE_TEST_SUITE_P(Months, TaxReportQuarterTest,
                         ::testing::Values(QuarterCase{QDate(2026, 2, 14), QDate(2026, 1, 1)},
                                           QuarterCase{QDate(2026, 5, 1), QDate(2026, 4, 1)},
                                           QuarterCase{QDate(2026, 8, 31), QDate(2026, 7, 1)},
                                           QuarterCase{QDate(2026, 11, 30), QDate(2026, 10, 1)}),
                         [](const auto &row) { return "month" + std::to_string(row.param.today.month()); });

} // namespace
} // namespace norvale::test
