// The shrinkage report over set lists: what counts (downward adjustments of the range, by their
// size, at today's cost price), the Iraq-day bounds whatever the machine's zone, the empty state
// naming the range, no load without a shop, and the last load winning; screenshots.

#include "features/reports/presentation/inventory_shrinkage/inventory_shrinkage_screen.h"

#include "inventory_valuation_harness.h"
#include "navigator_back_harness.h"

#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/friendly_empty_state.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using test::ValuationData;
using Body = InventoryShrinkageScreen::Body;
using Type = InventoryMovementType;

// 2026-03-12 10:15 in Iraq.
constexpr qint64 kNow = 1'773'299'700'000;

// Milliseconds of an Iraq wall-clock moment.
qint64 iraq(int year, int month, int day, int h, int m, int s, int ms = 0)
{
    // The fixed offset of 10800 seconds is three hours ahead of UTC, so the result does not depend
    // on the machine's zone: midnight on 2026-03-01 here is 21:00 UTC on 2026-02-28.
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), QTimeZone(10800))
        .toMSecsSinceEpoch();
}

// The fakes read the fields below through this fixture, so a test fills movements and sets hold,
// fail or the shop before the call that starts a load, be it open(), setRange() or a click.
class InventoryShrinkageScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The direction belongs to the whole application, so TearDown puts it back; otherwise
        // later tests in the same process would be laid out from right to left.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // Destroying the window destroys the screen inside it. Draining afterwards runs what is
        // still queued while the gates and lists of the fixture are alive.
        window.reset();
        test::drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The change keeps the sign the test gives it, and the counter makes the ids m1, m2 and so on,
    // so no two movements of a test share an id. Passing another type builds the movements the
    // report has to ignore.
    InventoryMovement out(const QString &productId, int change, qint64 at, Type type = Type::adjustmentOut)
    {
        InventoryMovement m = ValuationData::movement(productId, type, change);
        m.id = u"m"_s + QString::number(++ids);
        m.timestamp = Timestamp::fromMillis(at);
        return m;
    }

    // The screen gets the address of shop, and both readers capture this, so the fixture must
    // outlive the screen. Only the movements read can be held or made to fail; the products read
    // answers straight away.
    InventoryShrinkageScreen::Services services()
    {
        InventoryShrinkageScreen::Services s;
        s.shop = &shop;
        s.clock = clock;
        s.products = [this](QString) -> QCoro::Task<QList<Product>> {
            QList<Product> copy = products;
            co_return copy;
        };
        s.movements = [this](QString) -> QCoro::Task<InventoryShrinkageScreen::Movements> {
            // Counted before the gate and the failure, so a read that is held or throws counts
            // too.
            ++reads;
            // The list is copied before the wait, so a held load answers with what was recorded
            // when it began. A test can then change movements and tell an older load from a newer
            // one by its rows.
            const QList<InventoryMovement> now = movements;
            if (hold) {
                // The list and the suspended coroutine share the gate, which therefore lives until
                // the wait is over, even when the screen is already gone.
                auto gate = std::make_shared<test::ReadGate>();
                gates.append(gate);
                co_await qCoro(gate.get(), &test::ReadGate::opened);
            }
            // Looked at after the gate, so a held read fails or succeeds by the flag's value at
            // the moment it goes on.
            if (fail)
                throw std::runtime_error("movements unreadable");
            InventoryShrinkageScreen::Movements list;
            for (const InventoryMovement &m : now)
                list.append(std::make_shared<const InventoryMovement>(m));
            co_return list;
        };
        return s;
    }
    // The returned pointer is owned by the window and dangles once the window is reset. Events are
    // drained once here, but a load may still be running, so tests wait for the body or the load
    // count they need.
    InventoryShrinkageScreen *open(int width = 900)
    {
        InventoryShrinkageScreen::Services s = services();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new InventoryShrinkageScreen(std::move(s), window.get());
        layout->addWidget(screen);
        window->show();
        test::drainEvents();
        return screen;
    }
    static void screenshot(QWidget &widget, const QString &name)
    {
        // Lets a resize or a finished load reach the layout before the picture is taken.
        test::drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // The clock stands still on 12 March 2026, which makes March the first range and the 12th the
    // picker's last day.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    ManualShopSource shop{ShopState::of(ShopAccess{u"shop1"_s, u"owner1"_s, {}})};
    // Tea and oil have cost prices and rice has none, which covers both ways of valuing a loss.
    // The id "gone" is left out of this list on purpose by the test that needs an unknown product.
    QList<Product> products{ValuationData::product(u"tea"_s, u"شاي"_s, 10, 1500.0),
                            ValuationData::product(u"rice"_s, u"رز"_s, 10, std::nullopt),
                            ValuationData::product(u"oil"_s, u"زيت"_s, 10, 4000.0)};
    QList<InventoryMovement> movements;
    bool hold = false;
    bool fail = false;
    int reads = 0;
    int ids = 0;
    // Gates stand in the order the reads began, so index 0 belongs to the oldest load.
    QList<std::shared_ptr<test::ReadGate>> gates;
    std::unique_ptr<QWidget> window;
};

TEST_F(InventoryShrinkageScreenTest, DownwardAdjustmentsOfTheMonthSumPerProductAtTheCostPrice)
{
    // Tea loses 3 + 2 = 5 units, worth 5 x 1,500 = 7,500, and oil loses 1 unit worth 4,000.
    movements = {out(u"tea"_s, -3, iraq(2026, 3, 2, 9, 0, 0)), out(u"tea"_s, -2, iraq(2026, 3, 5, 9, 0, 0)),
                 // Recorded upward, still a loss of its size.
                 out(u"oil"_s, 1, iraq(2026, 3, 6, 9, 0, 0)),
                 // No cost price: its units at 0.
                 out(u"rice"_s, -4, iraq(2026, 3, 7, 9, 0, 0)),
                 // Unknown product: its id and 0.
                 out(u"gone"_s, -1, iraq(2026, 3, 7, 10, 0, 0))};
    // Six movements inside the range that must not count. If one of them did, tea would gain 7
    // units and 10,500 in value.
    for (const Type other : {Type::sale, Type::purchase, Type::adjustmentIn, Type::recount, Type::returnIn,
                             Type::initialStock})
        movements.append(out(u"tea"_s, -7, iraq(2026, 3, 8, 9, 0, 0), other));
    InventoryShrinkageScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::rows; }));
    EXPECT_EQ(screen->startDate(), QDate(2026, 3, 1));
    // The first range is the whole month, although today is only the 12th.
    EXPECT_EQ(screen->endDate(), QDate(2026, 3, 31));
    // Rows run from the highest value down. The two rows worth 0 are both kept, with "gone" ahead
    // of rice although rice was recorded first.
    EXPECT_EQ(screen->rowLines(), (QStringList{u"شاي | 5 وحدة | 7,500 د.ع"_s, u"زيت | 1 وحدة | 4,000 د.ع"_s,
                                               u"gone | 1 وحدة | 0 د.ع"_s, u"رز | 4 وحدة | 0 د.ع"_s}));
    // The tiles hold the total value 7,500 + 4,000, the units 5 + 1 + 1 + 4 and the number of
    // products. Units without a price still count in the second tile.
    EXPECT_EQ(screen->tileValues(), (QStringList{u"11,500 د.ع"_s, u"11 وحدة"_s, u"4"_s}));
    EXPECT_EQ(screen->rangeChip()->text(), u"📅 1/3/2026 — 31/3/2026"_s);
    screenshot(*window, u"inventory_shrinkage_list"_s);
    window->resize(390, 720);
    screenshot(*window, u"inventory_shrinkage_list_390"_s);
}

TEST_F(InventoryShrinkageScreenTest, TwoAdjustmentsOfThreeAndTwoGiveOneRow)
{
    movements = {out(u"tea"_s, -3, iraq(2026, 3, 2, 9, 0, 0)), out(u"tea"_s, -2, iraq(2026, 3, 3, 9, 0, 0))};
    InventoryShrinkageScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::rows; }));
    ASSERT_EQ(screen->rows().size(), 1);
    EXPECT_EQ(screen->rows().at(0).units, 5);
    // The value is the summed units times the cost price, 5 x 1,500.
    EXPECT_DOUBLE_EQ(screen->rows().at(0).value, 7500);
    EXPECT_EQ(screen->tileValues(), (QStringList{u"7,500 د.ع"_s, u"5 وحدة"_s, u"1"_s}));
}

// Runs under several machine zones: the range is whole Iraq days.
TEST_F(InventoryShrinkageScreenTest, TheRangeRunsFromTheFirstIraqMidnightToBeforeTheOneAfterTheLastDay)
{
    // The sizes 1, 2, 4 and 8 make every sum unique, so the total shows which movements were
    // counted. The first two lie just inside the range; the others are the first moment after it
    // and the last millisecond before it.
    movements = {out(u"tea"_s, -1, iraq(2026, 3, 1, 0, 0, 0)), out(u"tea"_s, -2, iraq(2026, 3, 10, 23, 59, 59, 500)),
                 out(u"tea"_s, -4, iraq(2026, 3, 11, 0, 0, 0)), out(u"tea"_s, -8, iraq(2026, 2, 28, 23, 59, 59, 999))};
    InventoryShrinkageScreen *screen = open();
    // The month's load must end first. It counts 1 + 2 + 4 = 7 units, which the second load then
    // has to bring down to 3.
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->loads() == 1 && !screen->isLoading(); }));
    screen->setRange(QDate(2026, 3, 1), QDate(2026, 3, 10));
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->loads() == 2 && !screen->isLoading(); }));
    EXPECT_EQ(screen->totalUnits(), 3);
    EXPECT_EQ(screen->rangeChip()->text(), u"📅 1/3/2026 — 10/3/2026"_s);
}

TEST_F(InventoryShrinkageScreenTest, ARangeWithoutLossesNamesItInTheEmptyState)
{
    movements = {out(u"tea"_s, -3, iraq(2026, 2, 2, 9, 0, 0))};
    InventoryShrinkageScreen *screen = open();
    // The body also has a loading state, so the empty state is checked once the load is over.
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->loads() == 1 && !screen->isLoading(); }));
    EXPECT_EQ(screen->body(), Body::empty);
    EXPECT_EQ(screen->emptyState()->emojiLabel()->text(), u"✅"_s);
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u"ما في هدر"_s);
    EXPECT_EQ(screen->emptyState()->messageLabel()->text(), u"ما سُجلت أي خسائر في الفترة 1/3/2026 — 31/3/2026"_s);
    screenshot(*window, u"inventory_shrinkage_empty"_s);
}

TEST_F(InventoryShrinkageScreenTest, WithoutAShopNothingLoads)
{
    // Set before open(), since opening the screen starts the first load.
    shop.setShopState(ShopState::none());
    InventoryShrinkageScreen *screen = open();
    test::drainEvents();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(screen->body(), Body::empty);
    // Picking a range is the other way into a load, and it has to stop at the missing shop as
    // well.
    screen->setRange(QDate(2026, 3, 1), QDate(2026, 3, 5));
    test::drainEvents();
    EXPECT_EQ(reads, 0);
}

TEST_F(InventoryShrinkageScreenTest, AFailureShowsItsTextWithARetry)
{
    fail = true;
    InventoryShrinkageScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::error; }));
    // The text of the thrown exception reaches the label unchanged.
    EXPECT_EQ(screen->errorLabel()->text(), u"movements unreadable"_s);
    EXPECT_EQ(screen->retryButton()->text(), u"إعادة المحاولة"_s);
    // Cleared before the click, because the retry reads the flag again.
    fail = false;
    movements = {out(u"tea"_s, -3, iraq(2026, 3, 2, 9, 0, 0))};
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::rows; }));
}

TEST_F(InventoryShrinkageScreenTest, ThePickedRangeLoadsAndTheLatestLoadWins)
{
    hold = true;
    movements = {out(u"tea"_s, -3, iraq(2026, 3, 2, 9, 0, 0))};
    InventoryShrinkageScreen *screen = open();
    // Once the gate exists the first load is suspended inside its read, holding the 3 units of
    // tea.
    ASSERT_TRUE(test::processEventsUntil([&] { return gates.size() == 1; }));
    EXPECT_EQ(screen->body(), Body::loading);

    QTest::mouseClick(screen->dateButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->picker() && screen->picker()->isVisible(); }));
    DateRangePickerDialog *picker = screen->picker();
    EXPECT_EQ(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->endCalendar()->maximumDate(), QDate(2026, 3, 12));
    // The month's end is after today: the dialog offers the range up to today.
    EXPECT_EQ(picker->startDate(), QDate(2026, 3, 1));
    EXPECT_EQ(picker->endDate(), QDate(2026, 3, 12));
    // Replaced before the range is confirmed, so the second load copies the oil movement while the
    // first still holds tea.
    movements = {out(u"oil"_s, -1, iraq(2026, 2, 2, 9, 0, 0))};
    picker->setRange(QDate(2026, 2, 1), QDate(2026, 2, 28));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return gates.size() == 2; }));

    gates.at(1)->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::rows; }));
    EXPECT_EQ(screen->rowLines(), QStringList{u"زيت | 1 وحدة | 4,000 د.ع"_s});
    // The older load ends last and is dropped.
    gates.at(0)->open();
    // Nothing visible should change, so there is no condition to wait for; draining gives the
    // older load its chance to overwrite the rows.
    test::drainEvents();
    EXPECT_EQ(screen->rowLines(), QStringList{u"زيت | 1 وحدة | 4,000 د.ع"_s});
    EXPECT_EQ(screen->startDate(), QDate(2026, 2, 1));

    // A load that ends after the screen closed writes nothing.
    screen->setRange(QDate(2026, 3, 1), QDate(2026, 3, 2));
    ASSERT_TRUE(test::processEventsUntil([&] { return gates.size() == 3; }));
    // The screen goes while its third load is suspended. The fixture still holds the gate, so
    // opening it resumes the load without a screen.
    window.reset();
    gates.at(2)->open();
    test::drainEvents();
    // The first load, the confirmed range and the last setRange() make three reads; opening the
    // picker adds none.
    EXPECT_EQ(reads, 3);
}

// The navigator's back button lies over the page's top corner: the title starts clear of it, wide
// and on a phone's width.
TEST_F(InventoryShrinkageScreenTest, TheNavigatorsBackButtonLeavesTheTitleClear)
{
    for (const int width : {1000, 390}) {
        SCOPED_TRACE(width);
        QWidget pushed;
        const test::BackButtonOverTitle seen = test::pushUnderTheBackButton(
            pushed, new InventoryShrinkageScreen(services()), InventoryShrinkageScreen::kTitle, Qt::RightToLeft, width,
            QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/inventory_shrinkage_under_back_%1.png"_s.arg(width));
        // Both must be found first, since a rectangle that was never filled in would not overlap
        // anything and the check below would pass for nothing.
        ASSERT_TRUE(seen.backShown);
        ASSERT_TRUE(seen.titleFound);
        EXPECT_FALSE(seen.title.intersects(seen.back)) << test::describe(seen);
    }
}

} // namespace
} // namespace norvale
