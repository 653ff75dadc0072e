// The stock count screen as the application wires it, reached from the drawer, with the real count
// controller over the embedded backend: who is offered it, the sessions list, counting with its
// summary, filters and inputs, saving, completing and cancelling, and a count started offline.

#include "features/dashboard/drawer_screens_machine.h"

#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service_provider.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "core/sync/sync_components.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "features/inventory/presentation/count/count_line_list.h"
#include "features/inventory/presentation/count/inventory_count_screen.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"
#include "support/screen_walker.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// Drives the real count screen through the same widgets a shop uses and then checks three places:
// what the screen shows, what the controller's session holds, and what reached the local records
// and the embedded cloud. The seeding helpers run before the screen is opened, because the list
// and a new count's lines are read from stored data. A visit goes from openFromDrawer() or
// openScreen(), through startCount() and type(), to leave(), which drops the widgets and keeps the
// container and its data. The window owns the opened page, so `opened` must not be used after the
// window is reset.
class CountScreenMachine : public DrawerScreensMachine {
protected:
    // The feature is switched on explicitly here; a missing key and an explicit false behave
    // differently, and other tests below cover both.
    QVariantMap shopFeatures() const override { return {{u"inventoryCounts"_s, true}}; }

    // A product here and in the cloud, as one made on this till and sent.
    void saveProduct(const QString &id, const QString &name, int stock, double cost, const QString &barcode = {})
    {
        Product p;
        p.id = id;
        p.name = name;
        p.stock = stock;
        p.costPriceInPrimaryCurrency = cost;
        // The retail price is derived from the cost, so a cost of 1000 gives 1400; the tests value
        // differences by cost, not by this price.
        p.pricesIqd = {{u"retail"_s, cost * 1.4}};
        // Without a barcode the field stays unset rather than holding an empty string.
        if (!barcode.isEmpty())
            p.barcode = barcode;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);
        // Waits for the write to finish, so a screen opened on the next line already finds the
        // product in the cloud.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, id}),
                                                     p.toFirestore()));
    }
    // A count written straight into the cloud, as another till would leave it.
    void seedCount(const QString &id, const QString &name, const QString &status, bool withSummary,
                   const QList<std::pair<QString, int>> &lines)
    {
        InventoryCountSession s;
        s.id = id;
        s.shopId = ownerUid;
        s.name = name;
        s.status = status;
        // Taken from the test clock, which is why the list can be checked against a fixed start of
        // 11/3/2026 12:00.
        s.startedAt = clock.now();
        for (const auto &[productId, stock] : lines) {
            // No counted stock is set, so every seeded line starts uncounted and a one-line count
            // with a summary reads 0/1.
            InventoryCountItem item;
            item.productId = productId;
            item.productName = u"منتج "_s + productId;
            item.systemStock = stock;
            item.unitCost = 1000;
            s.items.append(item);
        }
        // The summary is computed from the lines so the two agree; leaving it out gives a stored
        // count that has lines but no figures.
        if (withSummary)
            s.summary = InventoryCountSummary::of(s.items);
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments({u"shops"_s, ownerUid, u"inventory_counts"_s, id}), s.toFirestore()));
    }

    // Returns the page built by the drawer entry, or null when the drawer does not offer the
    // count. Call leave() before a second visit, since replacing the window destroys the earlier
    // page and `opened` would still point at it.
    QWidget *openFromDrawer(AppAccess access, QSize size = {1000, 760})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        // The drawer does not show the page itself: it hands over an entry, and this callback
        // builds it inside the test window and sizes it to match, so narrow layouts can be tried
        // by passing another size.
        drawer = std::make_unique<DashboardDrawerNavigation>(
            DashboardDrawerAccess{access.shop, access.employee, access.account}, *table,
            [this](ScreenEntry entry, const QString &) {
                opened = entry.build(window.get());
                opened->resize(window->size());
            });
        // The count sits among the drawer's advanced entries: open that section first, as a user does.
        if (drawer->advancedKeys().contains(u"inventory_count"_s) && !drawer->isAdvancedShown())
            QTest::mouseClick(drawer->advancedBar(), Qt::LeftButton);
        QPushButton *button = drawer->entry(u"inventory_count"_s);
        // Both checks are needed: an entry can be absent altogether, or exist without being among
        // the keys shown to this user.
        if (!button || !drawer->visibleKeys().contains(u"inventory_count"_s))
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        window->show();
        settle();
        return opened;
    }
    // Opens the screen as the owner and returns it once the sessions list is up, or null when the
    // entry is not offered or the screen never appears.
    InventoryCountScreen *openScreen(QSize size = {1000, 760})
    {
        QWidget *page = openFromDrawer(ownerAccess(), size);
        if (!page)
            return nullptr;
        // The page from the drawer is a wrapper that may create the screen later, so the screen is
        // awaited rather than looked up once.
        waitFor([&] { return page->findChild<InventoryCountScreen *>() != nullptr; });
        auto *screen = page->findChild<InventoryCountScreen *>();
        // The list view has to be reached before a test clicks a card or the new count button.
        if (screen)
            waitFor([&] { return screen->view() == InventoryCountScreen::View::sessions; });
        settle();
        return screen;
    }
    // Clears the borrowed pointer before the window that owns the page goes away. The provider
    // container is left alone, so the next visit meets the same stored data.
    void leave()
    {
        opened = nullptr;
        window.reset();
        drawer.reset();
        drainEvents();
    }
    // Goes through the new count dialog and reports whether the counting view was reached. Without
    // a name the dialog's field is left as it stands, and the count gets a title made from the
    // date.
    bool startCount(InventoryCountScreen *screen, const std::optional<QString> &name = std::nullopt)
    {
        QTest::mouseClick(screen->newCountButton(), Qt::LeftButton);
        KitDialog *dialog = screen->openDialog();
        if (!dialog)
            return false;
        if (name)
            dialog->findChild<QLineEdit *>(u"newCountName"_s)->setText(*name);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"startCountButton"_s), Qt::LeftButton);
        // Starting is asynchronous, so success is judged by the view changing and not by the
        // click.
        const bool started = waitFor([&] { return screen->view() == InventoryCountScreen::View::counting; });
        settle();
        return started;
    }
    // The row of the product's line among the lines shown, -1 when it is not shown.
    static int rowOf(InventoryCountScreen *screen, const QString &productId)
    {
        // Searches the lines that pass the current filters and search, so -1 can mean filtered out
        // as well as not in the count. lineOf() looks in the session instead and is not affected
        // by filters.
        for (int row = 0; row < screen->lineModel()->rowCount(); ++row) {
            if (screen->lineModel()->itemAt(row).productId == productId)
                return row;
        }
        return -1;
    }
    // Replaces the count of one line through its input. The line must be among those shown.
    void type(InventoryCountScreen *screen, const QString &productId, const QString &keys)
    {
        QLineEdit *input = screen->openCountInput(rowOf(screen, productId));
        // A failed ASSERT returns from this helper only; the calling test records the failure and
        // carries on.
        ASSERT_NE(input, nullptr) << productId.toStdString();
        // Selecting the old text first makes the keys replace it; otherwise typing 3 over an
        // existing 12 would add to the number.
        input->selectAll();
        typeInto(input, keys);
    }
    // Key by key as a keyboard types them, Arabic letters and digits too.
    static void typeInto(QWidget *field, const QString &keys)
    {
        // The character travels as the event's text with an unknown key code, because Arabic
        // letters and digits have no Latin key to map to. Sending one key at a time lets the field
        // accept or drop each one, as with the point in "12.5".
        for (const QChar c : keys)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Reads the controller's session, not the list, so a line hidden by a filter is still found.
    // The pointer aims into the session's items; fetch it again after each change instead of
    // keeping it. Null means no open session or no such product.
    static const InventoryCountItem *lineOf(InventoryCountScreen *screen, const QString &productId)
    {
        const auto &session = screen->controller()->state().activeSession;
        if (!session)
            return nullptr;
        for (const InventoryCountItem &item : session->items)
            if (item.productId == productId)
                return &item;
        return nullptr;
    }
    QFrame *cardNamed(InventoryCountScreen *screen, const QString &name)
    {
        // Names are matched exactly and the first match wins, so the counts seeded in one test
        // need different names. An empty name finds the unnamed count.
        for (QFrame *card : screen->sessionCards())
            if (card->findChild<QLabel *>(u"countSessionName"_s)->text() == name)
                return card;
        return nullptr;
    }
    static QString cardText(QFrame *card, const QString &part)
    {
        auto *label = card->findChild<QLabel *>(part);
        // A missing label reads as an empty string, so a test that needs the label to be absent
        // looks for the label itself.
        return label ? label->text() : QString();
    }
    void pressMenu(InventoryCountScreen *screen, const QString &value)
    {
        // Triggers the action by its stored value without popping the menu up. A value that no
        // action carries does nothing, so callers check the dialog that should follow.
        for (QAction *action : screen->menu()->actions())
            if (action->data().toString() == value)
                action->trigger();
        settle(200);
    }
    QString toast() { return AppToast::of(window.get())->message(); }
    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // A picture that can't be written fails the test, but the test goes on.
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    void syncAll()
    {
        auto sync = container().read(syncServiceProvider);
        // The shop is signed in before the first pass, so the sync knows whose queue it sends.
        sync->setSignedInShop(ownerUid);
        (void)norvale::waitFor(sync->syncNow());
        // The queue is polled after the pass because emptiness, not the end of syncNow(), is what
        // the cloud checks depend on.
        EXPECT_TRUE(waitFor([&] { return container().read(syncQueueProvider)->size() == 0; }))
            << container().read(syncQueueProvider)->size();
    }
    double cloudStock(const QString &productId)
    {
        const DocumentSnapshot doc = norvale::waitFor(
            cloud.trustedDatabase().get(CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, productId})));
        // A missing document or field reads as 0, so compare with a stock above zero to prove that
        // the product is there.
        return doc.data().value_or(QVariantMap{}).value(u"stock"_s).toDouble();
    }
    QList<InventoryMovement> recountsOf(const QString &productId)
    {
        // Only recounts on this machine are gathered, so the size of the result tells how many
        // times a completed count was applied to the product.
        QList<InventoryMovement> out;
        for (const InventoryMovement &m : InventoryLocalRecords(*machine.local).getAllInventoryMovements(ownerUid))
            if (m.productId == productId && m.type == InventoryMovementType::recount)
                out.append(m);
        return out;
    }
    std::optional<Product> stored(const QString &id) { return ProductLocalRecords(*machine.local).getProduct(ownerUid, id); }
    QList<DocumentSnapshot> cloudMovementsOf(const QString &productId)
    {
        // Movements lie in a collection under their own product, so the path names the product and
        // no filter by product is needed.
        return norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(CloudPath::fromSegments(
                                    {u"shops"_s, ownerUid, u"products"_s, productId, u"inventoryMovements"_s}))))
            .docs();
    }

    std::unique_ptr<DashboardDrawerNavigation> drawer;
    // Borrowed from the window, which is its parent; set by the drawer's callback and cleared in
    // leave().
    QWidget *opened = nullptr;
};

class InventoryCountScreenTest : public CountScreenMachine {};

// Checks access in three layers: the entry exists in the drawer, it is offered by role and by the
// shop's switch, and the screen's guard refuses a cashier even when the drawer is bypassed.
TEST_F(InventoryCountScreenTest, TheEntryOpensTheScreenForOwnersAndManagersOnly)
{
    bool found = false;
    for (const NavigationItem &item : DashboardDrawerNavigation::items(*table)) {
        if (item.id != u"inventory_count"_s)
            continue;
        found = true;
        EXPECT_EQ(item.title, u"جرد المخزون"_s);
        EXPECT_EQ(item.icon, u"fact_check"_s);
    }
    EXPECT_TRUE(found);

    // One kind of user and whether the drawer should offer them the count; the name labels the
    // failures of that row.
    struct Row {
        const char *name;
        EmployeeState employee;
        bool offered;
    };
    const Row rows[] = {
        {"the owner", EmployeeState::noRecord(), true},
        {"a manager", EmployeeState::withRole(u"Manager"_s, ownerUid), true},
        {"a cashier", EmployeeState::withRole(u"Cashier"_s, ownerUid), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ManualEmployeeSource employee(row.employee);
        // The owner has no employee record and signs in under the shop owner's id, while staff
        // carry a role and sign in under an id of their own.
        ManualAccountSource account(row.employee.roleText ? std::optional<QString>(u"emp1"_s)
                                                          : std::optional<QString>(ownerUid));
        QWidget *page = openFromDrawer(AppAccess{shop.get(), &employee, &account});
        EXPECT_EQ(page != nullptr, row.offered);
        if (page) {
            EXPECT_TRUE(waitFor([&] { return page->findChild<InventoryCountScreen *>() != nullptr; }));
        }
        // The page and drawer were given pointers to this row's sources, so they must go before
        // the sources leave scope at the end of the turn.
        leave();
    }

    // A shop that switched counts off is not offered them.
    ManualShopSource off(ShopState::of(ShopAccess{ownerUid, ownerUid, {{u"inventoryCounts"_s, false}}, u"IQD"_s}));
    ManualEmployeeSource owner(EmployeeState::noRecord());
    ManualAccountSource ownerAccount{std::optional<QString>(ownerUid)};
    EXPECT_EQ(openFromDrawer(AppAccess{&off, &owner, &ownerAccount}), nullptr);
    leave();

    // The screen's own guard turns a cashier away, whatever way it was reached.
    ManualEmployeeSource cashier(EmployeeState::withRole(u"Cashier"_s, ownerUid));
    ManualAccountSource account{std::optional<QString>(u"emp1"_s)};
    window = std::make_unique<QWidget>();
    InventoryCountScreen::Services services;
    services.shop = shop.get();
    services.employee = &cashier;
    services.account = &account;
    services.controller = container().read(inventoryCountControllerProvider);
    // Builds the guarded page directly, so the drawer's own filtering plays no part in the result.
    QWidget *page = InventoryCountScreen::page(services, window.get());
    window->show();
    settle();
    auto *guard = page->findChild<RoleGuard *>();
    ASSERT_NE(guard, nullptr);
    // The refusal is awaited first; before the guard has decided, the screen would be missing
    // anyway and the next check would prove nothing.
    EXPECT_TRUE(waitFor([&] { return guard->decision() == AccessDecision::refuse; }));
    EXPECT_EQ(page->findChild<InventoryCountScreen *>(), nullptr);
}

// The edge case of an open count with zero lines: the figures must still be shown and the list
// must say that nothing matches.
TEST_F(InventoryCountScreenTest, ACountWithoutLinesShowsNoProgressAndNoMatches)
{
    // The cloud holds no product yet.
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), u"📦 جرد المخزون"_s);
    EXPECT_EQ(screen->emptySessions()->isVisible(), true);
    ASSERT_TRUE(startCount(screen));
    // The count was started without a name, so its title carries the test clock's date.
    EXPECT_EQ(screen->title(), u"📦 جرد 11/3/2026"_s);
    ASSERT_TRUE(screen->summaryCard()->isVisible());
    // With 0 of 0 lines counted there is nothing to divide by, and progress has to read 0%.
    EXPECT_EQ(screen->summaryValues().at(0), u"0%"_s);
    EXPECT_EQ(screen->summaryValues().at(1), u"0/0"_s);
    EXPECT_TRUE(screen->noMatches()->isVisible());
    EXPECT_EQ(screen->noMatches()->text(), u"لا توجد منتجات مطابقة"_s);
    EXPECT_TRUE(screen->saveButton()->isVisible());
    // The new count button belongs to the sessions list and gives way to saving while a count is
    // open.
    EXPECT_FALSE(screen->newCountButton()->isVisible());
}

// Follows one count of three products from nothing counted to all counted, then checks what the
// inputs refuse, how the two filters combine and how the search narrows the list.
TEST_F(InventoryCountScreenTest, CountingShowsEachDifferenceWithItsTintFiltersAndSummary)
{
    saveProduct(u"a1"_s, u"شاي الكبوس ٥٠٠ غرام"_s, 10, 1000, u"2000000000107"_s);
    saveProduct(u"a2"_s, u"سكر الأسرة ١ كغم"_s, 5, 2000, u"2000000000206"_s);
    saveProduct(u"a3"_s, u"رز العنبر"_s, 8, 1500);
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(startCount(screen, u"جرد آخر الشهر"_s));
    EXPECT_EQ(screen->title(), u"📦 جرد آخر الشهر"_s);
    // p1 of the machine is only here, not in the cloud: the three sent products are counted.
    EXPECT_EQ(screen->lineModel()->rowCount(), 3);
    // The first three figures are the share counted, counted lines over all lines, and the number
    // of lines that differ.
    EXPECT_EQ(screen->summaryValues().mid(0, 3), (QStringList{u"0%"_s, u"0/3"_s, u"0"_s}));

    // A count equal to the system stock: counted, "+0" in grey, no difference.
    type(screen, u"a1"_s, u"10"_s);
    ASSERT_NE(lineOf(screen, u"a1"_s), nullptr);
    EXPECT_EQ(lineOf(screen, u"a1"_s)->countedStock, 10.0);
    EXPECT_EQ(screen->lineModel()->texts(rowOf(screen, u"a1"_s)).variance, u"+0"_s);
    // One line of three gives 33%. It equals the system stock of 10, so it raises the counted
    // figure and leaves the number of differences at 0.
    EXPECT_EQ(screen->summaryValues().mid(0, 3), (QStringList{u"33%"_s, u"1/3"_s, u"0"_s}));

    // A shortage of two at 2,000 and, typed in Arabic-Indic digits, a surplus of four at 1,500.
    type(screen, u"a2"_s, u"3"_s);
    type(screen, u"a3"_s, u"١٢"_s);
    EXPECT_EQ(lineOf(screen, u"a3"_s)->countedStock, 12.0) << "\"١٢\" reads 12";
    // The field shows Latin digits even though Arabic-Indic ones were typed.
    EXPECT_EQ(screen->openCountInput(rowOf(screen, u"a3"_s))->text(), u"12"_s);
    EXPECT_EQ(screen->lineModel()->texts(rowOf(screen, u"a2"_s)).variance, u"-2"_s);
    EXPECT_EQ(screen->lineModel()->texts(rowOf(screen, u"a3"_s)).variance, u"+4"_s);
    // The money figures come from cost: the shortage is 2 × 2,000 = 4,000, the surplus is 4 ×
    // 1,500 = 6,000, and the net is 6,000 - 4,000 = 2,000. Two of the three counted lines differ,
    // since a1 matches its stock.
    EXPECT_EQ(screen->summaryValues(),
              (QStringList{u"100%"_s, u"3/3"_s, u"2"_s, u"4,000 د.ع"_s, u"6,000 د.ع"_s, u"2,000 د.ع"_s}));
    settle();
    shoot(screen, u"count_counting_view"_s);

    // "12.5" can't be typed: the point is dropped.
    type(screen, u"a3"_s, u"12.5"_s);
    EXPECT_EQ(screen->openCountInput(rowOf(screen, u"a3"_s))->text(), u"125"_s);
    EXPECT_EQ(lineOf(screen, u"a3"_s)->countedStock, 125.0);
    // Puts the count back to 12 after the 125 left by the dropped point.
    type(screen, u"a3"_s, u"12"_s);

    // Deleting the text of a counted input keeps its count.
    QLineEdit *input = screen->openCountInput(rowOf(screen, u"a2"_s));
    input->selectAll();
    // An emptied field is neither a count of zero nor a return to uncounted: the line keeps 3
    // counted against 5 in stock, a difference of -2.
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_EQ(lineOf(screen, u"a2"_s)->countedStock, 3.0);
    EXPECT_EQ(lineOf(screen, u"a2"_s)->variance, -2.0);

    // The filters: only differences, then both on (nothing), then only uncounted.
    QTest::mouseClick(screen->varianceChip(), Qt::LeftButton);
    EXPECT_EQ(rowOf(screen, u"a1"_s), -1) << "a difference of 0 is not a difference";
    EXPECT_EQ(screen->lineModel()->rowCount(), 2);
    // The two filters narrow together. A line must differ and be uncounted to pass both, and a
    // line without a count has no difference, so nothing can remain.
    QTest::mouseClick(screen->uncountedChip(), Qt::LeftButton);
    EXPECT_EQ(screen->lineModel()->rowCount(), 0);
    EXPECT_TRUE(screen->noMatches()->isVisible());
    // Turns the difference filter off again and leaves the uncounted one on alone.
    QTest::mouseClick(screen->varianceChip(), Qt::LeftButton);
    EXPECT_EQ(screen->lineModel()->rowCount(), 0) << "every line is counted";
    QTest::mouseClick(screen->uncountedChip(), Qt::LeftButton);
    EXPECT_EQ(screen->lineModel()->rowCount(), 3);

    // The search, then its clear button brings every line back at once.
    typeInto(screen->searchField(), u"سكر"_s);
    EXPECT_EQ(screen->lineModel()->rowCount(), 1);
    ASSERT_TRUE(screen->clearButton()->isVisible());
    // The keys are added to the text already in the field, so the search becomes the earlier word
    // followed by xyz and matches no product.
    typeInto(screen->searchField(), u"xyz"_s);
    EXPECT_TRUE(screen->noMatches()->isVisible());
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_FALSE(screen->clearButton()->isVisible());
    EXPECT_EQ(screen->lineModel()->rowCount(), 3);
    // This is the barcode of a2; a3 has none, and a product without a barcode must not match.
    typeInto(screen->searchField(), u"2000000000206"_s);
    EXPECT_EQ(screen->lineModel()->rowCount(), 1) << "the barcode is searched too";
}

// Seeds one count for each case the list must tell apart: two finished states, a draft, a status
// outside the known ones, one without a summary and one without a name. The finished ones stay
// shut and the others open.
TEST_F(InventoryCountScreenTest, TheListShowsEachCountsStateAndOpensOnlyTheOpenOnes)
{
    seedCount(u"c-draft"_s, u"جرد المخزن الخلفي"_s, u"draft"_s, true, {{u"x1"_s, 4}});
    seedCount(u"c-bare"_s, u"جرد بلا ملخص"_s, u"in_progress"_s, false, {{u"x1"_s, 4}, {u"x2"_s, 7}});
    seedCount(u"c-odd"_s, u"جرد مؤرشف"_s, u"archived"_s, true, {{u"x1"_s, 4}});
    seedCount(u"c-empty"_s, QString(), u"in_progress"_s, true, {{u"x1"_s, 4}});
    seedCount(u"c-done"_s, u"جرد الربع الأول"_s, u"completed"_s, true, {{u"x1"_s, 4}});
    seedCount(u"c-off"_s, u"جرد ملغي"_s, u"cancelled"_s, true, {{u"x1"_s, 4}});
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->sessionCards().size(), 6);
    QFrame *bare = cardNamed(screen, u"جرد بلا ملخص"_s);
    QFrame *draft = cardNamed(screen, u"جرد المخزن الخلفي"_s);
    QFrame *odd = cardNamed(screen, u"جرد مؤرشف"_s);
    ASSERT_TRUE(bare && draft && odd);
    EXPECT_EQ(cardText(draft, u"countSessionStatus"_s), u"مسودة"_s);
    EXPECT_EQ(cardText(odd, u"countSessionStatus"_s), u"archived"_s) << "a status outside the table, as stored";
    EXPECT_EQ(cardText(cardNamed(screen, u"جرد الربع الأول"_s), u"countSessionStatus"_s), u"مكتمل"_s);
    EXPECT_EQ(cardText(cardNamed(screen, u"جرد ملغي"_s), u"countSessionStatus"_s), u"ملغي"_s);
    EXPECT_EQ(cardText(draft, u"countSessionCounted"_s), u"0/1 منتج"_s);
    EXPECT_EQ(bare->findChild<QLabel *>(u"countSessionCounted"_s), nullptr) << "no summary, no counted line";
    // The start is written with day, month and year and no leading zeros, followed by the time.
    EXPECT_EQ(cardText(draft, u"countSessionStarted"_s), u"11/3/2026 12:00"_s);
    shoot(screen, u"count_sessions_list"_s);

    // Closed counts do not open.
    QTest::mouseClick(cardNamed(screen, u"جرد الربع الأول"_s), Qt::LeftButton);
    QTest::mouseClick(cardNamed(screen, u"جرد ملغي"_s), Qt::LeftButton);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
    // wrongly opened count time to appear.
    settle(200);
    EXPECT_EQ(screen->view(), InventoryCountScreen::View::sessions);

    // Without a summary: no card until the first count.
    QTest::mouseClick(bare, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::counting; }));
    EXPECT_FALSE(screen->summaryCard()->isVisible());
    EXPECT_TRUE(screen->lineModel()->texts(0).variance.isEmpty()) << "no line is counted";
    // The first count brings a summary into being for a session stored without one: one of its two
    // lines is then counted.
    type(screen, u"x2"_s, u"9"_s);
    EXPECT_TRUE(screen->summaryCard()->isVisible());
    EXPECT_EQ(screen->summaryValues().at(1), u"1/2"_s);

    // Back to the list (the count is cancelled), then a status outside the table and a draft open.
    pressMenu(screen, u"cancel"_s);
    ASSERT_NE(screen->openDialog(), nullptr);
    QTest::mouseClick(screen->openDialog()->findChild<QPushButton *>(u"confirmCancelButton"_s), Qt::LeftButton);
    // The view may change before the list is filled again, so the wait also asks for cards;
    // cardNamed() would otherwise return null below.
    ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::sessions && !screen->sessionCards().isEmpty(); }));
    EXPECT_EQ(cardText(cardNamed(screen, u"جرد بلا ملخص"_s), u"countSessionStatus"_s), u"ملغي"_s);
    for (const QString &name : {u"جرد مؤرشف"_s, u"جرد المخزن الخلفي"_s}) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(cardNamed(screen, name), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::counting; }));
        EXPECT_EQ(screen->title(), u"📦 "_s + name);
        InventoryCountController *controller = screen->controller();
        // Cancels through the controller because the dialog was already exercised above. An open
        // count has to be closed before the next card can be clicked, and this brings the list
        // back.
        norvale::waitFor(controller->cancelSession(ownerUid, controller->state().activeSession->id));
        ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::sessions; }));
    }
    // An empty name: the title is the icon alone.
    QFrame *unnamed = cardNamed(screen, QString());
    ASSERT_NE(unnamed, nullptr);
    QTest::mouseClick(unnamed, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::counting; }));
    EXPECT_EQ(screen->title(), u"📦 "_s);
}

// A store whose queue refuses the count's save.
class RefusingSaveRepository final : public InventoryCountRepository {
public:
    using InventoryCountRepository::InventoryCountRepository;
    // Cleared in the middle of the test, so the same screen and count can try again with a working
    // queue.
    bool refuse = true;
    void queueProgress(const InventoryCountSession &session) const override
    {
        if (refuse)
            throw std::runtime_error("the queue is closed");
        InventoryCountRepository::queueProgress(session);
    }
};

// A save that throws must end in an error toast carrying the controller's own message, and the
// same count must be savable afterwards without being started again.
TEST_F(InventoryCountScreenTest, AFailingSaveShowsTheFailureAndNotTheSavedNotice)
{
    saveProduct(u"a1"_s, u"شاي الكبوس"_s, 10, 1000);
    ProviderContainer &c = container();
    auto refusing = std::make_shared<RefusingSaveRepository>(
        *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
        c.read(firebaseAuthProvider).get(), c.read(inventoryRepositoryProvider), c.read(stockLockProvider),
        *c.read(unifiedArabicIdGeneratorProvider));
    // The override comes before the screen is opened, so the controller behind that screen is
    // given the refusing repository.
    c.overrideWithValue<InventoryCountRepository>(inventoryCountRepositoryProvider, refusing);
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(startCount(screen));
    type(screen, u"a1"_s, u"7"_s);

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_NE(toast(), InventoryCountScreen::kSaved);
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::error);
    // The toast must repeat the error held in the controller's state, not a text of the screen's
    // own.
    EXPECT_EQ(toast(), *screen->controller()->state().error);

    refusing->refuse = false;
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // The error toast may still be showing, so the wait is for the saved text itself and not
    // merely for some toast.
    ASSERT_TRUE(waitFor([&] { return toast() == InventoryCountScreen::kSaved; })) << toast().toStdString();
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::success);
}

// Completing sets the stock to the counted figures, leaves one recount per differing product, and
// closes the count for good.
TEST_F(InventoryCountScreenTest, ACompletedCountIsListedAsCompletedAndNeverAppliedAgain)
{
    saveProduct(u"a1"_s, u"شاي الكبوس"_s, 10, 1000);
    saveProduct(u"a2"_s, u"سكر الأسرة"_s, 5, 2000);
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(startCount(screen, u"جرد الجمعة"_s));
    type(screen, u"a1"_s, u"12"_s);
    type(screen, u"a2"_s, u"4"_s);

    pressMenu(screen, u"complete"_s);
    KitDialog *dialog = screen->openDialog();
    ASSERT_NE(dialog, nullptr);
    QStringList lines;
    for (QLabel *label : dialog->findChildren<QLabel *>(u"completeSummaryLine"_s))
        lines.append(label->text());
    // The net is 0 although both lines differ: a1 has 2 more at 1,000, which is +2,000, and a2 has
    // 1 fewer at 2,000, which is -2,000. The number of differing lines keeps such a count from
    // looking as if everything matched.
    EXPECT_EQ(lines, (QStringList{u"• المنتجات المجرودة: 2/2"_s, u"• منتجات مع فروقات: 2"_s, u"• صافي الفروقات: 0 د.ع"_s}));
    settle();
    shoot(dialog, u"count_complete_dialog"_s);
    QPushButton *confirm = dialog->findChild<QPushButton *>(u"confirmCompleteButton"_s);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toast() == InventoryCountScreen::kCompleted; })) << toast().toStdString();
    ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::sessions && cardNamed(screen, u"جرد الجمعة"_s); }));
    QFrame *card = cardNamed(screen, u"جرد الجمعة"_s);
    EXPECT_EQ(cardText(card, u"countSessionStatus"_s), u"مكتمل"_s);
    // The stock becomes the counted number itself: 10 becomes 12 here and 5 becomes 4 for a2.
    EXPECT_EQ(stored(u"a1"_s)->stock, 12);
    EXPECT_EQ(stored(u"a2"_s)->stock, 4);

    // The finished count does not open, and nothing of it can be saved, completed or cancelled.
    QTest::mouseClick(card, Qt::LeftButton);
    settle(200);
    EXPECT_EQ(screen->view(), InventoryCountScreen::View::sessions);
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->menuButton()->isVisible());
    // Called directly because the menu that normally leads here is hidden. With no count open,
    // neither call may bring up a dialog.
    screen->_showCompleteDialog();
    screen->_showCancelDialog();
    EXPECT_EQ(screen->openDialog(), nullptr);
    // The count of movements shows that the clicks and calls since completion applied nothing
    // more.
    EXPECT_EQ(recountsOf(u"a1"_s).size(), 1);
    EXPECT_EQ(recountsOf(u"a2"_s).size(), 1);
}

// Two controllers hold the same count and the second one finishes it first. The screen's late
// attempt must be refused with the controller's message and must not move the stock again.
TEST_F(InventoryCountScreenTest, ACompletionTheControllerRefusesShowsItsWords)
{
    saveProduct(u"a1"_s, u"شاي الكبوس"_s, 10, 1000);
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(startCount(screen, u"جرد مزدوج"_s));
    type(screen, u"a1"_s, u"11"_s);
    // Saved first so that the other controller loads the counted 11 from the repository; an
    // unsaved count lives only in the screen's controller.
    norvale::waitFor(screen->controller()->saveProgress(ownerUid));
    const QString id = screen->controller()->state().activeSession->id;

    // Another visit of the screen completes the same count meanwhile.
    InventoryCountController other(
        InventoryCountController::Services{container().read(inventoryCountRepositoryProvider), &clock});
    norvale::waitFor(other.loadSession(ownerUid, id));
    ASSERT_TRUE(norvale::waitFor(other.completeAndApplyAdjustments(ownerUid)));

    pressMenu(screen, u"complete"_s);
    ASSERT_NE(screen->openDialog(), nullptr);
    QTest::mouseClick(screen->openDialog()->findChild<QPushButton *>(u"confirmCompleteButton"_s), Qt::LeftButton);
    // The refusal comes on confirming, not on opening the dialog, since the screen's own session
    // still looks open.
    ASSERT_TRUE(waitFor([&] { return toast() == InventoryCountController::kClosedCount; })) << toast().toStdString();
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::error);
    EXPECT_EQ(stored(u"a1"_s)->stock, 11) << "applied once";
    EXPECT_EQ(recountsOf(u"a1"_s).size(), 1);
}

// Cancelling after a line was counted must change the count's status and leave the product's stock
// at 10, though 3 had been typed.
TEST_F(InventoryCountScreenTest, TheCancelDialogAsksThenMarksTheCountCancelled)
{
    saveProduct(u"a1"_s, u"شاي الكبوس"_s, 10, 1000);
    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(startCount(screen, u"جرد تجريبي"_s));
    type(screen, u"a1"_s, u"3"_s);
    pressMenu(screen, u"cancel"_s);
    KitDialog *dialog = screen->openDialog();
    ASSERT_NE(dialog, nullptr);
    settle();
    shoot(dialog, u"count_cancel_dialog"_s);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"confirmCancelButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::sessions && cardNamed(screen, u"جرد تجريبي"_s); }));
    EXPECT_EQ(cardText(cardNamed(screen, u"جرد تجريبي"_s), u"countSessionStatus"_s), u"ملغي"_s);
    EXPECT_EQ(stored(u"a1"_s)->stock, 10) << "a cancelled count changes no stock";
}

// Takes a count through its whole life without a connection, then reconnects and checks that the
// local changes arrive in the cloud once, even after a further sync pass.
TEST_F(InventoryCountScreenTest, ACountStartedOfflineIsCountedReopenedCompletedAndReachesTheCloudOnce)
{
    saveProduct(u"a1"_s, u"شاي الكبوس"_s, 10, 1000);
    saveProduct(u"a2"_s, u"سكر الأسرة"_s, 5, 2000);
    saveProduct(u"a3"_s, u"رز العنبر"_s, 8, 1500);
    // Offline the lines come from the local catalogue, where the machine's own p1 would make a
    // fourth line.
    ProductLocalRecords(*machine.local).deleteProduct(ownerUid, u"p1"_s);  // only the three
    // Goes offline before the screen is opened, so the list, the start and the save all have to
    // work from local data.
    machine.setOnline(false);

    InventoryCountScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(startCount(screen, u"جرد أثناء الانقطاع"_s)) << toast().toStdString();
    ASSERT_EQ(screen->lineModel()->rowCount(), 3) << "from this machine's catalogue";
    type(screen, u"a1"_s, u"12"_s);
    type(screen, u"a2"_s, u"3"_s);
    // Equal to the system stock on purpose: this line counts towards 3/3 but must produce no
    // movement and no adjustment.
    type(screen, u"a3"_s, u"8"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toast() == InventoryCountScreen::kSaved; })) << toast().toStdString();

    // Left and opened again: the count is listed, opens, and holds its counts.
    leave();
    screen = openScreen();
    ASSERT_NE(screen, nullptr);
    QFrame *card = cardNamed(screen, u"جرد أثناء الانقطاع"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(cardText(card, u"countSessionCounted"_s), u"3/3 منتج"_s);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->view() == InventoryCountScreen::View::counting; }));
    EXPECT_EQ(lineOf(screen, u"a1"_s)->countedStock, 12.0);
    EXPECT_EQ(lineOf(screen, u"a2"_s)->countedStock, 3.0);
    // The input is filled from the saved count, so the user sees the 3 typed before leaving.
    EXPECT_EQ(screen->lineModel()->texts(rowOf(screen, u"a2"_s)).input, u"3"_s);

    pressMenu(screen, u"complete"_s);
    QTest::mouseClick(screen->openDialog()->findChild<QPushButton *>(u"confirmCompleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toast() == InventoryCountScreen::kCompleted; })) << toast().toStdString();
    // The stock changes on this machine at once, while still offline; the cloud follows only after
    // the sync below.
    EXPECT_EQ(stored(u"a1"_s)->stock, 12);
    EXPECT_EQ(stored(u"a2"_s)->stock, 3);
    EXPECT_EQ(stored(u"a3"_s)->stock, 8);

    machine.setOnline(true);
    syncAll();
    (void)norvale::waitFor(container().read(syncServiceProvider)->syncNow());
    // Each row gives a product, its counted stock and how many recounts it should have: a1 and a2
    // differ and have one each, while a3 matched and has none.
    for (const auto &[id, stock, moved] : {std::tuple{u"a1"_s, 12, 1}, std::tuple{u"a2"_s, 3, 1}, std::tuple{u"a3"_s, 8, 0}}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(recountsOf(id).size(), moved);
        // Moved once: a second application would leave the cloud's stock beyond the count.
        EXPECT_EQ(cloudStock(id), stock);
        // The recount's movement under its product in the cloud, read as the system reads it: its
        // type is stored as "InventoryMovementType.recount".
        const QList<DocumentSnapshot> movements = cloudMovementsOf(id);
        // An ASSERT, because first() below needs a movement to be there.
        ASSERT_EQ(movements.size(), moved);
        if (moved == 1) {
            const InventoryMovement sent = InventoryMovement::fromFirestore(movements.first(), clock);
            // The same id on both sides shows that the cloud holds this machine's movement and not
            // one made anew.
            EXPECT_EQ(sent.id, recountsOf(id).first().id);
            EXPECT_EQ(sent.type, InventoryMovementType::recount);
            EXPECT_EQ(sent.stockAfter, stock);
        }
    }
    // One adjustment for each line that differed: a1 and a2 make 2, and a3 adds none.
    const QuerySnapshot adjustments = norvale::waitFor(cloud.trustedDatabase().get(
        CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, ownerUid, u"inventory_adjustments"_s}))));
    EXPECT_EQ(adjustments.docs().size(), 2);
}

// Tries a phone-sized window with long names and large numbers, the content most likely to push a
// layout wider than its 390 pixels.
TEST_F(InventoryCountScreenTest, NarrowTheListAndTheCountingViewFitTheWindow)
{
    seedCount(u"c-long"_s, u"جرد المخزن الرئيسي والرفوف الخلفية قبل نهاية السنة المالية"_s, u"in_progress"_s, true,
              {{u"x1"_s, 4}, {u"x2"_s, 7}});
    seedCount(u"c-done"_s, u"جرد الربع الأول"_s, u"completed"_s, true, {{u"x1"_s, 4}});
    saveProduct(u"a1"_s, u"زيت زيتون بكر ممتاز عبوة زجاجية كبيرة خمسة لترات"_s, 1250, 1000, u"2000000000107"_s);
    saveProduct(u"a2"_s, u"سكر الأسرة ١ كغم"_s, 5, 2000, u"2000000000206"_s);
    saveProduct(u"a3"_s, u"رز العنبر"_s, 8, 1500);
    InventoryCountScreen *screen = openScreen({390, 844});
    ASSERT_NE(screen, nullptr);
    // In the application's theme, as a shop sees it.
    ThemeController theme;
    theme.follow(window.get());
    // The theme is a local while the window belongs to the fixture and outlives it. The guard is
    // declared after the theme, so it runs first and detaches the window before the theme is
    // destroyed, also when an ASSERT returns early.
    const auto unfollow = qScopeGuard([&] { theme.follow(nullptr); });
    settle();
    // Checks the smallest width the layout asks for, since a window can be given 390 pixels while
    // its content needs more.
    EXPECT_LE(window->minimumSizeHint().width(), 390);
    auto *sessions = screen->findChild<QWidget *>(u"countSessionList"_s);
    ASSERT_NE(sessions, nullptr);
    EXPECT_LE(sessions->width(), 390) << "the cards fit: the list never scrolls sideways";
    settle();
    shoot(window.get(), u"count_sessions_list_390"_s);
    ScreenWalker::Options options;
    // Each fault becomes a failure of its own, so one run reports them together instead of
    // stopping at the first.
    for (const ScreenFault &fault : ScreenWalker(options).walk(window.get(), u"count sessions@390"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    ASSERT_TRUE(startCount(screen, u"جرد آخر الشهر"_s));
    // 1190 against 1250 gives -60, and 9 against 5 gives +4, so the narrow layout is drawn with a
    // wide number and with both signs.
    type(screen, u"a1"_s, u"1190"_s);
    type(screen, u"a2"_s, u"9"_s);
    settle();
    EXPECT_EQ(screen->width(), 390);
    shoot(window.get(), u"count_counting_view_390"_s);
    for (const ScreenFault &fault : ScreenWalker(options).walk(window.get(), u"count counting@390"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    // The painted lines give each part its room: the whole name on a line of its own, and the
    // figures beside the input.
    const QRect row = screen->findChild<QListView *>(u"countLines"_s)->visualRect(screen->lineModel()->index(0));
    const QList<QRect> parts = CountLineDelegate::parts(CountLineDelegate::cardRect(row), Qt::RightToLeft);
    // The first part is the name and the other three share the space below it; the count must hold
    // before they are read by index.
    ASSERT_EQ(parts.size(), 4);
    // The 60 pixels leave room for the card's margins and padding.
    EXPECT_GE(parts[0].width(), row.width() - 60) << "the name has the card's width";
    // The remaining three parts each need at least 70 pixels to stay readable.
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(parts[i].width(), 70) << i;
}

// The same machine for a shop whose features do not mention counts at all.
class InventoryCountScreenOffTest : public CountScreenMachine {
protected:
    // An empty map, not a false flag: the drawer still offers the entry, and the gate behind it
    // shows the notice.
    QVariantMap shopFeatures() const override { return {}; }
};

// The drawer and the gate treat a missing flag differently: the first lets the user in, and the
// second shows a notice in place of the screen.
TEST_F(InventoryCountScreenOffTest, AShopWithoutTheFeatureGetsItsNoticeFromTheDrawer)
{
    QWidget *page = openFromDrawer(ownerAccess());
    ASSERT_NE(page, nullptr) << "offered unless the shop switched counts off";
    auto *gate = qobject_cast<FeatureGate *>(page);
    ASSERT_NE(gate, nullptr);
    // The gate has to settle on its fallback before the notice can be looked up.
    EXPECT_TRUE(waitFor([&] { return gate->showing() == FeatureGate::Showing::fallback; }));
    auto *notice = page->findChild<QLabel *>(u"inventoryCountOffNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), u"جرد المخزون غير مفعّل لمتجرك"_s);
    // The gate may leave the screen unbuilt or keep it hidden; either will do as long as it is not
    // visible.
    auto *screen = page->findChild<InventoryCountScreen *>();
    EXPECT_TRUE(!screen || !screen->isVisible()) << "the screen is never shown behind the notice";
    shoot(window.get(), u"count_feature_off"_s);
}

} // namespace
} // namespace norvale::test
