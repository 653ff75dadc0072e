/*
 * Drives the returns analysis screen as a user meets it, over local records and a clock that moves
 * when a test or a settling loop advances it. A test stores its sales and returns before it opens
 * the screen, so that the first load finds them. The screen gets its controller from the provider
 * container, and the tests read the same provider under kReportShop to compare the controller's
 * state with what the view shows. After a click or a picked range, settleScreen has to run before
 * the view is read.
 */
#include "features/reports/presentation/returns_analysis/returns_analysis_screen.h"

#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "core/routing/navigator.h"
#include "shared/features/role_guard.h"
#include "advanced_sales_report_harness.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/returns_analysis_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/error_message_widget.h"
#include "support/test_support.h"

#include <QDir>
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTest>

namespace norvale::test {
namespace {

// Puts the harness's facts and records behind the provider that the screen reads. The screen
// therefore runs with a real controller, while the test decides the time, the products and whether
// loading them fails.
class ReturnsAnalysisScreenTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        // The clock belongs to the fixture, so the shared pointer gets a deleter that does
        // nothing. The default deleter would delete an object that was not made with new.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWith(returnsAnalysisControllerProvider,
                               std::function<std::shared_ptr<ReturnsAnalysisController>(ProviderContainer &, const QString &)>(
                                   [this](ProviderContainer &, const QString &shop) {
                                       ReturnsAnalysisController::Sources s;
                                       s.facts = facts;
                                       // The records and productsFail are read when the controller
                                       // asks for products, not when this override is set. A test
                                       // can therefore change them after SetUp and the next load
                                       // follows.
                                       s.products = [this](QString id) {
                                           return productsAfter(&clock, std::chrono::milliseconds(0),
                                                                ProductLocalRecords(*machine->local).getAllProducts(id),
                                                                productsFail);
                                       };
                                       s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
                                       return std::make_shared<ReturnsAnalysisController>(shop, std::move(s));
                                   }));
    }

    void TearDown() override
    {
        // The window goes before the harness is torn down, because the screen inside it works on
        // the harness's clock, facts and records.
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    // Sets the shop with the returns feature on or off, builds the screen in a right-to-left
    // window and returns once its first load has settled. Records stored after this call are not
    // part of that first load.
    ReturnsAnalysisScreen &openScreen(bool featureOn, int width = 900)
    {
        // The feature flag is in place before the screen is built, so the gate decides on it from
        // the start.
        shop.setShopState(ShopState::of(
            ShopAccess{kReportShop, kReportShop, {{u"returnsManagement"_s, featureOn}}, u"IQD"_s}));
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and deletes the screen; the member is a plain pointer for the
        // tests to reach it by.
        screen = new ReturnsAnalysisScreen(container, AppAccess{&shop, nullptr, nullptr}, window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    // Alternates event processing with steps of 100 ms on the manual clock, since a load needs
    // both its events delivered and its timers due. It stops once the view shows something other
    // than the skeleton, or after 300 rounds, which is 30 seconds of clock time. While there is no
    // view, as behind a closed gate, it runs the full 300 rounds.
    void settleScreen()
    {
        for (int round = 0; round < 300; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            if (screen->view() && screen->view()->content() != ReturnsAnalysisView::Content::skeleton)
                break;
        }
        // Leaving the skeleton can queue further layout and paint events; they are delivered
        // before a test measures or grabs the widget.
        drainEvents();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // An expectation rather than an assertion: an image that can't be written fails the test
        // but lets its later checks run.
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    // Not owned. It points into window after openScreen, and into the navigator's page in the hub
    // test; settleScreen dereferences it, so it must be set first.
    ReturnsAnalysisScreen *screen = nullptr;
};

TEST_F(ReturnsAnalysisScreenTest, TheFeatureOffShowsTheLockedPageWhileTheControllerLoads)
{
    storeReturn(u"R1"_s, u"X"_s, iraqAt(QDate(2026, 5, 3), 12), 2'000, 0);
    openScreen(false);
    auto *gate = screen->findChild<FeatureGate *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
    // The gate shows its fallback, yet the controller behind it has loaded the one refund of
    // 2,000.
    const std::shared_ptr<ReturnsAnalysisController> c = container.read(returnsAnalysisControllerProvider, kReportShop);
    ASSERT_TRUE(c->state().report) << "loaded behind the gate";
    EXPECT_DOUBLE_EQ(c->state().report->summary.totalRefundAmountInPrimaryCurrency, 2'000);
    EXPECT_TRUE(window->grab().width() > 0);
    screenshot(*window, u"returns_analysis_feature_off"_s);
}

TEST_F(ReturnsAnalysisScreenTest, APeriodWithoutReturnsShowsTheBannerAndFiveTilesAtZero)
{
    // One sale and no return: the count line reads 0 of 1, and the rate tile has a real divisor, 0
    // / 1, giving 0.0%.
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    openScreen(true);
    ReturnsAnalysisView *view = screen->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->content(), ReturnsAnalysisView::Content::report);
    EXPECT_EQ(view->periodLine()->text(), u"2026/05/01 — 2026/05/20"_s);
    EXPECT_EQ(view->countLine()->text(), u"0 مرتجعات من أصل 1 فاتورة"_s);
    const QStringList tiles = view->tileValues();
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_EQ(tiles[1], u"0.0%"_s);
    EXPECT_EQ(tiles[2], u"0"_s);
    EXPECT_EQ(view->productsTable(), nullptr) << "no table without returned products";
    EXPECT_EQ(view->tileColumns(), 5);
}

TEST_F(ReturnsAnalysisScreenTest, TheFiguresShowWideAndNarrow)
{
    storeProduct(u"P1"_s, u"هاتف سامسونج"_s);
    storeProduct(u"P2"_s, u"شاحن"_s);
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    storeSale(u"S2"_s, iraqAt(QDate(2026, 5, 4), 12), 10'000, 4'000);
    ReturnTransaction r;
    r.id = u"R1"_s;
    r.shopId = kReportShop;
    r.originalSaleId = u"S1"_s;
    r.processedByEmployeeId = kReportShop;
    // The refund equals the value of the two lines below: 1,234 × 1,000 + 2 × 8,000 = 1,234,000 +
    // 16,000 = 1,250,000.
    r.refundAmountInPrimaryCurrency = r.originalRefundAmount = 1'250'000;
    r.createdAt = Timestamp::fromDateTime(iraqAt(QDate(2026, 5, 5), 12));
    CartItem phone;
    phone.productId = u"P1"_s;
    phone.quantity = 1234;
    phone.pricesIqd = {{u"retail"_s, 1'000}};
    CartItem charger;
    charger.productId = u"P2"_s;
    charger.quantity = 2;
    charger.pricesIqd = {{u"retail"_s, 8'000}};
    r.returnedItems = {phone, charger};
    // Saved straight to the local records, because this return needs two item lines of its own.
    machine->local->saveReturn(kReportShop, r.toMap());
    openScreen(true);
    ReturnsAnalysisView *view = screen->view();
    ASSERT_EQ(view->content(), ReturnsAnalysisView::Content::report);
    QTableWidget *table = view->productsTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), u"هاتف سامسونج"_s);
    EXPECT_EQ(table->item(0, 2)->text(), u"1,234"_s) << "counts read with their separator";
    // One return against two sales is 50.0%.
    EXPECT_EQ(view->tileValues()[1], u"50.0%"_s);
    screenshot(*window, u"returns_analysis_wide"_s);
    // The same view is resized rather than reopened, so this also checks that the tiles rearrange
    // from the wide layout to two columns.
    window->resize(390, 900);
    drainEvents();
    EXPECT_EQ(view->tileColumns(), 2);
    screenshot(*window, u"returns_analysis_narrow"_s);
}

TEST_F(ReturnsAnalysisScreenTest, AFailedLoadRetriesThisMonth)
{
    openScreen(true);
    ReturnsAnalysisView *view = screen->view();
    // Set after the first load has succeeded, so the failure comes from the reload that the chip
    // starts.
    productsFail = true;
    // The chip of yesterday fails.
    QTest::mouseClick(view->chips()->chips()[1], Qt::LeftButton);
    settleScreen();
    // A single settleScreen gives up after 30 seconds of clock time; this repeats it up to 50
    // times, as long as the skeleton is still there.
    for (int round = 0; round < 50 && view->content() == ReturnsAnalysisView::Content::skeleton; ++round)
        settleScreen();
    ASSERT_EQ(view->content(), ReturnsAnalysisView::Content::error);
    // Cleared before the click, or the retried load would fail as well.
    productsFail = false;
    auto *retry = static_cast<ErrorMessageWidget *>(view->errorView())->retryButton();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    settleScreen();
    const std::shared_ptr<ReturnsAnalysisController> c = container.read(returnsAnalysisControllerProvider, kReportShop);
    // The failed period was yesterday, 19 May. The start at 1 May shows that the retry goes back
    // to the month instead of repeating that day.
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1))) << "this month";
    EXPECT_EQ(view->content(), ReturnsAnalysisView::Content::report);
}

TEST_F(ReturnsAnalysisScreenTest, APickedRangeMarksCustomAndCountsItsLastDay)
{
    // Half an hour before the picked last day ends in Iraq. A range that stopped at the start of
    // 10 May would miss this return and its 3,000.
    storeReturn(u"R-LATE"_s, u"X"_s, iraqAt(QDate(2026, 5, 10), 23, 30), 3'000, 0);
    openScreen(true);
    ReturnsAnalysisView *view = screen->view();
    view->pickDays(QDate(2026, 5, 5), QDate(2026, 5, 10));
    settleScreen();
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::custom);
    const std::shared_ptr<ReturnsAnalysisController> c = container.read(returnsAnalysisControllerProvider, kReportShop);
    ASSERT_TRUE(c->state().report);
    EXPECT_DOUBLE_EQ(c->state().report->summary.totalRefundAmountInPrimaryCurrency, 3'000);
}

TEST_F(ReturnsAnalysisScreenTest, ItsHubRowOpensItWithItsFigures)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    storeReturn(u"R1"_s, u"S1"_s, iraqAt(QDate(2026, 5, 4), 12), 2'000, 0);
    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {{u"returnsManagement"_s, true}}, u"IQD"_s}));
    // Declared before the navigator, so they are destroyed after it: the hub inside the navigator
    // holds pointers to both sources.
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kReportShop};
    ReportScreens screens;
    screens.byKey.insert(u"returns_analysis"_s, [this](QWidget *parent) -> QWidget * {
        return new ReturnsAnalysisScreen(container, AppAccess{&shop, nullptr, nullptr}, parent);
    });
    Navigator navigator;
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
    navigator.push(hub);
    navigator.resize(900, 900);
    navigator.show();
    // Whichever of the two sections holds the row, it is open before the row is used; a section
    // that is already open is left alone.
    for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_returns_analysis"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    // The root, the hub and the opened report make three pages.
    ASSERT_EQ(navigator.depth(), 3);
    auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
    ASSERT_NE(guard, nullptr);
    // The page on top is the role guard, so the screen is taken from inside it and put in the
    // member that settleScreen works on.
    screen = qobject_cast<ReturnsAnalysisScreen *>(guard->screen());
    ASSERT_NE(screen, nullptr);
    settleScreen();
    ASSERT_NE(screen->view(), nullptr);
    EXPECT_EQ(screen->view()->content(), ReturnsAnalysisView::Content::report);
    screenshot(navigator, u"returns_analysis_from_hub"_s);
}

} // namespace
} // namespace norvale::test
