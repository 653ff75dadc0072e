/*
 * Drives the employee performance screen against stored sales, employee records and drawer
 * sessions, and checks what its widgets show. Each test stores its data first and then opens the
 * screen, because the load starts with the opening; settleScreen then moves the test clock until
 * the controller is idle. Widgets are found by object name and read through their dynamic
 * properties, so those names and properties are part of what the screen must keep. The last test
 * reaches the same screen through the reports hub and its role guard instead of a bare window.
 */
#include "features/reports/presentation/cashier_performance/cashier_performance_screen.h"

#include "cashier_performance_harness.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "features/sales/data/sale_local_records.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// Adds a widget container and a manual shop source to the harness. Either a plain window or a
// navigator owns the screen under test, and the raw screen pointer is what the helpers read.
class CashierPerformanceScreenTest : public CashierPerformanceHarness {
protected:
    void SetUp() override
    {
        CashierPerformanceHarness::SetUp();
        AppFonts::install();
        // The overrides go in before any screen exists, since a screen takes its clock and
        // controller from this container. The clock is shared without ownership because it belongs
        // to the harness.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWith(
            cashierPerformanceControllerProvider,
            std::function<std::shared_ptr<CashierPerformanceController>(ProviderContainer &, const QString &)>(
                [this](ProviderContainer &, const QString &shop) {
                    // The controller gets the harness's sources, so records stored by a test and
                    // read failures it asks for reach the screen.
                    return std::make_shared<CashierPerformanceController>(shop, cashierSources());
                }));
        // The shop is its own owner here: id and owner id are the same value. The hub test signs
        // in with that value to be let through as the owner.
        shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    }

    void TearDown() override
    {
        // The widgets go before the harness tears down, because the screen and its controller
        // still use the harness's clock and stored data. The screen pointer dangles after this.
        window.reset();
        navigator.reset();
        CashierPerformanceHarness::TearDown();
    }

    CashierPerformanceScreen &openScreen(int width = 1000, int height = 900)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The screen belongs to the window, and a second call would replace both.
        screen = new CashierPerformanceScreen(container, &shop, window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    void settleScreen()
    {
        // The first three rounds never end the loop, so a load that has not begun yet is not taken
        // for a finished one. The earliest exit is the fourth round, after 300 ms of test time.
        for (int round = 0; round < 300; ++round) {
            QCoreApplication::processEvents();
            if (screen->controller() && !screen->controller()->state().isLoading && round > 2)
                break;
            // Test time moves only here, at most 300 × 100 ms or 30 seconds. If the load is still
            // running then, the loop ends without failing and the caller's own checks have to
            // catch it.
            clock.advance(std::chrono::milliseconds(100));
        }
        drainEvents();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // The directory is made first, because saving an image does not create missing folders.
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    QList<QFrame *> cards() const
    {
        QList<QFrame *> out;
        for (QFrame *card : screen->findChildren<QFrame *>(u"cashierEmployeeCard"_s))
            out.append(card);
        // Child lookup follows the object tree, not the order on screen, so the cards are sorted
        // by the rank they carry. The first entry is then the best-placed employee.
        std::sort(out.begin(), out.end(),
                  [](QFrame *a, QFrame *b) { return a->property("rank").toInt() < b->property("rank").toInt(); });
        return out;
    }

    static QFrame *cardOf(const QList<QFrame *> &cards, const QString &id)
    {
        for (QFrame *card : cards) {
            if (card->property("employeeId").toString() == id)
                return card;
        }
        // Null means the employee has no card; callers that dereference the result straight away
        // rely on the card being there.
        return nullptr;
    }

    static QWidget *metric(QWidget *card, const QString &label)
    {
        for (QWidget *m : card->findChildren<QWidget *>(u"cashierEmpMetric"_s)) {
            // Metrics share one object name and differ only by label, so the visible Arabic label
            // is the key. A reworded label makes this return null.
            if (m->property("label").toString() == label)
                return m;
        }
        return nullptr;
    }

    QString tileValue(const QString &label) const
    {
        for (QWidget *tile : screen->findChildren<QWidget *>(u"cashierTotalsTile"_s)) {
            if (tile->property("label").toString() == label)
                return tile->property("value").toString();
        }
        // A missing tile gives an empty string, which no expected value equals, so the comparison
        // fails instead of crashing.
        return QString();
    }

    // Four people, one in each rating: 2000 sales at a full margin (80, excellent), one sale at a
    // full margin (60.01, good), one at a 20 % margin (40.01, average) and a drawer alone (35).
    void fourRatings()
    {
        SaleLocalRecords records(*machine->local);
        for (int i = 0; i < 2000; ++i) {
            // The days run from 1 to 19 May and the hours from 9 to 18, so all the sales fall
            // inside the month to date. With a cost of 0 each sale of 1,500 is all margin, and
            // 2000 of them make 3,000,000.
            Sale s = makeSale(QStringLiteral("X%1").arg(i), iraqAt(QDate(2026, 5, 1 + i % 19), 9 + i % 10), 1'500, 0);
            records.saveSale(kReportShop, sold(s, u"u1"_s, u"أحمد الكبير"_s));
        }
        storeSaleOf(u"G1"_s, u"u2"_s, iraqAt(QDate(2026, 5, 12), 11), 40'000, 0, u"زينب"_s);
        // 25,000 sold at a cost of 20,000 leaves 5,000, which is the 20 % margin.
        storeSaleOf(u"A1"_s, u"u3"_s, iraqAt(QDate(2026, 5, 13), 11), 25'000, 20'000, u"كرار"_s);
        addEmployee(u"u1"_s, u"أحمد الكبير"_s, u"Manager"_s);
        // This person has a record and a drawer session but no sale, so the row must come from the
        // session alone.
        addEmployee(u"u4"_s, u"ليلى"_s);
        addSession(u"D1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 2), 8), std::chrono::minutes(600), 0);
        addSession(u"D2"_s, u"u4"_s, iraqAt(QDate(2026, 5, 3), 8), std::chrono::minutes(480), 0);
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Navigator> navigator;
    // Not owned: the window or the navigator deletes it. Tests that bypass openScreen must set it
    // before calling settleScreen or cards.
    CashierPerformanceScreen *screen = nullptr;
};

TEST_F(CashierPerformanceScreenTest, NoRowsShowOnlyTheEmptyText)
{
    openScreen();
    EXPECT_EQ(screen->content(), CashierPerformanceScreen::Content::empty);
    EXPECT_TRUE(screen->emptyPage()->isVisible());
    // The report part is not built at all when there are no rows, which is stronger than being
    // hidden.
    EXPECT_EQ(screen->reportContent(), nullptr);
    bool found = false;
    for (QLabel *label : screen->emptyPage()->findChildren<QLabel *>())
        found = found || label->text() == u"لا توجد مبيعات في هذه الفترة"_s;
    EXPECT_TRUE(found);
    EXPECT_EQ(screen->findChild<QWidget *>(u"cashierPeriodBanner"_s), nullptr) << "no banner, chips or summary";
    EXPECT_EQ(screen->findChild<QWidget *>(u"cashierTotalsCard"_s), nullptr);
    EXPECT_EQ(screen->bar()->titleLabel()->text(), u"👥 أداء الموظفين"_s);
    EXPECT_EQ(screen->bar()->pickButton()->toolTip(), u"تغيير الفترة"_s);
}

TEST_F(CashierPerformanceScreenTest, TheRetryLoadsThisMonthWhateverPeriodFailed)
{
    storeSaleOf(u"S1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000);
    openScreen();
    // Only the next session read fails. The March load uses it up, and the retry can succeed.
    failingSessionReads = 1;
    // March differs from the opening period on purpose: a retry that repeated the failed range
    // would still show March and fail the checks below.
    screen->pickRange(QDate(2026, 3, 1), QDate(2026, 3, 31));
    settleScreen();
    ASSERT_EQ(screen->content(), CashierPerformanceScreen::Content::error);
    ASSERT_NE(screen->errorRetry(), nullptr);
    QTest::mouseClick(screen->errorRetry(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->controller()->state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_EQ(screen->content(), CashierPerformanceScreen::Content::report);
    const QLabel *period = screen->findChild<QLabel *>(u"cashierPeriod"_s);
    ASSERT_NE(period, nullptr);
    // The period ends on 20 May, the harness's current day, and not on the last day of the month.
    EXPECT_EQ(period->text(), u"2026/05/01 — 2026/05/20"_s);
}

TEST_F(CashierPerformanceScreenTest, ACardShowsTheRoleOnlyWhenTheRowHasOne)
{
    storeSaleOf(u"S1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 3), 12), 10'000, 4'000, u"حسن"_s);
    // This sale carries no seller name, while u1's sale does and u1 has no employee record. Each
    // row therefore has one source for its name, and only the recorded employee has a role.
    storeSaleOf(u"S2"_s, u"u2"_s, iraqAt(QDate(2026, 5, 4), 12), 5'000, 1'000);
    addEmployee(u"u2"_s, u"مريم"_s, u"Manager"_s);
    openScreen();
    const QList<QFrame *> shown = cards();
    ASSERT_EQ(shown.size(), 2);
    QFrame *noRecord = cardOf(shown, u"u1"_s);
    ASSERT_NE(noRecord, nullptr);
    EXPECT_EQ(noRecord->findChild<QLabel *>(u"cashierCardName"_s)->text(), u"حسن"_s);
    EXPECT_EQ(noRecord->findChild<QLabel *>(u"cashierCardRole"_s), nullptr);
    QFrame *withRecord = cardOf(shown, u"u2"_s);
    ASSERT_NE(withRecord->findChild<QLabel *>(u"cashierCardRole"_s), nullptr);
    EXPECT_EQ(withRecord->findChild<QLabel *>(u"cashierCardRole"_s)->text(), u"Manager"_s);
    // The tile keeps a dash even with two rows on screen; the number of employees appears only in
    // the heading over the cards.
    EXPECT_EQ(tileValue(u"عدد الموظفين"_s), u"—"_s) << "never a count";
    EXPECT_EQ(tileValue(u"إجمالي الفواتير"_s), u"2"_s);
    const QLabel *heading = screen->findChild<QLabel *>(u"cashierCardsHeading"_s);
    EXPECT_EQ(heading->text(), u"تفاصيل أداء الموظفين (2)"_s);
}

TEST_F(CashierPerformanceScreenTest, NinetyMinutesShowOneHourAndThePerHourFigureComesFromOneAndAHalf)
{
    // Three sales over 90 minutes give 3 / 1.5 = 2.0 an hour. Dividing by the shown whole hour
    // would give 3.0, so this tells the two apart. Two of the sales fall after the drawer closed
    // at 12:30 and still count.
    for (int i = 0; i < 3; ++i)
        storeSaleOf(QStringLiteral("S%1").arg(i), u"u1"_s, iraqAt(QDate(2026, 5, 3), 12 + i), 1'000, 0);
    addSession(u"D1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 3), 11), std::chrono::minutes(90), 0);
    openScreen();
    QFrame *card = cardOf(cards(), u"u1"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(metric(card, u"ساعات العمل"_s)->property("value").toString(), u"1 ساعة"_s);
    EXPECT_EQ(metric(card, u"مبيعات/ساعة"_s)->property("value").toString(), u"2.0"_s);
    EXPECT_EQ(metric(card, u"جلسات الصندوق"_s)->property("value").toString(), u"1"_s);
}

TEST_F(CashierPerformanceScreenTest, ADrawerDifferenceIsRedAndNoDifferenceGrey)
{
    // Neither person sells anything; a drawer session is enough for a card. One drawer is 5,000
    // short and the other is even.
    addSession(u"D1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 3), 8), std::chrono::minutes(60), -5'000);
    addSession(u"D2"_s, u"u2"_s, iraqAt(QDate(2026, 5, 4), 8), std::chrono::minutes(60), 0);
    openScreen(700, 1400);
    QWidget *short_ = metric(cardOf(cards(), u"u1"_s), u"فروقات الصندوق"_s);
    EXPECT_EQ(short_->property("value").toString(), u"-5,000 د.ع"_s);
    // The colour is read from a property as a QColor, so the check does not depend on how the
    // style sheet is written.
    EXPECT_EQ(short_->property("valueColor").value<QColor>(), QColor(0xE5, 0x39, 0x35));
    QWidget *even = metric(cardOf(cards(), u"u2"_s), u"فروقات الصندوق"_s);
    EXPECT_EQ(even->property("valueColor").value<QColor>(), QColor(0x9E, 0x9E, 0x9E));
    screenshot(*window, u"cashier_performance_differences"_s);
}

TEST_F(CashierPerformanceScreenTest, ASingleRowOfNoSalesIsTheBestEmployee)
{
    addEmployee(u"u4"_s, u"ليلى"_s);
    // One session without sales must lead to the report and not the empty page, and its row takes
    // the top banner with 0 dinars.
    addSession(u"D1"_s, u"u4"_s, iraqAt(QDate(2026, 5, 3), 8), std::chrono::minutes(60), 0);
    openScreen();
    ASSERT_EQ(screen->content(), CashierPerformanceScreen::Content::report);
    const QWidget *banner = screen->findChild<QWidget *>(u"cashierTopPerformer"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->property("employeeName").toString(), u"ليلى"_s);
    EXPECT_EQ(banner->findChild<QLabel *>(u"cashierTopSales"_s)->text(), u"0 د.ع"_s);
}

TEST_F(CashierPerformanceScreenTest, ItsHubRowOpensItAndTheCardsTakeTheirRatingsColours)
{
    // The data is stored before the hub exists, because the screen loads as soon as its row opens
    // it.
    fourRatings();
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    // The account equals the shop's owner id, so access is granted although there is no employee
    // record.
    ManualAccountSource account{kReportShop};
    ReportScreens screens;
    // Only this report has a factory, so it is the only one the hub can list.
    screens.byKey.insert(u"cashier_performance"_s, [this](QWidget *parent) -> QWidget * {
        return new CashierPerformanceScreen(container, &shop, parent);
    });
    navigator = std::make_unique<Navigator>();
    navigator->setLayoutDirection(Qt::RightToLeft);
    navigator->setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
    // The navigator takes over the hub, and the sources declared above must stay alive while it is
    // used. They are locals, so the navigator is not to be driven after this test's body.
    navigator->push(hub);
    navigator->resize(1100, 1700);
    navigator->show();
    // Sections start shut and a click toggles them, so an open one is left alone.
    for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_cashier_performance"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    auto *guard = qobject_cast<RoleGuard *>(navigator->topPage());
    ASSERT_NE(guard, nullptr);
    // The pushed page is the guard, and the report sits inside it. Setting the fixture's pointer
    // lets the shared helpers work on a screen that openScreen did not make.
    screen = qobject_cast<CashierPerformanceScreen *>(guard->screen());
    ASSERT_NE(screen, nullptr);
    settleScreen();
    ASSERT_EQ(screen->content(), CashierPerformanceScreen::Content::report);

    const QList<QFrame *> shown = cards();
    ASSERT_EQ(shown.size(), 4);
    // One employee for each rating. The matching net sales are 3,000,000, 40,000, 25,000 and 0, so
    // the cards also come in this order.
    const QList<std::tuple<QString, QString, QColor>> expected{
        {u"u1"_s, u"ممتاز"_s, QColor(0x22, 0xC5, 0x5E)},
        {u"u2"_s, u"جيد"_s, QColor(0x21, 0x96, 0xF3)},
        {u"u3"_s, u"متوسط"_s, QColor(0xFF, 0x6F, 0x00)},
        {u"u4"_s, u"يحتاج تحسين"_s, QColor(0xE5, 0x39, 0x35)},
    };
    for (const auto &[id, label, colour] : expected) {
        QFrame *card = cardOf(shown, id);
        ASSERT_NE(card, nullptr) << id.toStdString();
        EXPECT_EQ(card->property("ratingLabel").toString(), label);
        EXPECT_EQ(card->property("ratingColor").value<QColor>(), colour);
        // QColor::name() gives lowercase hex such as #22c55e, so the style sheet has to write the
        // colour in that form.
        EXPECT_TRUE(card->styleSheet().contains(colour.name())) << "the border takes the rating's colour";
    }
    EXPECT_EQ(shown.first()->property("employeeId").toString(), u"u1"_s) << "the highest net sales first";
    EXPECT_EQ(screen->findChild<QWidget *>(u"cashierTopPerformer"_s)->property("employeeName").toString(),
              u"أحمد الكبير"_s);
    auto *grid = screen->findChild<CashierTotalsGrid *>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 4);
    screenshot(*navigator, u"cashier_performance_from_hub"_s);

    navigator->resize(390, 2600);
    // The new width reaches the grid through pending layout events, so they must run before the
    // columns are read. The same grid object goes from four columns to two; it is not looked up
    // again.
    drainEvents();
    EXPECT_EQ(grid->columns(), 2);
    screenshot(*navigator, u"cashier_performance_narrow"_s);
}

} // namespace
} // namespace norvale::test
