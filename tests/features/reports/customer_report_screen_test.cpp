// The customer report on an owner's machine over the embedded cloud, as the hub opens it.

#include "../suppliers/supplier_screens_machine.h"

#include "features/clients/data/client_local_records.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/online_store/domain/online_order.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/customer_report/customer_details_dialog.h"
#include "features/dashboard/wiring/app_report_screens.h"
#include "features/reports/presentation/customer_report/customer_report_screen.h"
#include "features/reports/presentation/customer_rfm/customer_rfm_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/sales/data/sale_local_records.h"
#include "shared/utils/shop_date_utils.h"
#include "support/capturing_file_export.h"
#include "support/xlsx_read_back.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

namespace norvale::test {
namespace {

// Seeds local storage with clients, sales and orders, then shows the report over them. The put
// helpers write straight into machine.local, and open() builds the screen from the container's own
// services with two of them replaced: exports end up in files and messages in notices, where a
// test reads them back. Rows have to be put before open() when the first load should find them.
// Dates are counted back from the fixture's clock, the same one the range test takes its "today"
// from.
class CustomerReportScreenTest : public SupplierScreensMachine {
protected:
    void putClient(const QString &id, const QString &name, double debt, std::optional<QString> phone = std::nullopt)
    {
        Client c(ownerUid, name, clock);
        // A fixed id in place of the constructor's, because putSale and putDeliveredOrder refer to
        // the client by it.
        c.id = id;
        c.debtInPrimaryCurrency = debt;
        c.phoneNumber = std::move(phone);
        ClientLocalRecords(*machine.local).saveClient(ownerUid, c);
    }
    // The sale is paid in full, so it leaves nothing owing; a debt that a test wants to see is set
    // on the client through putClient instead.
    void putSale(const QString &id, const QString &client, double total, double cost, qint64 daysAgo = 2)
    {
        Sale s;
        s.id = id;
        s.shopId = ownerUid;
        s.clientId = client;
        // Whole days of 86,400 seconds: the default of 2 puts the sale 172,800 seconds before the
        // clock's now.
        s.createdAt = clock.now().addSeconds(-daysAgo * 86400);
        s.totalInPrimaryCurrency = total;
        s.paidInPrimaryCurrency = total;
        s.costInPrimaryCurrency = cost;
        SaleLocalRecords(*machine.local).saveSale(ownerUid, s);
    }
    // Stored as an online order and not as a sale, so a client with nothing else shows how the
    // report treats orders alone. The date is one day before the clock's now.
    void putDeliveredOrder(const QString &id, const QString &client, double total)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = ownerUid;
        o.clientId = client;
        o.createdAt = clock.now().addSeconds(-86400);
        o.total = total;
        o.currency = u"IQD"_s;
        o.status = OrderStatus::delivered;
        machine.local->saveOnlineOrder(o.toLocalStorageMap());
    }
    // Three clients: a margin of a third, 1234.5 of sales, and one with a delivered order only.
    void threeClients()
    {
        // The only phone number among the three, so a search by phone can match this client alone.
        putClient(u"c1"_s, u"Ahmed"_s, 25000, u"07701234567"_s);
        putClient(u"c2"_s, u"زينب"_s, 0);
        putClient(u"c3"_s, u"علي"_s, 0);
        // Profit is 1500 - 1000 = 500, and 500 / 1500 gives the 33.3% in the table and the 33.33
        // in the export.
        putSale(u"s1"_s, u"c1"_s, 1500, 1000);
        // The half shows whether decimals survive: 1,234.5 in the table, 1234.50 in the exported
        // file.
        putSale(u"s2"_s, u"c2"_s, 1234.5, 0);
        putDeliveredOrder(u"o1"_s, u"c3"_s, 5000);
    }
    // The change callback runs after the capturing services are set and before the screen is
    // built, so a test can override either of them or any other service. The pointer comes back
    // once the first load has ended in a table or in the empty state; a failed wait is recorded
    // but does not stop the test.
    CustomerReportScreen *open(std::function<void(CustomerReportScreen::Services &)> change = {})
    {
        CustomerReportScreen::Services services = CustomerReportScreen::servicesOf(container());
        services.files = [this]() -> FileExportService * { return files.get(); };
        services.notify = [this](QWidget *, const QString &text, bool) { notices.append(text); };
        if (change)
            change(services);
        // The builder may hold services by reference because show() returns the finished screen,
        // so it has run before this local goes away.
        auto *screen = show<CustomerReportScreen>(
            [&services](QWidget *parent) { return new CustomerReportScreen(services, parent); }, QSize(1100, 780));
        EXPECT_TRUE(waitFor([screen] {
            return screen->content() == CustomerReportScreen::Content::table ||
                   screen->content() == CustomerReportScreen::Content::empty;
        }));
        settle(100);
        return screen;
    }
    // Reads the first column from top to bottom, so the result reflects the current sort and
    // filters as well as the clients themselves.
    static QStringList names(CustomerReportScreen *screen)
    {
        QStringList out;
        for (int r = 0; r < screen->table()->rowCount(); ++r)
            out.append(screen->table()->item(r, 0)->text());
        return out;
    }
    // The fixture keeps ownership: the service callback hands the screen a raw pointer, which is
    // valid only while this member lives.
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    QStringList notices;
};

// Takes the whole path by mouse instead of calling open(): the drawer's entry, the hub, the header
// of its additional section, then the report's row. The screen therefore runs with the services
// the app gives it, not with the capturing ones.
TEST_F(CustomerReportScreenTest, TheDrawersReportsHubOpensIt)
{
    threeClients();
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 860);
    auto *layout = new QHBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Set before the drawer is made, as the drawer's callback builds the chosen entry into this
    // navigator.
    navigator = new Navigator(window.get());
    auto *drawer = new DashboardDrawerNavigation({ownerAccess().shop, ownerAccess().employee, ownerAccess().account},
                                                 *table, [this](ScreenEntry entry, const QString &) {
                                                     navigator->setRoot(entry.build(navigator));
                                                 });
    drawer->setFixedWidth(240);
    layout->addWidget(drawer);
    layout->addWidget(navigator, 1);
    window->show();
    settle();
    QTest::mouseClick(drawer->entry(u"reports"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<ComprehensiveReportsScreen>() != nullptr; }));
    ComprehensiveReportsScreen *hub = top<ComprehensiveReportsScreen>();
    ASSERT_TRUE(waitFor([&] { return hub->view() == ComprehensiveReportsScreen::View::reports; }));
    QTest::mouseClick(hub->additionalSection()->header(), Qt::LeftButton);
    settle();
    auto *row = hub->findChild<ReportRow *>(u"reportRow_customer_report"_s);
    ASSERT_NE(row, nullptr);
    QStringList texts;
    for (QLabel *l : row->findChildren<QLabel *>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(u"الزبائن والديون"_s));
    QTest::mouseClick(row, Qt::LeftButton);
    CustomerReportScreen *screen = nullptr;
    // The hub can still be the top page just after the click, so it is ruled out by pointer. The
    // report is looked for among the page's descendants, which also works when the page is a
    // wrapper around it.
    ASSERT_TRUE(waitFor([&] {
        QWidget *page = navigator->topPage();
        screen = page && page != hub ? page->findChild<CustomerReportScreen *>() : nullptr;
        return screen != nullptr;
    }));
    ASSERT_TRUE(waitFor([&] { return screen->content() == CustomerReportScreen::Content::table; }));
    EXPECT_EQ(screen->titleBar()->title(), u"📈 تقرير العملاء"_s);
    EXPECT_EQ(names(screen), (QStringList{u"Ahmed"_s, u"زينب"_s, u"علي"_s}));
}

// One screen goes through sort, search and type filter in turn, and each step starts from the
// state the last one left. The sort by sales is never undone, so it still decides the row order
// when the details are opened.
TEST_F(CustomerReportScreenTest, TheTableTheMenusAndTheDetailsOfAClientWithOnlyOrders)
{
    threeClients();
    CustomerReportScreen *screen = open();
    ASSERT_EQ(screen->content(), CustomerReportScreen::Content::table);
    QTableWidget *t = screen->table();
    EXPECT_EQ(names(screen), (QStringList{u"Ahmed"_s, u"زينب"_s, u"علي"_s}));
    EXPECT_EQ(t->item(0, 1)->text(), u"1,500"_s);
    EXPECT_EQ(t->item(0, 2)->text(), u"500"_s);
    EXPECT_EQ(t->item(0, 3)->text(), u"33.3%"_s);
    // The debt is the one saved on the client; the sale itself was paid in full.
    EXPECT_EQ(t->item(0, 5)->text(), u"25,000"_s);
    EXPECT_EQ(t->item(1, 1)->text(), u"1,234.5"_s);
    // The delivered order accounts for this 1, as the client has no sale.
    EXPECT_EQ(t->item(2, 4)->text(), u"1"_s);
    shoot(window.get(), u"customer_report_table"_s);
    window->resize(390, 780);
    settle(100);
    shoot(window.get(), u"customer_report_table_narrow"_s);
    window->resize(1100, 780);
    settle(100);

    // Emitting the signal stands in for a user's choice without opening the popup. Index 2 sorts
    // by sales, highest first: 5000 from the order, then 1500, then 1234.5.
    Q_EMIT screen->sortMenu()->activated(2);
    drainEvents();
    EXPECT_EQ(names(screen), (QStringList{u"علي"_s, u"Ahmed"_s, u"زينب"_s}));
    // Typed with spaces while the stored number is 07701234567, so the match must not depend on
    // the spacing.
    typeInto(screen->searchField(), u"0770 123 4567"_s);
    drainEvents();
    EXPECT_EQ(names(screen), QStringList{u"Ahmed"_s});
    // The search has to go before the type filter is tried; otherwise the empty state below would
    // be reached with one client instead of three.
    screen->searchField()->clear();
    drainEvents();
    Q_EMIT screen->typeMenu()->activated(2);  // vip
    drainEvents();
    EXPECT_EQ(screen->content(), CustomerReportScreen::Content::empty);
    Q_EMIT screen->typeMenu()->activated(0);
    drainEvents();
    EXPECT_EQ(screen->table()->rowCount(), 3);

    // The client with only a delivered order.
    const int onlyOrders = static_cast<int>(names(screen).indexOf(u"علي"_s));
    CustomerDetailsDialog *dialog = screen->openDetails(onlyOrders);
    ASSERT_NE(dialog, nullptr);
    // Shown without a nested event loop, so the checks below can run while the dialog is open.
    dialog->show();
    EXPECT_EQ(dialog->headings(), (QStringList{u"ملخص المبيعات"_s, u"تحليل الربحية"_s, u"الاتجاهات الشهرية"_s}));
    const auto summary = dialog->rowsOf(u"ملخص المبيعات"_s);
    // Without a sale the details still hold these rows: one reads "not available", the next two
    // read zero.
    EXPECT_EQ(summary.at(3).second, u"غير متوفر"_s);
    EXPECT_EQ(summary.at(4).second, u"0"_s);
    EXPECT_EQ(summary.at(5).second, u"0.0%"_s);
    EXPECT_EQ(dialog->initial(), u"ع"_s);
    settle(100);
    shoot(dialog, u"customer_report_details"_s);
    QTest::mouseClick(dialog->footerClose(), Qt::LeftButton);
    drainEvents();
}

// On a phone's width nothing is cut or pushes the page wider: the chips wrap, the search takes a
// line of its own and the two menus share the next; a wide window keeps them on one line.
TEST_F(CustomerReportScreenTest, OnAPhonesWidthTheChipsAndToolsWrap)
{
    threeClients();
    CustomerReportScreen *screen = open();
    // Measured in the screen's coordinates, since y() is relative to each widget's own parent and
    // could not be compared between the chips, the search and the menus.
    const auto lineOf = [screen](const QWidget *w) { return w->mapTo(screen, QPoint(0, 0)).y(); };
    struct Row {
        int width;
        bool twoLines;
    };
    for (const Row row : {Row{390, true}, Row{1100, false}}) {
        SCOPED_TRACE(row.width);
        window->resize(row.width, 780);
        settle(100);
        // A layout whose minimum width exceeds the window's would force the page wider, which
        // shows here first.
        EXPECT_EQ(screen->width(), row.width);
        // Chips on the same line share one y, so the number of distinct values is the number of
        // lines.
        QSet<int> chipLines;
        for (const QPushButton *chip : screen->chips()->chips()) {
            chipLines.insert(lineOf(chip));
            // Below its size hint a chip would have to cut its text.
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
        }
        EXPECT_EQ(chipLines.size() > 1, row.twoLines);
        EXPECT_EQ(lineOf(screen->sortMenu()), lineOf(screen->typeMenu()));
        // Strictly above on the phone's width; on the wide window both y values are equal, so the
        // comparison is false, as twoLines is.
        EXPECT_EQ(lineOf(screen->searchField()) < lineOf(screen->sortMenu()), row.twoLines);
        for (const QWidget *tool : {static_cast<QWidget *>(screen->searchField()), static_cast<QWidget *>(screen->sortMenu()),
                                    static_cast<QWidget *>(screen->typeMenu())}) {
            // The tools may shrink below their preferred width, unlike the chips, but not below
            // their minimum.
            EXPECT_GE(tool->width(), tool->minimumSizeHint().width()) << tool->objectName().toStdString();
            EXPECT_GE(tool->mapTo(screen, QPoint(0, 0)).x(), 0) << tool->objectName().toStdString();
            EXPECT_LE(tool->mapTo(screen, QPoint(tool->width(), 0)).x(), screen->width()) << tool->objectName().toStdString();
        }
    }
    window->resize(390, 780);
    settle(100);
    shoot(window.get(), u"customer_report_wrapped_narrow"_s);
}

TEST_F(CustomerReportScreenTest, APickedRangeLeavesTheChipAsItWas)
{
    threeClients();
    CustomerReportScreen *screen = open();
    const ReportQuickRange before = screen->chips()->selected();
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // Every seeded row is 1 or 2 days old, so a range from 60 to 40 days ago holds none and the
    // empty state is certain.
    screen->pickRange(today.addDays(-60), today.addDays(-40));
    ASSERT_TRUE(waitFor([&] { return screen->content() == CustomerReportScreen::Content::empty; }));
    EXPECT_EQ(screen->chips()->selected(), before);
    // The picked date becomes the start of that day in Iraq, not midnight UTC or the current time
    // of day.
    EXPECT_EQ(screen->controller()->period()->first,
              Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(today.addDays(-60))));
    settle(100);
    shoot(window.get(), u"customer_report_empty"_s);
    window->resize(390, 780);
    settle(100);
    shoot(window.get(), u"customer_report_empty_narrow"_s);
    window->resize(1100, 780);
    // Nothing to export.
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    drainEvents();
    // With no rows the export service is not called at all; the user gets a message instead.
    EXPECT_EQ(files->calls, 0);
    EXPECT_EQ(notices.last(), u"ما في بيانات للتصدير"_s);
}

// Exports twice from one screen, first with a search and then without, to show that the file
// follows the rows and the order on screen.
TEST_F(CustomerReportScreenTest, TheExportOfTheShownRowsIsReadBack)
{
    threeClients();
    CustomerReportScreen *screen = open([](CustomerReportScreen::Services &s) {
        // A shop name with a slash and dots, which must not reach the file name, where they could
        // point to another folder.
        s.shopName = [](const QString &) { return u"a/../b"_s; };
    });
    Q_EMIT screen->sortMenu()->activated(2);  // sales, highest first
    drainEvents();
    typeInto(screen->searchField(), u"a"_s);  // "Ahmed" only: the Arabic names hold no "a"
    drainEvents();
    // Clicks export again while the first export is still asking; the count of 1 below shows that
    // the second click starts nothing.
    files->whileAsking = [&] { QTest::mouseClick(screen->exportButton(), Qt::LeftButton); };
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(files->calls, 1);
    EXPECT_FALSE(screen->isExporting());
    EXPECT_FALSE(files->name.contains(u'/'));
    EXPECT_FALSE(files->name.contains(u".."_s));
    EXPECT_TRUE(files->name.startsWith(u"تقرير_العملاء_"_s));
    EXPECT_EQ(notices.last(), u"✅ انتصدّر التقرير"_s);

    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"تقرير العملاء"_s);
    // Cells are counted from 1: row 1 holds the headers and the first client is in row 2.
    EXPECT_EQ(xlsxCell(book, 1, 1)[u"value"_s].toString(), u"اسم العميل"_s);
    EXPECT_EQ(xlsxCell(book, 1, 13)[u"value"_s].toString(), u"القيمة المستقبلية للعميل (العملة الأساسية)"_s);
    EXPECT_EQ(xlsxCell(book, 2, 1)[u"value"_s].toString(), u"Ahmed"_s);
    EXPECT_EQ(xlsxCell(book, 2, 4)[u"value"_s].toString(), u"normal"_s);
    // Amounts are written as text with two decimals and no thousands separator. toString() gives
    // an empty string for a JSON number, so this also checks the cell's type; the count in column
    // 8 is a real number.
    EXPECT_EQ(xlsxCell(book, 2, 5)[u"value"_s].toString(), u"1500.00"_s);
    EXPECT_EQ(xlsxCell(book, 2, 7)[u"value"_s].toString(), u"33.33"_s);
    EXPECT_EQ(xlsxCell(book, 2, 8)[u"value"_s].toDouble(), 1);
    // One row: the search holds (the next row is the footer, not a client).
    EXPECT_NE(xlsxCell(book, 3, 1)[u"value"_s].toString(), u"زينب"_s);
    EXPECT_NE(xlsxCell(book, 3, 1)[u"value"_s].toString(), u"علي"_s);

    // The 1234.5 of the other client, with the search cleared.
    files->whileAsking = nullptr;
    screen->searchField()->clear();
    drainEvents();
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    drainEvents();
    const QJsonObject all = readWithOpenpyxl(files->saved, folder);
    // The sort still holds: headers in row 1, then 5000, 1500 and 1234.5, which puts this client
    // in row 4.
    EXPECT_EQ(xlsxCell(all, 4, 1)[u"value"_s].toString(), u"زينب"_s);
    EXPECT_EQ(xlsxCell(all, 4, 5)[u"value"_s].toString(), u"1234.50"_s);
}

// Drives one screen through the shop's states by hand. The source is declared before the screen,
// which keeps a pointer to it, so it is destroyed after it.
TEST_F(CustomerReportScreenTest, TheShopStates)
{
    ManualShopSource shopSource(ShopState::loading());
    CustomerReportScreen::Services services = CustomerReportScreen::servicesOf(container());
    services.shop = &shopSource;
    CustomerReportScreen screen(services);
    EXPECT_EQ(screen.content(), CustomerReportScreen::Content::shopLoading);
    // The screen is never shown, so isVisible() would be false for everything; isVisibleTo() tells
    // whether the button would appear if the screen were.
    EXPECT_FALSE(screen.exportButton()->isVisibleTo(&screen));
    shopSource.setShopState(ShopState::failed());
    EXPECT_EQ(screen.content(), CustomerReportScreen::Content::shopFailed);
    shopSource.setShopState(ShopState::none());
    EXPECT_EQ(screen.content(), CustomerReportScreen::Content::noShop);
    EXPECT_FALSE(screen.rangeButton()->isVisibleTo(&screen));
    shopSource.setShopState(ShopState::of(ShopAccess{ownerUid, ownerUid, {}}));
    EXPECT_NE(screen.controller(), nullptr);
    EXPECT_TRUE(screen.exportButton()->isVisibleTo(&screen));
}

// The hub's "تصنيف الزبائن" opens the segments over this machine's clients and sales.
TEST_F(CustomerReportScreenTest, TheHubsSegmentsEntryOpensTheSegments)
{
    threeClients();
    const ReportScreens screens = appReportScreens(container(), ownerAccess());
    ASSERT_TRUE(screens.has(u"customer_rfm"_s));
    ASSERT_TRUE(screens.has(u"customer_report"_s));
    // The map holds builders, not screens; calling one with a parent makes the screen, just as the
    // hub would.
    auto *rfm = show<CustomerRfmScreen>([&](QWidget *parent) { return screens.byKey.value(u"customer_rfm"_s)(parent); },
                                        QSize(420, 800));
    ASSERT_NE(rfm, nullptr);
    ASSERT_TRUE(waitFor([rfm] { return rfm->content() == CustomerRfmScreen::Content::list; }));
    EXPECT_EQ(rfm->rows().size(), 2) << "the client with only an online order bought no sale";
    EXPECT_EQ(rfm->headerText(), u"الفترة: آخر 90 يوم"_s);
}

} // namespace
} // namespace norvale::test
