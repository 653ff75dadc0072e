/*
 * Tests the sales charts on two levels. The first part calls the functions that turn period
 * figures and sales into axes, trends, slices, bars and heatmap cells, mostly through tables of
 * cases, and checks the geometry of the chart widgets built on them. The second part puts the
 * whole section over a real report controller: records are stored, the controller loads them, and
 * the section is built on it and read through its cards. There the trend and profit cards follow
 * the filters and the grouping, while the category and heatmap cards keep showing the loaded
 * sales.
 */
#include "advanced_sales_report_harness.h"

#include "features/reports/presentation/advanced_sales_report/sales_chart_series.h"
#include "features/reports/presentation/advanced_sales_report/sales_chart_views.h"
#include "features/reports/presentation/advanced_sales_report/sales_charts_section.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/loading_spinner.h"
#include "support/test_support.h"

#include <QChartView>
#include <QDir>
#include <QLabel>
#include <QPieSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <ostream>

namespace norvale::test {
namespace {

using namespace SalesChartSeries;

// Period i has sales and revenue of 100 × i and a cost of 40 × i, so period 3 holds 300, 300 and
// 120. The number is padded to two digits, which makes the order of the keys as text the order of
// the periods.
QList<TimeGroupFigures> periods(int count, const QString &prefix = u"2026-05-"_s)
{
    QList<TimeGroupFigures> out;
    // Given newest first: the series put them in key order.
    for (int i = count; i >= 1; --i)
        out.append({prefix + QString::number(i).rightJustified(2, u'0'), 100.0 * i, 100.0 * i, 40.0 * i});
    return out;
}

// One unit of each product, with the sale's total set to the sum of the lines. A line's share of
// the total is then its own value, and the expected slices can be read straight from the input.
Sale saleOf(const QString &id, const Timestamp &at, const QList<std::pair<QString, double>> &lines)
{
    Sale s;
    s.id = id;
    s.createdAt = at;
    double total = 0;
    for (const auto &[product, value] : lines) {
        CartItem line;
        line.productId = product;
        line.name = product;
        line.quantity = 1;
        line.pricesIqd = {{u"retail"_s, value}};
        s.items.append(line);
        total += value;
    }
    s.totalInPrimaryCurrency = s.finalTotalAmount = total;
    return s;
}

Product productIn(const QString &id, std::optional<QString> category)
{
    Product p;
    p.id = id;
    p.name = id;
    p.category = std::move(category);
    return p;
}

// The series, as tables.

struct AxisCase {
    // The plotted values, then the axis top and the distance between grid lines expected for them.
    QList<double> values;
    double top;
    double interval;
};

void PrintTo(const AxisCase &c, std::ostream *os)
{
    *os << "top " << c.top;
}

class SalesChartsSectionAxisTest : public ::testing::TestWithParam<AxisCase> {};

// For 100 and 50 the top is 100 × 1.1 = 110 and the interval 100 / 5 = 20: the fifth is taken from
// the largest value, not from the raised top. For 3 a fifth would be 0.6, and the interval is 1
// instead.
TEST_P(SalesChartsSectionAxisTest, TheAxisRisesATenthAboveTheLargestWithAFifthOfItBetweenLines)
{
    const ValueAxis axis = valueAxis(GetParam().values);
    EXPECT_DOUBLE_EQ(axis.top, GetParam().top);
    EXPECT_DOUBLE_EQ(axis.interval, GetParam().interval);
    EXPECT_DOUBLE_EQ(axis.bottom, 0);
}

// No values and nothing but zeros both give an axis from 0 to 1, so a chart without figures still
// has a height to scale by.
INSTANTIATE_TEST_SUITE_P(Table, SalesChartsSectionAxisTest,
                         ::testing::Values(AxisCase{{}, 1, 1}, AxisCase{{0, 0, 0}, 1, 1},
                                           AxisCase{{100, 50}, 110, 20}, AxisCase{{3}, 3.3, 1},
                                           AxisCase{{40, 5'000'000, 7}, 5'500'000, 1'000'000}));

struct TrendCase {
    // The number of periods, how many periods lie from one label to the next, and whether the
    // points are drawn as dots.
    int groups;
    int labelInterval;
    bool dots;
};

void PrintTo(const TrendCase &c, std::ostream *os)
{
    *os << c.groups << " groups";
}

class SalesChartsSectionTrendTest : public ::testing::TestWithParam<TrendCase> {};

// The helper hands the periods over newest first, so finding 2026-05-01 at the front and the
// largest value at the end proves that the trend sorts by key.
TEST_P(SalesChartsSectionTrendTest, LabelsAndDotsFollowTheNumberOfPeriods)
{
    const Trend t = trend(periods(GetParam().groups));
    EXPECT_EQ(t.labelInterval, GetParam().labelInterval);
    EXPECT_EQ(t.dots, GetParam().dots);
    ASSERT_EQ(t.keys.size(), GetParam().groups);
    EXPECT_EQ(t.keys.first(), u"2026-05-01"_s);
    EXPECT_DOUBLE_EQ(t.values.last(), 100.0 * GetParam().groups);
    EXPECT_DOUBLE_EQ(t.axis.top, 100.0 * GetParam().groups * 1.1);
}

INSTANTIATE_TEST_SUITE_P(Table, SalesChartsSectionTrendTest,
                         ::testing::Values(TrendCase{1, 1, true}, TrendCase{10, 1, true}, TrendCase{11, 3, true},
                                           TrendCase{14, 3, true}, TrendCase{15, 3, false}, TrendCase{16, 4, false}));

// With an interval of 3, the indexes 0, 3, 6 and 9 are labelled. The valid indexes run from 0 to
// 10; -1 and 11 give an empty text instead of reading outside the list.
TEST(SalesChartsSectionTest, ElevenPeriodsLabelEveryThirdAndNothingOutsideThem)
{
    const Trend t = trend(periods(11));
    EXPECT_EQ(trendLabel(t, 0), u"2026-05-01"_s);
    EXPECT_EQ(trendLabel(t, 3), u"2026-05-04"_s);
    EXPECT_EQ(trendLabel(t, 9), u"2026-05-10"_s);
    EXPECT_TRUE(trendLabel(t, 4).isEmpty());
    EXPECT_TRUE(trendLabel(t, 11).isEmpty());
    EXPECT_TRUE(trendLabel(t, -1).isEmpty());
}

TEST(SalesChartsSectionTest, EveryPeriodAtZeroGivesAnAxisFromZeroToOne)
{
    QList<TimeGroupFigures> zero{{u"2026-05-01"_s, 0, 0, 0}, {u"2026-05-02"_s, 0, 0, 0}};
    const Trend t = trend(zero);
    EXPECT_DOUBLE_EQ(t.axis.top, 1);
    EXPECT_DOUBLE_EQ(t.axis.interval, 1);
}

// The argument is the number of categories met so far, the new one included, so the first category
// asks for 1 and not 0. The palette repeats after eleven: 12 gives the colour of 1 again, and the
// colour at its start is first reached at 11.
TEST(SalesChartsSectionTest, ThePaletteIsCountedAfterTheNewCategoryEnters)
{
    EXPECT_EQ(categoryColor(1), QColor(0x4C, 0xAF, 0x50)); // green
    EXPECT_EQ(categoryColor(10), QColor(0xCD, 0xDC, 0x39)); // lime
    EXPECT_EQ(categoryColor(11), QColor(0x21, 0x96, 0xF3)); // blue
    EXPECT_EQ(categoryColor(12), QColor(0x4C, 0xAF, 0x50)); // green again
}

// One sale described by its lines, with the names and values of the slices expected from it. Both
// lists are in slice order and match index by index.
struct CategoryCase {
    const char *name;
    // Category of each product P1, P2, … and the value of its one line.
    QList<std::pair<std::optional<QString>, double>> lines;
    QStringList expected;
    QList<double> values;
};

void PrintTo(const CategoryCase &c, std::ostream *os)
{
    *os << c.name;
}

class SalesChartsSectionCategoryTest : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(SalesChartsSectionCategoryTest, SixCategoriesStandAndTheRestMergeIntoOthersLast)
{
    QHash<QString, Product> products;
    QList<std::pair<QString, double>> lines;
    for (qsizetype i = 0; i < GetParam().lines.size(); ++i) {
        const QString id = u"P"_s + QString::number(i + 1);
        // A category written as a dash means that the product is left out of the table altogether,
        // which is a different case from a product that is there without a category.
        if (GetParam().lines[i].first != std::optional<QString>(u"-"_s))
            products.insert(id, productIn(id, GetParam().lines[i].first));
        lines.append({id, GetParam().lines[i].second});
    }
    const QList<CategorySlice> slices =
        categorySlices({saleOf(u"S1"_s, Timestamp::fromMillis(0), lines)}, products, 1500);
    QStringList names;
    QList<double> values;
    for (const CategorySlice &s : slices) {
        names.append(s.name);
        values.append(s.value);
    }
    // Comparing whole lists checks the order and the number of slices as well as their contents.
    EXPECT_EQ(names, GetParam().expected);
    EXPECT_EQ(values, GetParam().values);
}

// With seven categories the smallest, b at 5, goes into the others slice, and the remaining six
// keep the order in which they were met, not the order of their values. When the one left over is
// worth 0, no others slice is added. In the last row the first three lines, 10, 20 and 30, fall
// into one uncategorised slice of 60.
INSTANTIATE_TEST_SUITE_P(
    Table, SalesChartsSectionCategoryTest,
    ::testing::Values(
        CategoryCase{"six",
                     {{u"a"_s, 10}, {u"b"_s, 20}, {u"c"_s, 30}, {u"d"_s, 40}, {u"e"_s, 50}, {u"f"_s, 60}},
                     {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s},
                     {10, 20, 30, 40, 50, 60}},
        CategoryCase{"seven",
                     {{u"a"_s, 70}, {u"b"_s, 5}, {u"c"_s, 30}, {u"d"_s, 40}, {u"e"_s, 50}, {u"f"_s, 60}, {u"g"_s, 20}},
                     {u"a"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"أخرى"_s},
                     {70, 30, 40, 50, 60, 20, 5}},
        CategoryCase{"zero remainder",
                     {{u"a"_s, 70}, {u"b"_s, 0}, {u"c"_s, 30}, {u"d"_s, 40}, {u"e"_s, 50}, {u"f"_s, 60}, {u"g"_s, 20}},
                     {u"a"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s},
                     {70, 30, 40, 50, 60, 20}},
        CategoryCase{"uncategorised",
                     {{u"-"_s, 10}, {std::nullopt, 20}, {u""_s, 30}, {u"a"_s, 40}},
                     {u"غير مصنف"_s, u"a"_s},
                     {60, 40}}));

// Colours are given out before the small categories are merged. c1 and c2, worth 1 each, end up in
// the remainder of 2, yet c3 keeps the third colour instead of moving up to the first, and c8
// keeps the eighth.
TEST(SalesChartsSectionTest, CategoriesKeepThePaletteColourOfTheirFirstMeeting)
{
    QHash<QString, Product> products;
    QList<std::pair<QString, double>> lines;
    for (int i = 1; i <= 8; ++i) {
        const QString id = u"P"_s + QString::number(i);
        products.insert(id, productIn(id, u"c"_s + QString::number(i)));
        // The first two are the smallest: they go into the remainder.
        lines.append({id, i <= 2 ? 1.0 : 100.0 * i});
    }
    const QList<CategorySlice> slices = categorySlices({saleOf(u"S1"_s, Timestamp::fromMillis(0), lines)}, products, 1);
    ASSERT_EQ(slices.size(), 7);
    EXPECT_EQ(slices[0].name, u"c3"_s);
    EXPECT_EQ(slices[0].color, categoryColor(3));
    EXPECT_EQ(slices[5].color, categoryColor(8));
    EXPECT_EQ(slices[6].color, otherCategoryColor());
    EXPECT_DOUBLE_EQ(slices[6].value, 2);
}

TEST(SalesChartsSectionTest, ADollarLineCountsAtItsDinarShareOfTheSale)
{
    // 15,000 dinars of tea and 10 dollars of coffee at the sale's 1,500: two equal halves of a
    // 30,000 sale, never 15,000 against 10.
    Sale sale = saleOf(u"S1"_s, Timestamp::fromMillis(0), {{u"P1"_s, 15'000}});
    CartItem coffee;
    coffee.productId = u"P2"_s;
    coffee.name = u"P2"_s;
    coffee.quantity = 1;
    coffee.selectedCurrency = u"USD"_s;
    coffee.pricesUsd = {{u"retail"_s, 10}};
    sale.items.append(coffee);
    sale.totalInPrimaryCurrency = sale.finalTotalAmount = 30'000;
    sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1500}};
    // The rate passed in is 1,300, but the sale recorded 1,500 and that one has to count. At 1,300
    // the coffee would weigh 13,000 against 15,000 and the slices would be about 13,929 and
    // 16,071.
    const QList<CategorySlice> slices = categorySlices(
        {sale}, {{u"P1"_s, productIn(u"P1"_s, u"شاي"_s)}, {u"P2"_s, productIn(u"P2"_s, u"قهوة"_s)}}, 1300);
    ASSERT_EQ(slices.size(), 2);
    EXPECT_DOUBLE_EQ(slices[0].value, 15'000);
    EXPECT_DOUBLE_EQ(slices[1].value, 15'000);
}

TEST(SalesChartsSectionTest, ASectionTitleIsItsShareWithOneDecimalAndAZeroSumHasNone)
{
    EXPECT_EQ(sliceTitle(37.5, 100), u"37.5%"_s);
    EXPECT_EQ(sliceTitle(1, 3), u"33.3%"_s);
    // A sum of zero gives no title, since there is nothing to divide by.
    EXPECT_TRUE(sliceTitle(0, 0).isEmpty());
}

// Months 9 down to 1 go in and the latest seven, March to September, come out oldest first. A
// bar's width is 150 divided by the number of bars, limited to 22: seven bars give 21.43, while
// five would give 30 and four 37.5, so both stop at 22.
TEST(SalesChartsSectionTest, NineMonthsKeepTheLastSevenAndFiveBarsAreTwentyTwoWide)
{
    QList<TimeGroupFigures> months;
    for (int m = 9; m >= 1; --m)
        months.append({u"2024-0"_s + QString::number(m), 1000.0 * m, 400.0 * m, 0});
    const Profit nine = profit(months, GroupByOption::month);
    ASSERT_EQ(nine.bars.size(), 7);
    EXPECT_EQ(nine.bars.first().key, u"2024-03"_s);
    EXPECT_EQ(nine.bars.last().label, u"Sep"_s);
    EXPECT_NEAR(nine.barWidth, 21.43, 0.005);
    EXPECT_DOUBLE_EQ(profit(months.mid(0, 5), GroupByOption::month).barWidth, 22);
    EXPECT_DOUBLE_EQ(barWidth(4), 22);
    EXPECT_DOUBLE_EQ(barWidth(7), 150.0 / 7);
}

// A period's key, the grouping it was made under, and the text expected below its bar.
struct LabelCase {
    const char *key;
    GroupByOption by;
    const char *label;
};

void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << c.key << " as " << c.label;
}

class SalesChartsSectionLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SalesChartsSectionLabelTest, APeriodReadsAsItsGroupingSays)
{
    EXPECT_EQ(profitLabel(QString::fromUtf8(GetParam().key), GetParam().by), QString::fromUtf8(GetParam().label));
}

// A month turns into its short name and a day into its last two digits. The ten-character week key
// is cut to its first six characters and dots, while the seven characters of the quarter stand
// whole. Keys that don't parse, such as month 13 or a day of xx, are shown as they are.
INSTANTIATE_TEST_SUITE_P(Table, SalesChartsSectionLabelTest,
                         ::testing::Values(LabelCase{"2024-05", GroupByOption::month, "May"},
                                           LabelCase{"2024-05-06", GroupByOption::day, "06"},
                                           LabelCase{"2024-05-06", GroupByOption::week, "2024-0..."},
                                           LabelCase{"2024-Q2", GroupByOption::quarter, "2024-Q2"},
                                           LabelCase{"2024-13", GroupByOption::month, "2024-13"},
                                           LabelCase{"2024-05-xx", GroupByOption::day, "2024-05-xx"}));

TEST(SalesChartsSectionTest, TheTooltipShowsTheFiguresAndAMarginOfZeroWithoutRevenue)
{
    // Revenue of 200,000 less a cost of 150,000 is a profit of 50,000, and 50,000 / 200,000 is a
    // margin of 25.0%.
    const QString tip = profitTooltip({u"2024-05"_s, u"May"_s, 200'000, 150'000});
    EXPECT_TRUE(tip.contains(u"2024-05"_s));
    EXPECT_TRUE(tip.contains(u"الإيرادات: "_s + formatAmount(200'000, u"IQD")));
    EXPECT_TRUE(tip.contains(u"التكلفة: "_s + formatAmount(150'000, u"IQD")));
    EXPECT_TRUE(tip.contains(u"الربح: "_s + formatAmount(50'000, u"IQD")));
    EXPECT_TRUE(tip.contains(u"الهامش: 25.0%"_s));
    EXPECT_TRUE(tip.contains(u"#1B5E20"_s));
    // A cost of 500 without revenue is a loss. The margin reads 0.0% because there is no revenue
    // to divide by, and the text carries a different colour from the profit above.
    const QString loss = profitTooltip({u"2024-06"_s, u"Jun"_s, 0, 500});
    EXPECT_TRUE(loss.contains(u"الهامش: 0.0%"_s));
    EXPECT_TRUE(loss.contains(u"#B71C1C"_s));
}

// The largest revenue is 5,000,000, so the lines are a fifth of it apart, and the last one stands
// on that value; the next step, 6,000,000, is not drawn.
TEST(SalesChartsSectionTest, AMonthOfMillionsDrawsFiveGridLinesAboveZero)
{
    ProfitBarsChart chart(profit({{u"2026-05-01"_s, 0, 4'800'000, 2'000'000}, {u"2026-05-02"_s, 0, 5'000'000, 1'000'000}},
                                 GroupByOption::day));
    chart.resize(400, 250);
    const QList<double> lines = chart.gridValues();
    EXPECT_EQ(lines, (QList<double>{0, 1'000'000, 2'000'000, 3'000'000, 4'000'000, 5'000'000}));
    // The cost stands inside its revenue bar, from the same foot.
    EXPECT_DOUBLE_EQ(chart.costRect(0).bottom(), chart.revenueRect(0).bottom());
    // Widget coordinates grow downwards, so the larger top belongs to the shorter bar: a cost of
    // 2,000,000 inside a revenue of 4,800,000.
    EXPECT_GT(chart.costRect(0).top(), chart.revenueRect(0).top());
    EXPECT_DOUBLE_EQ(chart.revenueRect(1).width(), 22);
}

TEST(SalesChartsSectionTest, AMondayHalfPastMidnightInIraqIsTheFirstRowOfMonday)
{
    // Monday 18 May 2026, 00:30 in Iraq: Sunday 21:30 in UTC, Sunday afternoon in New York.
    const Sale sale = saleOf(u"S1"_s, Timestamp::fromDateTime(iraqAt(QDate(2026, 5, 18), 0, 30)), {{u"P1"_s, 7'500}});
    const Heatmap h = heatmap({sale});
    // The table is asked by weekday, from Monday as 1 to Sunday as 7, and by hour. The sale
    // belongs at Monday, hour 0; the check of Sunday at 21 below covers the place where it would
    // land if its UTC time were used.
    EXPECT_DOUBLE_EQ(h.at(1, 0), 7'500);
    EXPECT_DOUBLE_EQ(h.largest, 7'500);
    EXPECT_DOUBLE_EQ(h.at(7, 21), 0);
    SalesHeatmapView view(h);
    view.resize(420, 260);
    // Cell 0 holds the largest value and so gets the full colour, and its neighbour without sales
    // gets the empty one.
    EXPECT_EQ(view.cellColor(0), SalesHeatmapView::kPrimary);
    EXPECT_EQ(view.cellColor(1), SalesHeatmapView::kEmpty);
    EXPECT_EQ(view.cellTooltip(0), u"Day: Monday\nTime: 12 AM\nSales: "_s + formatAmount(7'500, u"IQD"));
}

// Cells are numbered row by row, a row for an hour and seven days to a row: the index is hour × 7
// + day − 1. Cell 6 is therefore Sunday at hour 0, and cell 7 is Monday at hour 1.
TEST(SalesChartsSectionTest, TheGridFitsTwentyFourRowsInItsHeightWithTheHourLabelsAtTheirRows)
{
    SalesHeatmapView view(Heatmap{});
    view.resize(420, 260);
    EXPECT_EQ(heatmapCellDay(6), 7);
    EXPECT_EQ(heatmapCellHour(6), 0);
    EXPECT_EQ(heatmapCellDay(7), 1);
    EXPECT_EQ(heatmapCellHour(7), 1);
    const QRectF first = view.cellRect(0);
    const QRectF last = view.cellRect(7 * 24 - 1);
    // The rows may have fractional heights, so positions are compared with a tiny tolerance
    // instead of exactly.
    EXPECT_NEAR(last.bottom() - first.top(), SalesHeatmapView::kGridHeight, 1e-9);
    EXPECT_LE(last.right(), view.width() + 1e-9);
    EXPECT_NEAR(view.hourLabelRect(12).center().y(), view.cellRect(12 * 7).center().y(), 1e-9);
    // cellAt has to undo cellRect: the middle of cell 7 × 13 + 2 = 93, Wednesday at hour 13, leads
    // back to 93.
    EXPECT_EQ(view.cellAt(view.cellRect(7 * 13 + 2).center()), 7 * 13 + 2);
    // Nothing sold: every cell at the lightest colour, no division by zero.
    EXPECT_EQ(view.cellColor(40), SalesHeatmapView::kEmpty);
}

struct HourCase {
    int hour;
    const char *text;
};

void PrintTo(const HourCase &c, std::ostream *os)
{
    *os << c.hour;
}

class SalesChartsSectionHourTest : public ::testing::TestWithParam<HourCase> {};

// Hour 0 reads as 12 AM and 12 as 12 PM, the two values that a plain remainder by 12 would show as
// 0. From 13 on, 12 is taken off, so 23 becomes 11 PM.
TEST_P(SalesChartsSectionHourTest, HoursReadOnATwelveHourClock)
{
    EXPECT_EQ(_formatHour(GetParam().hour), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, SalesChartsSectionHourTest,
                         ::testing::Values(HourCase{0, "12 AM"}, HourCase{4, "4 AM"}, HourCase{12, "12 PM"},
                                           HourCase{13, "1 PM"}, HourCase{23, "11 PM"}));

// The section over a real controller.

class SalesChartsSectionWidgetTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
    }

    // Spreads twelve sales over 7 to 18 May, at hours from 8 to 19. P2 is in every sale, joined by
    // P3 when d divides by three and by P1 otherwise, which gives three categories. The even ones
    // belong to client C1. Totals run from 20,000 to 80,000 and add up to 600,000; sale 8 costs
    // 27,000 against a total of 20,000, so one bar shows a loss.
    void seed()
    {
        storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s);
        storeProduct(u"P2"_s, u"سكر"_s, u"غذائية"_s);
        storeProduct(u"P3"_s, u"رز"_s, u"حبوب"_s);
        storeClient(u"C1"_s, u"علي"_s);
        for (int d = 1; d <= 12; ++d) {
            Sale s = makeSale(u"S"_s + QString::number(d), iraqAt(QDate(2026, 5, 6 + d % 14), 8 + d % 12),
                              20'000.0 * (1 + d % 4), 9'000.0 * (1 + d % 3),
                              {{d % 3 == 0 ? u"P3"_s : u"P1"_s, 10'000}, {u"P2"_s, 10'000}});
            if (d % 2 == 0)
                s.clientId = u"C1"_s;
            store(s);
        }
    }

    // Builds the section over the current controller, which has to exist by then and to outlive
    // the section. The events are settled before it returns, so the cards and their sizes can be
    // read at once.
    std::unique_ptr<SalesChartsSection> show(int width)
    {
        auto section = std::make_unique<SalesChartsSection>(*controller);
        section->setLayoutDirection(Qt::RightToLeft);
        section->resize(width, 1200);
        section->show();
        settleEvents();
        return section;
    }

    // The donut of the category card, if it drew one.
    static QPieSeries *pieOf(QFrame *card)
    {
        // Null means that the card has no chart view or that its chart holds no series; the tests
        // use it to tell a drawn donut from a message.
        auto *view = card->findChild<QChartView *>(u"categoryPieView"_s);
        if (!view || view->chart()->series().isEmpty())
            return nullptr;
        return qobject_cast<QPieSeries *>(view->chart()->series().first());
    }

    static QString messageOf(QFrame *card)
    {
        // An empty text means that the card shows a chart and no message.
        auto *label = card->findChild<QLabel *>(u"chartMessage"_s);
        return label ? label->text() : QString();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
};

TEST_F(SalesChartsSectionWidgetTest, WhileTheReportLoadsOnlyTheProgressIndicatorShows)
{
    seed();
    // Set before the controller is built, because loading begins in its constructor. The wait of
    // two seconds holds the report in its loading state until settle moves the clock.
    productWaits = {std::chrono::milliseconds(2000)};
    controller = std::make_shared<AdvancedSalesReportController>(kReportShop, sources());
    ASSERT_TRUE(controller->state().isLoading);
    auto section = show(900);
    EXPECT_EQ(section->showing(), SalesChartsSection::Showing::loading);
    auto *spinner = section->findChild<LoadingSpinner *>(u"salesChartsLoading"_s);
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(section->trendCard(), nullptr);
    EXPECT_FALSE(section->resetButton()->isVisible());
    settle();
    EXPECT_EQ(section->showing(), SalesChartsSection::Showing::charts);
    EXPECT_FALSE(spinner->isVisible());
}

TEST_F(SalesChartsSectionWidgetTest, NoSalesShowTheEmptyStateWhoseButtonClearsTheFilters)
{
    open();
    // Two filters are set although there are no sales, so that the click on the reset button has
    // something to clear and its effect can be seen.
    controller->setClientFilter(u"C1"_s);
    controller->setSearchQuery(u"x"_s);
    auto section = show(900);
    EXPECT_EQ(section->showing(), SalesChartsSection::Showing::empty);
    ASSERT_TRUE(section->resetButton()->isVisible());
    screenshot(*section, u"sales_charts_empty"_s);
    QTest::mouseClick(section->resetButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->state().selectedClientId.has_value());
    EXPECT_TRUE(controller->state().searchQuery.isEmpty());
}

// C9 is a client that none of the seeded sales has, so the filter keeps nothing. The pie and the
// heatmap must still add up to the full 600,000 of the loaded sales, which proves that they don't
// read the filtered list.
TEST_F(SalesChartsSectionWidgetTest, FiltersMatchingNothingEmptyTheTrendAndBarsButNotThePieOrHeatmap)
{
    seed();
    open();
    controller->setClientFilter(u"C9"_s);
    auto section = show(900);
    ASSERT_EQ(section->showing(), SalesChartsSection::Showing::charts);
    EXPECT_EQ(messageOf(section->trendCard()), SalesChartsSection::kNoData);
    auto *bars = section->profitCard()->findChild<ProfitBarsChart *>();
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(bars->series().bars.isEmpty());
    // Even without bars the chart has an axis, so grid lines are still drawn.
    EXPECT_FALSE(bars->gridValues().isEmpty());
    QPieSeries *pie = pieOf(section->categoryCard());
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), 3);
    double total = 0;
    for (const Sale &s : controller->state().sales)
        total += s.totalInPrimaryCurrency;
    EXPECT_NEAR(pie->sum(), total, 1e-6);
    auto *heat = section->heatmapCard()->findChild<SalesHeatmapView *>();
    ASSERT_NE(heat, nullptr);
    double cells = 0;
    for (const double v : heat->table().cells)
        cells += v;
    EXPECT_NEAR(cells, total, 1e-6);

    // Nothing kept under a grouping that is not time: no data on the trend, the grouping asked
    // for on the bars.
    controller->setGroupBy(GroupByOption::client);
    // The regrouping reaches the cards through events, so they are settled before the messages are
    // read again.
    settleEvents();
    EXPECT_EQ(messageOf(section->trendCard()), SalesChartsSection::kNoData);
    EXPECT_EQ(messageOf(section->profitCard()), SalesChartsSection::kPickTimeForProfit);
}

// Trend and profit need periods along their axis, and grouping by client gives none, so each asks
// for a time grouping with its own message. The pie and the heatmap don't depend on the grouping
// and stay.
TEST_F(SalesChartsSectionWidgetTest, AGroupingThatIsNotTimeAsksForOneOnTheTrendAndTheBars)
{
    seed();
    open();
    controller->setGroupBy(GroupByOption::client);
    auto section = show(900);
    EXPECT_EQ(messageOf(section->trendCard()), SalesChartsSection::kPickTimeForTrend);
    EXPECT_EQ(messageOf(section->profitCard()), SalesChartsSection::kPickTimeForProfit);
    EXPECT_NE(pieOf(section->categoryCard()), nullptr);
    EXPECT_NE(section->heatmapCard()->findChild<SalesHeatmapView *>(), nullptr);
}

// Checks both sides of the limit: at 799 the profit card stands below the category card with chart
// boxes of 300, at 800 they share a row with boxes of 250. The same section is resized, so the
// change has to happen in a living widget and not just when it is built.
TEST_F(SalesChartsSectionWidgetTest, FromEightHundredWideTheCategoryAndProfitCardsPair)
{
    seed();
    open();
    auto section = show(799);
    EXPECT_FALSE(section->pairSideBySide());
    EXPECT_GT(section->profitCard()->y(), section->categoryCard()->y());
    EXPECT_EQ(section->categoryCard()->findChild<QWidget *>(u"chartBox"_s)->height(), 300);
    section->resize(800, 1200);
    settleEvents();
    EXPECT_TRUE(section->pairSideBySide());
    EXPECT_EQ(section->profitCard()->y(), section->categoryCard()->y());
    EXPECT_EQ(section->profitCard()->width(), section->categoryCard()->width());
    // Right to left, the category card comes first: on the right.
    EXPECT_GT(section->categoryCard()->x(), section->profitCard()->x());
    EXPECT_EQ(section->categoryCard()->findChild<QWidget *>(u"chartBox"_s)->height(), 250);
}

// A sale worth nothing is still a sale, so the section shows its charts and not the empty state.
// The category card alone falls back to its message, since slices of a zero sum have no angles to
// draw.
TEST_F(SalesChartsSectionWidgetTest, APieOfZeroSumDrawsNoSection)
{
    storeProduct(u"P1"_s, u"هدية"_s, u"هدايا"_s);
    store(makeSale(u"G1"_s, iraqAt(QDate(2026, 5, 10), 12), 0, 0, {{u"P1"_s, 0}}));
    open();
    auto section = show(900);
    ASSERT_EQ(section->showing(), SalesChartsSection::Showing::charts);
    EXPECT_EQ(section->categoryCard()->findChild<QChartView *>(), nullptr);
    EXPECT_EQ(pieOf(section->categoryCard()), nullptr);
    EXPECT_EQ(messageOf(section->categoryCard()), SalesChartsSection::kNoData);
}

TEST_F(SalesChartsSectionWidgetTest, ADaysBarAndPointAreThatDaysProfitReportAndSales)
{
    // 10 May: two sales, a delivered order, and the return of a sale of 9 May with its cost.
    const QDate day(2026, 5, 10);
    storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s);
    storeSale(u"A"_s, iraqAt(day.addDays(-1), 12), 40'000, 25'000);
    storeSale(u"B"_s, iraqAt(day, 9), 30'000, 12'000);
    storeSale(u"C"_s, iraqAt(day, 23, 30), 20'000, 8'000);
    storeOrder(u"O1"_s, iraqAt(day, 14), 15'000, OrderStatus::delivered);
    // Pending, so its 99,000 must appear neither in the bar nor in the point.
    storeOrder(u"O2"_s, iraqAt(day, 15), 99'000, OrderStatus::pending);
    storeReturn(u"R1"_s, u"A"_s, iraqAt(day, 18), 10'000, 6'000);
    open();
    // The day's own facts, from its first to its last moment in Iraq, serve as the reference. That
    // range takes in the sale at 23:30 and leaves out the one of 9 May.
    const CoreSalesFacts expected = drive(facts->coreSalesFacts(kReportShop, ShopDateUtils::startOfDayIraq(day),
                                                                ShopDateUtils::endOfDayIraq(day)),
                                          clock);
    auto section = show(900);
    auto *bars = section->profitCard()->findChild<ProfitBarsChart *>();
    ASSERT_NE(bars, nullptr);
    const auto bar = std::find_if(bars->series().bars.cbegin(), bars->series().bars.cend(),
                                  [](const ProfitBar &b) { return b.key == u"2026-05-10"_s; });
    ASSERT_NE(bar, bars->series().bars.cend());
    EXPECT_DOUBLE_EQ(bar->revenue, expected.netRevenue);
    EXPECT_DOUBLE_EQ(bar->cost, expected.totalCogs);
    // The refund is taken off on the day of the return, 10 May, though the sale was made the day
    // before: 65,000 − 10,000 = 55,000.
    EXPECT_DOUBLE_EQ(bar->revenue, 30'000 + 20'000 + 15'000 - 10'000);
    EXPECT_TRUE(profitTooltip(*bar).contains(u"الربح: "_s + formatAmount(expected.grossProfit, u"IQD")));
    const QList<TimeGroupFigures> figures = controller->timeGroupFigures();
    const auto point = std::find_if(figures.cbegin(), figures.cend(),
                                    [](const TimeGroupFigures &f) { return f.key == u"2026-05-10"_s; });
    ASSERT_NE(point, figures.cend());
    // The day's sales and delivered orders, as the daily summary counts them.
    EXPECT_DOUBLE_EQ(point->sales, 30'000 + 20'000 + 15'000);

    // Narrowed to the sales of one product's lines, the bar is those sales' own figures: no
    // order, no other sale's return.
    controller->setSearchQuery(u"شاي"_s);
    const QList<TimeGroupFigures> kept = controller->timeGroupFigures();
    const auto narrowed = std::find_if(kept.cbegin(), kept.cend(),
                                       [](const TimeGroupFigures &f) { return f.key == u"2026-05-10"_s; });
    ASSERT_NE(narrowed, kept.cend());
    // Sales B and C alone remain: 30,000 + 20,000 in revenue and 12,000 + 8,000 in cost. The
    // order's 15,000 and the refund of 10,000 are both gone.
    EXPECT_DOUBLE_EQ(narrowed->sales, 50'000);
    EXPECT_DOUBLE_EQ(narrowed->revenue, 50'000);
    EXPECT_DOUBLE_EQ(narrowed->cost, 20'000);
}

TEST_F(SalesChartsSectionWidgetTest, Screenshots)
{
    seed();
    open();
    for (const int width : {1280, 390}) {
        auto section = show(width);
        // The section is stretched to the height it asks for at this width, so that the image
        // holds all the cards and not just the first 1,200 pixels.
        section->resize(width, section->sizeHint().height());
        settleEvents();
        screenshot(*section, u"sales_charts_"_s + QString::number(width));
    }
}

} // namespace
} // namespace norvale::test
