/*
 * Checks what the report controller works out from its loaded sales: filtered and sorted lists,
 * pages, groups and totals. Sales are stored first and open() then loads them, after which a test
 * sets a filter, a sort or a grouping and reads the result from the same controller. Filters,
 * sorts and time keys run as tables of cases, each with its own name in the test list. The totals
 * are held against the core sales facts as well as against figures worked out by hand.
 */
#include "advanced_sales_report_harness.h"

#include <ostream>

#include <functional>

namespace norvale::test {
namespace {

// A week of sales, newest last, with the shop's products and clients:
//   S1  علي, tea, cash                     10,000, cost  4,000
//   S2  Zainab, sugar, card                20,000, cost 15,000
//   S3  walk-in, coffee, no entries          5,000, cost  1,000
//   S4  علي, tea + sugar, a method of ""   30,000, cost 12,500
//   S5  Zainab, coffee, "null", 3,000 due    8,000, cost  2,500
//   S6  an unknown client, tea, qr             0
//   S7  علي, tea, "credit" but all paid      7,000, cost  2,500
class AdvancedSalesReportViewsTest : public AdvancedSalesHarness {
protected:
    // Stores the week described above and loads it. It has to be called before the controller is
    // used, as open() is its last step.
    void seedWeek()
    {
        storeProduct(u"P1"_s, u"شاي أحمر"_s, u"مشروبات"_s, u"Nova"_s, u"cat-drinks"_s);
        storeProduct(u"P2"_s, u"سكر"_s, u"غذائية"_s, u"Sweet"_s);
        // The name has two spaces between its words, which the search for two spaces relies on. No
        // category or brand is given.
        storeProduct(u"P3"_s, u"قهوة  عربية"_s);
        storeClient(u"C1"_s, u"علي"_s);
        storeClient(u"C2"_s, u"Zainab"_s);
        // Midday keeps each sale well inside its Iraq day.
        const auto day = [](int n) { return iraqAt(QDate(2026, 5, n), 12); };
        const auto with = [this](Sale s, std::optional<QString> client, QList<QVariantMap> payments) {
            s.clientId = std::move(client);
            s.paymentMethods = std::move(payments);
            store(s);
        };
        // The amount is a filler: the payment cases turn on the method and on what is due.
        const auto entry = [](const QString &method) { return QVariantMap{{u"method"_s, method}, {u"amount"_s, 1}}; };
        with(makeSale(u"S1"_s, day(1), 10'000, 4'000, {{u"P1"_s, 0}}), u"C1"_s, {entry(u"cash"_s)});
        with(makeSale(u"S2"_s, day(2), 20'000, 15'000, {{u"P2"_s, 0}}), u"C2"_s, {entry(u"card"_s)});
        with(makeSale(u"S3"_s, day(3), 5'000, 1'000, {{u"P3"_s, 0}}), std::nullopt, {});
        // The sale has lines of two products, so it must be found under either product and under
        // either brand.
        with(makeSale(u"S4"_s, day(4), 30'000, 12'500, {{u"P1"_s, 15'000}, {u"P2"_s, 15'000}}), u"C1"_s, {entry(u""_s)});
        Sale s5 = makeSale(u"S5"_s, day(5), 8'000, 2'500, {{u"P3"_s, 0}});
        // This makes S5 a credit sale by what is owed, although its payment entry does not say so.
        s5.dueInPrimaryCurrency = 3'000;
        with(s5, u"C2"_s, {entry(u"null"_s)});
        with(makeSale(u"S6"_s, day(6), 0, 0, {{u"P1"_s, 0}}), u"C9"_s, {entry(u"qr"_s)});
        // The reverse of S5: the entry says credit but nothing is due, so neither the credit
        // filter nor the cash filter keeps it.
        with(makeSale(u"S7"_s, day(7), 7'000, 2'500, {{u"P1"_s, 0}}), u"C1"_s, {entry(u"credit"_s)});
        open();
    }
};

// One row of the filter table: what to set on the controller, and the ids then expected, newest
// first. The name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct FilterCase {
    const char *name;
    std::function<void(AdvancedSalesReportController &)> choose;
    QStringList expected;
};

// Named in the test list by its name alone.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.name;
}

class AdvancedSalesReportFilterTest : public AdvancedSalesReportViewsTest,
                                      public ::testing::WithParamInterface<FilterCase> {};

TEST_P(AdvancedSalesReportFilterTest, TheFiltersKeepTheirSales)
{
    seedWeek();
    controller->setCurrentPage(1);
    GetParam().choose(*controller);
    EXPECT_EQ(idsOf(controller->filteredAndSortedSales()), GetParam().expected);
    // Filtering leaves the view on the first page.
    EXPECT_EQ(controller->state().currentPage, 1);
}

// Cash keeps S1 by its entry, S3 for having no entries, S4 for an empty method and S5 for the text
// "null". S5 also passes the credit filter, as 3,000 is due on it, so the two filters overlap. A
// category is matched by its text or by its id, and the id search ignores case: s2 finds S2.
const QList<FilterCase> kFilterCases{
    {"none", [](auto &) {}, {u"S7"_s, u"S6"_s, u"S5"_s, u"S4"_s, u"S3"_s, u"S2"_s, u"S1"_s}},
    {"product", [](auto &c) { c.setProductFilter(u"P1"_s); }, {u"S7"_s, u"S6"_s, u"S4"_s, u"S1"_s}},
    {"client", [](auto &c) { c.setClientFilter(u"C1"_s); }, {u"S7"_s, u"S4"_s, u"S1"_s}},
    {"categoryText", [](auto &c) { c.setCategoryFilter(u"مشروبات"_s); }, {u"S7"_s, u"S6"_s, u"S4"_s, u"S1"_s}},
    {"categoryId", [](auto &c) { c.setCategoryFilter(u"cat-drinks"_s); }, {u"S7"_s, u"S6"_s, u"S4"_s, u"S1"_s}},
    {"brand", [](auto &c) { c.setBrandFilter(u"Sweet"_s); }, {u"S4"_s, u"S2"_s}},
    {"cashKeepsEmptyAndNullMethods", [](auto &c) { c.setPaymentMethodFilter(PaymentMethodFilter::cash); },
     {u"S5"_s, u"S4"_s, u"S3"_s, u"S1"_s}},
    {"card", [](auto &c) { c.setPaymentMethodFilter(PaymentMethodFilter::card); }, {u"S2"_s}},
    {"qr", [](auto &c) { c.setPaymentMethodFilter(PaymentMethodFilter::qr); }, {u"S6"_s}},
    {"creditFollowsTheDueAmount", [](auto &c) { c.setPaymentMethodFilter(PaymentMethodFilter::credit); }, {u"S5"_s}},
    {"searchClientName", [](auto &c) { c.setSearchQuery(u"علي"_s); }, {u"S7"_s, u"S4"_s, u"S1"_s}},
    {"searchIdAnyCase", [](auto &c) { c.setSearchQuery(u"s2"_s); }, {u"S2"_s}},
    {"searchProductName", [](auto &c) { c.setSearchQuery(u"شاي"_s); }, {u"S7"_s, u"S6"_s, u"S4"_s, u"S1"_s}},
    {"searchOfSpacesIsNotTrimmed", [](auto &c) { c.setSearchQuery(u"  "_s); }, {u"S5"_s, u"S3"_s}},
    {"productAndPayment",
     [](auto &c) {
         // Both filters must hold. Tea is in S7, S6, S4 and S1 and cash keeps S5, S4, S3 and S1,
         // which leaves S4 and S1.
         c.setProductFilter(u"P1"_s);
         c.setPaymentMethodFilter(PaymentMethodFilter::cash);
     },
     {u"S4"_s, u"S1"_s}},
};

// The generator names each test after its row instead of by a bare index.
INSTANTIATE_TEST_SUITE_P(Filters, AdvancedSalesReportFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(AdvancedSalesReportViewsTest, ResetClearsEveryFilterAndTheSearchAloneIsNoActiveFilter)
{
    // The search is treated apart: it narrows the list without counting as an active filter, yet a
    // reset clears it along with the others.
    seedWeek();
    EXPECT_FALSE(controller->hasActiveFilters());
    controller->setBrandFilter(u"Nova"_s);
    EXPECT_TRUE(controller->hasActiveFilters());
    controller->resetFilters();
    EXPECT_FALSE(controller->state().selectedBrandId);
    EXPECT_FALSE(controller->hasActiveFilters());
    controller->setSearchQuery(u"علي"_s);
    EXPECT_FALSE(controller->hasActiveFilters());
    controller->setPaymentMethodFilter(PaymentMethodFilter::qr);
    EXPECT_TRUE(controller->hasActiveFilters());
    controller->resetFilters();
    EXPECT_TRUE(controller->state().searchQuery.isEmpty());
    EXPECT_EQ(controller->state().paymentMethodFilter, PaymentMethodFilter::all);
    EXPECT_EQ(controller->filteredAndSortedSales().size(), 7);
}

// One row of the sort table. The result is compared by a key chosen for the row and not always by
// id, so sales that tie need no fixed order among themselves.
struct SortCase {
    const char *name;
    std::function<void(AdvancedSalesReportController &)> choose;
    // What each sale of the result sorts by, in the result's order.
    std::function<QString(const AdvancedSalesReportController &, const Sale &)> key;
    QStringList expected;
};

// Named in the test list by its name alone.
void PrintTo(const SortCase &c, std::ostream *os)
{
    *os << c.name;
}

class AdvancedSalesReportSortTest : public AdvancedSalesReportViewsTest,
                                    public ::testing::WithParamInterface<SortCase> {};

TEST_P(AdvancedSalesReportSortTest, TheSortKeysOrderTheSales)
{
    // Each case starts from the default sort, by date with the newest first, which the steps in
    // choose then build on.
    seedWeek();
    GetParam().choose(*controller);
    QStringList keys;
    for (const Sale &s : controller->filteredAndSortedSales())
        keys << GetParam().key(*controller, s);
    EXPECT_EQ(keys, GetParam().expected);
}

QString idKey(const AdvancedSalesReportController &, const Sale &s)
{
    return s.id.value_or(QString());
}

QString clientKey(const AdvancedSalesReportController &c, const Sale &s)
{
    // A sale without a client and a client not in the map both end at cend, so one test covers the
    // two. constFind is not called for the first, as there is no id to read.
    const auto client = s.clientId ? c.state().clients.constFind(*s.clientId) : c.state().clients.cend();
    return client != c.state().clients.cend() ? client->name : u"-"_s;
}

QString marginKey(const AdvancedSalesReportController &c, const Sale &s)
{
    // Two decimals make the margin readable in a failure: S5 earns 5,500 on 8,000, which is 0.6875
    // and reads S5=0.69.
    return s.id.value_or(QString()) + u'=' + QString::number(c.saleMargin(s), 'f', 2);
}

// Choosing the field already in use flips its direction, so date goes from newest first to oldest
// first. A different field starts ascending. By profit the sales run 0, 4,000, 4,500, 5,000,
// 5,500, 6,000 and 17,500, from S6 to S4.
const QList<SortCase> kSortCases{
    {"dateNewestFirst", [](auto &) {}, idKey, {u"S7"_s, u"S6"_s, u"S5"_s, u"S4"_s, u"S3"_s, u"S2"_s, u"S1"_s}},
    {"dateTwiceFlips", [](auto &c) { c.setSortField(SortableField::date); }, idKey,
     {u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s, u"S5"_s, u"S6"_s, u"S7"_s}},
    {"anotherFieldSortsAscending", [](auto &c) { c.setSortField(SortableField::total); }, idKey,
     {u"S6"_s, u"S3"_s, u"S7"_s, u"S5"_s, u"S1"_s, u"S2"_s, u"S4"_s}},
    {"theSameFieldTwiceDescends",
     [](auto &c) {
         // The first call moves the sort to the total, ascending, and the second one flips it.
         c.setSortField(SortableField::total);
         c.setSortField(SortableField::total);
     },
     idKey, {u"S4"_s, u"S2"_s, u"S1"_s, u"S5"_s, u"S7"_s, u"S3"_s, u"S6"_s}},
    {"invoiceNumber", [](auto &c) { c.setSortField(SortableField::invoiceNumber); }, idKey,
     {u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s, u"S5"_s, u"S6"_s, u"S7"_s}},
    // A missing client sorts as "" (before the Latin and the Arabic names, by code units).
    {"clientMissingSortsEmpty", [](auto &c) { c.setSortField(SortableField::client); }, clientKey,
     {u"-"_s, u"-"_s, u"Zainab"_s, u"Zainab"_s, u"علي"_s, u"علي"_s, u"علي"_s}},
    {"profit", [](auto &c) { c.setSortField(SortableField::profit); }, idKey,
     {u"S6"_s, u"S3"_s, u"S7"_s, u"S2"_s, u"S5"_s, u"S1"_s, u"S4"_s}},
    // The total of 0 has margin 0.
    {"marginOfNoTotalIsZero", [](auto &c) { c.setSortField(SortableField::margin); }, marginKey,
     {u"S6=0.00"_s, u"S2=0.25"_s, u"S4=0.58"_s, u"S1=0.60"_s, u"S7=0.64"_s, u"S5=0.69"_s, u"S3=0.80"_s}},
};

INSTANTIATE_TEST_SUITE_P(Sorts, AdvancedSalesReportSortTest, ::testing::ValuesIn(kSortCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(AdvancedSalesReportViewsTest, AFullyReturnedSalesOwnProfitIsZero)
{
    // Sold at 10,000 for a cost of 4,000, all of it back: the stored sale holds the refund and a
    // cost of 0 after the return, and its rows went back too.
    Sale sale = makeSale(u"S1"_s, iraqAt(kToday, 9), 10'000, 0);
    // With the whole price refunded and no cost left, 10,000 - 10,000 - 0 gives 0. The margin
    // would then be 0 divided by 0, and has to come out as 0.
    sale.refundedInPrimaryCurrency = 10'000;
    sale.hasReturns = true;
    store(sale);
    storeReturn(u"R1"_s, u"S1"_s, iraqAt(kToday, 10), 10'000, 4'000);
    // Half of this sale came back. Its stored cost of 2,000 is what remains after the return.
    Sale half = makeSale(u"S2"_s, iraqAt(kToday, 8), 10'000, 2'000);
    half.refundedInPrimaryCurrency = 5'000;
    store(half);
    storeReturn(u"R2"_s, u"S2"_s, iraqAt(kToday, 10), 5'000, 2'000);
    open();
    const QList<Sale> loaded = controller->state().sales;
    ASSERT_EQ(loaded.size(), 2);
    // Picked by id, so the test does not lean on the order of the loaded list.
    const Sale &returned = loaded[0].id == u"S1"_s ? loaded[0] : loaded[1];
    const Sale &halved = loaded[0].id == u"S1"_s ? loaded[1] : loaded[0];
    EXPECT_DOUBLE_EQ(controller->saleProfit(returned), 0);
    EXPECT_DOUBLE_EQ(controller->saleMargin(returned), 0);
    // 10,000 less the refund of 5,000 and the cost of 2,000. Taking the return's cost off once
    // more would give 5,000.
    EXPECT_DOUBLE_EQ(controller->saleProfit(halved), 3'000);
    // The margin is taken on what the sale kept: 3,000 of 5,000, not of 10,000.
    EXPECT_DOUBLE_EQ(controller->saleMargin(halved), 0.6);
}

TEST_F(AdvancedSalesReportViewsTest, PagesAreHeldBetweenOneAndTheLastPage)
{
    // One sale a minute, from S00 to S25, with the number padded to two digits. 26 sales are one
    // more than a page holds, which is the smallest set that needs a second page.
    for (int i = 0; i < 26; ++i)
        storeSale(QStringLiteral("S%1").arg(i, 2, 10, QChar(u'0')), iraqAt(kToday.addDays(-1), 0, i), 1000, 100);
    open();
    EXPECT_EQ(controller->totalPages(), 2);
    EXPECT_EQ(controller->paginatedSales().size(), 25);
    controller->setCurrentPage(3);
    // A page beyond the end is brought back to the last one, and below, page 0 is brought up to 1.
    EXPECT_EQ(controller->state().currentPage, 2);
    ASSERT_EQ(controller->paginatedSales().size(), 1);
    // Newest first puts the oldest sale, S00, alone on the second page.
    EXPECT_EQ(controller->paginatedSales().first().id, u"S00"_s);
    controller->setCurrentPage(0);
    EXPECT_EQ(controller->state().currentPage, 1);

    // A new period with one sale: the page chosen is no longer there.
    controller->setCurrentPage(2);
    // January 2026 lies before the sales stored here, so the new period is loaded empty.
    run(controller->setDateRange(QDate(2026, 1, 1), QDate(2026, 1, 31)));
    settle();
    // With no pages at all the current page still reads 1, so it can be greater than totalPages.
    EXPECT_EQ(controller->state().currentPage, 1);
    EXPECT_EQ(controller->totalPages(), 0);
    EXPECT_TRUE(controller->paginatedSales().isEmpty());
}

// One instant in UTC with the key expected for each time grouping. A week is named by the date of
// its Monday.
struct TimeKeyCase {
    const char *name;
    qint64 utcMillis;
    QString day;
    QString week;
    QString month;
    QString quarter;
};

// Named in the test list by its name alone.
void PrintTo(const TimeKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Needs no harness, as timeGroupKey is static and works from the instant alone.
class AdvancedSalesReportTimeKeyTest : public ::testing::TestWithParam<TimeKeyCase> {};

TEST_P(AdvancedSalesReportTimeKeyTest, TimeGroupsFollowIraqDaysAndMondayWeeks)
{
    const TimeKeyCase &c = GetParam();
    const Timestamp at = Timestamp::fromMillis(c.utcMillis);
    EXPECT_EQ(AdvancedSalesReportController::timeGroupKey(GroupByOption::day, at), c.day);
    EXPECT_EQ(AdvancedSalesReportController::timeGroupKey(GroupByOption::week, at), c.week);
    EXPECT_EQ(AdvancedSalesReportController::timeGroupKey(GroupByOption::month, at), c.month);
    EXPECT_EQ(AdvancedSalesReportController::timeGroupKey(GroupByOption::quarter, at), c.quarter);
}

// Builds the instant in UTC, so the cases do not depend on the time zone of the machine that runs
// them.
qint64 utc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toMSecsSinceEpoch();
}

// Iraq is three hours ahead of UTC, so its day changes at 21:00 UTC. 31 December at 21:00 is
// therefore 1 January 2026 in day, month and quarter, while its week still carries the Monday of
// the old year, 29 December. At 20:59 the old day holds, as in the Sunday and March cases.
INSTANTIATE_TEST_SUITE_P(
    Instants, AdvancedSalesReportTimeKeyTest,
    ::testing::Values(
        // 01:30 on Monday 4 August in Iraq, still Sunday in UTC.
        TimeKeyCase{"augustIsQ3", utc(2025, 8, 3, 22, 30), u"2025-08-04"_s, u"2025-08-04"_s, u"2025-08"_s, u"2025-Q3"_s},
        TimeKeyCase{"sundayBelongsToTheMondayBefore", utc(2025, 8, 10, 20, 59), u"2025-08-10"_s, u"2025-08-04"_s,
                    u"2025-08"_s, u"2025-Q3"_s},
        TimeKeyCase{"newYearsFirstIraqMinute", utc(2025, 12, 31, 21, 0), u"2026-01-01"_s, u"2025-12-29"_s,
                    u"2026-01"_s, u"2026-Q1"_s},
        TimeKeyCase{"marchsLastIraqMinute", utc(2025, 3, 31, 20, 59), u"2025-03-31"_s, u"2025-03-31"_s, u"2025-03"_s,
                    u"2025-Q1"_s}),
    [](const auto &row) { return std::string(row.param.name); });

QStringList keysOf(const QList<SaleGroup> &groups)
{
    QStringList out;
    for (const SaleGroup &g : groups)
        out << g.key();
    return out;
}

TEST_F(AdvancedSalesReportViewsTest, TheGroupsKeepTheOrderTheirKeysAreMetIn)
{
    // Groups come in the order in which the filtered and sorted sales first reach them, so under
    // the default sort the newest group leads.
    seedWeek();
    controller->setGroupBy(GroupByOption::day);
    EXPECT_EQ(keysOf(controller->groupedSales()),
              (QStringList{u"2026-05-07"_s, u"2026-05-06"_s, u"2026-05-05"_s, u"2026-05-04"_s, u"2026-05-03"_s,
                           u"2026-05-02"_s, u"2026-05-01"_s}));
    controller->setGroupBy(GroupByOption::week);
    // 1 to 3 May 2026 are Friday to Sunday: their week began on Monday 27 April.
    EXPECT_EQ(keysOf(controller->groupedSales()), (QStringList{u"2026-05-04"_s, u"2026-04-27"_s}));
    controller->setGroupBy(GroupByOption::client);
    const QList<SaleGroup> clients = controller->groupedSales();
    // S7 brings in علي, S6 the walk-in group through its unknown client, and S5 Zainab. The
    // sorting is by sale and not by the client's name.
    EXPECT_EQ(keysOf(clients), (QStringList{u"علي"_s, u"Walk-in Customer"_s, u"Zainab"_s}));
    EXPECT_EQ(idsOf(clients[1].sales()), (QStringList{u"S6"_s, u"S3"_s})) << "an unknown client is a walk-in";
    const QList<SaleGroupTotal> totals = controller->groupTotals();
    // 7,000 + 30,000 + 10,000 over S7, S4 and S1.
    EXPECT_EQ(totals[0], (SaleGroupTotal{u"علي"_s, 47'000, 3}));
}

TEST_F(AdvancedSalesReportViewsTest, ProductGroupsListASaleOncePerLineAndAddTheLinesShares)
{
    storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s);
    storeProduct(u"P2"_s, u"سكر"_s);
    // Two lines of tea in one sale, with a cart discount of 10,000 over 100,000 of lines.
    Sale twoTeas = makeSale(u"S1"_s, iraqAt(kToday, 9), 90'000, 0, {{u"P1"_s, 75'000}, {u"P1"_s, 25'000}});
    // The discount is a tenth of the lines' total, so each line's share is its own amount less a
    // tenth.
    twoTeas.cartLevelDiscountInPrimaryCurrency = 10'000;
    store(twoTeas);
    store(makeSale(u"S2"_s, iraqAt(kToday, 8), 12'000, 0, {{u"P1"_s, 4'000}, {u"P2"_s, 8'000}}));
    // P9 is not among the stored products.
    store(makeSale(u"S3"_s, iraqAt(kToday, 7), 3'000, 0, {{u"P9"_s, 3'000}}));
    open();

    controller->setGroupBy(GroupByOption::product);
    const QList<SaleGroup> groups = controller->groupedSales();
    ASSERT_EQ(keysOf(groups), (QStringList{u"شاي"_s, u"سكر"_s, u"Unknown Product"_s}));
    EXPECT_EQ(idsOf(groups[0].sales()), (QStringList{u"S1"_s, u"S1"_s, u"S2"_s})) << "a sale once per line";
    const QList<SaleGroupTotal> totals = controller->groupTotals();
    // The lines bring 75,000 and 25,000 less a tenth, plus 4,000 from S2, which makes 94,000. The
    // count is 2 although the group lists three entries, since S1 counts once.
    EXPECT_EQ(totals[0], (SaleGroupTotal{u"شاي"_s, 67'500 + 22'500 + 4'000, 2}));
    EXPECT_EQ(totals[1], (SaleGroupTotal{u"سكر"_s, 8'000, 1}));
    EXPECT_EQ(totals[2], (SaleGroupTotal{u"Unknown Product"_s, 3'000, 1}));
    double sum = 0;
    for (const SaleGroupTotal &t : totals)
        sum += t.amount;
    EXPECT_DOUBLE_EQ(sum, 90'000 + 12'000 + 3'000) << "the groups add up to the sales' totals";

    controller->setGroupBy(GroupByOption::category);
    const QList<SaleGroupTotal> categories = controller->groupTotals();
    // The unknown product has its own group by product but none by category, so the categories add
    // up to 102,000 of the 105,000 sold.
    ASSERT_EQ(categories.size(), 2) << "lines of unknown products are left out";
    EXPECT_EQ(categories[0], (SaleGroupTotal{u"مشروبات"_s, 94'000, 2}));
    // Sugar was stored without a category and falls under this label.
    EXPECT_EQ(categories[1], (SaleGroupTotal{u"غير مصنف"_s, 8'000, 1}));
}

TEST_F(AdvancedSalesReportViewsTest, WithNoFilterTheTotalsAreThePeriodsCoreSalesFacts)
{
    // A March sale returned in this period, a dollar order, a sale costed by its rows.
    storeSale(u"OLD"_s, iraqAt(QDate(2026, 3, 10), 12), 20'000, 8'000);
    // The return counts by its own date, so it lowers this period's net by 5,000 and its cost by
    // 2,000 although the sale was made earlier.
    storeReturn(u"R-LATER"_s, u"OLD"_s, iraqAt(kToday.addDays(-2), 12), 5'000, 2'000);
    storeSale(u"S1"_s, iraqAt(kToday.addDays(-1), 12), 10'000, 4'000);
    // The sale itself carries no cost. The 2,500 comes from the row stored next to it.
    storeSale(u"ROWS"_s, iraqAt(kToday.addDays(-3), 12), 6'000, 0);
    storeRow(u"C1"_s, u"ROWS"_s, iraqAt(kToday.addDays(-3), 12), 2'500);
    // Ten dollars at 1,310 come to 13,100 in the primary currency.
    storeOrder(u"O-USD"_s, iraqAt(kToday.addDays(-4), 12), 10, OrderStatus::delivered, u"USD"_s, 1'310);
    open();
    const AdvancedSalesReportState &s = controller->state();
    // this-> is needed, because the local variable hides the member of the same name from its own
    // initializer onwards.
    const CoreSalesFacts facts = drive(this->facts->coreSalesFacts(kReportShop, s.startDate, s.endDate), clock);
    EXPECT_DOUBLE_EQ(controller->totalGrossInPrimaryCurrency(), facts.grossPosRevenue + facts.onlineRevenue);
    EXPECT_DOUBLE_EQ(controller->totalNetInPrimaryCurrency(), facts.netRevenue);
    EXPECT_DOUBLE_EQ(controller->totalCogsInPrimaryCurrency(), facts.totalCogs);
    EXPECT_DOUBLE_EQ(controller->totalProfitInPrimaryCurrency(), facts.grossProfit);
    // Two sales and one delivered order make 3, the number by which the average below is divided.
    // The return is not a transaction.
    EXPECT_EQ(controller->totalTransactionCount(), facts.posSaleCount + facts.deliveredOnlineOrderCount);
    // The figures themselves: 16,000 of sales and 13,100 of the order, less the 5,000 refund.
    EXPECT_DOUBLE_EQ(controller->totalNetInPrimaryCurrency(), 16'000 + 13'100 - 5'000);
    // Nothing is added for the order, so the cost is 4,500.
    EXPECT_DOUBLE_EQ(controller->totalCogsInPrimaryCurrency(), 4'000 + 2'500 - 2'000);
    EXPECT_DOUBLE_EQ(controller->averageInvoiceInPrimaryCurrency(), (16'000 + 13'100 - 5'000) / 3.0);
}

TEST_F(AdvancedSalesReportViewsTest, AClientFilterCountsOnlyThatClientsSalesAndTheirReturns)
{
    storeClient(u"C1"_s, u"علي"_s);
    storeClient(u"C2"_s, u"زينب"_s);
    // Each stored sale holds its cost and refund after its return, as a return leaves it.
    Sale mine = makeSale(u"MINE"_s, iraqAt(kToday.addDays(-1), 12), 10'000, 4'000 - 400);
    // The client is what ties the sale, and through it its return, to the filter below.
    mine.clientId = u"C1"_s;
    mine.refundedInPrimaryCurrency = 1'000;
    store(mine);
    Sale theirs = makeSale(u"THEIRS"_s, iraqAt(kToday.addDays(-2), 12), 50'000, 20'000 - 16'000);
    theirs.clientId = u"C2"_s;
    theirs.refundedInPrimaryCurrency = 40'000;
    store(theirs);
    // The cost of 400 on this return is already taken off in the stored sale.
    storeReturn(u"R-MINE"_s, u"MINE"_s, iraqAt(kToday, 8), 1'000, 400);
    storeReturn(u"R-THEIRS"_s, u"THEIRS"_s, iraqAt(kToday, 8), 40'000, 16'000);
    storeOrder(u"O1"_s, iraqAt(kToday.addDays(-3), 12), 9'000, OrderStatus::delivered);
    open();
    // From here the totals come from the one matching sale, and the order drops out, which the
    // figures for the whole period do include.
    controller->setClientFilter(u"C1"_s);
    EXPECT_DOUBLE_EQ(controller->totalGrossInPrimaryCurrency(), 10'000);
    EXPECT_DOUBLE_EQ(controller->totalNetInPrimaryCurrency(), 9'000) << "never another client's refund";
    // The stored 3,600 as it stands. Taking the return's 400 off again would give 3,200.
    EXPECT_DOUBLE_EQ(controller->totalCogsInPrimaryCurrency(), 4'000 - 400);
    EXPECT_DOUBLE_EQ(controller->totalProfitInPrimaryCurrency(), 9'000 - 3'600);
    EXPECT_EQ(controller->totalTransactionCount(), 1) << "and no online order";

    controller->resetFilters();
    // Without the filter both sales, both refunds and the order count again: 60,000 - 41,000 +
    // 9,000 is 28,000.
    EXPECT_DOUBLE_EQ(controller->totalNetInPrimaryCurrency(), 60'000 - 41'000 + 9'000);
    EXPECT_EQ(controller->totalTransactionCount(), 3);
}

TEST_F(AdvancedSalesReportViewsTest, NoSalesAndNoOrdersGiveZeroEverywhere)
{
    open();
    // A load that failed could show zeros too, so the test first makes sure that there was no
    // error.
    ASSERT_FALSE(controller->state().error);
    EXPECT_EQ(controller->totalPages(), 0);
    EXPECT_TRUE(controller->paginatedSales().isEmpty());
    EXPECT_TRUE(controller->groupedSales().isEmpty());
    EXPECT_DOUBLE_EQ(controller->totalGrossInPrimaryCurrency(), 0);
    EXPECT_DOUBLE_EQ(controller->totalNetInPrimaryCurrency(), 0);
    EXPECT_DOUBLE_EQ(controller->totalCogsInPrimaryCurrency(), 0);
    EXPECT_DOUBLE_EQ(controller->totalProfitInPrimaryCurrency(), 0);
    // With no transactions a plain division would be 0 by 0 and give NaN, which does not compare
    // equal to 0.
    EXPECT_DOUBLE_EQ(controller->averageInvoiceInPrimaryCurrency(), 0);
    EXPECT_EQ(controller->totalTransactionCount(), 0);
}

} // namespace
} // namespace norvale::test
