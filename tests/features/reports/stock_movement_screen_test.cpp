// The stock movement screen over a real controller and fixed reads: "هذا الشهر" marked and fetched
// at opening, a chip and a picked range of Iraq days, the statistics ignoring the search, the
// search's pages, the by-product order, net line and brand line, the adjustmentOut card, the
// exports before any report, no shop; screenshots of the three pages and the error view.

#include "features/reports/presentation/stock_movement_screen.h"

#include "inventory_valuation_harness.h"

#include "features/reports/application/stock_movement_controller.h"
#include "core/routing/navigator.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/shop_date_utils.h"
#include "support/capturing_file_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using Type = InventoryMovementType;

// 2026-03-14 10:15 in Iraq.
constexpr qint64 kNow = 1'773'472'500'000;

// Turns a March 2026 day and an Iraq wall time into epoch milliseconds. The zone is a fixed offset
// of 10800 seconds, UTC+3, so the result does not move with the zone of the machine that runs the
// tests.
qint64 iraq(int day, int h, int m)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m), QTimeZone(10800)).toMSecsSinceEpoch();
}

// Each test changes the fixture's fields first and then calls open(), which builds the real screen
// and controller over lambdas that read those fields again on every fetch. A test can therefore
// change `fail` or `movements` between two fetches and see the effect without opening a new
// screen. The screen belongs to `window`, so the pointer that open() returns lasts only as long as
// that window does.
class StockMovementScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // The tea is the only product with a barcode, a unit of its own and a brand, and the apple
        // has no category. The expected texts rely on these gaps for their fallbacks: "وحدة" for a
        // missing unit and "بدون فئة" for a missing category.
        Product tea = test::ValuationData::product(u"tea"_s, u"شاي محمود"_s, 10);
        tea.barcode = u"6281234"_s;
        tea.category = u"مشروبات"_s;
        tea.unit = u"علبة"_s;
        tea.brandId = u"b1"_s;
        Product rice = test::ValuationData::product(u"rice"_s, u"رز بسمتي"_s, 4);
        rice.category = u"حبوب"_s;
        Product apple = test::ValuationData::product(u"apple"_s, u"تفاح"_s, 3);
        products = {tea, rice, apple};
        // Stock in is 12, stock out is 5 + 2 + 1 + 3 = 11 and the net is 1; the tea alone nets 12
        // - 2 - 3 = 7. The two adjustmentOut rows carry different reasons on different days, which
        // shows which reason the card by type takes. A change to any row here changes the expected
        // numbers in several tests.
        movements = {movement(u"tea"_s, Type::purchase, 12, iraq(2, 9, 0)),
                     movement(u"rice"_s, Type::sale, -5, iraq(10, 13, 30)),
                     movement(u"tea"_s, Type::adjustmentOut, -2, iraq(11, 8, 0), u"damage"_s),
                     movement(u"apple"_s, Type::adjustmentOut, -1, iraq(13, 18, 45), u"expired"_s,
                              u"علبة مفتوحة بالمخزن"_s),
                     movement(u"tea"_s, Type::sale, -3, iraq(14, 9, 0))};
    }
    void TearDown() override
    {
        // The window goes first, while the controllers and the fields its lambdas read still
        // exist. The layout direction is global to the application, so it is put back for the
        // tests that follow.
        window.reset();
        controllers.clear();
        test::drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // Builds a movement with an id that is unique within the test. The stock before is a fixed 10
    // for every movement, so stockBefore and stockAfter do not form a running balance across the
    // list; only the change, type, time, reason and notes differ.
    InventoryMovement movement(const QString &productId, Type type, int change, qint64 at,
                               std::optional<QString> reason = std::nullopt, std::optional<QString> notes = std::nullopt)
    {
        InventoryMovement m;
        m.id = u"m"_s + QString::number(++ids);
        m.productId = productId;
        m.type = type;
        m.quantityChange = change;
        m.stockBefore = 10;
        m.stockAfter = 10 + change;
        m.timestamp = Timestamp::fromMillis(at);
        m.reasonCode = reason;
        m.notes = notes;
        return m;
    }
    // Wires the screen to the fixture's data and shows it in a window 900 high. Passing
    // std::nullopt stands for a user without a shop. It returns at once, so a test must wait,
    // usually through listed(), before it reads the report.
    StockMovementScreen *open(std::optional<QString> shopId = u"shop1"_s, int width = 900)
    {
        StockMovementScreen::Services s;
        s.shopId = shopId;
        s.clock = clock;
        s.controller = [this](const QString &id) {
            StockMovementController::Sources c;
            c.clock = clock;
            c.movements = [this](QString shop) -> QCoro::Task<StockMovementController::Movements> {
                // Counted and recorded before the failure is thrown, so a failed read is also seen
                // in `reads` and `readShops`.
                ++reads;
                readShops.append(shop);
                const bool failing = fail;
                StockMovementController::Movements out;
                // Only "shop1" has movements. Any other id gets an empty list and not an error,
                // which the test without a shop depends on.
                if (shop == u"shop1"_s) {
                    for (const InventoryMovement &m : std::as_const(movements))
                        out.append(std::make_shared<const InventoryMovement>(m));
                }
                if (failing)
                    throw std::runtime_error("movements unreadable");
                co_return out;
            };
            c.products = [this](QString) -> QCoro::Task<QList<Product>> {
                QList<Product> copy = products;
                co_return copy;
            };
            c.variants = [](QString, QString) -> QCoro::Task<QList<ProductVariant>> { co_return QList<ProductVariant>{}; };
            c.files = [this]() -> FileExportService * { return &files; };
            auto controller = std::make_shared<StockMovementController>(std::move(c), id);
            // The fixture keeps its own reference, so the controller outlives the screen that
            // asked for it and is released in TearDown after the window.
            controllers.append(controller);
            return controller;
        };
        s.product = [this](QString, QString productId) -> QCoro::Task<std::optional<Product>> {
            for (const Product &p : std::as_const(products)) {
                if (p.id == productId)
                    co_return std::optional<Product>(p);
            }
            co_return std::nullopt;
        };
        s.brand = [](QString, QString brandId) -> QCoro::Task<std::optional<Brand>> {
            if (brandId != u"b1"_s)
                co_return std::nullopt;
            Brand b;
            b.id = brandId;
            b.name = u"محمود"_s;
            co_return std::optional<Brand>(b);
        };
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new StockMovementScreen(std::move(s), window.get());
        layout->addWidget(screen);
        window->show();
        return screen;
    }
    // Runs the event loop until the lists are on screen. Tests assert the result, so that a report
    // that never arrives stops them here. It waits for nothing if the lists are already showing,
    // so a second fetch needs a further condition.
    bool listed(StockMovementScreen *screen)
    {
        return test::processEventsUntil([&] { return screen->content() == StockMovementScreen::Content::lists; });
    }
    // Reads the text stored under UserRole on each top-level item, in the order shown. Children
    // are left out, so expanding the tree does not change the result.
    static QStringList topTexts(QTreeWidget *tree)
    {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out.append(tree->topLevelItem(i)->data(0, Qt::UserRole).toString());
        return out;
    }
    static QStringList rowTexts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->data(Qt::UserRole).toString());
        return out;
    }
    void shoot(const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        // mkpath also succeeds when the directory is already there, so every test can call this in
        // any order.
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    QList<Product> products;
    QList<InventoryMovement> movements;
    int ids = 0;
    int reads = 0;
    QStringList readShops;
    // Read once at the start of each movements fetch; set it before open() to make the opening
    // fetch fail.
    bool fail = false;
    test::CapturingFileExport files;
    QList<std::shared_ptr<StockMovementController>> controllers;
    std::unique_ptr<QWidget> window;
};

// Runs under several machine zones.
TEST_F(StockMovementScreenTest, ThisMonthIsMarkedAndFetchedAtOpening)
{
    StockMovementScreen *screen = open();
    // The first frame: no report yet.
    EXPECT_EQ(screen->content(), StockMovementScreen::Content::empty);
    // isVisibleTo asks whether the card would show if the screen did, so the answer does not
    // depend on the window being exposed yet.
    EXPECT_FALSE(screen->statisticsCard()->isVisibleTo(screen));
    ASSERT_TRUE(listed(screen));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);
    const StockMovementFilter filter = screen->controller()->state().filter;
    ASSERT_TRUE(filter.startDate && filter.endDate);
    EXPECT_EQ(*filter.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    // The start is compared as an exact instant, but for the end only the Iraq day is checked, so
    // any moment of 14 March passes.
    EXPECT_EQ(ShopDateUtils::iraqDate(*filter.endDate), QDate(2026, 3, 14));
    EXPECT_EQ(screen->periodLabel()->text(), u"الفترة: 2026-03-01 إلى 2026-03-14"_s);
    // The order is number of movements, total in, total out and net. The first three tests compare
    // this same list before and after other actions.
    EXPECT_EQ(screen->statisticsValues(), (QStringList{u"5"_s, u"+12"_s, u"-11"_s, u"1"_s}));
    EXPECT_EQ(screen->totalIn(), 12);
    EXPECT_EQ(screen->totalOut(), 11);
    // Newest first, in Iraq time.
    const QStringList rows = rowTexts(screen->byMovement());
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(0), u"شاي محمود | مبيعات | 14/03/2026  09:00 | مشروبات"_s);
    EXPECT_EQ(rows.at(1), u"تفاح | إتلاف (منتهي الصلاحية) | 13/03/2026  18:45 | بدون فئة | علبة مفتوحة بالمخزن"_s);
    // By product: ordered by name, the net line in the product's unit, the brand line.
    EXPECT_EQ(topTexts(screen->byProduct()),
              (QStringList{u"تفاح | الفئة: بدون فئة | صافي التغيير: -1 وحدة"_s, u"رز بسمتي | الفئة: حبوب | صافي التغيير: -5 وحدة"_s,
                           u"شاي محمود | الباركود: 6281234 | الفئة: مشروبات | صافي التغيير: 7 علبة"_s}));
    // The labels are found by object name and come in the order of the rows, so index 0 is the
    // apple with -1, in red, and index 2 the tea with +7, in green.
    const auto nets = screen->byProduct()->findChildren<QLabel *>(u"netLine"_s);
    ASSERT_EQ(nets.size(), 3);
    EXPECT_TRUE(nets.at(0)->styleSheet().contains(u"#c62828"_s)) << nets.at(0)->styleSheet().toStdString();
    EXPECT_TRUE(nets.at(2)->styleSheet().contains(u"#2e7d32"_s));
    // The brand name comes from its own asynchronous read and is stored under UserRole + 2, so it
    // can arrive after the lists are shown. The apple has no brandId, and its role stays null.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return screen->byProduct()->topLevelItem(2)->data(0, Qt::UserRole + 2).toString() == u"محمود"_s;
    }));
    EXPECT_TRUE(screen->byProduct()->topLevelItem(0)->data(0, Qt::UserRole + 2).isNull());
    // By type: the adjustmentOut card after its newest reason.
    EXPECT_EQ(topTexts(screen->byType()),
              (QStringList{u"مبيعات | عدد الحركات: 2 | إجمالي التغيير: -8"_s,
                           u"إتلاف (منتهي الصلاحية) | عدد الحركات: 2 | إجمالي التغيير: -3"_s,
                           u"مشتريات | عدد الحركات: 1 | إجمالي التغيير: 12"_s}));
    // Collapsed rows would leave their movements out of the screenshots. Events are drained before
    // each picture so that the new layout is applied first.
    screen->byProduct()->expandAll();
    screen->byType()->expandAll();
    test::drainEvents();
    shoot(u"stock_movement_all"_s);
    screen->tabBar()->setCurrentIndex(1);
    test::drainEvents();
    shoot(u"stock_movement_by_product"_s);
    screen->tabBar()->setCurrentIndex(2);
    test::drainEvents();
    shoot(u"stock_movement_by_type"_s);
    window->resize(390, 900);
    screen->tabBar()->setCurrentIndex(0);
    test::drainEvents();
    shoot(u"stock_movement_all_390"_s);
}

TEST_F(StockMovementScreenTest, AChipAndAPickedRangeEachFetchTheirPeriod)
{
    StockMovementScreen *screen = open();
    ASSERT_TRUE(listed(screen));
    // The lists are already showing, so waiting for them alone would succeed at once on the old
    // report. A higher read count proves that the chip caused a fetch.
    const int before = reads;
    // "اليوم".
    QPushButton *today = screen->chips()->chips().first();
    QTest::mouseClick(today, Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return reads > before && screen->content() == StockMovementScreen::Content::lists; }));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::today);
    EXPECT_EQ(*screen->controller()->state().filter.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 14)));
    EXPECT_EQ(screen->periodLabel()->text(), u"الفترة: 2026-03-14"_s);
    // Only the tea sale of -3 at 09:00 falls on 14 March; the apple's movement at 18:45 on the
    // 13th is outside. A total of zero still carries its sign, "+0".
    EXPECT_EQ(screen->statisticsValues(), (QStringList{u"1"_s, u"+0"_s, u"-3"_s, u"-3"_s}));

    QTest::mouseClick(screen->dateButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->picker() && screen->picker()->isVisible(); }));
    EXPECT_EQ(screen->picker()->startDate(), QDate(2026, 3, 14));
    screen->picker()->setRange(QDate(2026, 3, 10), QDate(2026, 3, 11));
    QTest::mouseClick(screen->picker()->confirmButton(), Qt::LeftButton);
    // Content may still be `lists` from the previous period, so the wait also looks for the new
    // start date in the controller's filter.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return screen->content() == StockMovementScreen::Content::lists
            && screen->controller()->state().filter.startDate == ShopDateUtils::startOfDayIraq(QDate(2026, 3, 10));
    }));
    // The last picked day counts in full, up to its end in Iraq time. That brings in the rice sale
    // of -5 on the 10th and the tea's -2 on the 11th: two movements and a net of -7.
    EXPECT_EQ(*screen->controller()->state().filter.endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 3, 11)));
    // Picking a range does not move the chip's mark, which stays where the last chip click put it.
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::today);
    EXPECT_EQ(screen->statisticsValues(), (QStringList{u"2"_s, u"+0"_s, u"-7"_s, u"-7"_s}));
}

TEST_F(StockMovementScreenTest, TheSearchFiltersThePagesAndNotTheStatistics)
{
    StockMovementScreen *screen = open();
    ASSERT_TRUE(listed(screen));
    // A word only in a movement's notes: the first and third pages, not the second.
    screen->searchField()->insert(u"مفتوحة"_s);
    test::drainEvents();
    EXPECT_EQ(screen->byMovement()->count(), 1);
    EXPECT_EQ(screen->byProduct()->topLevelItemCount(), 0);
    // isHidden reads the label's own flag. isVisible would be false here in any case, because the
    // page by product is not the current tab.
    EXPECT_FALSE(screen->productNoMatch()->isHidden());
    EXPECT_EQ(screen->productNoMatch()->text(), u"ما في منتجات مطابقة للبحث"_s);
    // The card is summed over the matching movements only: 1 movement and -1, where the unsearched
    // card has 2 and -3.
    EXPECT_EQ(topTexts(screen->byType()), QStringList{u"إتلاف (منتهي الصلاحية) | عدد الحركات: 1 | إجمالي التغيير: -1"_s});
    EXPECT_EQ(screen->statisticsValues(), (QStringList{u"5"_s, u"+12"_s, u"-11"_s, u"1"_s}));
    // The barcode finds the product on every page.
    screen->searchField()->clear();
    // insert() types at the cursor and keeps what is there, so the field must be cleared first or
    // the two words would join into one search. "6281" is the start of the tea's barcode, and the
    // tea has three movements.
    screen->searchField()->insert(u"6281"_s);
    test::drainEvents();
    EXPECT_EQ(screen->byMovement()->count(), 3);
    EXPECT_EQ(screen->byProduct()->topLevelItemCount(), 1);
    // Nothing matching.
    screen->searchField()->clear();
    screen->searchField()->insert(u"zzz"_s);
    test::drainEvents();
    EXPECT_EQ(screen->byMovement()->count(), 0);
    EXPECT_FALSE(screen->movementNoMatch()->isHidden());
    EXPECT_EQ(screen->movementNoMatch()->text(), u"ما في حركات مخزون مطابقة للبحث"_s);
    EXPECT_EQ(screen->byType()->topLevelItemCount(), 0);
    EXPECT_EQ(screen->statisticsValues(), (QStringList{u"5"_s, u"+12"_s, u"-11"_s, u"1"_s}));
}

TEST_F(StockMovementScreenTest, AnExportBeforeAnyReportDoesNothingAndAfterItWritesTheFile)
{
    // Must be set before open(), because the screen fetches by itself when it opens.
    fail = true;
    StockMovementScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->content() == StockMovementScreen::Content::failed; }));
    EXPECT_EQ(screen->currentContent()->findChild<QLabel *>()->text().isEmpty(), false);
    window->resize(390, 900);
    test::drainEvents();
    shoot(u"stock_movement_error"_s);
    // Triggers every entry of the menu, so no export format may reach the file service while the
    // controller holds no report.
    for (QAction *a : screen->exportMenu()->actions())
        a->trigger();
    test::drainEvents();
    EXPECT_EQ(files.calls, 0);
    EXPECT_FALSE(screen->controller()->state().report.has_value());

    fail = false;
    screen->_fetchData();
    ASSERT_TRUE(listed(screen));
    // The entry at index 1 is the CSV export. The saved bytes must begin with EF BB BF, the UTF-8
    // byte order mark, by which spreadsheet programs recognise the encoding of the Arabic text.
    screen->exportMenu()->actions().at(1)->trigger();
    test::drainEvents();
    ASSERT_EQ(files.calls, 1);
    EXPECT_TRUE(files.name.endsWith(u".csv"_s)) << files.name.toStdString();
    EXPECT_TRUE(files.saved.startsWith("\xEF\xBB\xBF"));
}

TEST_F(StockMovementScreenTest, WithoutAShopItWorksOnNoShopIdWithAnEmptyReport)
{
    StockMovementScreen *screen = open(std::nullopt);
    ASSERT_TRUE(listed(screen));
    EXPECT_EQ(screen->shopId(), u"no-shop-id"_s);
    EXPECT_EQ(readShops.value(0), u"no-shop-id"_s);
    // An empty report is still a report: the lists page opens with zeros, and both no-match labels
    // show although nothing was searched.
    EXPECT_EQ(screen->statisticsValues(), (QStringList{u"0"_s, u"+0"_s, u"-0"_s, u"0"_s}));
    EXPECT_FALSE(screen->movementNoMatch()->isHidden());
    EXPECT_FALSE(screen->productNoMatch()->isHidden());
}

TEST_F(StockMovementScreenTest, TheBackButtonClosesTheScreensWindow)
{
    StockMovementScreen *screen = open();
    ASSERT_TRUE(listed(screen));
    bool asked = false;
    QObject::connect(screen, &StockMovementScreen::backRequested, [&asked] { asked = true; });
    EXPECT_EQ(screen->backButton()->toolTip(), u"رجوع"_s);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(asked);
    // Closing only hides this window, since the fixture's unique_ptr still owns it and the
    // delete-on-close attribute is not set.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StockMovementScreenTest, InANavigatorTheBackButtonIsThePagesWayBack)
{
    StockMovementScreen *screen = open();
    auto *navigator = new Navigator();
    navigator->setAttribute(Qt::WA_DeleteOnClose);
    navigator->resize(900, 900);
    // A root page is needed below the screen, so that going back has somewhere to return to and
    // the depth falls from 2 to 1.
    navigator->setRoot(new QWidget());
    // Takes the screen out of the fixture's window before the navigator gets it; otherwise it
    // would still be a child of that window and of its layout.
    screen->setParent(nullptr);
    navigator->push(screen);
    navigator->show();
    test::drainEvents();
    QPointer<StockMovementScreen> watch(screen);
    // The screen brings a back button of its own, so the navigator hides the one it would draw,
    // and the page shows a single way back.
    EXPECT_FALSE(navigator->backButton()->isVisible());
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
    // Deletions asked for through deleteLater are delivered explicitly, because processEvents
    // alone can leave them queued. The QPointer turns null only once the popped screen has really
    // been destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    navigator->close();
    test::drainEvents();
}

} // namespace
} // namespace norvale
