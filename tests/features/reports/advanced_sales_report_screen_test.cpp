/*
 * Runs the advanced sales report screen in a real window over the harness's stored sales, with a
 * shop state set by hand and a fake clock, and checks its page states, period, tabs, export and
 * toasts. A test seeds the stores first, then openScreen shows the screen, which asks services()
 * for its controller. The fixture keeps that same controller, so settleScreen can run the pending
 * reads and the test can look at the state behind the widgets. Exports end up in the capturing
 * file service and are read back as workbooks. The screenshot test takes the longer way, through
 * the hub and the navigator.
 */
#include "advanced_sales_report_harness.h"

#include "core/routing/navigator.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/advanced_sales_report/advanced_sales_export.h"
#include "features/reports/presentation/advanced_sales_report/advanced_sales_report_screen.h"
#include "features/reports/presentation/advanced_sales_report/sales_charts_section.h"
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"
#include "features/reports/presentation/advanced_sales_report/sales_summary_section.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "support/capturing_file_export.h"
#include "support/test_support.h"
#include "support/xlsx_read_back.h"

#include <QCalendarWidget>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// The feature map that opens the report. The tests pass an empty map in its place to get the
// locked page.
const QVariantMap kFeatureOn{{u"advancedReports"_s, true}};

// Googletest builds a new fixture for each test, so the shop state, the captured file and the
// window start afresh. What the screen is given by address or by capture lives in this object or
// in the harness below it, which is why the window has to go first.
class AdvancedSalesReportScreenTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        // The harness comes up before the widgets that will read from it.
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1280, 900);
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void TearDown() override
    {
        // The window goes before the harness: deleting it deletes the screens in its layout, which
        // hold a controller and a clock that belong to the harness.
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    // The sales table over services that print nothing and know no brand.
    static QWidget *detailsTableOf(AdvancedSalesReportController &controller, const ShopAccess &shop)
    {
        // The table wants a Shop, while the screen hands over a ShopAccess, so the id and the
        // currency are carried across and the other fields keep their defaults.
        Shop record;
        record.id = shop.id;
        record.primaryCurrency = shop.primaryCurrency;
        SalesDataTable::Services services;
        services.getBrand = [](QString, QString) -> QCoro::Task<std::optional<Brand>> { co_return std::nullopt; };
        services.getClient = [](QString, QString) { return std::optional<Client>(); };
        services.printReceipt = [](QPointer<QWidget>, Sale, std::optional<Client>) -> QCoro::Task<bool> {
            co_return false;
        };
        // Made without a parent: the screen places it among its tabs, and Qt then ties its
        // lifetime to the tab widget.
        return new SalesDataTable(controller, record, services);
    }

    // Wires a screen to the fixture. The lambdas capture this, so a screen made from the result
    // must not outlive the fixture.
    AdvancedSalesReportScreen::Services services()
    {
        AdvancedSalesReportScreen::Services s;
        s.shop = &shop;
        s.controllerFor = [this](const QString &shopId) {
            // The member is replaced at each call, so settleScreen works on the controller of the
            // screen opened last. It stays null until a screen asks for one.
            controller = std::make_shared<AdvancedSalesReportController>(shopId, sources());
            return controller;
        };
        // The clock is a member, not a heap object. The empty deleter lets it pass as a shared
        // pointer without being deleted when the last copy goes.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        s.files = [this]() -> FileExportService * { return &files; };
        s.detailsTable = &detailsTableOf;
        return s;
    }

    // Stores have to be seeded and the shop state set before this call, since the first load runs
    // inside it.
    AdvancedSalesReportScreen *openScreen()
    {
        auto *screen = new AdvancedSalesReportScreen(services());
        layout->addWidget(screen);
        // The window must be shown, because isVisible is false for each child of a hidden window
        // and many checks rest on it.
        window->show();
        // Puts the toasts on the fake clock, so that clock.advance moves them on without real
        // waiting.
        AppToast::of(window.get())->setClock(&clock);
        settleScreen();
        return screen;
    }

    // Events run first so that the screen can ask for its controller and start a load, then settle
    // finishes the load, then events run again to bring the result into the widgets.
    void settleScreen()
    {
        settleEvents();
        // With the shop still loading no controller has been made, and there is nothing to settle.
        if (controller)
            settle();
        settleEvents();
    }

    // The next read of the catalogue takes five seconds on the fake clock: the report loads.
    void delayNextProductRead()
    {
        // productWaits is indexed by the number of the read, so it is filled with zero waits up to
        // the next one. With one read done and an empty list, two zeros are added and the entry at
        // index 1 becomes the long wait.
        while (productWaits.size() <= productReads)
            productWaits.append(std::chrono::milliseconds(0));
        productWaits[productReads] = std::chrono::milliseconds(5000);
    }

    AppToast *toast() const { return AppToast::of(window.get()); }

    // Sales of May with the shop's clients: a loss of 250, a sale without a client, one of a
    // client not loaded, a client named "=1+1".
    void seedMay()
    {
        storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s);
        storeClient(u"C1"_s, u"علي"_s);
        storeClient(u"C2"_s, u"=1+1"_s);
        // Stores one sale at half past the given hour in Iraq, which is where 23:30:00 in the
        // export comes from. What is not paid becomes due: S3 with 30,500.5 and 20,000 paid owes
        // 10,500.5.
        const auto sale = [this](const QString &id, QDate day, int hour, double total, double cost,
                                 std::optional<QString> client, double paid) {
            Sale s = makeSale(id, iraqAt(day, hour, 30), total, cost);
            s.clientId = std::move(client);
            s.paidInPrimaryCurrency = paid;
            s.dueInPrimaryCurrency = total - paid;
            store(s);
        };
        sale(u"S1"_s, QDate(2026, 5, 2), 9, 12'000, 5'000, u"C1"_s, 12'000);
        sale(u"S2"_s, QDate(2026, 5, 4), 23, 1'000, 1'250, std::nullopt, 1'000);
        // C9 is never stored, so this sale names a client that the report cannot look up.
        sale(u"S3"_s, QDate(2026, 5, 6), 14, 30'500.5, 20'000, u"C9"_s, 20'000);
        sale(u"S4"_s, QDate(2026, 5, 8), 18, 7'000, 3'000, u"C2"_s, 7'000);
        sale(u"S5"_s, QDate(2026, 5, 11), 11, 45'000, 30'000, u"C1"_s, 45'000);
        sale(u"S6"_s, QDate(2026, 5, 15), 16, 22'000, 9'000, std::nullopt, 22'000);
        sale(u"S7"_s, QDate(2026, 5, 19), 10, 16'000, 7'500, u"C1"_s, 16'000);
        // Last month: outside the screen's first period.
        sale(u"OLD"_s, QDate(2026, 4, 25), 12, 99'000, 1'000, u"C1"_s, 99'000);
    }

    // The hub as the owner sees it, its row pressed, the screen on top.
    void shootFromHub(int width, const std::function<void(AdvancedSalesReportScreen *)> &ready, const QString &name)
    {
        // These sources are declared before the navigator and so outlive it, as the hub is given
        // their addresses.
        ManualEmployeeSource employee(EmployeeState::noRecord());
        ManualAccountSource account(kReportShop);
        ReportScreens screens;
        // The hub builds a report by its key, so the row pressed below makes this test's screen
        // over the fixture's services.
        screens.byKey.insert(u"advanced_sales"_s, [this](QWidget *parent) -> QWidget * {
            return new AdvancedSalesReportScreen(services(), parent);
        });
        Navigator navigator;
        navigator.setLayoutDirection(Qt::RightToLeft);
        // An empty page serves as the root: the root is depth 1, the hub 2 and the report 3, as
        // checked below.
        navigator.setRoot(new QWidget);
        auto *hub = new ComprehensiveReportsScreen({&shop, &employee, &account}, screens);
        navigator.push(hub);
        navigator.resize(width, 900);
        navigator.show();
        settleEvents();
        ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_advanced_sales"_s);
        // A failed ASSERT leaves this helper alone. The calling test goes on to its next shot,
        // still marked as failed.
        ASSERT_NE(row, nullptr);
        row->click();
        ASSERT_EQ(navigator.depth(), 3);
        // The page on top is the role guard, and the report screen has to be taken out of it.
        auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
        ASSERT_NE(guard, nullptr);
        auto *screen = qobject_cast<AdvancedSalesReportScreen *>(guard->screen());
        ASSERT_NE(screen, nullptr);
        // The load must be over before ready picks a tab, or the picture would show the skeleton.
        settleScreen();
        ready(screen);
        settleEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        // Makes the missing parent directories too. save would otherwise return false and fail the
        // check below.
        QDir().mkpath(dir);
        EXPECT_TRUE(navigator.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // Starts with the feature on and IQD as the currency. A test that needs another state sets it
    // before the screen opens, or while it is open to see the screen follow.
    ManualShopSource shop{ShopState::of(ShopAccess{kReportShop, kReportShop, kFeatureOn, u"IQD"_s})};
    // Takes the place of the save dialog: it keeps the name and the bytes, counts the calls and
    // refuses when accept is false.
    CapturingFileExport files;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it is not to be used after TearDown has reset it.
    QVBoxLayout *layout = nullptr;
    TempDir folder;
};

// One screen is taken through the shop's states and then through those of a load. The order
// matters, as pages shown earlier stay in the widget tree and can still be found.
TEST_F(AdvancedSalesReportScreenTest, TheBodyGoesThroughItsStatesInOrder)
{
    seedMay();
    // Set before the screen opens, so that no controller is asked for yet.
    shop.setShopState(ShopState::loading());
    AdvancedSalesReportScreen *screen = openScreen();
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::shopLoading);
    EXPECT_NE(screen->findChild<ReportSkeleton *>(), nullptr);
    EXPECT_EQ(screen->controller(), nullptr);

    shop.setShopState(ShopState::failed());
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::shopFailed);
    auto *failed = screen->findChild<ErrorMessageWidget *>();
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->retryButton(), nullptr) << "no retry for the shop";

    shop.setShopState(ShopState::none());
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::noShop);

    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    settleScreen();
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::featureOff);
    // findChildren also returns the labels of hidden pages, so the visible ones alone are
    // collected.
    QStringList shown;
    for (const QLabel *l : screen->findChildren<QLabel *>())
        if (l->isVisible())
            shown.append(l->text());
    EXPECT_TRUE(shown.contains(u"🔒"_s));
    EXPECT_TRUE(shown.contains(u"هذه الميزة غير مفعّلة"_s));
    EXPECT_FALSE(screen->exportButton()->isVisible()) << "the locked page has no actions";
    EXPECT_FALSE(screen->tabBar()->isVisible());

    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, kFeatureOn, u"IQD"_s}));
    settleEvents();
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::tabs);
    // The next load waits on the catalogue, then fails.
    delayNextProductRead();
    productsFail = true;
    QTest::keyClick(screen, Qt::Key_F5);
    // Events alone leave the delayed read waiting, which holds the body in its loading state. The
    // settle further down lets the read end in its failure.
    settleEvents();
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::loading);
    EXPECT_TRUE(screen->findChild<ReportTableSkeleton *>()->isVisible());
    EXPECT_TRUE(screen->tabBar()->isVisible()) << "the app bar keeps its tabs while loading";
    EXPECT_TRUE(screen->exportButton()->isVisible());

    settle();
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::error);
    ErrorMessageWidget *error = nullptr;
    // The message of the failed shop may still be in the tree, and findChild could return that
    // one, so the visible widget is looked for.
    for (ErrorMessageWidget *e : screen->findChildren<ErrorMessageWidget *>())
        if (e->isVisible())
            error = e;
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->retryButton(), nullptr);
    EXPECT_EQ(error->retryButton()->text(), u"إعادة المحاولة"_s);

    // The source has to work again before the retry is pressed, or the same error would come back.
    productsFail = false;
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::tabs);
    EXPECT_EQ(screen->controller()->state().sales.size(), 7);
}

TEST_F(AdvancedSalesReportScreenTest, ItOpensOnThisMonthAndLoadsThisMonthsIraqDays)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);
    const AdvancedSalesReportState &s = screen->controller()->state();
    EXPECT_EQ(s.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_EQ(s.endDate, ShopDateUtils::endOfDayIraq(kToday));
    // OLD is of 25 April, within thirty days of the clock's 20 May but before the month began. Its
    // absence shows which period was loaded.
    EXPECT_EQ(idsOf(s.sales).contains(u"OLD"_s), false) << "the controller's own thirty days gave way";
    // Offline: the figures are this machine's alone, and the screen says so.
    EXPECT_TRUE(screen->dataNotice()->isVisible());
}

TEST_F(AdvancedSalesReportScreenTest, ARangePickedByHandMarksCustomAndReloadsItsIraqDays)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    QTest::mouseClick(screen->rangeButton(), Qt::LeftButton);
    // A QPointer turns null if the dialog deletes itself on closing, where a plain pointer would
    // dangle.
    QPointer<DateRangePickerDialog> picker = screen->picker();
    ASSERT_FALSE(picker.isNull());
    EXPECT_EQ(picker->startDate(), QDate(2026, 5, 1)) << "the state's period is preselected";
    EXPECT_EQ(picker->endDate(), kToday);
    EXPECT_EQ(picker->endCalendar()->maximumDate(), kToday);
    EXPECT_EQ(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
    // The period crosses a month: it takes in OLD of 25 April and S1 of 2 May, and ends before S2
    // of 4 May.
    picker->setRange(QDate(2026, 4, 20), QDate(2026, 5, 2));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::custom);
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::custom);
    const AdvancedSalesReportState &s = screen->controller()->state();
    EXPECT_EQ(s.startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 4, 20)));
    EXPECT_EQ(s.endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 2)));
    EXPECT_EQ(idsOf(s.sales), (QStringList{u"S1"_s, u"OLD"_s}));
}

TEST_F(AdvancedSalesReportScreenTest, TheComparisonActionPressedTwiceRestoresTheSetting)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    // The setting is read rather than assumed, so the test holds whichever way the comparison
    // starts.
    const bool first = screen->controller()->state().showComparison;
    QTest::mouseClick(screen->comparisonButton(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->controller()->state().showComparison, !first);
    QTest::mouseClick(screen->comparisonButton(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->controller()->state().showComparison, first);
}

TEST_F(AdvancedSalesReportScreenTest, ShowingEveryGroupMovesToTheSalesDetailsTab)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    // The seven sales of May fall on seven different days, and grouped by day they make seven
    // groups.
    QToolButton *all = screen->summary()->showAllGroupsButton();
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(all->isVisible()) << "seven days: more than five groups";
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(screen->tabs()->currentIndex(), 2);
    EXPECT_NE(qobject_cast<SalesDataTable *>(screen->tabs()->currentWidget()), nullptr);
    EXPECT_EQ(screen->tabBar()->currentIndex(), 2);
    // A tab is not a widget of its own, so the click goes to the middle of its rectangle in the
    // bar. This is the way back: the bar now moves the pages, where before the page change moved
    // the bar.
    QTest::mouseClick(screen->tabBar(), Qt::LeftButton, {}, screen->tabBar()->tabRect(1).center());
    EXPECT_EQ(screen->tabs()->currentWidget(), screen->charts());
}

TEST_F(AdvancedSalesReportScreenTest, NothingToExportWhileLoadingOrWithoutSales)
{
    // No sales in the period.
    AdvancedSalesReportScreen *screen = openScreen();
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    EXPECT_EQ(toast()->message(), AdvancedSalesReportScreen::kNothingToExport);
    EXPECT_TRUE(toast()->waitingMessages().isEmpty());
    EXPECT_EQ(files.calls, 0);
    // Lets the first toast run out. The next part expects the same text, and a toast left standing
    // would satisfy it without a new one being shown.
    clock.advance(std::chrono::seconds(5));

    // Loading.
    seedMay();
    delayNextProductRead();
    screen->refresh();
    settleEvents();
    ASSERT_TRUE(screen->controller()->state().isLoading);
    // Called directly for its return value, which a click on the button would not give.
    EXPECT_FALSE(screen->_exportToExcel());
    EXPECT_EQ(toast()->message(), AdvancedSalesReportScreen::kNothingToExport);
    EXPECT_EQ(files.calls, 0);
}

TEST_F(AdvancedSalesReportScreenTest, TheExportIsTheFilteredSalesInTheTablesOrderAllAsText)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    screen->controller()->setSortField(SortableField::total); // ascending by total
    ASSERT_TRUE(screen->_exportToExcel());
    EXPECT_EQ(toast()->message(), AdvancedSalesReportScreen::kExportStarted);
    EXPECT_TRUE(files.name.startsWith(u"تقرير_المبيعات_المتقدم_20260520_1000"_s)) << files.name.toStdString();
    // The saved bytes are read by another library than the one under test, so the check covers the
    // file as a reader sees it.
    const QJsonObject book = readWithOpenpyxl(files.saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), AdvancedSalesExport::kSheet);
    // Cells are counted from 1 and the headers from 0, hence c - 1.
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(xlsxCell(book, 1, c)[u"value"_s].toString(), AdvancedSalesExport::headers()[c - 1]);
    const QList<Sale> order = screen->controller()->filteredAndSortedSales();
    ASSERT_EQ(order.size(), 7);
    for (int r = 0; r < 7; ++r) {
        // The header takes row 1, so the sale at index r sits in row r + 2. The type "s" is a
        // string cell, and it is expected of dates and amounts as well.
        for (int c = 1; c <= 8; ++c)
            EXPECT_EQ(xlsxCell(book, r + 2, c)[u"dataType"_s].toString(), u"s"_s) << "row " << r << " column " << c;
    }
    // Ascending totals: S2 (a loss of 250, no client) first, S5 last.
    EXPECT_EQ(xlsxCell(book, 2, 1)[u"value"_s].toString(), u"2026-05-04"_s);
    EXPECT_EQ(xlsxCell(book, 2, 2)[u"value"_s].toString(), u"23:30:00"_s);
    EXPECT_EQ(xlsxCell(book, 2, 3)[u"value"_s].toString(), AdvancedSalesExport::kNoClient);
    EXPECT_EQ(xlsxCell(book, 2, 4)[u"value"_s].toString(), u"1000.00"_s);
    EXPECT_EQ(xlsxCell(book, 2, 7)[u"value"_s].toString(), u"1250.00"_s);
    EXPECT_EQ(xlsxCell(book, 2, 8)[u"value"_s].toString(), u"-250.00"_s);
    EXPECT_EQ(xlsxCell(book, 3, 3)[u"value"_s].toString(), u"=1+1"_s) << "a name, never a formula";
    EXPECT_EQ(xlsxCell(book, 8, 1)[u"value"_s].toString(), u"2026-05-11"_s);
    // A client not among the loaded ones.
    QStringList clients;
    for (int r = 2; r <= 8; ++r)
        clients.append(xlsxCell(book, r, 3)[u"value"_s].toString());
    // By rising total the sales are S2, S4, S1, S7, S6, S3 and S5. S6 has no client and S3 names
    // the unknown C9, and both get the same label.
    EXPECT_EQ(clients, (QStringList{AdvancedSalesExport::kNoClient, u"=1+1"_s, u"علي"_s, u"علي"_s,
                                    AdvancedSalesExport::kNoClient, AdvancedSalesExport::kNoClient, u"علي"_s}));
    // S3: 30,500.5 paid 20,000.
    EXPECT_EQ(xlsxCell(book, 7, 4)[u"value"_s].toString(), u"30500.50"_s);
    EXPECT_EQ(xlsxCell(book, 7, 5)[u"value"_s].toString(), u"20000.00"_s);
    EXPECT_EQ(xlsxCell(book, 7, 6)[u"value"_s].toString(), u"10500.50"_s);
    // Profit is 30,500.5 less the cost of 20,000. It equals the due amount in column 6 because
    // cost and paid amount are the same in S3.
    EXPECT_EQ(xlsxCell(book, 7, 8)[u"value"_s].toString(), u"10500.50"_s);
}

TEST_F(AdvancedSalesReportScreenTest, FiltersThatKeepNothingGiveTheHeaderRowAlone)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    // No client has this id, so the filter empties the list while the seven loaded sales stay. The
    // export still runs, so it is refused for a period without sales but not for an empty filter
    // result.
    screen->controller()->setClientFilter(u"nobody"_s);
    ASSERT_TRUE(screen->_exportToExcel());
    const QJsonObject book = readWithOpenpyxl(files.saved, folder);
    EXPECT_EQ(xlsxCell(book, 1, 1)[u"value"_s].toString(), u"التاريخ"_s);
    // With a header alone maxRow is 1 and the loop does not run. If there are more rows, none may
    // begin with a date of 2026.
    for (int r = 2; r <= book[u"maxRow"_s].toInt(); ++r)
        EXPECT_FALSE(xlsxCell(book, r, 1)[u"value"_s].toString().startsWith(u"2026-"_s)) << "row " << r;
}

TEST_F(AdvancedSalesReportScreenTest, ACancelledSaveShowsTheServicesMessageThenTheFileNotMade)
{
    seedMay();
    AdvancedSalesReportScreen *screen = openScreen();
    files.accept = false;
    EXPECT_FALSE(screen->_exportToExcel());
    // The service was asked once, so the refusal came from the save and not from the check for
    // sales.
    EXPECT_EQ(files.calls, 1);
    EXPECT_EQ(toast()->message(), AdvancedSalesReportScreen::kExportStarted);
    EXPECT_EQ(toast()->waitingMessages(),
              (QStringList{AdvancedSalesExport::kFailed, AdvancedSalesReportScreen::kFileNotMade}));
    // The toasts queue up, and each step of four seconds ends the one on show and brings up the
    // next.
    clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(toast()->message(), AdvancedSalesExport::kFailed);
    clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(toast()->message(), AdvancedSalesReportScreen::kFileNotMade);
}

TEST_F(AdvancedSalesReportScreenTest, TheDateAndTimeColumnsAreIraqTime)
{
    storeSale(u"LATE"_s, iraqAt(QDate(2026, 5, 10), 23, 45), 5'000, 1'000);
    storeSale(u"EARLY"_s, iraqAt(QDate(2026, 5, 11), 0, 15), 6'000, 1'000);
    AdvancedSalesReportScreen *screen = openScreen();
    // Half an hour lies between the two sales. In UTC they are at 20:45 and 21:15 of 10 May, so
    // dates taken from UTC would put both on one day. The newer sale comes first by the default
    // sort.
    const QList<QVariantList> rows = AdvancedSalesExport::rows(*screen->controller());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), u"2026-05-11"_s);
    EXPECT_EQ(rows[0][1].toString(), u"00:15:00"_s);
    EXPECT_EQ(rows[1][0].toString(), u"2026-05-10"_s);
    EXPECT_EQ(rows[1][1].toString(), u"23:45:00"_s);
}

TEST_F(AdvancedSalesReportScreenTest, Screenshots)
{
    seedMay();
    // Two widths by three tabs give six pictures, each from a new hub and screen. The first tab at
    // 390 is saved as advanced_sales_tab1_390.png.
    for (const int width : {1280, 390}) {
        const QString w = QString::number(width);
        for (int tab = 0; tab < 3; ++tab) {
            shootFromHub(width, [tab](AdvancedSalesReportScreen *screen) { screen->tabs()->setCurrentIndex(tab); },
                         u"advanced_sales_tab"_s + QString::number(tab + 1) + u"_"_s + w);
        }
    }
    // Changed after the loop, as the shots before it need the feature on.
    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    shootFromHub(1280, [](AdvancedSalesReportScreen *screen) {
        EXPECT_EQ(screen->body(), AdvancedSalesReportScreen::Body::featureOff);
    }, u"advanced_sales_locked"_s);
}

} // namespace
} // namespace norvale::test
