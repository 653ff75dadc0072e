/*
 * Drives the tax report screen as a widget, over sales kept in the harness's local store and a
 * clock the tests move by hand. The fixture replaces the controller's provider, so the screen and
 * the tests read the same controller, fed from fixture fields. A test fills those fields, opens
 * the screen, lets the load settle, and then compares the view's texts and tables with worked
 * amounts. Fields such as productsFail and taxRate are read when a source is called, so a change
 * affects the next load and not a report already shown. The last test reaches the screen through
 * the reports hub instead of a bare window.
 */
#include "features/reports/presentation/tax_report/tax_report_screen.h"

#include "advanced_sales_report_harness.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/application/tax_report_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"
#include "support/test_support.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// Holds what the screen depends on: the provider container, the shop whose feature flag can be
// switched, and the data behind the controller's sources. The screen keeps using these, so they
// must live longer than the window.
class TaxReportScreenTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        // The harness owns the clock, so the pointer handed out never deletes it. The provider and
        // the controller get the same clock, which keeps their idea of today equal.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        // Must be in place before a screen or controller() first reads the provider.
        container.overrideWith(taxReportControllerProvider,
                               std::function<std::shared_ptr<TaxReportController>(ProviderContainer &, const QString &)>(
                                   [this](ProviderContainer &, const QString &shopId) {
                                       TaxReportController::Sources s;
                                       s.facts = facts;
                                       // productsFail is looked at on each call, so one controller
                                       // can fail a load and succeed on the retry.
                                       s.products = [this](QString id) {
                                           return productsAfter(&clock, std::chrono::milliseconds(0),
                                                                ProductLocalRecords(*machine->local).getAllProducts(id),
                                                                productsFail);
                                       };
                                       s.categories = [this](QString) { return categories; };
                                       s.installmentPayments = [this](QString, Timestamp, Timestamp) {
                                           return paymentsOf(installmentPayments, false);
                                       };
                                       s.taxRate = [this](const QString &) { return taxRate; };
                                       s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
                                       return std::make_shared<TaxReportController>(shopId, std::move(s));
                                   }));
    }

    void TearDown() override
    {
        // The screen is a child of the window and uses the container, the shop and the harness's
        // data, so it has to go before the harness takes its own parts down.
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    static ShopAccess shopWithTax(bool on)
    {
        return ShopAccess{kReportShop, kReportShop, {{u"taxTracking"_s, on}}, u"IQD"_s};
    }

    TaxReportScreen &openScreen(int width = 900, bool taxTracking = true)
    {
        // The shop comes first, so the screen is built with the flag already known.
        shop.setShopState(ShopState::of(shopWithTax(taxTracking)));
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new TaxReportScreen(container, AppAccess{&shop, nullptr, nullptr}, window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    // Asks the fixture's container for the report shop's controller, the one whose state the
    // screen's buttons change.
    std::shared_ptr<TaxReportController> controller() { return container.read(taxReportControllerProvider, kReportShop); }

    // Runs the event loop and the fake clock in turns until a load has finished, for at most 300
    // rounds of 100 ms, or 30 seconds of fake time. Running out of rounds is no failure here, so
    // the tests check the content themselves afterwards.
    void settleScreen()
    {
        for (int round = 0; round < 300; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            // The old report stays in the state during a reload and after a failed one, so
            // isLoading is what makes a second load wait. It also means that a failed reload ends
            // the loop.
            if (screen->view() && !controller()->state().isLoading && controller()->state().report)
                break;
        }
        // The state may be ready before the widgets have caught up, so the remaining events are
        // handled before a test reads them.
        drainEvents();
    }

    // Writes a picture for people to look at. It isn't compared with an earlier one; the check
    // fails only if the file can't be saved.
    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // A busy month: cash, card and credit sales in two categories, a return and instalments.
    void storeMonth()
    {
        storeProduct(u"P1"_s, u"عطر"_s, std::nullopt, std::nullopt, u"c1"_s);
        storeProduct(u"P2"_s, u"كريم"_s, std::nullopt, std::nullopt, u"c2"_s);
        Category perfumes;
        perfumes.id = u"c1"_s;
        perfumes.name = u"العطور"_s;
        Category skin;
        skin.id = u"c2"_s;
        skin.name = u"العناية بالبشرة"_s;
        categories = {perfumes, skin};
        // The lines add up to 250,000 and the cart discount of 20,000 brings the sale to 230,000.
        // This is the whole gap between the first two tiles.
        Sale cash = makeSale(u"S1"_s, iraqAt(QDate(2026, 5, 3), 12), 230'000, 0, {{u"P1"_s, 150'000}, {u"P2"_s, 100'000}});
        cash.cartLevelDiscountInPrimaryCurrency = 20'000;
        store(cash);
        Sale card = makeSale(u"S2"_s, iraqAt(QDate(2026, 5, 8), 18), 115'000, 0, {{u"P1"_s, 115'000}});
        // Replaces the payment makeSale gave the sale, so the full 115,000 counts as card.
        card.paymentMethods = {QVariantMap{{u"method"_s, u"card"_s}, {u"amount"_s, 115'000}}};
        store(card);
        Sale credit = makeSale(u"S3"_s, iraqAt(QDate(2026, 5, 12), 9), 57'500, 0, {{u"P2"_s, 57'500}});
        // With no payment and the whole amount due, the sale is pure credit.
        credit.paymentMethods = {};
        credit.dueInPrimaryCurrency = 57'500;
        store(credit);
        // Falls on the 14th, a day without sales, so the day table needs a row for a return alone.
        storeReturn(u"R1"_s, u"S2"_s, iraqAt(QDate(2026, 5, 14), 11), 23'000, 0);
        InstallmentPayment p;
        p.amount = 50'000;
        // Two payments of 50,000. They bring up the instalment note but are in none of the sales
        // or payment tiles.
        installmentPayments = {p, p};
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    // Not owned: the window or the navigator deletes it, so it is valid just as long as they are.
    TaxReportScreen *screen = nullptr;
    QList<Category> categories;
    std::optional<double> taxRate = 15.0;
};

TEST_F(TaxReportScreenTest, TheFeatureOffShowsOnlyTheLockedPage)
{
    // Sales are stored first, so the locked page can't be put down to a month without data.
    storeMonth();
    openScreen(900, false);
    ASSERT_NE(screen->gate(), nullptr);
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    // The view exists behind the lock and is merely hidden.
    EXPECT_FALSE(screen->view()->isVisible());
    auto *locked = screen->findChild<FriendlyEmptyState *>();
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->isVisible());
    EXPECT_EQ(locked->settings().emoji, u"🔒"_s);
    EXPECT_EQ(locked->settings().title, u"هذه الميزة غير مفعّلة"_s);
    EXPECT_EQ(locked->settings().message, u"فعّل الميزة من الإعدادات → الميزات الإضافية"_s);
    screenshot(*window, u"tax_report_locked"_s);

    // The flag changes under the open screen, and the gate must follow without the screen being
    // built again.
    shop.setShopState(ShopState::of(shopWithTax(true)));
    drainEvents();
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::child);
}

TEST_F(TaxReportScreenTest, BeforeItsFirstReportItShowsTheEmptyPageAndAnEmptyPeriodShowsZeros)
{
    // Built by hand because openScreen() waits for the report, which would skip the state this
    // test is after.
    shop.setShopState(ShopState::of(shopWithTax(true)));
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    screen = new TaxReportScreen(container, AppAccess{&shop, nullptr, nullptr}, window.get());
    layout->addWidget(screen);
    TaxReportView *view = screen->view();
    ASSERT_NE(view, nullptr);
    // Has to be checked before the window is shown and events run, as the first report arrives
    // after that.
    EXPECT_EQ(view->content(), TaxReportView::Content::empty) << "no report computed yet";
    auto *refresh = view->findChild<QPushButton *>(u"taxEmptyAction"_s);
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), u"تحديث"_s);

    window->show();
    settleScreen();
    ASSERT_EQ(view->content(), TaxReportView::Content::report);
    EXPECT_EQ(view->countLine()->text(), u"0 فاتورة • "_s + IraqiFormatter::formatIqd(0));
    const QStringList tiles = view->tileValues();
    ASSERT_EQ(tiles.size(), 6);
    // Tile 2 is left out because it holds the invoice count, a bare number and not an amount of
    // money.
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(tiles[i], IraqiFormatter::formatIqd(0)) << i;
    EXPECT_EQ(tiles[2], u"0"_s);
    // The optional parts are null when there is nothing to put in them, not empty tables.
    EXPECT_EQ(view->paymentCard(), nullptr);
    EXPECT_EQ(view->productsTable(), nullptr);
    EXPECT_EQ(view->dayTable(), nullptr);
    EXPECT_EQ(view->installmentNote(), nullptr);
    EXPECT_EQ(view->periodLine()->text(), u"2026/05/01 — 2026/05/20"_s) << "this month, the chips' first choice";
}

TEST_F(TaxReportScreenTest, AMonthShowsItsTilesTaxPaymentsCategoriesAndDaysWideAndNarrow)
{
    storeMonth();
    openScreen();
    TaxReportView *view = screen->view();
    ASSERT_EQ(view->content(), TaxReportView::Content::report);
    EXPECT_EQ(view->countLine()->text(), u"3 فاتورة • "_s + IraqiFormatter::formatIqd(422'500));
    // Before the discount 250,000 + 115,000 + 57,500 = 422,500, and after it 402,500. Then come
    // the count and the cash, credit and card parts, which add up to 402,500 again.
    EXPECT_EQ(view->tileValues(),
              (QStringList{IraqiFormatter::formatIqd(422'500), IraqiFormatter::formatIqd(402'500), u"3"_s,
                           IraqiFormatter::formatIqd(230'000), IraqiFormatter::formatIqd(57'500),
                           IraqiFormatter::formatIqd(115'000)}));
    // Tax is 15/115 of an amount that includes it: 402,500 gives 52,500, the 23,000 returned gives
    // 3,000, and 49,500 is left.
    EXPECT_EQ(view->taxTileValues(), (QStringList{IraqiFormatter::formatIqd(52'500), IraqiFormatter::formatIqd(3'000),
                                                  IraqiFormatter::formatIqd(49'500)}));
    const QList<QStringList> payments = view->paymentRows();
    ASSERT_EQ(payments.size(), 3);
    // The share is of the sales after discount: 230,000 / 402,500 = 57.1%.
    EXPECT_EQ(payments[0], (QStringList{u"نقدي"_s, IraqiFormatter::formatIqd(230'000) + u"   (57.1%)"_s}));
    EXPECT_EQ(payments[2][0], u"شبكة / بطاقة"_s);
    ASSERT_NE(view->installmentNote(), nullptr);
    QTableWidget *categories = view->productsTable();
    ASSERT_NE(categories, nullptr);
    ASSERT_EQ(categories->rowCount(), 2);
    EXPECT_EQ(categories->item(0, 0)->text(), u"العطور"_s);
    // The columns share the width 3 : 2 : 1.
    EXPECT_NEAR(categories->columnWidth(0), 1.5 * categories->columnWidth(1), 2);
    // Widths are whole pixels, and a pixel lost in the last column counts double here, hence the
    // wider tolerance.
    EXPECT_NEAR(categories->columnWidth(1), 2.0 * categories->columnWidth(2), 4);
    QTableWidget *days = view->dayTable();
    ASSERT_NE(days, nullptr);
    ASSERT_EQ(days->rowCount(), 4) << "three days of sales and the day of the return";
    // The newest row is the return's day. The row below it is the 12th, which had no return and
    // shows a dash instead of a zero.
    EXPECT_EQ(days->item(0, 0)->text(), u"2026/05/14"_s);
    EXPECT_EQ(days->item(0, 3)->text(), IraqiFormatter::formatIqd(23'000));
    EXPECT_EQ(days->item(1, 3)->text(), u"—"_s);
    EXPECT_EQ(view->tileColumns(), 3);
    EXPECT_NE(view->dataNotice(), nullptr) << "offline: this machine's figures";
    screenshot(*window, u"tax_report_wide"_s);
    // The same screen is resized, not reopened, so this also checks that the tiles go from three
    // columns to two while it is showing.
    window->resize(390, 2200);
    drainEvents();
    EXPECT_EQ(view->tileColumns(), 2);
    screenshot(*window, u"tax_report_narrow"_s);
}

TEST_F(TaxReportScreenTest, WithoutARateThereAreNoTaxTiles)
{
    storeMonth();
    // Set before the screen opens because the load reads it. A rate of zero leaves the tax card
    // out altogether, not with zeros in it.
    taxRate = 0.0;
    openScreen();
    ASSERT_EQ(screen->view()->content(), TaxReportView::Content::report);
    EXPECT_EQ(screen->view()->taxCard(), nullptr);
    EXPECT_TRUE(screen->view()->taxTileValues().isEmpty());
}

TEST_F(TaxReportScreenTest, TheQuarterFromTheMenuKeepsTheChip)
{
    openScreen();
    TaxReportView *view = screen->view();
    EXPECT_EQ(view->menuButton()->menu()->actions().size(), 2);
    EXPECT_EQ(view->monthAction()->text(), u"هذا الشهر"_s);
    EXPECT_EQ(view->quarterAction()->text(), u"هذا الربع"_s);
    // May lies in the quarter that starts on 1 April, and the period still ends today, not at the
    // quarter's end.
    view->quarterAction()->trigger();
    settleScreen();
    EXPECT_EQ(controller()->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 4, 1)));
    // The menu changes the period without touching the chips, so the chip and the period line may
    // differ.
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::thisMonth);
    EXPECT_EQ(view->periodLine()->text(), u"2026/04/01 — 2026/05/20"_s);
}

TEST_F(TaxReportScreenTest, AFailedLoadShowsTheErrorOverTheOldReportAndRetriesTheStatesRange)
{
    storeMonth();
    openScreen();
    TaxReportView *view = screen->view();
    // The first load has already succeeded, so there is an old report for the error to cover.
    productsFail = true;
    view->pickDays(QDate(2026, 5, 5), QDate(2026, 5, 10));
    settleScreen();
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::custom);
    ASSERT_EQ(view->content(), TaxReportView::Content::error);
    ASSERT_TRUE(controller()->state().report) << "the old report stays underneath";
    // The cast isn't checked at run time, so it depends on the error content asserted above.
    auto *error = static_cast<ErrorMessageWidget *>(view->errorView());
    EXPECT_EQ(error->messageLabel()->text(), u"صار خطأ — حاول مرة ثانية"_s);
    productsFail = false;
    // The retry must load 5 to 10 May again. Falling back to the month would give three invoices,
    // while this range leaves out the sales of the 3rd and the 12th.
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    settleScreen();
    ASSERT_EQ(view->content(), TaxReportView::Content::report);
    EXPECT_EQ(controller()->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 5)));
    EXPECT_EQ(controller()->state().endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 10)));
    EXPECT_EQ(controller()->state().report->summary.invoiceCount, 1) << "the card sale of the 8th alone";
}

TEST_F(TaxReportScreenTest, TwentyFiveCategoriesAndFortyDaysShowTwentyAndThirtyOneRows)
{
    // One product for each category, so the number of categories with sales follows from the
    // products sold.
    for (int c = 0; c < 25; ++c) {
        const QString id = QStringLiteral("P%1").arg(c);
        storeProduct(id, id, std::nullopt, std::nullopt, QStringLiteral("c%1").arg(c));
    }
    for (int d = 0; d < 40; ++d) {
        // The 40 sales go round the 25 products: the first 15 are sold twice and the other 10
        // once, so no category is left without a sale.
        const QString product = QStringLiteral("P%1").arg(d % 25);
        store(makeSale(QStringLiteral("S%1").arg(d), iraqAt(kToday.addDays(-d), 12), 1'000.0 * (d + 1), 0, {{product, 0}}));
    }
    openScreen();
    // Both ends count, so 39 days back gives 40 days. The month the screen opens with wouldn't
    // reach the oldest sales.
    screen->view()->pickDays(kToday.addDays(-39), kToday);
    settleScreen();
    TaxReportView *view = screen->view();
    ASSERT_EQ(view->content(), TaxReportView::Content::report);
    ASSERT_EQ(controller()->state().report->categories.size(), 25);
    ASSERT_NE(view->productsTable(), nullptr);
    // The report above holds all 25 categories, so the limit of 20 is the table's and the state
    // loses nothing.
    EXPECT_EQ(view->productsTable()->rowCount(), 20);
    ASSERT_NE(view->dayTable(), nullptr);
    EXPECT_EQ(view->dayTable()->rowCount(), 31);
    EXPECT_EQ(view->dayTable()->item(0, 0)->text(), kToday.toString(u"yyyy/MM/dd"_s)) << "newest first";
}

TEST_F(TaxReportScreenTest, ItsHubRowOpensItWithItsFiguresOrItsLock)
{
    storeMonth();
    for (const bool on : {true, false}) {
        // Set before the hub is built, so the hub and the screen it opens see the same flag.
        shop.setShopState(ShopState::of(shopWithTax(on)));
        ManualEmployeeSource employee{EmployeeState::noRecord()};
        ManualAccountSource account{kReportShop};
        ReportScreens screens;
        // The hub calls this when the row is opened and passes the parent, which then owns the
        // screen.
        screens.byKey.insert(u"tax_report"_s, [this](QWidget *parent) -> QWidget * {
            return new TaxReportScreen(container, AppAccess{&shop, nullptr, nullptr}, parent);
        });
        // Lives for one round of the loop and takes its pages with it. The sources are declared
        // before it, so they outlive those pages.
        Navigator navigator;
        navigator.setLayoutDirection(Qt::RightToLeft);
        navigator.setRoot(new QWidget);
        auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
        navigator.push(hub);
        navigator.resize(900, 1400);
        navigator.show();
        // A click toggles a section, so one that is already open must be left alone or its rows
        // would be hidden.
        for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
            if (!section->isExpanded())
                QTest::mouseClick(section->header(), Qt::LeftButton);
        ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_tax_report"_s);
        ASSERT_NE(row, nullptr);
        row->click();
        // The root, the hub and the report's page.
        ASSERT_EQ(navigator.depth(), 3);
        auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
        ASSERT_NE(guard, nullptr);
        // The page on top is the guard, so the screen is taken out of it. It has to be stored in
        // the field because settleScreen() reads it there.
        screen = qobject_cast<TaxReportScreen *>(guard->screen());
        ASSERT_NE(screen, nullptr);
        settleScreen();
        ASSERT_NE(screen->view(), nullptr);
        if (on) {
            EXPECT_EQ(screen->view()->content(), TaxReportView::Content::report);
            screenshot(navigator, u"tax_report_from_hub"_s);
        } else {
            // The row opens the page even with the feature off, and the lock is shown there by the
            // screen's own gate.
            EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
            navigator.resize(390, 760);
            drainEvents();
            screenshot(navigator, u"tax_report_locked_from_hub"_s);
        }
        // The navigator is about to delete the screen, so the field is cleared to keep the next
        // round from using the old pointer.
        screen = nullptr;
    }
}

} // namespace
} // namespace norvale::test
