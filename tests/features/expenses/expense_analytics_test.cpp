/*
 * Checks the expense analytics view and its monthly chart through the texts, heights and bar
 * values they report. Tests record expenses, open the view over a period and wait until both of
 * its cards have loaded. The category card covers just that period, while the monthly card covers
 * the whole year, so one can be empty while the other has data. Some tests hand totals straight to
 * the view to reach cases such as a failed read, and the last one builds the chart on its own.
 */
#include "expense_screen_fixture.h"

#include "features/expenses/presentation/expense_analytics.h"
#include "features/expenses/presentation/monthly_expense_chart.h"

#include <QHelpEvent>
#include <QProgressBar>
#include <QToolTip>

namespace norvale::test {
namespace {

class ExpenseAnalyticsTest : public ExpenseScreenFixture {
protected:
    // The view over a period of whole Iraq days.
    ExpenseAnalytics *openView(QDate first, QDate last)
    {
        // Both ends are passed as the start of their day, yet the last day counts in full: the
        // tests below open a single day with first equal to last and still find expenses from nine
        // in the morning.
        auto *view = show([&](QWidget *parent) {
            return new ExpenseAnalytics(container(), &shop, shopId,
                                        Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first)),
                                        Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(last)), parent);
        });
        // The two cards finish loading separately, so both flags are awaited. A time-out records a
        // failure but still returns the view.
        EXPECT_TRUE(waitFor([view] { return !view->isCategoryLoading() && !view->isMonthlyLoading(); }));
        return view;
    }
};

TEST_F(ExpenseAnalyticsTest, ExpensesOnlyInMarchGiveOneFullBarAndTheScaleOfTheMarchTotal)
{
    // "Now" is December 2025: the chart shows 2025.
    addExpense(u"إيجار آذار"_s, ExpenseCategory::rent, 500, iraqAt(QDate(2025, 3, 1), 0, 10));
    // The two March expenses sit ten minutes inside the month's edges in Iraq time. At UTC+3,
    // 00:10 on 1 March is still 21:10 on 28 February in UTC, so grouping by UTC would put the 500
    // in February.
    addExpense(u"كهرباء آذار"_s, ExpenseCategory::utilities, 250, iraqAt(QDate(2025, 3, 31), 23, 50));
    // Same month, earlier year: if it were counted, the top of the scale would read 9750 instead
    // of 750.
    addExpense(u"السنة الماضية"_s, ExpenseCategory::rent, 9000, iraqAt(QDate(2024, 3, 15), 12, 0));
    ExpenseAnalytics *view = openView(QDate(2025, 3, 1), QDate(2025, 3, 31));
    MonthlyExpenseChart *chart = view->chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(view->year(), 2025);
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(chart->barHeight(month), month == 3 ? 180 : 0) << month;
    // The top is the largest month, 500 + 250 = 750, followed by its half and zero.
    EXPECT_EQ(chart->scaleLabels(), (QStringList{u"750"_s, u"375"_s, u"0"_s}));
    EXPECT_EQ(chart->barTooltip(3), u"آذار: 750 د.ع"_s);
    EXPECT_EQ(chart->barTooltip(7), u"تموز: 0 د.ع"_s);
    EXPECT_EQ(chart->height(), 200);
    EXPECT_EQ(chart->barRect(3).width(), 20);
    EXPECT_EQ(chart->barRect(3).height(), 180);
    // January stands where reading starts: the right in Arabic.
    EXPECT_GT(chart->barRect(1).left(), chart->barRect(12).left());
    screenshot(*window, u"expense_analytics_march"_s);
}

TEST_F(ExpenseAnalyticsTest, PointingAtAMonthShowsItsTooltip)
{
    addExpense(u"إيجار"_s, ExpenseCategory::rent, 750, iraqAt(QDate(2025, 3, 10), 10, 0));
    ExpenseAnalytics *view = openView(QDate(2025, 3, 1), QDate(2025, 3, 31));
    MonthlyExpenseChart *chart = view->chart();
    ASSERT_NE(chart, nullptr);
    // The event is sent straight to the chart, so no real pointer or hover delay is involved; the
    // chart has to find the month from the position alone.
    const QPoint at = chart->barRect(3).center();
    QHelpEvent help(QEvent::ToolTip, at, chart->mapToGlobal(at));
    QCoreApplication::sendEvent(chart, &help);
    EXPECT_EQ(QToolTip::text(), u"آذار: 750 د.ع"_s);
}

TEST_F(ExpenseAnalyticsTest, SharesFollowTheOrderCategoriesFirstOccur)
{
    struct Case {
        std::vector<std::pair<ExpenseCategory, double>> recorded;
        QStringList labels;
        QStringList amounts;
    };
    // In the second case "other" occurs twice, and its 60 + 40 = 100 is 33.3% of 300. It stays in
    // the first row although rent is larger, so rows are not sorted by amount.
    const std::vector<Case> cases{
        {{{ExpenseCategory::rent, 300}, {ExpenseCategory::other, 100}},
         {u"إيجار"_s, u"أخرى"_s},
         {u"300 د.ع (75.0%)"_s, u"100 د.ع (25.0%)"_s}},
        {{{ExpenseCategory::other, 60}, {ExpenseCategory::rent, 200}, {ExpenseCategory::other, 40}},
         {u"أخرى"_s, u"إيجار"_s},
         {u"100 د.ع (33.3%)"_s, u"200 د.ع (66.7%)"_s}},
    };
    // Serves as the day of the month for a case and as the minute of each expense. The first case
    // uses 1 October at 9:01 and 9:02, the second 10 October from 9:10, so the minutes rise in
    // recording order and neither period sees the other's expenses.
    int day = 1;
    for (const Case &c : cases) {
        const QDate first(2025, 10, day);
        for (const auto &[category, amount] : c.recorded)
            addExpense(u"بند"_s, category, amount, iraqAt(first, 9, day++));
        ExpenseAnalytics *view = openView(first, first);
        QStringList labels;
        QStringList amounts;
        for (const ExpenseAnalytics::CategoryRow &row : view->categoryRows()) {
            labels.append(row.label);
            amounts.append(row.amount);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(amounts, c.amounts);
        day = 10;
    }
}

TEST_F(ExpenseAnalyticsTest, TheTotalLineAndTheBarsOfTheFirstCase)
{
    addExpense(u"إيجار"_s, ExpenseCategory::rent, 300, iraqAt(QDate(2025, 10, 4), 9, 0));
    addExpense(u"متفرقات"_s, ExpenseCategory::other, 100, iraqAt(QDate(2025, 10, 4), 10, 0));
    ExpenseAnalytics *view = openView(QDate(2025, 10, 4), QDate(2025, 10, 4));
    EXPECT_EQ(view->categoryMessage(), u"الإجمالي: 400 د.ع"_s);
    const QList<QProgressBar *> bars = view->findChildren<QProgressBar *>(u"categoryRowBar"_s);
    ASSERT_EQ(bars.size(), 2);
    // Bars count in tenths of a percent: 300 of 400 is 75.0%, hence 750.
    EXPECT_EQ(bars.at(0)->value(), 750);
    EXPECT_EQ(bars.at(1)->value(), 250);
    screenshot(*window, u"expense_analytics_shares"_s);
}

TEST_F(ExpenseAnalyticsTest, AnEmptyPeriodSaysSoWhileTheMonthlyCardStillShowsTheYear)
{
    addExpense(u"إيجار"_s, ExpenseCategory::rent, 300, iraqAt(QDate(2025, 3, 4), 9, 0));
    ExpenseAnalytics *view = openView(QDate(2025, 11, 1), QDate(2025, 11, 30));
    EXPECT_EQ(view->categoryMessage(), ExpenseAnalytics::kNoPeriodData);
    EXPECT_TRUE(view->categoryRows().isEmpty());
    ASSERT_NE(view->chart(), nullptr);
    // The only month with expenses is also the largest, so it gets the full 180 whatever its
    // amount.
    EXPECT_EQ(view->chart()->barHeight(3), 180);
}

TEST_F(ExpenseAnalyticsTest, AYearWithoutExpensesHasNoBars)
{
    ExpenseAnalytics *view = openView(QDate(2025, 11, 1), QDate(2025, 11, 30));
    EXPECT_EQ(view->monthlyMessage(), ExpenseAnalytics::kNoMonthData);
    // No chart is created at all for such a year, so code using chart() must allow for null.
    EXPECT_EQ(view->chart(), nullptr);
}

TEST_F(ExpenseAnalyticsTest, CategoriesSummingToZeroReadZeroSharesAndEmptyBars)
{
    ExpenseAnalytics *view = openView(QDate(2025, 11, 1), QDate(2025, 11, 30));
    // Handed in directly, since the loaded period has no expenses. Zero totals still get a row
    // each, and the share must not become 0 / 0.
    view->_buildCategoryBreakdown(ExpenseRepository::CategoryTotals{{ExpenseCategory::rent, 0}, {ExpenseCategory::taxes, 0}});
    ASSERT_EQ(view->categoryRows().size(), 2);
    for (const ExpenseAnalytics::CategoryRow &row : view->categoryRows()) {
        EXPECT_TRUE(row.amount.endsWith(u"(0.0%)"_s)) << row.amount.toStdString();
        EXPECT_EQ(row.share, 0);
    }
    for (QProgressBar *bar : view->findChildren<QProgressBar *>(u"categoryRowBar"_s))
        EXPECT_EQ(bar->value(), 0);
    // A negative second argument gives 0.0% as well, where plain division would give -100%.
    EXPECT_EQ(ExpenseAnalytics::shareText(5, -5), u"0.0%"_s);
}

TEST_F(ExpenseAnalyticsTest, AFailedReadShowsTheFailureInItsCardOnly)
{
    ExpenseAnalytics *view = openView(QDate(2025, 11, 1), QDate(2025, 11, 30));
    // An absent value stands for a failed read, which differs from an empty period; the monthly
    // card must keep its own message.
    view->_buildCategoryBreakdown(std::nullopt);
    EXPECT_EQ(view->categoryMessage(), ExpenseAnalytics::kFailure);
    EXPECT_EQ(view->monthlyMessage(), ExpenseAnalytics::kNoMonthData);
}

TEST(MonthlyExpenseChartTest, BarsScaleToTheLargestMonthAndNeverPassTheTop)
{
    struct Case {
        QList<std::pair<int, double>> totals;
        std::array<int, 12> heights;
        QStringList scale;
    };
    // A bar's height is 180 times its month over the largest month, so 25 against 100 gives 45,
    // and months not listed get 0. The middle label is halved before rounding: 1234.6 / 2 = 617.3
    // reads 617, while half of the rounded 1235 would be 617.5.
    const std::vector<Case> cases{
        {{{1, 100}, {2, 50}, {12, 25}}, {180, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 45}, {u"100"_s, u"50"_s, u"0"_s}},
        {{{6, 1234.6}}, {0, 0, 0, 0, 0, 180, 0, 0, 0, 0, 0, 0}, {u"1235"_s, u"617"_s, u"0"_s}},
        // A refund-sized negative month draws no bar.
        {{{4, -20}, {5, 40}}, {0, 0, 0, 0, 180, 0, 0, 0, 0, 0, 0, 0}, {u"40"_s, u"20"_s, u"0"_s}},
    };
    for (const Case &c : cases) {
        MonthlyExpenseChart chart(c.totals);
        chart.resize(600, 200);
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(chart.barHeight(m), c.heights.at(m - 1)) << m;
        EXPECT_EQ(chart.scaleLabels(), c.scale);
    }
}

} // namespace
} // namespace norvale::test
