// The supplier report, the supplier debts and the aged report on an owner's machine over the
// embedded cloud, as the hub opens them.

#include "../suppliers/supplier_screens_machine.h"

#include "features/brands/data/brand_local_records.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/reports/presentation/supplier_debt_aging/supplier_debt_aging_screen.h"
#include "features/reports/presentation/supplier_report/supplier_details_dialog.h"
#include "features/reports/presentation/supplier_report/supplier_report_screen.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"
#include "support/capturing_file_export.h"
#include "support/xlsx_read_back.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// Fills the embedded cloud with suppliers and orders dated back from the fixture's clock, then
// opens the report screen on the services of the app's container. The file export is swapped for
// one that captures the bytes, so that no save dialog appears.
class SupplierReportScreenTest : public SupplierScreensMachine {
protected:
    // The phone and the address may be missing, but the email and the type are filled in for each
    // supplier, so a test that wants a bare details section can't get it from here.
    void putSupplier(const QString &id, const QString &name, double debt, std::optional<QString> phone = std::nullopt,
                     std::optional<QString> address = std::nullopt)
    {
        Supplier s;
        s.name = name;
        s.phoneNumber = std::move(phone);
        s.address = std::move(address);
        s.email = u"info@"_s + id + u".iq"_s;
        s.supplierType = u"جملة"_s;
        s.debtInPrimaryCurrency = debt;
        s.createdAt = clock.now();
        s.updatedAt = clock.now();
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, ownerUid, u"suppliers"_s, id}),
                                                     s.toFirestore()));
    }
    // The order's total and its line costs are set independently. Just two products are known by
    // name: p1 is the tea, and whatever other id is given gets the sugar's name.
    void putOrder(const QString &id, const QString &supplierId, qint64 daysAgo, double total, double paid,
                  QList<std::pair<QString, double>> lines = {{u"p1"_s, 1000}})
    {
        PurchaseOrder o;
        o.orderNumber = u"PO-"_s + id;
        o.supplierId = supplierId;
        o.status = PurchaseOrderStatus::received;
        o.orderDate = clock.now().addSeconds(-daysAgo * 86400);
        o.createdAt = o.orderDate;
        o.updatedAt = o.orderDate;
        o.shopId = ownerUid;
        o.totalAmount = total;
        o.totalInPrimaryCurrency = total;
        o.paidInPrimaryCurrency = paid;
        for (const auto &[product, cost] : lines) {
            PurchaseOrderItem item;
            item.productId = product;
            item.productName = product == u"p1" ? u"شاي محمود"_s : u"سكر الأسرة"_s;
            item.quantity = 1;
            item.costPriceInPrimaryCurrency = cost;
            item.costPriceInTransactionCurrency = cost;
            o.items.append(item);
        }
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments({u"shops"_s, ownerUid, u"purchase_orders"_s, id}), o.toFirestore()));
    }
    // Three suppliers: two with orders this year, one without any.
    void threeSuppliers()
    {
        // The debts agree with the orders below: s1 buys 600,000 + 400,000 and pays 350,000 +
        // 400,000, which leaves 250,000, and s2 buys 90,000 and pays 50,000, which leaves 40,000.
        // The screen still reads the debt from the supplier, so changing an order alone does not
        // move it.
        putSupplier(u"s1"_s, u"شركة الرافدين"_s, 250000, u"07701234567"_s, u"بغداد - الكرادة"_s);
        putSupplier(u"s2"_s, u"مخازن دجلة"_s, 40000, u"07809998877"_s, u"البصرة"_s);
        putSupplier(u"s3"_s, u"مورد جديد"_s, 0);
        putOrder(u"o1"_s, u"s1"_s, 20, 600000, 350000, {{u"p1"_s, 11000}, {u"p2"_s, 1500}});
        putOrder(u"o2"_s, u"s2"_s, 3, 90000, 50000);
        // The tea is bought again 18 days after o1 and at 12,000 instead of 11,000, which gives
        // the details dialog a latest cost to choose.
        putOrder(u"o3"_s, u"s1"_s, 2, 400000, 400000, {{u"p1"_s, 12000}});
    }
    // Lets a test alter the services before the screen is built from them, then waits until the
    // load has ended in rows or in an error. A screen without a shop reaches neither state, so the
    // test of that case builds its screen itself.
    SupplierReportScreen *open(std::function<void(SupplierReportScreen::Services &)> change = {})
    {
        SupplierReportScreen::Services services = SupplierReportScreen::servicesOf(container());
        services.files = [this]() -> FileExportService * { return files.get(); };
        if (change)
            change(services);
        // The builder holds the local services by reference, so it has to run before this function
        // returns.
        auto *screen = show<SupplierReportScreen>(
            [&services](QWidget *parent) { return new SupplierReportScreen(services, parent); }, QSize(1100, 780));
        EXPECT_TRUE(waitFor([screen] { return screen->content() == SupplierReportScreen::Content::report ||
                                              screen->content() == SupplierReportScreen::Content::error; }));
        settle(100);
        return screen;
    }
    // Reads the first column from top to bottom, so comparing the result checks the sort order as
    // well as the search.
    static QStringList names(SupplierReportScreen *screen)
    {
        QStringList out;
        for (int r = 0; r < screen->table()->rowCount(); ++r)
            out.append(screen->table()->item(r, 0)->text());
        return out;
    }
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
};

TEST_F(SupplierReportScreenTest, TheDrawersReportsHubOpensIt)
{
    threeSuppliers();
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 860);
    auto *layout = new QHBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(window.get());
    // The drawer hands each chosen entry to this callback, and the entry builds its page with the
    // navigator as its parent. The test thus takes the same way in as a user and not a shortcut to
    // the screen.
    auto *drawer = new DashboardDrawerNavigation({ownerAccess().shop, ownerAccess().employee, ownerAccess().account},
                                                 *table, [this](ScreenEntry entry, const QString &) {
                                                     navigator->setRoot(entry.build(navigator));
                                                 });
    drawer->setFixedWidth(240);
    layout->addWidget(drawer);
    layout->addWidget(navigator, 1);
    window->show();
    settle();
    ASSERT_NE(drawer->entry(u"reports"_s), nullptr);
    QTest::mouseClick(drawer->entry(u"reports"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<ComprehensiveReportsScreen>() != nullptr; }));
    ComprehensiveReportsScreen *hub = top<ComprehensiveReportsScreen>();
    ASSERT_TRUE(waitFor([&] { return hub->view() == ComprehensiveReportsScreen::View::reports; }));
    // The supplier report is listed in the hub's additional section, so the section's header is
    // clicked before the row is used.
    QTest::mouseClick(hub->additionalSection()->header(), Qt::LeftButton);
    settle();
    auto *row = hub->findChild<ReportRow *>(u"reportRow_supplier_report"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->findChildren<QLabel *>().size() > 0);
    QStringList texts;
    for (QLabel *l : row->findChildren<QLabel *>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(u"التجار والمشتريات"_s));
    QTest::mouseClick(row, Qt::LeftButton);
    // The report opens as a page above the hub, behind the hub's access rule.
    SupplierReportScreen *screen = nullptr;
    // The screen is wrapped in a page of its own, hence the search among the page's children.
    // Until the push has happened the top page is still the hub, which is passed over.
    ASSERT_TRUE(waitFor([&] {
        QWidget *page = navigator->topPage();
        screen = page && page != hub ? page->findChild<SupplierReportScreen *>() : nullptr;
        return screen != nullptr;
    }));
    // The page and the row that opened it are named after the same report id, supplier_report,
    // each with its own prefix.
    EXPECT_EQ(navigator->topPage()->objectName(), u"reportPage_supplier_report"_s);
    ASSERT_TRUE(waitFor([&] { return screen->content() == SupplierReportScreen::Content::report; }));
    EXPECT_EQ(screen->titleBar()->title(), u"تقرير الموردين"_s);
    EXPECT_EQ(names(screen), (QStringList{u"شركة الرافدين"_s, u"مخازن دجلة"_s, u"مورد جديد"_s}));
}

TEST_F(SupplierReportScreenTest, TheTableTheCardsTheSearchAndTheEmptySearch)
{
    threeSuppliers();
    SupplierReportScreen *screen = open();
    ASSERT_EQ(screen->content(), SupplierReportScreen::Content::report);
    EXPECT_EQ(names(screen), (QStringList{u"شركة الرافدين"_s, u"مخازن دجلة"_s, u"مورد جديد"_s}));
    QTableWidget *t = screen->table();
    EXPECT_EQ(t->item(0, 1)->text(), u"جملة"_s);
    // Row 0 is s1. Its two orders add up to 600,000 + 400,000, and the next cells count 2 orders
    // and 2 products: the tea is in both orders but counts once.
    EXPECT_EQ(t->item(0, 2)->text(), u"1,000,000"_s);
    EXPECT_EQ(t->item(0, 3)->text(), u"2"_s);
    EXPECT_EQ(t->item(0, 4)->text(), u"2"_s);
    EXPECT_EQ(t->item(0, 5)->text(), u"250,000"_s);
    // The third supplier has no orders, so there is no last purchase date to show and a dash
    // stands in its place.
    EXPECT_EQ(t->item(2, 6)->text(), u"-"_s);
    // The cards sum the rows on show: 1,000,000 + 90,000 + 0 bought, and 250,000 + 40,000 + 0
    // owed.
    EXPECT_EQ(screen->purchasesCard()->text(), u"1,090,000 د.ع"_s);
    EXPECT_EQ(screen->countCard()->text(), u"3 مورد"_s);
    EXPECT_EQ(screen->outstandingCard()->text(), u"290,000 د.ع"_s);
    EXPECT_TRUE(screen->exportButton()->isVisible());
    shoot(window.get(), u"supplier_report_table"_s);

    // The sort menu.
    Q_EMIT screen->sortMenu()->activated(4);
    drainEvents();
    // Index 4 is the fifth option, the outstanding amount. The signal is sent by hand because a
    // combo box sends activated for a user's choice and not when code sets its index.
    EXPECT_EQ(screen->controller()->state().currentSortOption, SupplierSortOption::outstandingAmount);

    // A phone typed with blanks finds the stored digits; the cards follow the search.
    screen->searchField()->setFocus();
    typeInto(screen->searchField(), u"0770 123 4567"_s);
    drainEvents();
    EXPECT_EQ(names(screen), QStringList{u"شركة الرافدين"_s});
    // With one supplier left, the purchases fall from 1,090,000 to that supplier's 1,000,000. The
    // figures are those of the filtered rows, not of the whole report.
    EXPECT_EQ(screen->countCard()->text(), u"1 مورد"_s);
    EXPECT_EQ(screen->purchasesCard()->text(), u"1,000,000 د.ع"_s);
    screen->searchField()->clear();
    typeInto(screen->searchField(), u"البصرة"_s);
    drainEvents();
    EXPECT_EQ(names(screen), QStringList{u"مخازن دجلة"_s});

    // Nothing matches: the table gives way to the empty state; the chips, the field and the cards stay.
    screen->searchField()->clear();
    typeInto(screen->searchField(), u"لا أحد"_s);
    drainEvents();
    // The field has to stay in the empty state, with its text, or the user would have no way to
    // correct the search.
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_TRUE(screen->chips()->isVisible());
    EXPECT_TRUE(screen->searchField()->isVisible());
    EXPECT_EQ(screen->searchField()->text(), u"لا أحد"_s);
    EXPECT_TRUE(screen->countCard()->isVisible());
    EXPECT_EQ(screen->countCard()->text(), u"0 مورد"_s);
    settle(100);
    shoot(window.get(), u"supplier_report_empty_search"_s);
    window->resize(390, 780);
    settle(100);
    shoot(window.get(), u"supplier_report_empty_search_narrow"_s);
    // On a phone's width the chips go onto two lines rather than squeeze their labels.
    for (const QPushButton *chip : screen->chips()->chips())
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
    window->resize(1100, 780);

    // A range picked by hand starts afresh: every supplier, the search gone, the sort back.
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // The orders are 20, 3 and 2 days old, so all of them lie within the last 30 days and the rows
    // come out as in the first load. What differs afterwards is therefore due to the fresh start
    // and not to the new period.
    screen->pickRange(today.addDays(-30), today);
    ASSERT_TRUE(waitFor([&] { return !screen->controller()->state().isLoading; }));
    drainEvents();
    EXPECT_FALSE(screen->showsEmptyState());
    EXPECT_EQ(screen->searchField()->text(), QString());
    // The sort was moved to the outstanding amount earlier in this test. The menu's text is
    // checked beside the state, as the two are separate and could drift apart.
    EXPECT_EQ(screen->controller()->state().currentSortOption, SupplierSortOption::purchaseValue);
    EXPECT_EQ(screen->sortMenu()->currentText(), u"قيمة المشتريات"_s);
    EXPECT_EQ(names(screen), (QStringList{u"شركة الرافدين"_s, u"مخازن دجلة"_s, u"مورد جديد"_s}));
    EXPECT_EQ(screen->bannerShown(),
              u"الفترة: "_s + today.addDays(-30).toString(u"yyyy-MM-dd"_s) + u" إلى "_s + today.toString(u"yyyy-MM-dd"_s));
}

TEST_F(SupplierReportScreenTest, AOneDayPeriodShowsOneDateAndTheChipIsMarked)
{
    threeSuppliers();
    SupplierReportScreen *screen = open();
    // The first chip is today. It is picked by position, so a chip placed before it would make
    // this test press the wrong one.
    QPushButton *todayChip = screen->chips()->chips().at(0);
    QTest::mouseClick(todayChip, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->content() == SupplierReportScreen::Content::report; }));
    const QString today = ShopDateUtils::iraqDate(clock.now().toDateTime()).toString(u"yyyy-MM-dd"_s);
    // When the first and the last day are the same, the banner names the day once instead of
    // giving a range from a day to itself.
    EXPECT_EQ(screen->bannerShown(), u"الفترة: "_s + today);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(todayChip));
    // Nothing was bought today: every supplier with zeros.
    EXPECT_EQ(screen->countCard()->text(), u"3 مورد"_s);
    // The newest order is 2 days old, so today's purchases are 0, yet the three suppliers stay
    // listed.
    EXPECT_EQ(screen->purchasesCard()->text(), u"0 د.ع"_s);
}

TEST_F(SupplierReportScreenTest, TheDetailsDialogShowsItsSectionsAndBrandTags)
{
    threeSuppliers();
    // The order's lines carry no brand. The dialog gets from the product's id to its local record,
    // from there to the brand's id and then to the brand's name, so both records are saved before
    // the screen opens.
    Product sugar;
    sugar.id = u"p2"_s;
    sugar.name = u"سكر الأسرة"_s;
    sugar.brandId = u"b1"_s;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, sugar);
    Brand brand;
    brand.id = u"b1"_s;
    brand.name = u"الأسرة"_s;
    brand.shopId = ownerUid;
    BrandLocalRecords(*machine.local).saveBrand(ownerUid, brand);

    SupplierReportScreen *screen = open();
    // The argument is a row of the table as it is now sorted: row 0 is s1, the largest by
    // purchases.
    SupplierDetailsDialog *dialog = screen->openDetails(0);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), u"شركة الرافدين"_s);
    EXPECT_EQ(dialog->headings(), (QStringList{u"معلومات المورد"_s, u"إحصائيات المشتريات"_s, u"المنتجات والطلبات"_s,
                                               u"قائمة المنتجات"_s, u"المدفوعات"_s, u"الحالة المالية"_s}));
    const auto info = dialog->rowsOf(u"معلومات المورد"_s);
    ASSERT_GE(info.size(), 3);
    EXPECT_EQ(info.at(0).first, u"رقم الهاتف"_s);
    // 350,000 + 400,000 paid on the two orders of the period.
    EXPECT_EQ(dialog->rowsOf(u"المدفوعات"_s),
              (QList<std::pair<QString, QString>>{{u"المدفوعات في هذه الفترة (د.ع)"_s, u"750,000"_s}}));
    EXPECT_EQ(dialog->rowsOf(u"الحالة المالية"_s).at(0).second, u"250,000"_s);
    ASSERT_EQ(dialog->products().size(), 2);
    // The tea's latest cost is the later order's; it has no brand, the sugar has one.
    EXPECT_EQ(dialog->products().at(0).cost->text(), u"12,000"_s);
    // The brand may arrive after the dialog has opened, so the test waits for the sugar's tag
    // first. Checked before that, a hidden tag on the tea could just mean that the names were not
    // there yet.
    ASSERT_TRUE(waitFor([&] { return dialog->products().at(1).brand->isVisible(); }));
    EXPECT_EQ(dialog->products().at(1).brand->text(), u"🏤 الأسرة"_s);
    EXPECT_FALSE(dialog->products().at(0).brand->isVisible());
    settle(100);
    shoot(dialog, u"supplier_report_details"_s);
    QTest::mouseClick(dialog->closeButtonOfDialog(), Qt::LeftButton);
    drainEvents();

    // A supplier without orders has no product list.
    SupplierDetailsDialog *empty = screen->openDetails(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->headings().contains(u"قائمة المنتجات"_s));
    // The third row of the purchase figures has no value for a supplier without orders and shows a
    // dash, while the section itself stays.
    EXPECT_EQ(empty->rowsOf(u"إحصائيات المشتريات"_s).at(2).second, u"-"_s);
    empty->close();
}

TEST_F(SupplierReportScreenTest, TheExportHoldsEverySupplierAndIsReadBack)
{
    threeSuppliers();
    // The shop's name is given a slash and two dots on purpose. It becomes part of the file's
    // name, where those characters would be read as a path, so the checks below look for both.
    SupplierReportScreen *screen = open([](SupplierReportScreen::Services &s) {
        s.shopName = [](const QString &) { return u"متجر/../النور"_s; };
    });
    // The search does not narrow the file.
    typeInto(screen->searchField(), u"دجلة"_s);
    drainEvents();
    // A second press while the save dialog is up starts nothing.
    files->whileAsking = [&] { QTest::mouseClick(screen->exportButton(), Qt::LeftButton); };
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    drainEvents();
    // The hook clicks the button again while the first export is still waiting for its answer. A
    // count of 2 would mean that the second press got through to another dialog.
    EXPECT_EQ(files->calls, 1);
    EXPECT_FALSE(screen->isExporting());
    EXPECT_FALSE(files->name.contains(u'/'));
    EXPECT_FALSE(files->name.contains(u".."_s));
    EXPECT_TRUE(files->name.startsWith(u"Supplier_Report_"_s));
    EXPECT_TRUE(files->name.endsWith(u".xlsx"_s));

    // The file is read back with openpyxl, so it is judged by a reader other than the code that
    // wrote it. Cells are given as row and column counted from 1, with the headings in row 1 and
    // the suppliers from row 2.
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"تقرير الموردين"_s);
    EXPECT_EQ(xlsxCell(book, 1, 1)[u"value"_s].toString(), u"اسم المورد"_s);
    EXPECT_EQ(xlsxCell(book, 1, 8)[u"value"_s].toString(), u"الحالة"_s);
    EXPECT_EQ(xlsxCell(book, 2, 1)[u"value"_s].toString(), u"شركة الرافدين"_s);
    EXPECT_EQ(xlsxCell(book, 2, 4)[u"value"_s].toDouble(), 1000000);
    EXPECT_EQ(xlsxCell(book, 2, 5)[u"value"_s].toDouble(), 2);
    EXPECT_EQ(xlsxCell(book, 2, 6)[u"value"_s].toDouble(), 250000);
    EXPECT_EQ(xlsxCell(book, 2, 8)[u"value"_s].toString(), u"نشط"_s);
    // The search is still set to a word that this supplier does not match. Finding it in row 4
    // shows that the export takes the report's full list and not the rows on the screen.
    EXPECT_EQ(xlsxCell(book, 4, 1)[u"value"_s].toString(), u"مورد جديد"_s);
    EXPECT_EQ(xlsxCell(book, 4, 7)[u"value"_s].toString(), u"غير موجود"_s);
    // This supplier was saved with neither a phone nor an address. An empty cell may come back as
    // null or as an empty string, and both are accepted.
    EXPECT_EQ(xlsxCell(book, 4, 2)[u"value"_s].toVariant().isNull() || xlsxCell(book, 4, 2)[u"value"_s].toString().isEmpty(), true);

    // A cancelled save dialog.
    files->whileAsking = nullptr;
    // The hook was cleared just before, or it would press the button again during this second
    // export and disturb the count.
    files->accept = false;
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(files->calls, 2);
    // A dialog closed without a file is reported in the same way as an export that did not work,
    // so the user is not left thinking that a file was saved.
    EXPECT_EQ(toast(), u"ما اشتغل — تصدير التقرير"_s);
}

TEST_F(SupplierReportScreenTest, AReportThatCannotBeBuiltShowsTheErrorViewAndItsRetry)
{
    threeSuppliers();
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments({u"shops"_s, ownerUid, u"purchase_orders"_s, u"bad"_s}),
        {{u"supplierId"_s, u"s1"_s},
         {u"orderDate"_s, QVariant::fromValue(clock.now().addSeconds(-60))},
         {u"items"_s, QVariantList{QVariantMap{{u"productName"_s, u"بلا رقم"_s}}}}}));
    // The broken order is dated a minute ago, inside the period that the screen loads by itself.
    // Its line names a product but has no product id, and that one line is enough to fail the
    // whole report.
    SupplierReportScreen *screen = open();
    EXPECT_EQ(screen->content(), SupplierReportScreen::Content::error);
    EXPECT_TRUE(screen->errorView()->isVisible());
    EXPECT_FALSE(screen->exportButton()->isVisible());
    norvale::waitFor(cloud.trustedDatabase().deleteDocument(
        CloudPath::fromSegments({u"shops"_s, ownerUid, u"purchase_orders"_s, u"bad"_s})));
    // The retry runs the load again on the repaired data. It could not recover if the failed
    // attempt had been kept as a result.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->content() == SupplierReportScreen::Content::report; }));
    EXPECT_EQ(names(screen).size(), 3);
}

TEST_F(SupplierReportScreenTest, AShopRecordWithoutAShopSaysSo)
{
    ManualShopSource none(ShopState::none());
    SupplierReportScreen::Services services = SupplierReportScreen::servicesOf(container());
    services.shop = &none;
    // Built without open(), which waits for rows or an error and would report a failure here, as
    // no load takes place without a shop.
    auto *screen = show<SupplierReportScreen>([&services](QWidget *parent) { return new SupplierReportScreen(services, parent); });
    EXPECT_EQ(screen->content(), SupplierReportScreen::Content::noShop);
    EXPECT_FALSE(screen->exportButton()->isVisible());
    // The shop's state changes while the screen is open, and the screen has to follow at once:
    // nothing runs the event loop between this line and the check.
    none.setShopState(ShopState::failed());
    EXPECT_EQ(screen->content(), SupplierReportScreen::Content::shopFailed);
}

// ---- the supplier debts ----

class SupplierDebtAgingScreenTest : public SupplierReportScreenTest {
protected:
    // Opens the debts screen on the real supplier repository unless change puts another reader in
    // its place. It waits for the loading state to end and not for rows, so it also serves the
    // tests that expect an error, an empty list or no shop.
    SupplierDebtAgingScreen *openDebts(std::function<void(SupplierDebtAgingScreen::Services &)> change = {})
    {
        SupplierDebtAgingScreen::Services services{ownerAccess().shop, [this](QString shopId) {
            return container().read(supplierRepositoryProvider)->readAllSuppliers(std::move(shopId));
        }};
        if (change)
            change(services);
        auto *screen = show<SupplierDebtAgingScreen>(
            [&services](QWidget *parent) { return new SupplierDebtAgingScreen(services, parent); }, QSize(900, 700));
        EXPECT_TRUE(waitFor([screen] { return screen->content() != SupplierDebtAgingScreen::Content::loading; }));
        return screen;
    }
};

TEST_F(SupplierDebtAgingScreenTest, TheSuppliersOwedLargestFirstWithTheirShares)
{
    // The three debts add up to 1,000,000, which makes the shares easy to read: 50, 30 and 20
    // percent. They are saved out of order, so that the sorting has work to do. The supplier at 0
    // and the one at -5,000 must stay out of the total as well as the list; counting the credit
    // would give 995,000.
    saveSupplier(u"a"_s, u"المورد ج"_s, 200000);
    saveSupplier(u"b"_s, u"المورد أ"_s, 500000, u"07701234567"_s);
    saveSupplier(u"c"_s, u"المورد ب"_s, 300000);
    saveSupplier(u"d"_s, u"مسدد"_s, 0);
    saveSupplier(u"e"_s, u"له رصيد"_s, -5000);
    SupplierDebtAgingScreen *screen = openDebts();
    ASSERT_EQ(screen->content(), SupplierDebtAgingScreen::Content::rows);
    EXPECT_EQ(screen->totalValue()->text(), u"1,000,000 د.ع"_s);
    EXPECT_EQ(screen->countValue()->text(), u"3"_s);
    ASSERT_EQ(screen->cards().size(), 3);
    const QStringList expectedNames{u"المورد أ"_s, u"المورد ب"_s, u"المورد ج"_s};
    const QStringList expectedShares{u"50.0%"_s, u"30.0%"_s, u"20.0%"_s};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screen->cards().at(i).name->text(), expectedNames.at(i));
        EXPECT_EQ(screen->cards().at(i).share->text(), expectedShares.at(i));
    }
    EXPECT_EQ(screen->cards().at(0).amount->text(), u"500,000 د.ع"_s);
    EXPECT_TRUE(screen->cards().at(0).phone->isVisible());
    EXPECT_FALSE(screen->cards().at(1).phone->isVisible());
    // A share of 50.0% sets the bar to 500, so one step of the bar is a tenth of a percent, the
    // same precision as the text beside it.
    EXPECT_EQ(screen->cards().at(0).bar->value(), 500);
    settle(100);
    shoot(window.get(), u"supplier_debt_aging"_s);
    window->resize(390, 700);
    settle(100);
    shoot(window.get(), u"supplier_debt_aging_narrow"_s);
}

TEST_F(SupplierDebtAgingScreenTest, OneSupplierOwnsTheWholeBar)
{
    saveSupplier(u"a"_s, u"الوحيد"_s, 75000);
    SupplierDebtAgingScreen *screen = openDebts();
    ASSERT_EQ(screen->cards().size(), 1);
    EXPECT_EQ(screen->cards().at(0).share->text(), u"100.0%"_s);
    // Compared with the bar's own maximum, so the check holds whatever scale the bar uses. A
    // single debt divided by itself has to fill it exactly.
    EXPECT_EQ(screen->cards().at(0).bar->value(), screen->cards().at(0).bar->maximum());
}

TEST_F(SupplierDebtAgingScreenTest, AFailedReadIsAnErrorWithARetryAndNoShopIsSaid)
{
    bool failing = true;
    saveSupplier(u"a"_s, u"مورد"_s, 1000);
    // The reader looks at failing through a reference at each call, so the test can mend the
    // source between the first load and the retry. The exception is thrown inside a coroutine and
    // reaches the screen when it awaits the task, as a real failed read would.
    SupplierDebtAgingScreen *screen = openDebts([&failing, this](SupplierDebtAgingScreen::Services &s) {
        s.suppliers = [&failing, this](QString shopId) -> QCoro::Task<QList<Supplier>> {
            if (failing)
                throw AppError(u"ما انقرت بيانات الموردين"_s);
            co_return co_await container().read(supplierRepositoryProvider)->readAllSuppliers(shopId);
        };
    });
    EXPECT_EQ(screen->content(), SupplierDebtAgingScreen::Content::error);
    // The screen shows the message carried by the AppError itself and not a general text of its
    // own.
    EXPECT_EQ(screen->errorText()->text(), u"ما انقرت بيانات الموردين"_s);
    EXPECT_EQ(screen->retryButton()->text(), u"إعادة المحاولة"_s);
    failing = false;
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->content() == SupplierDebtAgingScreen::Content::rows; }));

    ManualShopSource none(ShopState::none());
    SupplierDebtAgingScreen *noShop = openDebts([&none](SupplierDebtAgingScreen::Services &s) { s.shop = &none; });
    EXPECT_EQ(noShop->content(), SupplierDebtAgingScreen::Content::noShop);
    QStringList texts;
    // findChildren also returns labels that are hidden, such as those of states not on show, so
    // the visible ones are picked out before the text is looked for.
    for (QLabel *l : noShop->findChildren<QLabel *>())
        if (l->isVisible())
            texts.append(l->text());
    EXPECT_TRUE(texts.contains(u"ما انتحمّلت بيانات المحل"_s));
}

TEST_F(SupplierDebtAgingScreenTest, NobodyOwedIsTheAllClearOnlyAfterARead)
{
    saveSupplier(u"a"_s, u"مسدد"_s, 0);
    SupplierDebtAgingScreen *screen = openDebts();
    // A supplier with a debt of 0 was read, and still the screen shows the empty state. A failed
    // read ends in the error state instead, so the good news is never given on the strength of
    // missing data.
    EXPECT_EQ(screen->content(), SupplierDebtAgingScreen::Content::empty);
}

// ---- the title bar ----

// The bar at the top of a pushed page, under the navigator's own back button: the title starts
// clear of the button in both reading directions, wide and on a phone's width.
TEST(ReportTitleBarTest, TheNavigatorsBackButtonLeavesTheTitleClear)
{
    // Two directions at two widths make four cases. The trace names the case in a failure, since
    // the same checks run in each of them.
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        for (const int width : {1000, 390}) {
            const bool rightToLeft = direction == Qt::RightToLeft;
            SCOPED_TRACE((rightToLeft ? "right to left, " : "left to right, ") + std::to_string(width));
            QWidget window;
            window.setLayoutDirection(direction);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *navigator = new Navigator(&window);
            layout->addWidget(navigator);
            // The root page is needed so that the page pushed below has something to go back to.
            navigator->setRoot(new QWidget);
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            auto *bar = new ReportTitleBar(u"📦 تقرير الموردين"_s, QColor(0x6A, 0x1B, 0x9A), page);
            // An action button takes room at the other end of the bar, so on the narrow width the
            // title is tested with less space than the whole bar.
            auto *action = new QPushButton(u"⬇"_s, bar);
            action->setFixedSize(40, 36);
            bar->actions()->addWidget(action);
            column->addWidget(bar);
            column->addStretch(1);
            navigator->push(page);
            window.resize(width, 240);
            window.show();
            drainEvents();
            drainEvents();
            QToolButton *back = navigator->backButton();
            ASSERT_TRUE(back->isVisible());
            // The button's geometry is in the navigator's coordinates and the title's is in the
            // bar's, so the button's corner is carried over before the two are compared. mapFrom
            // requires the navigator to be an ancestor of the bar, which holds once the page has
            // been pushed.
            const QRect backInBar(bar->mapFrom(navigator, back->geometry().topLeft()), back->size());
            const QRect title = bar->titleLabel()->geometry();
            EXPECT_FALSE(title.intersects(backInBar)) << "title " << title.x() << ".." << title.right() << ", back "
                                                      << backInBar.x() << ".." << backInBar.right();
            const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/suppliers"_s;
            QDir().mkpath(dir);
            // The direction and the width go into the file's name, so the four pictures do not
            // overwrite each other.
            EXPECT_TRUE(window.grab().save(QDir(dir).filePath(u"report_title_bar_%1_%2.png"_s.arg(
                rightToLeft ? u"rtl"_s : u"ltr"_s, QString::number(width)))));
        }
    }
}

} // namespace
} // namespace norvale::test
