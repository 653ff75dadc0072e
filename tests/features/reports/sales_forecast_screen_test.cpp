/*
 * Follows stored sales, refunds and orders through the forecast screen to its month figures,
 * forecast and card texts. Records, the clock and a wanted read failure are set up first, because
 * open() builds the screen, which starts loading, and returns once it has left the loading state.
 * The screen reads through the harness's periodRead(), which leaves traces the tests check: how
 * many reads ran and where they started. The last test reaches the same screen through the reports
 * hub and takes pictures of it at two widths.
 */
#include "features/reports/presentation/sales_forecast/sales_forecast_screen.h"

#include "period_screen_harness.h"

#include "features/dashboard/wiring/app_report_screens.h"

#include "shared/widgets/error_message_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

using Screen = SalesForecastScreen;

class SalesForecastScreenTest : public PeriodScreenHarness {
public:
    // Returns as soon as the content is something other than loading, which may also be the error
    // or the empty state. Tests therefore check content() before they read figures.
    Screen *open(int width = 900)
    {
        auto *screen = new Screen(Screen::Sources{periodRead(), sharedClock()}, &shop);
        return showInWindow(screen, width, [screen] { return screen->content() != Screen::Content::loading; });
    }

    // `count` sales of `each` in the Iraq day `day`, an hour apart from 08:00.
    void storeSales(const QString &prefix, QDate day, int count, double each)
    {
        // Sale i falls i minutes after the first and has the prefix plus i as its id, which is how
        // the refund below can name MAR0. Thirty sales end 29 minutes after the first, well inside
        // the day.
        for (int i = 0; i < count; ++i)
            storeSale(prefix + QString::number(i), iraqAt(day, 8).addSecs(i * 60), each, 0);
    }

    // Orders default to dinars without a stored rate; only a foreign currency order needs the last
    // two arguments.
    void storeOrderOf(const QString &id, const QDateTime &at, double total, OrderStatus status,
                      const QString &currency = u"IQD"_s, std::optional<double> storedRate = std::nullopt)
    {
        storeOrder(id, at, total, status, currency, storedRate);
    }

    // Rows are year, month, revenue and count, listed oldest first as the screen holds them.
    static QList<Screen::MonthlyData> monthsOf(std::initializer_list<std::tuple<int, int, double, int>> rows)
    {
        QList<Screen::MonthlyData> out;
        for (const auto &[year, month, revenue, count] : rows)
            out.append({year, month, revenue, count});
        return out;
    }
};

TEST_F(SalesForecastScreenTest, TheLatestMonthWeighsThreeAndTheCurrentMonthNeverCounts)
{
    storeSales(u"FEB"_s, QDate(2026, 2, 10), 10, 10'000);
    storeSales(u"MAR"_s, QDate(2026, 3, 10), 20, 10'000);
    storeSales(u"APR"_s, QDate(2026, 4, 10), 30, 10'000);
    // A sale that came to 0 is still a sale of its month.
    storeSale(u"APR_ZERO"_s, iraqAt(QDate(2026, 4, 11), 9), 0, 0);
    // This month's takings are not in, whatever day it is.
    storeSales(u"MAY"_s, QDate(2026, 5, 2), 5, 1'000'000);
    // A refund is not taken off: the month shows its sales before refunds.
    storeReturn(u"R1"_s, u"MAR0"_s, iraqAt(QDate(2026, 3, 20), 12), 10'000, 0);

    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list);
    EXPECT_EQ(screen->months(), monthsOf({{2026, 2, 100'000, 10}, {2026, 3, 200'000, 20}, {2026, 4, 300'000, 31}}));
    // The weights are 1, 2 and 3 from oldest to latest: (100,000 + 2 × 200,000 + 3 × 300,000) / 6
    // = 233,333.33.
    EXPECT_NEAR(screen->forecastRevenue(), 1'400'000.0 / 6, 1e-6);
    // Same weights on the counts: (10 + 2 × 20 + 3 × 31) / 6 = 23.83, shown as 24 below. April has
    // 31 because the sale of 0 counts.
    EXPECT_NEAR(screen->forecastCount(), 143.0 / 6, 1e-9);
    EXPECT_EQ(screen->forecastTitle()->text(), u"توقع حزيران 2026"_s);
    EXPECT_EQ(screen->forecastRevenueLabel()->text(), u"233,333 د.ع"_s);
    EXPECT_EQ(screen->forecastCountLabel()->text(), u"≈ 24 طلب"_s);
    // The fourth text is the length of the bar in thousandths, here of April's revenue: 100,000 /
    // 300,000 gives 333 and 200,000 / 300,000 gives 667. The fifth marks the latest month alone.
    const QList<QStringList> cards{{u"شباط 2026"_s, u"100,000 د.ع"_s, u"10 طلب"_s, u"333"_s, QString()},
                                   {u"آذار 2026"_s, u"200,000 د.ع"_s, u"20 طلب"_s, u"667"_s, QString()},
                                   {u"نيسان 2026"_s, u"300,000 د.ع"_s, u"31 طلب"_s, u"1000"_s, u"الأحدث"_s}};
    EXPECT_EQ(screen->shownMonths(), cards);
}

// One calendar position: the day it is, the three months expected oldest first as year and month,
// and the title naming the month after today's.
struct CalendarCase {
    const char *name;
    // GoogleTest finds this by argument lookup and prints the case's name in failures instead of
    // its raw bytes.
    friend void PrintTo(const CalendarCase &c, std::ostream *os) { *os << c.name; }
    QDate today;
    QList<std::pair<int, int>> months;
    QString forecastTitle;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SalesForecastCalendarTest : public SalesForecastScreenTest, public ::testing::WithParamInterface<CalendarCase> {};

TEST_P(SalesForecastCalendarTest, TheThreeMonthsBeforeTheCurrentOneAndTheNextMonthCrossTheYearEnd)
{
    const CalendarCase &c = GetParam();
    // Has to come before open(), since the screen picks its months by the clock when it loads.
    clock.setNow(Timestamp::fromDateTime(iraqAt(c.today, 11)));
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list);
    // Stops here on a wrong size, because the loop indexes the list without a range check.
    ASSERT_EQ(screen->months().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screen->months()[i].year, c.months[i].first) << i;
        EXPECT_EQ(screen->months()[i].month, c.months[i].second) << i;
        const QDate first(c.months[i].first, c.months[i].second, 1);
        // The i-th read must start at Iraq's midnight on the first of the i-th month. value()
        // yields a default for a missing read, so too few reads fail the comparison instead of
        // going out of range.
        EXPECT_EQ(readStarts.value(i), ShopDateUtils::startOfDayIraq(first)) << "read oldest first, one after the other";
    }
    EXPECT_EQ(screen->forecastTitle()->text(), c.forecastTitle);
}

// In January all three months lie in the old year, in December only the forecast month lies in the
// new one, and March splits its three across the year end. March 31 also steps from a day number
// that neither February nor April has.
INSTANTIATE_TEST_SUITE_P(
    Months, SalesForecastCalendarTest,
    ::testing::Values(CalendarCase{"January", QDate(2027, 1, 15), {{2026, 10}, {2026, 11}, {2026, 12}}, u"توقع شباط 2027"_s},
                      CalendarCase{"December", QDate(2026, 12, 10), {{2026, 9}, {2026, 10}, {2026, 11}},
                                   u"توقع كانون الثاني 2027"_s},
                      CalendarCase{"March", QDate(2026, 3, 31), {{2025, 12}, {2026, 1}, {2026, 2}}, u"توقع نيسان 2026"_s}),
    [](const ::testing::TestParamInfo<CalendarCase> &param) { return std::string(param.param.name); });

// Run under several machine zones: the months are Iraq's whatever the machine keeps.
TEST_F(SalesForecastScreenTest, AMonthIsItsIraqDaysWithItsDeliveredOrders)
{
    // Sales sit minutes from the month edges. 00:10 on February 1 in Iraq is 21:10 UTC on January
    // 31, so reading months in UTC would lose it. January's last sale and May's first must stay
    // out.
    storeSale(u"FEB_FIRST"_s, iraqAt(QDate(2026, 2, 1), 0, 10), 2'000, 0);
    storeSale(u"MAR_LAST"_s, iraqAt(QDate(2026, 3, 31), 23, 45), 7'000, 0);
    storeSale(u"APR_FIRST"_s, iraqAt(QDate(2026, 4, 1), 0, 30), 5'000, 0);
    storeSale(u"APR_LAST"_s, iraqAt(QDate(2026, 4, 30), 23, 50), 1'000, 0);
    storeSale(u"MAY_FIRST"_s, iraqAt(QDate(2026, 5, 1), 0, 5), 9'000, 0);
    storeSale(u"JAN_LAST"_s, iraqAt(QDate(2026, 1, 31), 23, 55), 4'000, 0);
    storeOrderOf(u"O_APR"_s, iraqAt(QDate(2026, 4, 15), 12), 50'000, OrderStatus::delivered);
    storeOrderOf(u"O_PENDING"_s, iraqAt(QDate(2026, 4, 20), 12), 80'000, OrderStatus::pending);
    storeOrderOf(u"O_CANCELLED"_s, iraqAt(QDate(2026, 3, 20), 12), 80'000, OrderStatus::cancelled);
    // $10 at the rate stored with the order.
    storeOrderOf(u"O_USD"_s, iraqAt(QDate(2026, 3, 2), 12), 10, OrderStatus::delivered, u"USD"_s, 1'310);
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list);
    // March is 7,000 plus 10 × 1,310 = 20,100 from two records. April is 5,000 + 1,000 + 50,000 =
    // 56,000 from three; the pending and the cancelled order add neither money nor count.
    EXPECT_EQ(screen->months(), monthsOf({{2026, 2, 2'000, 1}, {2026, 3, 20'100, 2}, {2026, 4, 56'000, 3}}));
}

TEST_F(SalesForecastScreenTest, NoSalesGiveThreeMonthsOfZeroWithEmptyBars)
{
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list) << "the empty state is only for no shop or no load yet";
    EXPECT_EQ(screen->months(), monthsOf({{2026, 2, 0, 0}, {2026, 3, 0, 0}, {2026, 4, 0, 0}}));
    EXPECT_EQ(screen->forecastRevenueLabel()->text(), u"0 د.ع"_s);
    EXPECT_EQ(screen->forecastCountLabel()->text(), u"≈ 0 طلب"_s);
    // With all revenues at 0 there is no largest month to measure against, yet the bars must come
    // out as 0.
    for (const QStringList &card : screen->shownMonths())
        EXPECT_EQ(card.value(3), u"0"_s) << card.value(0).toStdString();
}

TEST_F(SalesForecastScreenTest, WithoutAShopTheEmptyStateShowsAndNothingIsRead)
{
    shop.setShopState(ShopState{});
    auto *screen = new Screen(Screen::Sources{periodRead(), sharedClock()}, &shop);
    // The wait condition is met at once, as no load is expected that could end.
    showInWindow(screen, 900, [] { return true; });
    EXPECT_EQ(screen->content(), Screen::Content::empty);
    EXPECT_EQ(periodReads, 0);
    // The shop arriving starts the load.
    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    runUntil([screen] { return screen->content() == Screen::Content::list; });
    EXPECT_EQ(screen->content(), Screen::Content::list);
}

TEST_F(SalesForecastScreenTest, AFailedMonthShowsItsTextAndTheRetryLoadsTheThreeAgain)
{
    storeSales(u"APR"_s, QDate(2026, 4, 10), 2, 10'000);
    // Set before open(), which starts the load. It fails one read only, so the retry can succeed
    // without the test resetting it.
    failNextRead = true;
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::error);
    EXPECT_EQ(screen->error(), std::optional<QString>(u"تعذرت قراءة المبيعات"_s));
    EXPECT_EQ(screen->errorView()->messageLabel()->text(), u"تعذرت قراءة المبيعات"_s);
    ASSERT_NE(screen->errorView()->retryButton(), nullptr);
    QTest::mouseClick(screen->errorView()->retryButton(), Qt::LeftButton);
    runUntil([screen] { return screen->content() == Screen::Content::list; });
    ASSERT_EQ(screen->content(), Screen::Content::list);
    // Index 2 is April, the latest of the three, with 2 × 10,000. Its presence shows that the
    // retry loaded the months beyond the failed one too.
    EXPECT_EQ(screen->months().value(2), (Screen::MonthlyData{2026, 4, 20'000, 2}));
}

TEST_F(SalesForecastScreenTest, TheForecastShowsFromTheHubsRow)
{
    storeSales(u"FEB"_s, QDate(2026, 2, 10), 12, 95'000);
    storeSales(u"MAR"_s, QDate(2026, 3, 10), 15, 110'000);
    storeSales(u"APR"_s, QDate(2026, 4, 10), 19, 120'000);
    storeOrderOf(u"O_APR"_s, iraqAt(QDate(2026, 4, 15), 12), 250'000, OrderStatus::delivered);
    container.overrideWithValue(financialFactsServiceProvider, facts);
    // The clock is a fixture member, so the shared pointer gets a deleter that does nothing; the
    // default one would delete an object it does not own.
    container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
    for (const int width : {900, 390}) {
        shootFromHub(
            u"sales_forecast"_s,
            appReportScreens(container, AppAccess{&shop, nullptr, nullptr}).byKey.value(u"sales_forecast"_s), width,
            [](QWidget *w) {
                // The cast gives null for another kind of widget, which then counts as not ready.
                auto *screen = qobject_cast<Screen *>(w);
                return screen && screen->content() == Screen::Content::list;
            },
            u"sales_forecast_%1"_s.arg(width));
    }
}

} // namespace
} // namespace norvale::test
