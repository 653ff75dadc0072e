/*
 * Drives the discount analysis screen as real widgets over stored sales, from loading through
 * report and error to the way in from the reports hub. SetUp replaces the clock and the controller
 * provider, so the screen builds its controller over the fixture's facts and products. Tests store
 * their rows first, then open the screen and let settleScreen run events and fake time until the
 * loading skeleton is gone. Reading the view before that would find no report.
 */
#include "features/reports/presentation/discount_analysis/discount_analysis_screen.h"

#include "advanced_sales_report_harness.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/discount_analysis_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "core/routing/navigator.h"
#include "shared/features/role_guard.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/utils/iraqi_formatter.h"
#include "support/test_support.h"

#include <QDir>
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTest>

namespace norvale::test {
namespace {

class DiscountAnalysisScreenTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        // The container shares a clock that the fixture owns, hence the deleter that does nothing.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWith(discountAnalysisControllerProvider,
                               std::function<std::shared_ptr<DiscountAnalysisController>(ProviderContainer &, const QString &)>(
                                   [this](ProviderContainer &, const QString &shop) {
                                       DiscountAnalysisController::Sources s;
                                       s.facts = facts;
                                       // Reads the failure flag at each load, so a test can switch
                                       // failure on and off while the screen is open.
                                       s.products = [this](QString id) {
                                           return productsAfter(&clock, std::chrono::milliseconds(0),
                                                                ProductLocalRecords(*machine->local).getAllProducts(id),
                                                                productsFail);
                                       };
                                       s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
                                       return std::make_shared<DiscountAnalysisController>(shop, std::move(s));
                                   }));
    }

    void TearDown() override
    {
        // The widgets go before the base fixture takes down what their controller reads from.
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    // The shop's state is set before the screen is built, so it has a shop to load for. The window
    // is the screen's Qt parent and deletes it; the screen member is only a plain pointer for the
    // tests.
    DiscountAnalysisScreen &openScreen(int width = 900)
    {
        shop.setShopState(ShopState::of(
            ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new DiscountAnalysisScreen(container, AppAccess{&shop, nullptr, nullptr}, window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    // Gives the load up to 300 rounds of 100 ms, or 30 seconds of fake time. A missing view counts
    // as not ready. Running out of rounds raises no failure here, so callers check the content
    // themselves.
    void settleScreen()
    {
        for (int round = 0; round < 300; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            if (screen->view() && screen->view()->content() != DiscountAnalysisView::Content::skeleton)
                break;
        }
        drainEvents();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    DiscountAnalysisScreen *screen = nullptr;
};

// With no discount at all the count still names both sales, the rate reads 0.0%, and the breakdown
// and product table are not created. At the default width of 900 the tiles stand in four columns.
TEST_F(DiscountAnalysisScreenTest, SalesWithoutDiscountsShowTheBannerAndSixTilesOnly)
{
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    storeSale(u"S2"_s, iraqAt(QDate(2026, 5, 4), 12), 10'000, 4'000);
    openScreen();
    DiscountAnalysisView *view = screen->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->content(), DiscountAnalysisView::Content::report);
    EXPECT_EQ(view->countLine()->text(), u"0 فاتورة بخصم من أصل 2"_s);
    const QStringList tiles = view->tileValues();
    ASSERT_EQ(tiles.size(), 6);
    EXPECT_EQ(tiles[1], u"0.0%"_s);
    EXPECT_EQ(view->breakdownCard(), nullptr);
    EXPECT_EQ(view->productsTable(), nullptr);
    EXPECT_EQ(view->tileColumns(), 4);
}

TEST_F(DiscountAnalysisScreenTest, TheKindsShowInTheirColoursWideAndNarrow)
{
    storeProduct(u"P1"_s, u"عطر فرنسي"_s);
    // One line of 100,000 less a cart discount of 10,000 leaves the total of 90,000.
    Sale cart = makeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 90'000, 0, {{u"P1"_s, 100'000}});
    cart.cartLevelDiscountInPrimaryCurrency = 10'000;
    store(cart);
    Sale many = makeSale(u"S2"_s, iraqAt(QDate(2026, 5, 4), 12), 1'229'000, 0, {{u"P1"_s, 1'000}});
    // The total of 1,229,000 passed above fits only with this quantity: 1,234 × 1,000 less the
    // item discount of 5,000.
    many.items[0].quantity = 1234;
    many.itemLevelDiscountInPrimaryCurrency = 5'000;
    store(many);
    // Delivered but without a discount, so it adds no row of its own and the breakdown stays at
    // three.
    storeOrder(u"O1"_s, iraqAt(QDate(2026, 5, 5), 12), 20'000, OrderStatus::delivered);
    openScreen();
    DiscountAnalysisView *view = screen->view();
    ASSERT_EQ(view->content(), DiscountAnalysisView::Content::report);
    const QList<QStringList> rows = view->breakdownRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{u"خصم على الفاتورة"_s, u"1 مرة"_s, IraqiFormatter::formatIqd(10'000), u"#7B1FA2"_s}));
    EXPECT_EQ(rows[1][3], u"#1E88E5"_s);
    EXPECT_EQ(rows[2][3], u"#00897B"_s);
    EXPECT_EQ(rows[2][1], u"2 مرة"_s);
    QTableWidget *table = view->productsTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->item(0, 0)->text(), u"عطر فرنسي"_s);
    // The count is of discounted lines, one from each sale, and not of the 1,234 pieces.
    EXPECT_EQ(table->item(0, 2)->text(), u"2"_s);
    screenshot(*window, u"discount_analysis_wide"_s);
    // Resizing the open window must lay the tiles out again, from wide to two columns, without a
    // new load.
    window->resize(390, 1100);
    drainEvents();
    EXPECT_EQ(view->tileColumns(), 2);
    screenshot(*window, u"discount_analysis_narrow"_s);
}

TEST_F(DiscountAnalysisScreenTest, ACountOf1234ShowsWithItsSeparator)
{
    storeProduct(u"P1"_s, u"عطر فرنسي"_s);
    // These are 1,234 separate lines of the same product, because a single line with a large
    // quantity would count as one. They sum to 1,234,000, and the cart discount of 12,340, ten for
    // each line, leaves 1,221,660.
    const QList<std::pair<QString, double>> lines(1234, {u"P1"_s, 1'000});
    Sale sale = makeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 1'221'660, 0, lines);
    sale.cartLevelDiscountInPrimaryCurrency = 12'340;
    store(sale);
    openScreen();
    DiscountAnalysisView *view = screen->view();
    ASSERT_EQ(view->content(), DiscountAnalysisView::Content::report);
    QTableWidget *table = view->productsTable();
    ASSERT_NE(table, nullptr);
    // All the lines fold into one row, since they share a product id.
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), u"1,234"_s) << "each discounted line adds one, read with its separator";
}

TEST_F(DiscountAnalysisScreenTest, AFailedLoadShowsTheFixedMessageAndRetriesThisMonth)
{
    openScreen();
    DiscountAnalysisView *view = screen->view();
    // Switched on after the screen has opened, so the first load succeeds and the one started by
    // the chip fails.
    productsFail = true;
    QTest::mouseClick(view->chips()->chips()[1], Qt::LeftButton);
    for (int round = 0; round < 50 && view->content() == DiscountAnalysisView::Content::skeleton; ++round)
        settleScreen();
    ASSERT_EQ(view->content(), DiscountAnalysisView::Content::error);
    // The static cast checks nothing at run time; it relies on the assertion above that the error
    // content is showing.
    auto *error = static_cast<ErrorMessageWidget *>(view->errorView());
    EXPECT_EQ(error->messageLabel()->text(), u"حدث خطأ. يرجى التحقق من اتصالك بالإنترنت."_s);
    productsFail = false;
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    settleScreen();
    const std::shared_ptr<DiscountAnalysisController> c = container.read(discountAnalysisControllerProvider, kReportShop);
    // The retry goes back to the current month from 1 May and does not repeat the range of the
    // chip that failed.
    EXPECT_EQ(c->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1))) << "this month";
    EXPECT_EQ(view->content(), DiscountAnalysisView::Content::report);
}

// Days picked by hand select the custom chip, even though the range lies within the current month.
TEST_F(DiscountAnalysisScreenTest, APickedRangeMarksCustom)
{
    openScreen();
    screen->view()->pickDays(QDate(2026, 5, 5), QDate(2026, 5, 10));
    settleScreen();
    EXPECT_EQ(screen->view()->chips()->selected(), ReportQuickRange::custom);
}

TEST_F(DiscountAnalysisScreenTest, ItsHubRowOpensItWithItsFigures)
{
    storeProduct(u"P1"_s, u"عطر فرنسي"_s);
    Sale cart = makeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 90'000, 0, {{u"P1"_s, 100'000}});
    cart.cartLevelDiscountInPrimaryCurrency = 10'000;
    store(cart);
    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kReportShop};
    ReportScreens screens;
    // The hub gets a function in place of a finished screen, so the screen is created under the
    // parent passed to it when the row is opened.
    screens.byKey.insert(u"discount_analysis"_s, [this](QWidget *parent) -> QWidget * {
        return new DiscountAnalysisScreen(container, AppAccess{&shop, nullptr, nullptr}, parent);
    });
    Navigator navigator;
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
    navigator.push(hub);
    navigator.resize(900, 900);
    navigator.show();
    // The row may sit in either section. Only a collapsed one is clicked, so a section that is
    // already open is left as it is.
    for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_discount_analysis"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    // The root page, the hub and the opened report make three.
    ASSERT_EQ(navigator.depth(), 3);
    auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
    ASSERT_NE(guard, nullptr);
    // The pushed page is a role guard with the screen inside it. The member is set because
    // settleScreen reads it and openScreen was not called here. This screen belongs to the local
    // navigator, so the pointer must not be used after the test body ends.
    screen = qobject_cast<DiscountAnalysisScreen *>(guard->screen());
    ASSERT_NE(screen, nullptr);
    settleScreen();
    ASSERT_NE(screen->view(), nullptr);
    EXPECT_EQ(screen->view()->content(), DiscountAnalysisView::Content::report);
    screenshot(navigator, u"discount_analysis_from_hub"_s);
}

} // namespace
} // namespace norvale::test
