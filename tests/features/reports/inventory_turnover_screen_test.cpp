// The inventory turnover: the rows as a table of cases, the first period of the marked chip, the
// picked range of Iraq days, the empty state, the newer load winning; a screenshot.

#include "features/reports/presentation/inventory_turnover/inventory_turnover_screen.h"

#include "inventory_valuation_harness.h"
#include "navigator_back_harness.h"

#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/friendly_empty_state.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using test::ValuationData;

// 2026-03-14 10:15 in Iraq.
constexpr qint64 kNow = 1'773'472'500'000;

// Builds a sale from tuples of id, name, quantity and unit cost. No time is set, because neither
// computeRows() nor the fake sales reader here picks sales by their date.
Sale saleOf(QList<std::tuple<QString, QString, double, std::optional<double>>> lines)
{
    Sale s;
    for (const auto &[id, name, quantity, cost] : lines) {
        CartItem item;
        item.productId = id;
        item.name = name;
        item.quantity = quantity;
        // Without a value, the line was sold with no recorded cost and adds nothing to the cost of
        // goods sold, whatever the product's own cost price is.
        item.costInPrimaryCurrency = cost;
        s.items.append(item);
    }
    return s;
}

TEST(InventoryTurnoverRowsTest, TurnoverDaysAndOrderFollowTheTable)
{
    // Turnover is the cost of the units sold divided by the value of the stock, so the products
    // vary the stock, the cost price or both: "fast" holds 10 x 5,000 = 50,000, while "empty",
    // "free" and "minus" hold nothing.
    const QList<Product> products{ValuationData::product(u"fast"_s, u"Fast"_s, 10, 5000.0),
                                  ValuationData::product(u"empty"_s, u"Empty"_s, 0, 5000.0),
                                  ValuationData::product(u"free"_s, u"Free"_s, 4, std::nullopt),
                                  ValuationData::product(u"nocost"_s, u"NoCost"_s, 10, 1000.0),
                                  ValuationData::product(u"minus"_s, u"Minus"_s, -6, 1000.0)};
    // Costs come from the sale lines: "fast" sells 20 x 5,000 = 100,000, and "nocost" sells 3
    // units with no cost recorded. The id "gone" has no product, which tests a sale of something
    // no longer in the catalogue.
    const QList<Sale> sales{saleOf({{u"fast"_s, u"Fast"_s, 20, 5000.0}, {u"empty"_s, u"Empty"_s, 2.5, 100.0}}),
                            saleOf({{u"nocost"_s, u"NoCost"_s, 3, std::nullopt}, {u"free"_s, u"Free"_s, 1, 50.0},
                                    {u"minus"_s, u"Minus"_s, 1, 10.0}, {u"gone"_s, u"Gone"_s, 1, 10.0}})};
    const QList<TurnoverRow> rows = InventoryTurnoverScreen::computeRows(sales, products, 30);
    // Five products and the unknown id, each with one row.
    ASSERT_EQ(rows.size(), 6);
    // Infinite first (no stock, no cost, negative stock, not in the catalogue), then 2.00, then 0.00.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isinf(rows.at(i).turnover)) << i;
    EXPECT_EQ(rows.at(4).productId, u"fast"_s);
    // 100,000 sold against 50,000 in stock gives 2.0, and the 30 days divided by 2.0 leave 15 days
    // of stock.
    EXPECT_DOUBLE_EQ(rows.at(4).turnover, 2.0);
    EXPECT_DOUBLE_EQ(rows.at(4).daysOfStock, 15.0);
    EXPECT_EQ(rows.at(5).productId, u"nocost"_s);
    EXPECT_DOUBLE_EQ(rows.at(5).turnover, 0.0);
    // The days follow from the turnover, not from the units: 10 in stock at 3 sold in 30 days
    // would give 100 days, but a turnover of 0 gives no end.
    EXPECT_TRUE(std::isinf(rows.at(5).daysOfStock));
    const auto find = [&rows](const QString &id) {
        // The result is dereferenced without a check against end(), so ask only for ids that are
        // in the rows.
        return *std::find_if(rows.begin(), rows.end(), [&id](const TurnoverRow &r) { return r.productId == id; });
    };
    // A negative stock holds no value.
    EXPECT_DOUBLE_EQ(find(u"minus"_s).stockValue, 0);
    // The row keeps the negative count for display; the floor at 0 applies to the value.
    EXPECT_DOUBLE_EQ(find(u"minus"_s).stock, -6);
    EXPECT_DOUBLE_EQ(find(u"gone"_s).stock, 0);
    EXPECT_DOUBLE_EQ(find(u"empty"_s).unitsSold, 2.5);
    EXPECT_EQ(InventoryTurnoverScreen::quantityText(3), u"3"_s);
    // Whole quantities lose their decimals and broken ones keep them.
    EXPECT_EQ(InventoryTurnoverScreen::quantityText(2.5), u"2.5"_s);
}

// The lists, flags and gates below feed the readers built in services(). They are read when a load
// runs, so a test can change them between loads.
class InventoryTurnoverScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // The screen goes with its window before the queue is drained, so work left over from the
        // test ends while the fixture's members still exist.
        window.reset();
        test::drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    InventoryTurnoverScreen::Services services()
    {
        InventoryTurnoverScreen::Services s;
        s.shop = &shop;
        s.clock = clock;
        s.sales = [this](QString, QDateTime start, QDateTime end) -> QCoro::Task<QList<Sale>> {
            // The bounds are noted before any wait, so asked shows each request as soon as it is
            // made. The reader does not filter by them: tests check the requested period here and
            // the rows separately.
            asked.append({start, end});
            if (hold) {
                // The gate is shared with the fixture's list, and a test opens the gates in the
                // order it wants the loads to end.
                auto gate = std::make_shared<test::ReadGate>();
                gates.append(gate);
                co_await qCoro(gate.get(), &test::ReadGate::opened);
            }
            // Copied after the gate, so a held load returns the sales as they stand when it is
            // released, not when it began. The test of competing loads relies on this.
            QList<Sale> copy = sales;
            co_return copy;
        };
        s.products = [this](QString) -> QCoro::Task<QList<Product>> {
            QList<Product> copy = products;
            co_return copy;
        };
        return s;
    }
    // The screen belongs to the window, so the returned pointer is valid until TearDown or another
    // open().
    InventoryTurnoverScreen *open(int width = 900)
    {
        InventoryTurnoverScreen::Services s = services();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new InventoryTurnoverScreen(std::move(s), window.get());
        layout->addWidget(screen);
        window->show();
        test::drainEvents();
        return screen;
    }

    // Fixed on 14 March 2026, so the first period, from the 1st to today, has 14 days.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    ManualShopSource shop{ShopState::of(ShopAccess{u"shop1"_s, u"owner1"_s, {}})};
    QList<Sale> sales;
    QList<Product> products;
    QList<std::pair<QDateTime, QDateTime>> asked;
    bool hold = false;
    QList<std::shared_ptr<test::ReadGate>> gates;
    std::unique_ptr<QWidget> window;
};

// Runs under several machine zones.
TEST_F(InventoryTurnoverScreenTest, TheFirstPeriodIsThisIraqMonthToTodayUnderItsChip)
{
    products = {ValuationData::product(u"fast"_s, u"شاي"_s, 10, 5000.0),
                ValuationData::product(u"minus"_s, u"رز"_s, -6, 1000.0)};
    // The costs sold are 20 x 5,000 = 100,000 and 3 x 1,000 = 3,000, which makes the 103,000 of
    // the first tile. Against the 50,000 in stock the overall turnover is 2.06.
    sales = {saleOf({{u"fast"_s, u"شاي"_s, 20, 5000.0}, {u"minus"_s, u"رز"_s, 3, 1000.0}})};
    InventoryTurnoverScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == InventoryTurnoverScreen::Body::rows; }));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);
    ASSERT_EQ(asked.size(), 1);
    // The requested moments are turned back into Iraq dates, so the check holds in whatever zone
    // the test runs.
    EXPECT_EQ(ShopDateUtils::iraqDate(asked.at(0).first), QDate(2026, 3, 1));
    EXPECT_EQ(ShopDateUtils::iraqDate(asked.at(0).second), QDate(2026, 3, 14));
    EXPECT_EQ(screen->periodChip()->text(), u"📅 1/3/2026 — 14/3/2026  (14 يوم)"_s);
    // The negative stock leaves the total stock value at the 50,000 of the other product.
    EXPECT_EQ(screen->tileValues(), (QStringList{u"103,000 د.ع"_s, u"50,000 د.ع"_s, u"2.06"_s}));
    // The product with an infinite turnover comes first. Tea turns over 100,000 / 50,000 = 2.00
    // times, and 14 days / 2.00 leave 7 days of stock.
    EXPECT_EQ(screen->cardLines(), (QStringList{u"رز | بدون تكلفة | 3 | -6 | 3,000 د.ع | ∞ (لا مخزون) | —"_s,
                                                u"شاي | 20 | 10 | 100,000 د.ع | 2.00 | 7 يوم"_s}));
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(u"inventory_turnover_list.png"_s)));
    window->resize(390, 760);
    // The narrow layout has to settle before it is grabbed.
    test::drainEvents();
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(u"inventory_turnover_list_390.png"_s)));
}

TEST_F(InventoryTurnoverScreenTest, APickedRangeIsWholeIraqDaysAndTheNewerLoadWins)
{
    products = {ValuationData::product(u"fast"_s, u"شاي"_s, 10, 5000.0)};
    InventoryTurnoverScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->loads() == 1 && screen->body() != InventoryTurnoverScreen::Body::loading; }));
    // A product in stock without a sale in the period gives no row, so the catalogue alone leaves
    // the screen empty.
    EXPECT_EQ(screen->body(), InventoryTurnoverScreen::Body::empty);
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u"ما في بيانات"_s);

    // Set after the first load has ended, so the gates belong to the two loads that compete below.
    hold = true;
    QTest::mouseClick(screen->dateButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->picker() && screen->picker()->isVisible(); }));
    EXPECT_EQ(screen->picker()->startDate(), QDate(2026, 3, 1));
    EXPECT_EQ(screen->picker()->endDate(), QDate(2026, 3, 14));
    screen->picker()->setRange(QDate(2026, 2, 1), QDate(2026, 2, 10));
    QTest::mouseClick(screen->picker()->confirmButton(), Qt::LeftButton);
    // Checked without waiting: confirming the dialog runs straight through to the sales read.
    ASSERT_EQ(gates.size(), 1);
    EXPECT_EQ(screen->startDate(), ShopDateUtils::startOfDayIraq(QDate(2026, 2, 1)));
    // The end is the end of the last day, so sales made during 10 February belong to the range.
    EXPECT_EQ(screen->endDate(), ShopDateUtils::endOfDayIraq(QDate(2026, 2, 10)));
    // Picking a range in the dialog leaves the chip's mark where it was.
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);

    // Neither held load has read the sales yet; this one line is what the newer load finds when
    // its gate opens.
    sales = {saleOf({{u"fast"_s, u"شاي"_s, 1, 5000.0}})};
    screen->setDays(QDate(2026, 2, 1), QDate(2026, 2, 28));
    ASSERT_EQ(gates.size(), 2);
    gates.at(1)->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == InventoryTurnoverScreen::Body::rows; }));
    // The older load will now find no sales. Had it been allowed to write, the single row would be
    // gone.
    sales.clear();
    gates.at(0)->open();
    test::drainEvents();
    EXPECT_EQ(screen->rows().size(), 1);
}

TEST_F(InventoryTurnoverScreenTest, AChosenChipIsMarkedAndLoadsItsPeriod)
{
    InventoryTurnoverScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->loads() == 1 && screen->body() != InventoryTurnoverScreen::Body::loading; }));
    // The first chip is the one for today, as the selection below confirms.
    QTest::mouseClick(screen->chips()->chips().first(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::today);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(screen->chips()->chips().first()));
    // Both the chip's mark and the requested start are checked, since a chip could be marked
    // without loading its own period.
    EXPECT_EQ(asked.at(1).first, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 14)));
}

TEST_F(InventoryTurnoverScreenTest, WithoutAShopNothingLoads)
{
    // Takes the shop away before the screen opens, because the first load starts then.
    shop.setShopState(ShopState::none());
    InventoryTurnoverScreen *screen = open();
    test::drainEvents();
    EXPECT_TRUE(asked.isEmpty());
    // The screen must not stay in its loading state when there is nothing to wait for.
    EXPECT_EQ(screen->body(), InventoryTurnoverScreen::Body::empty);
}

// The navigator's back button lies over the page's top corner: the title starts clear of it, wide
// and on a phone's width.
TEST_F(InventoryTurnoverScreenTest, TheNavigatorsBackButtonLeavesTheTitleClear)
{
    for (const int width : {1000, 390}) {
        SCOPED_TRACE(width);
        QWidget pushed;
        const test::BackButtonOverTitle seen = test::pushUnderTheBackButton(
            pushed, new InventoryTurnoverScreen(services()), InventoryTurnoverScreen::kTitle, Qt::RightToLeft, width,
            QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/inventory_turnover_under_back_%1.png"_s.arg(width));
        // The overlap check means something only when both the button and the title were found, so
        // these two stop the test first.
        ASSERT_TRUE(seen.backShown);
        ASSERT_TRUE(seen.titleFound);
        EXPECT_FALSE(seen.title.intersects(seen.back)) << test::describe(seen);
    }
}

} // namespace
} // namespace norvale
