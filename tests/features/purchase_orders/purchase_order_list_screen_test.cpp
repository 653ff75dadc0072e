// The purchase order list driven with QTest on the offscreen platform over the embedded backend:
// the feature and role gates, the supplier search and its empty pages, the cards following the
// stored orders, a card opening its order, and the Iraq day of the cards.

#include "features/purchase_orders/purchase_till.h"
#include "features/products/zone_guard.h"

#include "features/purchase_orders/presentation/purchase_order_list_screen.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/friendly_empty_state.h"
#include "support/capturing_file_export.h"
#include "support/screen_walker.h"
#include "support/xlsx_read_back.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimeZone>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// Orders are written straight into the till's local store and the list is expected to follow them.
// The detail and new-order pages are callbacks that only record having been called, and shop,
// employee and account are sources a test can change before or after open().
class PurchaseOrderListScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        till = std::make_unique<PurchaseTill>(cloud, kShop);
        till->machine.setOnline(false);
        // An empty map has no "purchaseOrders" key, which counts as switched on.
        setShop(QVariantMap{});
    }
    void TearDown() override
    {
        // The theme still points at the screen, so it is released before the screen is destroyed.
        theme.follow(nullptr);
        screen.reset();
    }
    void setShop(const QVariantMap &features)
    {
        shop.setShopState(ShopState::of({kShop, kShop, features}));
    }
    PurchaseOrderListScreen *open(QSize size = {1280, 800})
    {
        PurchaseOrderListScreen::Services services;
        services.orders = till->orders;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.shop = &shop;
        services.employee = &employee;
        services.account = &account;
        services.detailPage = [this](PurchaseOrder order, QWidget *parent) -> QWidget * {
            // Keeps the order that was handed over, so a test can tell which card was opened and
            // not only that one was.
            opened.append(order);
            auto *page = new QLabel(u"تفاصيل"_s, parent);
            return page;
        };
        services.files = files;
        services.clock = &clock;
        services.newOrderPage = [this](QWidget *parent) -> QWidget * {
            ++newOrders;
            return new QLabel(u"جديد"_s, parent);
        };
        // Opening again replaces the earlier list, so a test that loops over several cases gets a
        // fresh screen in each pass.
        screen = std::make_unique<PurchaseOrderListScreen>(services);
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(size);
        theme.follow(screen.get());
        screen->show();
        settle();
        return screen.get();
    }
    void settle()
    {
        // The condition is never true, so the wait lasts its full 400 ms. Events still queued
        // after that are handled by the call below.
        till->machine.runUntil([] { return false; }, std::chrono::milliseconds(400));
        QCoreApplication::processEvents();
    }
    // The default date falls in December 2025. Orders that must sort above it are given a later
    // one.
    QString store(const QString &id, const QString &supplierName, std::optional<QString> attachment = std::nullopt,
                  Timestamp date = Timestamp::fromMillis(1'765'000'000'000))
    {
        PurchaseOrder order = orderFor(u"s1"_s, {{10, 0, 1000}});
        order.id = id;
        // Drops the first letter of the id, so "o1" gives a number ending in 1. Ids are expected
        // to be one letter followed by digits.
        order.orderNumber = u"طلب-"_s + id.mid(1);
        order.supplierName = supplierName;
        order.attachmentImageUrl = attachment;
        order.orderDate = date;
        QVariantMap entry = order.toFirestore();
        // The local store receives a single map, so the id is put in beside the order's Firestore
        // fields.
        entry.insert(u"id"_s, id);
        till->machine.local->savePurchaseOrder(kShop, entry);
        return id;
    }
    QString emptyTitle()
    {
        // The pointer is null while cards are shown, so an empty title stands for "no empty page".
        FriendlyEmptyState *empty = screen->emptyState();
        return empty ? empty->titleLabel()->text() : QString();
    }
    QStringList shownIds()
    {
        QStringList ids;
        // An order without an id still adds an empty entry, so it shows up in a comparison instead
        // of vanishing.
        for (const PurchaseOrder &o : screen->shownOrders())
            ids.append(o.id.value_or(QString()));
        return ids;
    }
    void type(const QString &text)
    {
        // Clears first, so the new text replaces the old search instead of being added to it.
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), text);
        settle();
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<PurchaseTill> till;
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    ThemeController theme;
    std::unique_ptr<PurchaseOrderListScreen> screen;
    QList<PurchaseOrder> opened;
    int newOrders = 0;
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
};

TEST_F(PurchaseOrderListScreenTest, FollowsTheFeatureAsTheDrawerDoes)
{
    // Only a stored false switches the feature off. A missing key and a value that is not a
    // boolean both leave the list open.
    const struct {
        const char *name;
        QVariantMap features;
        bool listed;
    } rows[] = {
        {"switched off", {{u"purchaseOrders"_s, false}}, false},
        {"no key", {}, true},
        {"switched on", {{u"purchaseOrders"_s, true}}, true},
        {"not a boolean", {{u"purchaseOrders"_s, u"no"_s}}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        setShop(row.features);
        open();
        EXPECT_EQ(screen->featureGate()->showing() == FeatureGate::Showing::child, row.listed);
        QLabel *off = screen->findChild<QLabel *>(u"purchaseOrdersOff"_s);
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->text(), PurchaseOrderListScreen::kFeatureOff);
        // The label exists in every case, so its presence proves nothing and visibility is what is
        // compared.
        EXPECT_EQ(off->isVisibleTo(screen.get()), !row.listed);
        // The field may be missing altogether when the gate is closed, so the pointer is tested
        // before it is used.
        EXPECT_EQ(screen->searchField() && screen->searchField()->isVisibleTo(screen.get()), row.listed);
    }
}

TEST_F(PurchaseOrderListScreenTest, OnlyOwnersAndManagersSeeTheList)
{
    // "Inventory Manager" is refused although it contains the word manager, so a role that merely
    // resembles an admitted one does not pass. A record that is still loading is refused as well,
    // so nothing is shown before the role is known.
    const struct {
        const char *name;
        EmployeeState employee;
        std::optional<QString> account;
        bool admitted;
    } rows[] = {
        {"owner without a record", EmployeeState::noRecord(), kShop, true},
        {"manager", EmployeeState::withRole(u"manager"_s, kShop), u"emp1"_s, true},
        {"cashier", EmployeeState::withRole(u"cashier"_s, kShop), u"emp1"_s, false},
        {"Inventory Manager", EmployeeState::withRole(u"Inventory Manager"_s, kShop), u"emp1"_s, false},
        {"no record, not the owner", EmployeeState::noRecord(), u"emp1"_s, false},
        {"record still loading", EmployeeState::loading(), u"emp1"_s, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        employee.setEmployeeState(row.employee);
        account.setAccountId(row.account);
        open();
        EXPECT_EQ(screen->roleGuard()->decision() == AccessDecision::allow, row.admitted);
        // For a refused user the search field is not merely hidden: it does not exist.
        EXPECT_EQ(screen->searchField() != nullptr, row.admitted);
    }
}

TEST_F(PurchaseOrderListScreenTest, EmptyShopAndSearchPages)
{
    open();
    EXPECT_EQ(emptyTitle(), PurchaseOrderListScreen::kEmptyTitle);

    store(u"o1"_s, u"ABC Trading"_s);
    store(u"o2"_s, u"شركة النور"_s);
    store(u"o3"_s, u"Best Foods"_s);
    settle();
    EXPECT_EQ(emptyTitle(), QString());
    EXPECT_EQ(screen->shownOrders().size(), 3);

    // Lower-case letters find "ABC Trading", so the search ignores case.
    type(u"abc"_s);
    EXPECT_EQ(shownIds(), QStringList{u"o1"_s});
    // A leading blank is kept: only names holding a blank before "f" match.
    type(u" f"_s);
    EXPECT_EQ(shownIds(), QStringList{u"o3"_s});
    // Arabic arrives as a keyboard's input method commits it: the whole word at once.
    screen->searchField()->setText(u"النور"_s);
    settle();
    EXPECT_EQ(shownIds(), QStringList{u"o2"_s});
    type(u"xyz"_s);
    EXPECT_TRUE(shownIds().isEmpty());
    // An empty search result has its own title, distinct from that of a shop without orders.
    EXPECT_EQ(emptyTitle(), PurchaseOrderListScreen::kNoMatchTitle);
    // The search narrows the cards, never the orders held.
    EXPECT_EQ(screen->allOrders().size(), 3);
    screen->searchField()->clear();
    settle();
    EXPECT_EQ(screen->shownOrders().size(), 3);
}

TEST_F(PurchaseOrderListScreenTest, CardsFollowTheStoreAndOpenTheirOrder)
{
    store(u"o1"_s, u"مورد أ"_s);
    open();
    ASSERT_EQ(shownIds(), QStringList{u"o1"_s});
    // An order stored while the list is shown (a save here, a merge from the cloud) appears.
    store(u"o2"_s, u"مورد ب"_s, std::nullopt, Timestamp::fromMillis(1'766'000'000'000));
    settle();
    ASSERT_EQ(shownIds(), (QStringList{u"o2"_s, u"o1"_s})) << "newest order date first";

    QListView *view = screen->listView();
    // Row 1 is the older order, o1. Clicking it instead of the first row shows that the card's
    // position is matched to the right order in the sorted list.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    ASSERT_TRUE(second.isValid());
    // An item view takes its mouse events on the viewport, and visualRect() gives viewport
    // coordinates, so the click goes there.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().id, u"o1"_s);
    EXPECT_EQ(opened.first().supplierName, u"مورد أ"_s);

    QPushButton *add = screen->findChild<QPushButton *>(u"purchaseOrderNew"_s);
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(newOrders, 1);
}

TEST_F(PurchaseOrderListScreenTest, CardsShowTheIraqDayInEveryZone)
{
    // 01:00 on 5 March 2026 in Baghdad is 22:00 on the 4th in UTC.
    PurchaseOrder order;
    order.orderDate = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(22, 0), QTimeZone::utc()));
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // The guard lives for one pass of the loop, so each zone is set up afresh.
        ZoneGuard guard(zone);
        // 22:00 UTC is 01:00 the next day in Baghdad. The expected text stays the same in each
        // zone, so the day must not come from the machine's local time.
        EXPECT_EQ(PurchaseOrderListScreen::cardDate(order), u"2026/03/05"_s);
    }
}

TEST_F(PurchaseOrderListScreenTest, ExportsEveryOrderWithTextsAsTextAndTheIraqDay)
{
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        // The capturing object is shared by all passes, so its count starts again for each zone.
        files->calls = 0;
        // 01:00 on 5 March 2026 in Baghdad; overpaid by 500.
        PurchaseOrder overpaid = orderFor(u"s1"_s, {{1, 0, 1000}}, 1500);
        overpaid.id = u"o1"_s;
        overpaid.supplierName = u"ABC Trading"_s;
        overpaid.notes = u"=SUM(A1)"_s;
        overpaid.orderDate = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(22, 0), QTimeZone::utc()));
        QVariantMap entry = overpaid.toFirestore();
        entry.insert(u"id"_s, u"o1"_s);
        till->machine.local->savePurchaseOrder(kShop, entry);
        store(u"o2"_s, u"مورد ب"_s);
        open();
        // The search leaves one card on screen, yet the sheet must hold both orders.
        type(u"abc"_s);
        ASSERT_EQ(screen->shownOrders().size(), 1);
        // A second press while the save dialog is open starts nothing.
        files->whileAsking = [this] { screen->_exportToExcel(); };
        screen->_exportToExcel();
        EXPECT_EQ(files->calls, 1);
        EXPECT_TRUE(files->name.startsWith(u"طلبات_الشراء_"_s)) << files->name.toStdString();
        TempDir dir;
        // Reads the saved bytes back with a separate library, so the checks see what a spreadsheet
        // reader sees. Rows and columns count from 1: the headers are row 1 and the orders start
        // at row 2.
        const QJsonObject book = readWithOpenpyxl(files->saved, dir);
        EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), PurchaseOrderListScreen::kExportSheet);
        const QStringList headers = PurchaseOrderListScreen::exportHeaders();
        ASSERT_EQ(headers.size(), 8);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(xlsxCell(book, 1, c + 1)[u"value"_s].toString(), headers.at(c));
        // Every order, whatever the search, newest first: o1 (2026) before o2 (2025).
        EXPECT_EQ(xlsxCell(book, 2, 1)[u"value"_s].toString(), u"o1"_s);
        EXPECT_EQ(xlsxCell(book, 3, 1)[u"value"_s].toString(), u"o2"_s);
        EXPECT_EQ(xlsxCell(book, 2, 2)[u"value"_s].toString(), u"ABC Trading"_s);
        EXPECT_EQ(xlsxCell(book, 2, 3)[u"value"_s].toString(), u"2026-03-05"_s);
        EXPECT_EQ(xlsxCell(book, 2, 4)[u"value"_s].toString(), u"pending"_s);
        EXPECT_EQ(xlsxCell(book, 2, 5)[u"type"_s].toString(), u"int"_s);
        EXPECT_EQ(xlsxCell(book, 2, 7)[u"value"_s].toDouble(), -500) << "overpaid: a negative remainder";
        // The text begins with "=", which a spreadsheet could take as a formula. The value must
        // come back unchanged and the cell type must be string.
        EXPECT_EQ(xlsxCell(book, 2, 8)[u"value"_s].toString(), u"=SUM(A1)"_s);
        EXPECT_EQ(xlsxCell(book, 2, 8)[u"dataType"_s].toString(), u"s"_s) << "a text cell, never a formula";
        // An order without notes gets a dash instead of an empty cell.
        EXPECT_EQ(xlsxCell(book, 3, 8)[u"value"_s].toString(), u"-"_s);
        // The screen uses the till's orders, so it goes before the till is replaced. The new till
        // gives the next zone its own local store.
        screen.reset();
        till = std::make_unique<PurchaseTill>(cloud, kShop);
        till->machine.setOnline(false);
    }
}

TEST_F(PurchaseOrderListScreenTest, ReadsInArabicUnclippedAndLegibleWideAndNarrow)
{
    store(u"o1"_s, u"مورد النور للتجارة العامة والتوزيع"_s, u"https://files.example/x.jpg"_s);
    store(u"o2"_s, u"مورد ب"_s);
    // One wide and one narrow window over the same two orders. The first has a long supplier name
    // and an attachment, the content most likely to be clipped at 390.
    for (const QSize size : {QSize(1280, 800), QSize(390, 800)}) {
        SCOPED_TRACE(size.width());
        open(size);
        ScreenWalker::Options options;
        options.allowedTokens += {u"https"_s};
        for (const ScreenFault &fault : ScreenWalker(options).walk(screen.get(), u"purchase_orders"_s))
            ADD_FAILURE() << fault.describe().toStdString();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/purchase_orders"_s;
        QDir().mkpath(dir);
        // The width is part of the file name, so the two passes write list_1280.png and
        // list_390.png and neither overwrites the other.
        EXPECT_TRUE(screen->grab().save(QDir(dir).filePath(u"list_%1.png"_s.arg(size.width()))));
    }
}

} // namespace
} // namespace norvale::test
