/*
 * Drives the variant performance screen as a user would and checks what it shows. The screen gets
 * its controller from a provider container, where the fixture puts one fed by the harness's local
 * store, a map of variants and a test clock. A test seeds sales, opens the screen in a window,
 * lets events and clock run until loading ends, and then reads texts, sections and rows. Data must
 * be seeded before the load that should show it. Later tests cover a picked range, a retry, the
 * shop's states and the way in from the reports hub.
 */
#include "features/reports/presentation/variant_performance/variant_performance_screen.h"

#include "advanced_sales_report_harness.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/application/variant_performance_controller.h"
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
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// The cost is 60% of the price, so 15,000 costs 9,000.
CartItem variantLine(const QString &productId, const QString &variantId, double unitPrice, double quantity)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.variantId = variantId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, unitPrice}};
    item.costInPrimaryCurrency = unitPrice * 0.6;
    return item;
}

ProductVariant variantOf(const QString &id, const QString &productId, VariantAttributes attributes, int stock,
                         double price)
{
    ProductVariant v;
    v.id = id;
    v.productId = productId;
    v.shopId = kReportShop;
    v.attributes = std::move(attributes);
    v.stock = stock;
    v.pricesIqd = {{u"retail"_s, price}};
    return v;
}

// Holds the container, the shop's state and the window. The controller's sources look at the
// fixture's fields when called, so productsFail and variants can change while the screen is open.
class VariantPerformanceScreenTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        // The overrides have to be in place before a screen is opened, because that is when the
        // controller is first asked for. The clock is lent with an empty deleter, as the fixture
        // owns it.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWith(
            variantPerformanceControllerProvider,
            std::function<std::shared_ptr<VariantPerformanceController>(ProviderContainer &, const QString &)>(
                [this](ProviderContainer &, const QString &shop) {
                    VariantPerformanceController::Sources s;
                    s.products = [this](QString id) {
                        return productsAfter(&clock, std::chrono::milliseconds(0),
                                             ProductLocalRecords(*machine->local).getAllProducts(id), productsFail);
                    };
                    s.period = [this](QString id, QDateTime start, QDateTime end) {
                        return facts->loadSalesPeriod(std::move(id), std::move(start), std::move(end));
                    };
                    s.currentRate = [this] { return rate; };
                    s.localVariants = [this](QString productId, QString) { return variants.value(productId); };
                    // The cloud has no variants to offer, so whatever the screen shows comes from
                    // the local map.
                    s.variants = [](QString, QString) -> QCoro::Task<QList<ProductVariant>> { co_return {}; };
                    s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
                    return std::make_shared<VariantPerformanceController>(shop, std::move(s));
                }));
        // The shop has the advancedVariants feature on, which the path through the hub counts on.
        // A test that needs another state sets it before or after opening.
        shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {{u"advancedVariants"_s, true}}, u"IQD"_s}));
    }

    void TearDown() override
    {
        // The screen holds references to the container and the shop and works on the harness's
        // data, so it goes before the harness is taken down. After a test that opened no window
        // this does nothing.
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    // The width matters: the number of metric columns depends on it. The window owns the screen
    // through its parent, and the fixture's pointer merely looks on.
    VariantPerformanceScreen &openScreen(int width = 900)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new VariantPerformanceScreen(container, &shop, window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    // Runs at least four rounds, so that a load just asked for can begin before the body is
    // believed, and at most 300, which is 30 seconds of test time. It doesn't fail when loading
    // never ends; the checks that follow catch that. The shop's own loading is a different body
    // and doesn't hold it up.
    void settleScreen()
    {
        for (int round = 0; round < 300; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            if (screen->body() != VariantPerformanceScreen::Body::loading && round > 2)
                break;
        }
        drainEvents();
    }

    void storeVariantProduct(const QString &id, const QString &name)
    {
        Product p;
        p.id = id;
        p.shopId = kReportShop;
        p.name = name;
        p.hasVariants = true;
        p.createdAt = p.updatedAt = clock.now();
        ProductLocalRecords(*machine->local).saveProduct(kReportShop, p);
    }

    // Takes dinar lines only, since it adds their prices without a rate. The sale is paid in full
    // and stored at once, at noon Iraq time.
    void storeSaleOf(const QString &id, const QList<CartItem> &lines, QDate day)
    {
        Sale s;
        s.id = id;
        s.shopId = kReportShop;
        s.employeeId = kReportShop;
        s.createdAt = Timestamp::fromDateTime(iraqAt(day, 12));
        for (const CartItem &l : lines) {
            s.totalInPrimaryCurrency += l.totalPrice();
            s.costInPrimaryCurrency += l.totalCostPriceInPrimaryCurrency();
        }
        s.finalTotalAmount = s.paidInPrimaryCurrency = s.totalInPrimaryCurrency;
        s.items = lines;
        store(s);
    }

    // Two products of clothes with sizes and colours, one variant without a name, sold in May.
    void seedClothes()
    {
        storeVariantProduct(u"P1"_s, u"قميص قطن"_s);
        storeVariantProduct(u"P2"_s, u"فستان سهرة"_s);
        variants[u"P1"_s] = {variantOf(u"V1"_s, u"P1"_s, {{u"المقاس"_s, u"M"_s}, {u"اللون"_s, u"أزرق"_s}}, 6, 15'000),
                             variantOf(u"V2"_s, u"P1"_s, {{u"المقاس"_s, u"L"_s}, {u"اللون"_s, u"أبيض"_s}}, 0, 15'000),
                             variantOf(u"V3"_s, u"P1"_s, {}, 3, 12'000)};
        variants[u"P2"_s] = {variantOf(u"V4"_s, u"P2"_s, {{u"المقاس"_s, u"M"_s}, {u"اللون"_s, u"أحمر"_s}}, 2, 60'000)};
        // P1 sells 4 and 2 at 15,000 and later 1 at 12,000, in all 102,000 for 7 pieces. P2 sells
        // 3 at 60,000, or 180,000. The tests' shares are taken of these 10 pieces.
        storeSaleOf(u"S1"_s, {variantLine(u"P1"_s, u"V1"_s, 15'000, 4), variantLine(u"P1"_s, u"V2"_s, 15'000, 2)},
                    QDate(2026, 5, 4));
        storeSaleOf(u"S2"_s, {variantLine(u"P2"_s, u"V4"_s, 60'000, 3)}, QDate(2026, 5, 9));
        storeSaleOf(u"S3"_s, {variantLine(u"P1"_s, u"V3"_s, 12'000, 1)}, QDate(2026, 5, 12));
    }

    // The folder is set when the tests are built and made here if need be. A picture that can't be
    // written fails the test.
    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // Relies on the container handing back the controller the screen already uses for this shop,
    // so its state can be checked against what is shown.
    std::shared_ptr<VariantPerformanceController> controllerOf()
    {
        return container.read(variantPerformanceControllerProvider, kReportShop);
    }

    ProviderContainer container;
    ManualShopSource shop;
    QHash<QString, QList<ProductVariant>> variants;
    std::unique_ptr<QWidget> window;
    VariantPerformanceScreen *screen = nullptr;
};

TEST_F(VariantPerformanceScreenTest, NoVariantProductsShowZeroCountsFourZeroCardsAndTheEmptyBox)
{
    // A sale exists in the period, yet the cards stay at zero, because no product in the shop has
    // variants.
    storeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    openScreen();
    ASSERT_EQ(screen->body(), VariantPerformanceScreen::Body::report);
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);
    // The controller by itself would begin thirty days back; the screen asks for the month of its
    // selected chip instead.
    EXPECT_EQ(controllerOf()->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)))
        << "the first load is the highlighted month";
    const QStringList header = screen->headerLines();
    ASSERT_EQ(header.size(), 3);
    EXPECT_EQ(header[0], u"1/5/2026 - 20/5/2026"_s);
    EXPECT_EQ(header[1], u"0 منتج • 0 متغير"_s);
    EXPECT_EQ(screen->metricLabels(), (QStringList{u"الإيرادات"_s, u"الكميات المباعة"_s, u"المخزون الحالي"_s, u"معدل البيع"_s}));
    // With nothing sold and nothing in stock the rate shows as 0.0%, not as a failed division.
    EXPECT_EQ(screen->metricValues(), (QStringList{IraqiFormatter::formatIqd(0), u"0"_s, u"0"_s, u"0.0%"_s}));
    // Without groups the two sections are not created at all, while the four cards stay.
    EXPECT_EQ(screen->sizeSection(), nullptr);
    EXPECT_EQ(screen->colorSection(), nullptr);
    ASSERT_NE(screen->noProductsBox(), nullptr);
    EXPECT_EQ(screen->noProductsBox()->text(), VariantPerformanceScreen::kNoProducts);
    EXPECT_TRUE(screen->productRows().isEmpty());
}

TEST_F(VariantPerformanceScreenTest, TheFiguresShowWideAndNarrowWithAQuestionMarkForAnUnnamedVariant)
{
    seedClothes();
    openScreen(1000);
    ASSERT_EQ(screen->body(), VariantPerformanceScreen::Body::report);
    EXPECT_EQ(screen->metricColumns(), 4);
    EXPECT_EQ(screen->headerLines()[1], u"2 منتج • 4 متغير"_s);
    const QList<VariantProductRow *> rows = screen->productRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->title(), u"فستان سهرة"_s) << "the higher revenue first";
    EXPECT_EQ(rows[0]->subtitle(), u"1 متغير • 3 مباع"_s);
    // That is 60%, between the limits of 20 and 80.
    EXPECT_EQ(rows[0]->badgeText(), u"✓"_s) << "3 of 5 sold is healthy";
    // V3 has no attributes, so there is nothing to take an initial from.
    EXPECT_EQ(rows[1]->variantInitials(), (QStringList{u"M"_s, u"L"_s, u"?"_s}));
    EXPECT_TRUE(rows[1]->variantLines()[0].startsWith(u"M - أزرق|مخزون: 6 • سعر: "_s));
    ASSERT_NE(screen->sizeSection(), nullptr);
    // Size M joins V1 and V4: 4 + 3 sold, 6 + 2 in stock, 60,000 + 180,000 in revenue, and 7 of
    // the 10 pieces sold.
    EXPECT_EQ(screen->sizeLines().first(), u"M|بيع: 7 • مخزون: 8|"_s + IraqiFormatter::formatIqd(240'000) + u"|70.0% من المبيعات"_s);
    rows[1]->setExpanded(true);
    drainEvents();
    EXPECT_TRUE(rows[1]->isExpanded());
    screenshot(*window, u"variant_performance_wide"_s);
    window->resize(700, 900);
    // The columns are laid out anew while events are handled, so they can't be read straight after
    // the resize.
    drainEvents();
    EXPECT_EQ(screen->metricColumns(), 3);
    window->resize(390, 1400);
    drainEvents();
    EXPECT_EQ(screen->metricColumns(), 2);
    screenshot(*window, u"variant_performance_narrow"_s);
}

TEST_F(VariantPerformanceScreenTest, APickedRangeLoadsItsIraqDaysAndMarksCustom)
{
    seedClothes();
    storeSaleOf(u"LATE"_s, {variantLine(u"P1"_s, u"V1"_s, 15'000, 1)}, QDate(2026, 3, 7));
    // Late on 7 March, Iraq time: past midnight in UTC only three hours later.
    Sale late = makeSale(u"LATER"_s, iraqAt(QDate(2026, 3, 7), 23, 30), 15'000, 9'000);
    // The sale needs a line of a variant to count in this report; the line fits its total of
    // 15,000 and cost of 9,000.
    late.items = {variantLine(u"P1"_s, u"V1"_s, 15'000, 1)};
    store(late);
    openScreen();
    // The clothes sold in May lie outside these days, so the two sales of 7 March are all that can
    // count.
    screen->pickDays(QDate(2026, 3, 5), QDate(2026, 3, 7));
    settleScreen();
    const VariantPerformanceState &s = controllerOf()->state();
    EXPECT_EQ(s.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 5)));
    EXPECT_EQ(s.endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 3, 7)));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::custom);
    ASSERT_TRUE(s.report);
    // Both sales are on the last day, at 12:00 and 23:30. A period ending where that day begins
    // would give 0, and one ending in its afternoon 1.
    EXPECT_EQ(s.report->totals.totalSold, 2) << "the last picked day counts to its end";
    EXPECT_EQ(screen->headerLines()[0], u"5/3/2026 - 7/3/2026"_s);
}

TEST_F(VariantPerformanceScreenTest, TheRetryReloadsTheStatesPeriod)
{
    seedClothes();
    openScreen();
    // Set after opening, so May has loaded well and its report is still kept when the next load
    // fails. The screen must show the error all the same.
    productsFail = true;
    screen->pickDays(QDate(2026, 4, 2), QDate(2026, 4, 9));
    settleScreen();
    ASSERT_EQ(screen->body(), VariantPerformanceScreen::Body::error);
    // The products source looks at the flag when called, so it has to be cleared before the click.
    productsFail = false;
    auto *retry = static_cast<ErrorMessageWidget *>(screen->errorView())->retryButton();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->body(), VariantPerformanceScreen::Body::report);
    // The failed load left its days in the state, and the retry takes them from there; going back
    // to the chip's month would give 1 May.
    EXPECT_EQ(controllerOf()->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 4, 2)));
    EXPECT_EQ(controllerOf()->state().endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 4, 9)));
}

// Walks one open screen through the states of the shop. Changes reach it through the source, and
// the events have to be drained before its new body can be read.
TEST_F(VariantPerformanceScreenTest, TheShopsStatesComeBeforeTheReport)
{
    shop.setShopState(ShopState::loading());
    openScreen();
    EXPECT_EQ(screen->body(), VariantPerformanceScreen::Body::shopLoading);
    shop.setShopState(ShopState::none());
    drainEvents();
    EXPECT_EQ(screen->body(), VariantPerformanceScreen::Body::noShop);
    EXPECT_EQ(screen->shopMessage()->text(), VariantPerformanceScreen::kNoShop);
    shop.setShopState(ShopState::failed());
    drainEvents();
    EXPECT_EQ(screen->body(), VariantPerformanceScreen::Body::shopError);
    EXPECT_FALSE(screen->shopMessage()->text().isEmpty());
    EXPECT_EQ(screen->controller(), nullptr) << "no shop, no report";
}

TEST_F(VariantPerformanceScreenTest, ItsHubRowOpensItWithItsFiguresWhenTheFeatureIsOn)
{
    seedClothes();
    // The employee has no record and the account carries the shop's own id; with these two the
    // guard lets the page open.
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kReportShop};
    ReportScreens screens;
    // The key has to match the one in the row's object name below. The hub builds the screen
    // through this function when its row is opened, with the parent it passes in.
    screens.byKey.insert(u"variant_performance"_s, [this](QWidget *parent) -> QWidget * {
        return new VariantPerformanceScreen(container, &shop, parent);
    });
    // Declared after the sources the hub points to, so it is destroyed before them, and its pages
    // with it.
    Navigator navigator;
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
    navigator.push(hub);
    navigator.resize(900, 1000);
    navigator.show();
    // A click on an open section would close it, so only closed ones are clicked. Opening both
    // spares the test from knowing which one holds the row.
    for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_variant_performance"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    // The root, the hub and the page just opened.
    ASSERT_EQ(navigator.depth(), 3);
    auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
    ASSERT_NE(guard, nullptr);
    // The fixture's pointer is set to this screen so that settleScreen can watch it. It belongs to
    // the navigator here, and the fixture's window stays empty.
    screen = qobject_cast<VariantPerformanceScreen *>(guard->screen());
    ASSERT_NE(screen, nullptr);
    settleScreen();
    EXPECT_EQ(screen->body(), VariantPerformanceScreen::Body::report);
    ASSERT_EQ(screen->productRows().size(), 2);
    // The second row is P1, which has the lower revenue and three variants to show.
    screen->productRows()[1]->setExpanded(true);
    drainEvents();
    screenshot(navigator, u"variant_performance_from_hub"_s);
}

} // namespace
} // namespace norvale::test
