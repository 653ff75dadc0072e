/*
 * Tests the online sales screen against a controller whose sources the tests can slow down, make
 * fail or take offline. Orders go into the machine's local store, openScreen() builds the screen
 * in a window and runs the fake clock until the load and its comparison end, and the test then
 * reads tiles, rows, trend and notice from the view. Orders and switches must be set before the
 * load that should see them, and settleScreen() must run before the result of a new period is
 * read. One test takes the longer way through the reports hub and its role guard.
 */
#include "features/reports/presentation/online_sales_report/online_sales_report_screen.h"

#include "advanced_sales_report_harness.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/application/online_sales_report_controller.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/widgets/error_message_widget.h"
#include "support/test_support.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <ostream>

namespace norvale::test {
namespace {

using View = OnlineSalesReportView;

// Products come through a source with a settable delay and failure, while orders come through the
// repository itself, so loading and error states can be produced without touching the order data.
class OnlineSalesReportScreenTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        // The clock is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the default one would delete an object it does not own.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        // The provider is keyed by shop and yields a slot, not a controller. The slot is given a
        // factory that builds the controller on these sources, so the screen acquires it the way
        // it does in the application.
        container.overrideWith(onlineSalesReportControllerProvider,
                               std::function<std::shared_ptr<OnlineSalesReportSlot>(ProviderContainer &, const QString &)>(
                                   [this](ProviderContainer &, const QString &shop) {
                                       return std::make_shared<OnlineSalesReportSlot>([this, shop] {
                                           return std::make_shared<OnlineSalesReportController>(shop, onlineSources());
                                       });
                                   }));
    }

    // The lambdas read productsWait, productsFail and rate when they are called, not when they are
    // built. A test can therefore change them between two loads and the next load sees the new
    // values.
    OnlineSalesReportController::Sources onlineSources()
    {
        OnlineSalesReportController::Sources s;
        s.orders = [this](QString shop, Timestamp start, Timestamp end, ReadReport *report) {
            return orders->getOrdersByDateRange(std::move(shop), start, end, report);
        };
        s.products = [this](QString shop) {
            return productsAfter(&clock, productsWait, ProductLocalRecords(*machine->local).getAllProducts(shop),
                                 productsFail);
        };
        s.currentRate = [this] { return rate; };
        s.clock = std::shared_ptr<Clock>(&clock, [](Clock *) {});
        return s;
    }

    void TearDown() override
    {
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    // Opens the screen and returns once its first load has settled, so orders and productsWait
    // must be set before the call. The default load covers the month up to the clock's day, 1 to
    // 20 May 2026.
    OnlineSalesReportScreen &openScreen(int width = 900, int height = 900)
    {
        shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the screen gets the whole width asked for, on which its layout depends.
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new OnlineSalesReportScreen(container, AppAccess{&shop, nullptr, nullptr}, window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    // Runs the loop on the fake clock until the controller has loaded, its comparison included.
    void settleScreen()
    {
        for (int round = 0; round < 400; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            // The screen is used without a null check: it must be set before this runs, by
            // openScreen() or by the test itself.
            const OnlineSalesReportController *c = screen->controller();
            if (c && !c->state().isLoading && !c->state().isComputingComparison)
                break;
        }
        drainEvents();
    }

    // storeOrder() takes neither a number nor a customer, so the order is stored, read back by its
    // id, completed and stored again. The second store replaces the first: 25 calls give 25 orders
    // in the count tile.
    void storeNamedOrder(const QString &id, int number, const QString &customer, const QDateTime &at, double total,
                         OrderStatus status)
    {
        storeOrder(id, at, total, status);
        std::optional<OnlineOrder> stored;
        for (const OnlineOrder &o : orders->localOrders(kReportShop))
            if (o.id == id)
                stored = o;
        // Guards the accesses below. A failed ASSERT leaves just this helper; the calling test
        // runs on, already marked as failed.
        ASSERT_TRUE(stored);
        stored->orderNumber = number;
        stored->customer.name = customer;
        orders->storeLocally(*stored);
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        // Creates the folder with its parents, and succeeds too when it already exists; save()
        // would fail without it.
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    OnlineSalesReportScreen *screen = nullptr;
    std::chrono::milliseconds productsWait{0};
};

// A retry in progress sets the state's error text while isLoading stays true. The view must go by
// the loading flag and keep the skeleton, and show an error only when the attempts are used up.
TEST_F(OnlineSalesReportScreenTest, WhileTheRetryServiceWaitsTheSkeletonShowsThenTheFixedMessage)
{
    storeOrder(u"O1"_s, iraqAt(QDate(2026, 5, 12), 12), 5'000, OrderStatus::delivered);
    // Every attempt outlasts its 30 s.
    productsWait = std::chrono::minutes(5);
    openScreen(); // settles at most 40 s of the clock: past the first time-out
    View *view = screen->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(screen->controller()->state().error, u"جاري إعادة المحاولة (1/4)..."_s);
    EXPECT_EQ(view->content(), View::Content::skeleton);
    // Up to 1,200 rounds of 100 ms, 120 s more on top of the 40 s that openScreen() ran; the loop
    // ends as soon as the controller gives up.
    for (int round = 0; round < 1200 && screen->controller()->state().isLoading; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    drainEvents();
    ASSERT_EQ(view->content(), View::Content::error);
    EXPECT_EQ(static_cast<ErrorMessageWidget *>(view->errorView())->messageLabel()->text(), View::kError)
        << "the fixed message, not the state's own text";
}

TEST_F(OnlineSalesReportScreenTest, TwentyFiveOrdersListTheTwentyNewestWhileTheTilesCountAll)
{
    // Days run from 1 to 19 May, all before the clock's 20 May. From i = 19 they start again at 1
    // May, so order 124 is older than order 118 and sorting by number would give another list than
    // sorting by time.
    for (int i = 0; i < 25; ++i)
        storeNamedOrder(QStringLiteral("O%1").arg(i), 100 + i, u"زبون %1"_s.arg(i),
                        iraqAt(QDate(2026, 5, 1 + i % 19), 8 + i % 10, i), 10'000,
                        i % 2 ? OrderStatus::delivered : OrderStatus::pending);
    openScreen();
    View *view = screen->view();
    ASSERT_EQ(view->content(), View::Content::report);
    const QStringList tiles = view->tileValues();
    ASSERT_EQ(tiles.size(), 6);
    // The 12 odd values of i are delivered, 12 x 10,000; the 13 even ones, 0 to 24, are pending,
    // 13 x 10,000. The tiles cover the five orders that the list leaves out.
    EXPECT_EQ(tiles[0], IraqiFormatter::formatIqd(120'000));
    EXPECT_EQ(tiles[1], IraqiFormatter::formatIqd(130'000));
    EXPECT_EQ(tiles[2], u"25"_s);
    EXPECT_EQ(tiles[3], u"12"_s);
    EXPECT_EQ(tiles[4], u"13"_s);
    EXPECT_EQ(tiles[5], u"0"_s);
    const QList<View::OrderRow> &rows = view->orderRows();
    ASSERT_EQ(rows.size(), 20);
    // The controller keeps the whole sorted list and the view cuts it at 20. Days 7 to 19 give 13
    // rows, days 4 to 6 two each, and the last row is order 102 of 3 May at 10:02, ahead of order
    // 121 at 09:21.
    const QList<OnlineOrder> newest = screen->controller()->filteredAndSortedOrders();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rows[i].title, u"#"_s + QString::number(newest[i].orderNumber) + u" - "_s + newest[i].customer.name);
    // 1 + 18 % 19 = 19 May, the latest day; the order of 18 at 16:18 Iraq time.
    EXPECT_EQ(rows[0].title, u"#118 - زبون 18"_s);
    EXPECT_EQ(rows[0].when, u"05/19 16:18"_s) << "Iraq time";
    EXPECT_EQ(rows[0].total, IraqiFormatter::formatIqd(10'000));
}

// The days fall from 6 to 2 May in the order of storing, so with the newest first rows[0] to
// rows[4] are A to E and the colours can be compared by position.
TEST_F(OnlineSalesReportScreenTest, EachStatusInItsColourAndAnOrderOnTheRoadGrey)
{
    storeNamedOrder(u"A"_s, 1, u"علي"_s, iraqAt(QDate(2026, 5, 6), 12), 1'000, OrderStatus::outForDelivery);
    storeNamedOrder(u"B"_s, 2, u"زينب"_s, iraqAt(QDate(2026, 5, 5), 12), 1'000, OrderStatus::cancelled);
    storeNamedOrder(u"C"_s, 3, u"حسن"_s, iraqAt(QDate(2026, 5, 4), 12), 1'000, OrderStatus::pending);
    storeNamedOrder(u"D"_s, 4, u"مريم"_s, iraqAt(QDate(2026, 5, 3), 12), 1'000, OrderStatus::delivered);
    storeNamedOrder(u"E"_s, 5, u"كرار"_s, iraqAt(QDate(2026, 5, 2), 12), 1'000, OrderStatus::accepted);
    openScreen();
    const QList<View::OrderRow> &rows = screen->view()->orderRows();
    ASSERT_EQ(rows.size(), 5);
    const QStringList colours{rows[0].statusColour, rows[1].statusColour, rows[2].statusColour, rows[3].statusColour,
                              rows[4].statusColour};
    // Grey serves both the order on the road and the accepted one; cancelled, pending and
    // delivered have colours of their own.
    EXPECT_EQ(colours, (QStringList{u"#9E9E9E"_s, u"#E53935"_s, u"#FB8C00"_s, u"#43A047"_s, u"#9E9E9E"_s}));
    EXPECT_EQ(rows[0].status, orderStatusLabel(OrderStatus::outForDelivery));
    EXPECT_EQ(screen->view()->tileValues()[1], IraqiFormatter::formatIqd(3'000)) << "the road, pending and accepted";
}

// One comparison: the revenue of this period, that of the period before, and what the banner must
// say. An empty before means that no earlier order is stored, which is not the same as a revenue
// of 0.
struct ChangeCase {
    const char *name;
    double now;
    std::optional<double> before;
    View::Trend trend;
    QString text;
};

// GoogleTest finds this by the argument's type and prints the case's name; otherwise it would fall
// back to dumping the bytes of the struct.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class OnlineSalesReportScreenChangeTest : public OnlineSalesReportScreenTest,
                                          public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(OnlineSalesReportScreenChangeTest, TheBannersSecondLine)
{
    const ChangeCase &c = GetParam();
    storeOrder(u"NOW"_s, iraqAt(QDate(2026, 5, 5), 12), c.now, OrderStatus::delivered);
    // 20 April lies in the period that the controller compares with 1 to 20 May.
    if (c.before)
        storeOrder(u"THEN"_s, iraqAt(QDate(2026, 4, 20), 12), *c.before, OrderStatus::delivered);
    openScreen();
    View *view = screen->view();
    ASSERT_EQ(view->content(), View::Content::report);
    EXPECT_EQ(view->trend(), c.trend);
    EXPECT_EQ(view->changeText(), c.text);
    // isVisibleTo() asks whether the line itself is hidden within the view, whatever the state of
    // the window around it.
    EXPECT_EQ(view->countLine()->isVisibleTo(view), !c.text.isEmpty());
    EXPECT_EQ(view->periodLine()->text(), u"2026/05/01 — 2026/05/20"_s);
}

// The percentage is shown without a sign and the trend gives the direction: 875,000 against
// 1,000,000 is a change of -12.5%, shown as 12.5% and falling. An equal revenue counts as falling
// with 0.0%, and with nothing before there is no percentage and no line. The names become part of
// the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Changes, OnlineSalesReportScreenChangeTest,
    ::testing::Values(ChangeCase{"falling", 875'000, 1'000'000, View::Trend::falling, u"12.5% مقارنة بالفترة السابقة"_s},
                      ChangeCase{"unchangedFalls", 1'000'000, 1'000'000, View::Trend::falling,
                                 u"0.0% مقارنة بالفترة السابقة"_s},
                      ChangeCase{"rising", 1'200'000, 1'000'000, View::Trend::rising, u"20.0% مقارنة بالفترة السابقة"_s},
                      ChangeCase{"nothingBefore", 1'000'000, std::nullopt, View::Trend::none, QString()}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(OnlineSalesReportScreenTest, TheErrorsRetryFetchesTheSamePeriod)
{
    storeOrder(u"O1"_s, iraqAt(QDate(2026, 5, 12), 12), 5'000, OrderStatus::delivered);
    openScreen();
    View *view = screen->view();
    // Set after the first load has succeeded, so the failure strikes the picked period and the
    // retry has a range other than the default one to keep.
    productsFail = true;
    view->pickDays(QDate(2026, 5, 10), QDate(2026, 5, 15));
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::custom) << "a picked range marks the custom chip";
    settleScreen();
    ASSERT_EQ(view->content(), View::Content::error);
    auto *error = static_cast<ErrorMessageWidget *>(view->errorView());
    // The text is spelled out here instead of read from the view's constant, so a change of the
    // wording is noticed.
    EXPECT_EQ(error->messageLabel()->text(), u"حدث خطأ. يرجى التحقق من اتصالك بالإنترنت."_s);
    productsFail = false;
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    settleScreen();
    // The retry must keep the picked days. Falling back to the month would still count the order
    // of 12 May, so the bounds are checked as well as the count.
    EXPECT_EQ(screen->controller()->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 10)));
    EXPECT_EQ(screen->controller()->state().endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 15)));
    ASSERT_EQ(view->content(), View::Content::report);
    EXPECT_EQ(view->tileValues()[2], u"1"_s);
}

// The fixture's machine starts offline. The notice depends on how the orders were read and not on
// how many were found, so it accompanies the report and the empty state alike and goes with the
// first read made online.
TEST_F(OnlineSalesReportScreenTest, OfflineTheNoticeStandsAboveThisMachinesOrdersAndOverAnEmptyPeriod)
{
    storeNamedOrder(u"O1"_s, 41, u"أم محمد"_s, iraqAt(QDate(2026, 5, 12), 12), 35'000, OrderStatus::delivered);
    storeNamedOrder(u"O2"_s, 42, u"أبو علي"_s, iraqAt(QDate(2026, 5, 14), 18), 22'000, OrderStatus::outForDelivery);
    openScreen();
    View *view = screen->view();
    ASSERT_EQ(view->content(), View::Content::report);
    ASSERT_NE(view->dataNotice(), nullptr);
    EXPECT_EQ(view->dataNotice()->text(), ReportDataNotice::kText);
    screenshot(*window, u"online_sales_offline"_s);

    QTest::mouseClick(view->chips()->chips()[1], Qt::LeftButton); // yesterday: nothing on this machine
    settleScreen();
    EXPECT_EQ(view->content(), View::Content::empty);
    EXPECT_NE(view->dataNotice(), nullptr) << "an empty period read offline is not a fact";

    machine->setOnline(true);
    QTest::mouseClick(view->chips()->chips()[3], Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(view->content(), View::Content::report);
    EXPECT_EQ(view->dataNotice(), nullptr);
}

// The container outlives the window here, so an expired pointer shows that neither the container
// nor its slot keeps the controller alive once the screen has gone.
TEST_F(OnlineSalesReportScreenTest, TheControllerLivesWhileItsScreenIsOpen)
{
    openScreen();
    // The shared pointer that acquire() returns ends with this statement and just the weak one
    // stays, so the test itself does not prolong the controller's life.
    const std::weak_ptr<OnlineSalesReportController> held =
        container.read(onlineSalesReportControllerProvider, kReportShop)->acquire();
    EXPECT_EQ(held.lock().get(), screen->controller());
    window.reset();
    drainEvents();
    EXPECT_TRUE(held.expired());
}

// Follows the way a user takes: hub, section, row, role guard, screen. The screen here belongs to
// the navigator and the fixture's window stays null, so openScreen() is not used.
TEST_F(OnlineSalesReportScreenTest, ItsHubRowOpensItWithItsFiguresWideAndNarrow)
{
    machine->setOnline(true);
    storeNamedOrder(u"O1"_s, 1041, u"أم محمد"_s, iraqAt(QDate(2026, 5, 12), 12), 350'000, OrderStatus::delivered);
    storeNamedOrder(u"O2"_s, 1042, u"أبو علي"_s, iraqAt(QDate(2026, 5, 14), 18), 122'000, OrderStatus::outForDelivery);
    storeNamedOrder(u"O3"_s, 1043, u"زينب حسن"_s, iraqAt(QDate(2026, 5, 15), 9), 48'000, OrderStatus::pending);
    storeNamedOrder(u"O4"_s, 1044, u"كرار"_s, iraqAt(QDate(2026, 5, 16), 20), 15'000, OrderStatus::cancelled);
    storeOrder(u"APRIL"_s, iraqAt(QDate(2026, 4, 20), 12), 400'000, OrderStatus::delivered);
    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kReportShop};
    ReportScreens screens;
    // The key must match the hub row's, whose object name below ends in the same online_sales.
    screens.byKey.insert(u"online_sales"_s, [this](QWidget *parent) -> QWidget * {
        return new OnlineSalesReportScreen(container, AppAccess{&shop, nullptr, nullptr}, parent);
    });
    // Declared after the shop, employee and account sources, so it is destroyed before them,
    // together with the pages that hold their addresses.
    Navigator navigator;
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
    navigator.push(hub);
    navigator.resize(900, 1000);
    navigator.show();
    // Both sections are opened, so the test does not depend on which of them holds the row.
    for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_online_sales"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    // The root page, the hub and the report. The page on top is the guard, and the report screen
    // is reached through it.
    ASSERT_EQ(navigator.depth(), 3);
    auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
    ASSERT_NE(guard, nullptr);
    // Sets the fixture's pointer by hand, because settleScreen() reads the controller through it.
    screen = qobject_cast<OnlineSalesReportScreen *>(guard->screen());
    ASSERT_NE(screen, nullptr);
    settleScreen();
    ASSERT_NE(screen->view(), nullptr);
    EXPECT_EQ(screen->view()->content(), View::Content::report);
    EXPECT_EQ(screen->view()->dataNotice(), nullptr);
    // Delivered revenue alone is compared: 350,000 against April's 400,000 is falling. With the
    // order on the road and the pending one it would be 520,000 and rising.
    EXPECT_EQ(screen->view()->trend(), View::Trend::falling);
    EXPECT_EQ(screen->view()->tileColumns(), 4);
    screenshot(navigator, u"online_sales_from_hub"_s);
    navigator.resize(390, 1500);
    // The new width reaches the tiles through layout events, which must run before the columns are
    // read.
    drainEvents();
    EXPECT_EQ(screen->view()->tileColumns(), 2);
    screenshot(navigator, u"online_sales_narrow"_s);
}

} // namespace
} // namespace norvale::test
