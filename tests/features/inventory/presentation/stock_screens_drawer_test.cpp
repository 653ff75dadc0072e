// The stock overview as the application wires it, reached from the drawer on the embedded
// backend: who is offered it, the per-product dialog and the damage form over the real store,
// and their changes in the overview's figures, the movement report and the cloud.

#include "features/dashboard/drawer_screens_machine.h"

#include "core/cloud/cloud_query.h"
#include "core/sync/sync_components.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"
#include "features/inventory/presentation/damage_spoilage_form/damage_spoilage_form.h"
#include "features/products/presentation/product_typeahead_field.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/inventory/presentation/inventory_management_screen.h"
#include "features/inventory/presentation/product_stock_adjustment_dialog.h"
#include "features/inventory/presentation/product_stock_cards.h"
#include "features/inventory/presentation/serial_intake_button.h"
#include "features/inventory/presentation/serial_intake_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "features/reports/presentation/stock_movement_screen.h"
#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"
#include "shared/features/role_guard.h"
#include "shared/widgets/app_toast.h"

#include <QComboBox>
#include <QTimeZone>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// Seeds a shop with a few products and one supplier, opens the stock overview by pressing its
// drawer entry, and works its dialogs, damage form and bulk grid with clicks and typed text.
// openFromDrawer() rebuilds the table, window and drawer for the access it is given, and
// openScreen() waits on top of that until the overview shows its tabs. Submissions through
// submit() wait for submitFinished, after which the tests read the local store again instead of
// relying on the widgets. Two tests go on to sync and count movement documents in the cloud. A
// purchase with money paid needs openDrawer() first.
class StockScreensMachine : public DrawerScreensMachine {
protected:
    void SetUp() override
    {
        // The base has to run first, because the lines below write into its local store and cloud.
        // It also supplies p1, the fourth product the tests count, with 24 in stock.
        DrawerScreensMachine::SetUp();
        saveProduct(u"s4"_s, u"علبة حليب نيدو"_s, 4, 1000, u"نستله"_s);
        // The zero stock matters: a purchase of 3 leaves exactly 3. The 500 cost differs from the
        // 1,000 the purchase test enters, so a changed cost price can be told from an untouched
        // one.
        saveProduct(u"s0"_s, u"عصير برتقال"_s, 0, 500, u"الربيع"_s);
        Product shirt = makeProduct(u"sv"_s, u"قميص رجالي"_s, 30, 7000, u"زارا"_s);
        // The variant product goes into the local store only, unlike s4 and s0, which
        // saveProduct() also puts in the cloud. It still counts in the overview: its 30 pieces are
        // part of the total of 58.
        shirt.hasVariants = true;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, shirt);
        Supplier supplier;
        supplier.id = u"sup1"_s;
        supplier.name = u"شركة الرافدين للتجارة"_s;
        machine.local->saveSupplier(ownerUid, supplier.toMap());
    }
    static Product makeProduct(const QString &id, const QString &name, int stock, double cost, const QString &brand)
    {
        Product p;
        p.id = id;
        p.name = name;
        p.stock = stock;
        p.costPriceInPrimaryCurrency = cost;
        p.brand = brand;
        // The retail price is derived as 1.4 times the cost, so a cost of 1000 gives 1400.
        p.pricesIqd = {{u"retail"_s, cost * 1.4}};
        return p;
    }
    // Stored here and in the cloud, as a product made on this till and sent.
    void saveProduct(const QString &id, const QString &name, int stock, double cost, const QString &brand = {})
    {
        const Product p = makeProduct(id, name, stock, cost, brand);
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, id}), p.toFirestore()));
    }
    // Reads the record again on each call, so an assertion sees what was written and not a copy
    // held by a dialog. The tests dereference the result directly, so the id must be one that was
    // saved before.
    std::optional<Product> stored(const QString &id) { return ProductLocalRecords(*machine.local).getProduct(ownerUid, id); }
    // Filters the owner's cost layers down to one product. Seeding through ProductLocalRecords
    // leaves no layer behind, even for a product with stock, so after one increase the tests
    // expect exactly one layer here.
    QList<CostLayer> layersOf(const QString &id)
    {
        QList<CostLayer> out;
        for (const CostLayer &l : InventoryLocalRecords(*machine.local).getAllCostLayers(ownerUid))
            if (l.productId == id)
                out.append(l);
        return out;
    }
    QList<InventoryMovement> movementsOf(const QString &id)
    {
        QList<InventoryMovement> out;
        for (const InventoryMovement &m : InventoryLocalRecords(*machine.local).getAllInventoryMovements(ownerUid))
            if (m.productId == id)
                out.append(m);
        return out;
    }
    // Reads the cash movement box directly and keeps the purchase payments, so other kinds of cash
    // movement cannot disturb the count. The box key is handed to fromMap along with the map,
    // since the record is identified by it.
    QList<CashMovement> purchasePayments()
    {
        QList<CashMovement> out;
        const std::shared_ptr<Box> box = machine.local->box(u"cash_movements"_s);
        for (const QString &key : box->keys()) {
            const CashMovement m = CashMovement::fromMap(box->get(key).toMap(), key);
            if (m.type == CashMovementType::purchasePayment)
                out.append(m);
        }
        return out;
    }
    // Loads sup1 afresh, so the debt read is the stored one. It dereferences the lookup without a
    // check, which relies on SetUp having saved that supplier.
    Supplier supplier() { return Supplier::fromMap(*machine.local->getSupplier(ownerUid, u"sup1"_s), u"sup1"_s); }
    void openDrawer()
    {
        // Opens a cash session for the owner, with the owner also as the one who opens it. Tests
        // that pay a supplier call this before submitting; the test for a missing session leaves
        // it out on purpose.
        norvale::waitFor(container().read(cashDrawerRepositoryProvider)->openSession(ownerUid, ownerUid, 0));
    }

    // The drawer over the application's screen table, its "حركة المخزون" pressed.
    QWidget *openFromDrawer(AppAccess access)
    {
        // The old drawer was built on the old table and its callback writes into this fixture, so
        // it goes before the window and the table are replaced.
        drawer.reset();
        window = std::make_unique<QWidget>();
        // The screens are built for the one who opens them, as the application builds its table
        // for whoever is signed in: a table made for the owner would admit everyone.
        table = appDrawerScreens({&container(), &machine.client->fileStore(), access, u"store.norvale.iq"_s});
        window->resize(1000, 760);
        drawer = std::make_unique<DashboardDrawerNavigation>(
            DashboardDrawerAccess{access.shop, access.employee, access.account}, *table,
            [this](ScreenEntry entry, const QString &) {
                // The callback runs during the click further down, which is how the page reaches
                // the return value. The plain window has no layout, so the page is given the
                // window's size by hand.
                opened = entry.build(window.get());
                opened->resize(window->size());
            });
        QPushButton *button = drawer->entry(u"inventory"_s);
        // A null result means the entry is not offered to this person. The visible keys are
        // checked as well as the button, because an entry may have a button and still not be among
        // those shown.
        if (!button || !drawer->visibleKeys().contains(u"inventory"_s))
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        window->show();
        settle();
        return opened;
    }
    // Opens the overview as the owner and waits twice: first for the guard to build the screen,
    // then for the screen to reach its tabs. Null means the screen never appeared. If only the
    // tabs are late, the screen is still returned, and the assertions that follow will show it.
    InventoryManagementScreen *openScreen()
    {
        QWidget *page = openFromDrawer(ownerAccess());
        if (!page)
            return nullptr;
        waitFor([&] { return page->findChild<InventoryManagementScreen *>() != nullptr; });
        auto *screen = page->findChild<InventoryManagementScreen *>();
        if (screen)
            waitFor([&] { return screen->frame() == InventoryManagementScreen::Frame::tabs; });
        return screen;
    }
    Product listed(InventoryManagementScreen *, const QString &id) { return *stored(id); }
    // Runs press and then waits until the dialog reports that the submission has ended. The signal
    // comes for a refusal too, for instance a quantity above the stock, so true means finished and
    // not saved; callers look at shownErrors(), the toast or the store to learn which. False means
    // the wait ran out.
    template<typename Dialog>
    bool submit(Dialog *dialog, std::function<void()> press)
    {
        bool finished = false;
        QObject::connect(dialog, &Dialog::submitFinished, dialog, [&] { finished = true; });
        press();
        return waitFor([&] { return finished; });
    }
    QString toast() { return AppToast::of(window.get())->message(); }
    // Saves the widget as a PNG in the screenshot folder, creating the folder when needed. A
    // picture that cannot be written fails the test, but as an EXPECT, so the remaining checks
    // still run.
    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // setText emits textChanged but not textEdited. That is enough for plain inputs, while the
    // search fields need textEdited emitted by hand, as the supplier and product pickers below do.
    static void fill(QLineEdit *field, const QString &text) { field->setText(text); }

    // Declared in the derived fixture, so it is destroyed before the window and table that the
    // base holds and on which it was built.
    std::unique_ptr<DashboardDrawerNavigation> drawer;
    QWidget *opened = nullptr;
};

// ---- the drawer entry ----

class InventoryManagementScreenDrawerTest : public StockScreensMachine {};

TEST_F(InventoryManagementScreenDrawerTest, TheEntryOpensForOwnersAndManagersOnlyAfterTheProducts)
{
    const QList<NavigationItem> items = DashboardDrawerNavigation::items(*table);
    qsizetype products = -1;
    qsizetype inventory = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id == u"products"_s)
            products = i;
        if (items[i].id == u"inventory"_s) {
            inventory = i;
            EXPECT_EQ(items[i].title, u"حركة المخزون"_s);
            EXPECT_EQ(items[i].icon, u"warehouse"_s);
        }
    }
    // An entry that is missing stays at -1 and can never equal products + 1, which is at least 0,
    // so this also fails when the inventory entry is absent.
    EXPECT_EQ(inventory, products + 1);

    // Each row separates two gates: offered is whether the drawer lists the entry, admitted is
    // whether the guard then builds the screen. The Inventory Manager row is the one where they
    // differ.
    struct Row {
        const char *name;
        EmployeeState employee;
        bool offered;
        bool admitted;
    };
    // The drawer offers the entry to the stored "Inventory Manager" too; the screen itself admits
    // only owners and managers.
    const Row rows[] = {
        {"the owner", EmployeeState::noRecord(), true, true},
        {"a manager", EmployeeState::withRole(u"Manager"_s, ownerUid), true, true},
        {"a cashier", EmployeeState::withRole(u"Cashier"_s, ownerUid), false, false},
        {"an Inventory Manager", EmployeeState::withRole(u"Inventory Manager"_s, ownerUid), true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ManualEmployeeSource employee(row.employee);
        ManualAccountSource account(row.offered && row.employee.roleText ? std::optional<QString>(u"emp1"_s)
                                                                         : std::optional<QString>(ownerUid));
        // Any row with a role must act under the employee's account and not the owner's. The
        // cashier's source starts with the owner's id, because that row is not offered the entry,
        // and is switched to emp1 here before the page is opened.
        if (row.employee.roleText)
            account.setAccountId(u"emp1"_s);
        AppAccess access{shop.get(), &employee, &account};
        QWidget *page = openFromDrawer(access);
        EXPECT_EQ(page != nullptr, row.offered);
        if (page) {
            // The page is the guard itself and not the overview, so a refused person still gets a
            // page. What tells the two apart is whether the overview exists beneath it.
            auto *guard = qobject_cast<RoleGuard *>(page);
            ASSERT_NE(guard, nullptr);
            if (row.admitted) {
                EXPECT_TRUE(waitFor([&] { return guard->findChild<InventoryManagementScreen *>() != nullptr; }));
            } else {
                // Gives the guard time to decide. Without this, a missing screen could just mean
                // that it had not been built yet.
                settle();
                EXPECT_EQ(guard->findChild<InventoryManagementScreen *>(), nullptr);
            }
        }
        // The page and the drawer were made with pointers to this row's employee and account
        // sources. They are torn down here, before those locals go out of scope at the end of the
        // iteration.
        window.reset();
        drawer.reset();
    }
}

TEST_F(InventoryManagementScreenDrawerTest, TheTillsSearchDoesNotNarrowTheStockScreens)
{
    // Set before the overview opens, so a screen that shared the till's filtered list would start
    // out with one product instead of four.
    container().read(posSearchQueryProvider)->setText(u"حليب"_s);
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // p1, s4, s0 and sv: the whole catalogue, not the one product the till's search finds.
    EXPECT_EQ(screen->metricTexts().at(2), u"4"_s);
    screen->setCurrentTab(1);
    settle();
    EXPECT_EQ(screen->cardModel()->products().size(), 4);
    screen->_showDamageSpoilageForm();
    auto *form = qobject_cast<DamageSpoilageForm *>(screen->openDialog());
    ASSERT_NE(form, nullptr);
    // The form's list holds the four products and no placeholder row, so having no choice is shown
    // by index -1 and not by an extra entry.
    EXPECT_EQ(form->productList()->count(), 4);
}

// ---- the per-product dialog ----

struct ValidationCase {
    bool increase;
    QString quantity;
    QString cost;
    QString paid;
    QString reason;
    // Names the one input expected to show the message. The test requires the other three errors
    // to be empty as well, and an empty field here means that the whole set of inputs is accepted.
    QString field;
    QString message;
};

class ProductStockAdjustmentDialogValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ProductStockAdjustmentDialogValidationTest, RefusesOrAcceptsTheInputs)
{
    const ValidationCase &c = GetParam();
    // validate() is static and works on the raw texts, so these rows need no shop, store or
    // window. It is not told the stock, so the limit for a decrease is outside its reach and is
    // covered by the dialog tests below.
    const ProductStockAdjustmentDialog::Errors e =
        ProductStockAdjustmentDialog::validate(c.increase, c.quantity, c.cost, c.paid, c.reason);
    const QMap<QString, QString> shown{
        {u"quantity"_s, e.quantity}, {u"cost"_s, e.unitCost}, {u"paid"_s, e.paidNow}, {u"reason"_s, e.reason}};
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        EXPECT_EQ(it.value(), it.key() == c.field ? c.message : QString()) << it.key().toStdString();
}

// The paid rows sit on either side of the limit: 3 × 1000 makes 3000, so paying 3000 passes and
// 3000.5 is refused. An empty quantity or cost has its own message, apart from the one for a bad
// number, and a reason of blanks counts as no reason.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductStockAdjustmentDialogValidationTest,
    ::testing::Values(ValidationCase{true, u"0"_s, u"1000"_s, {}, u"شراء جديد"_s, u"quantity"_s, u"اكتب كمية صحيحة"_s},
                      ValidationCase{true, u"-2"_s, u"1000"_s, {}, u"شراء جديد"_s, u"quantity"_s, u"اكتب كمية صحيحة"_s},
                      ValidationCase{true, u"1.5"_s, u"1000"_s, {}, u"شراء جديد"_s, u"quantity"_s, u"اكتب كمية صحيحة"_s},
                      ValidationCase{true, u""_s, u"1000"_s, {}, u"شراء جديد"_s, u"quantity"_s, u"اكتب الكمية"_s},
                      ValidationCase{true, u"3"_s, u"0"_s, {}, u"شراء جديد"_s, u"cost"_s, u"اكتب سعر صحيح"_s},
                      ValidationCase{true, u"3"_s, u""_s, {}, u"شراء جديد"_s, u"cost"_s, u"اكتب سعر التكلفة للوحدة"_s},
                      ValidationCase{true, u"3"_s, u"1000"_s, {}, u"   "_s, u"reason"_s, u"اكتب سبب التعديل"_s},
                      ValidationCase{true, u"3"_s, u"1000"_s, u"3000"_s, u"شراء جديد"_s, {}, {}},
                      ValidationCase{true, u"3"_s, u"1000"_s, u"3000.5"_s, u"شراء جديد"_s, u"paid"_s,
                                     u"المبلغ المدفوع لا يمكن أن يكون أكبر من التكلفة الإجمالية"_s},
                      ValidationCase{true, u"3"_s, u"1000"_s, u"-1"_s, u"شراء جديد"_s, u"paid"_s, u"اكتب مبلغ صحيح"_s},
                      // A decrease asks nothing of the hidden cost and paid inputs.
                      ValidationCase{false, u"3"_s, u""_s, u"abc"_s, u"كسر"_s, {}, {}}));

class ProductStockAdjustmentDialogTest : public StockScreensMachine {
protected:
    // Opens the dialog with the product as stored at this moment, without going through its card.
    // The cast gives null if another kind of dialog, or none, is open.
    ProductStockAdjustmentDialog *dialogFor(InventoryManagementScreen *screen, const QString &id)
    {
        screen->openStockDialog(*stored(id));
        settle();
        return qobject_cast<ProductStockAdjustmentDialog *>(screen->openDialog());
    }
    static void setReason(ProductStockAdjustmentDialog *d, const QString &reason) { d->reasonInput()->setPlainText(reason); }
};

TEST_F(ProductStockAdjustmentDialogTest, ADecreaseAboveTheStockIsRefusedUnlessTheShopAllowsNegativeStock)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ProductStockAdjustmentDialog *dialog = dialogFor(screen, u"s4"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->setAdjustmentType(ProductStockAdjustmentDialog::kDecrease);
    fill(dialog->quantityInput(), u"10"_s);
    QTest::mouseClick(dialog->reasonChips().at(3), Qt::LeftButton);  // "كسر"
    EXPECT_EQ(dialog->reasonInput()->toPlainText(), u"كسر"_s);
    settle();
    shoot(dialog, u"stock_dialog_decrease"_s);
    ASSERT_TRUE(submit(dialog, [&] { QTest::mouseClick(dialog->submitButton(), Qt::LeftButton); }));
    // The 10 asked for passes the text checks and fails against the stored 4, and the message
    // quotes that 4. Nothing may be written on this path: the stock stays and no movement appears.
    EXPECT_EQ(dialog->shownErrors().quantity, u"الكمية أكبر من المخزون المتاح (4)"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(stored(u"s4"_s)->stock, 4);
    EXPECT_TRUE(movementsOf(u"s4"_s).isEmpty());

    // The same dialog with the same inputs is pressed again after the setting changes, so the
    // setting must be looked up at the press and not when the dialog was opened. The 10 then goes
    // through, and 4 - 10 leaves -6.
    ASSERT_TRUE(norvale::waitFor(shop->setAllowNegativeStock(true)));
    ASSERT_TRUE(submit(dialog, [&] { QTest::mouseClick(dialog->submitButton(), Qt::LeftButton); }));
    EXPECT_EQ(stored(u"s4"_s)->stock, -6);
    ASSERT_EQ(movementsOf(u"s4"_s).size(), 1);
    // The reason is entered as free text, and the movement carries a code derived from it.
    EXPECT_EQ(movementsOf(u"s4"_s).first().reasonCode, u"damage"_s);
    EXPECT_TRUE(waitFor([&] { return screen->openDialog() == nullptr; }));
    EXPECT_EQ(toast(), u"✅ انقلّ المخزون"_s);
}

TEST_F(ProductStockAdjustmentDialogTest, APaidPurchaseFromASupplierRecordsTheStockTheDebtAndOneDrawerPayment)
{
    openDrawer();
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ProductStockAdjustmentDialog *dialog = dialogFor(screen, u"s0"_s);
    ASSERT_NE(dialog, nullptr);
    fill(dialog->quantityInput(), u"3"_s);
    fill(dialog->unitCostInput(), u"1000"_s);
    fill(dialog->paidNowInput(), u"2000"_s);
    setReason(dialog, u"شراء جديد"_s);
    // The supplier picked in the field as a person picks it: typed, then its row.
    SupplierTypeaheadField *field = dialog->supplierField();
    ASSERT_NE(field, nullptr);
    field->lineEdit()->setText(u"الرافدين"_s);
    // Setting the text from code does not emit textEdited, so the signal is sent by hand to start
    // the supplier search.
    Q_EMIT field->lineEdit()->textEdited(u"الرافدين"_s);
    SupplierPickerRow *row = nullptr;
    // The rows are fetched again on each poll, since the search fills them in later. The match is
    // by full title, so another supplier containing the typed word would not be picked.
    ASSERT_TRUE(waitFor([&] {
        for (SupplierPickerRow *r : field->rows())
            if (r->title() == u"شركة الرافدين للتجارة"_s)
                row = r;
        return row != nullptr;
    }));
    Q_EMIT row->activated();
    ASSERT_EQ(dialog->selectedSupplierId(), u"sup1"_s);
    settle();
    shoot(dialog, u"stock_dialog_increase_supplier"_s);
    // Two presses while the first runs record once.
    ASSERT_TRUE(submit(dialog, [&] {
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // The second press calls the handler directly and so does not go through the button. A
        // disabled button alone would not stop it; the handler itself has to ignore a call while a
        // submission is running.
        dialog->_submitAdjustment();
    }));
    EXPECT_EQ(stored(u"s0"_s)->stock, 3);
    ASSERT_EQ(layersOf(u"s0"_s).size(), 1);
    EXPECT_EQ(layersOf(u"s0"_s).first().costInPrimaryCurrency, 1000);
    // The product was seeded at 500, so 1000 shows that a purchase moves the product's cost price.
    // A customer return and a count correction, tested below, leave it alone.
    EXPECT_EQ(stored(u"s0"_s)->costPriceInPrimaryCurrency, 1000);
    // Only the unpaid part becomes debt: 3 × 1000 is 3000, less the 2000 paid, which leaves 1000.
    EXPECT_DOUBLE_EQ(supplier().debtInPrimaryCurrency, 1000);
    const QList<CashMovement> payments = purchasePayments();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments.first().amountInPrimaryCurrency, 2000);
    EXPECT_EQ(payments.first().relatedDocumentId, u"sup1"_s);
    EXPECT_TRUE(waitFor([&] { return screen->openDialog() == nullptr; }));
    EXPECT_EQ(toast(), u"✅ انزاد المخزون"_s);
}

// The refusal must be whole. With 2000 to pay and no cash session, the stock, the movements, the
// supplier's debt and the payments are each checked to be as before, since a partial write would
// leave stock without its payment. The dialog stays open.
TEST_F(ProductStockAdjustmentDialogTest, APaidPurchaseWithNoOpenSessionRecordsNothingAndStaysOpen)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ProductStockAdjustmentDialog *dialog = dialogFor(screen, u"s0"_s);
    ASSERT_NE(dialog, nullptr);
    fill(dialog->quantityInput(), u"3"_s);
    fill(dialog->unitCostInput(), u"1000"_s);
    fill(dialog->paidNowInput(), u"2000"_s);
    setReason(dialog, u"شراء جديد"_s);
    dialog->selectSupplier(u"sup1"_s);
    ASSERT_TRUE(submit(dialog, [&] { QTest::mouseClick(dialog->submitButton(), Qt::LeftButton); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toast(), ProductStockAdjustmentDialog::kNoSession);
    EXPECT_EQ(stored(u"s0"_s)->stock, 0);
    EXPECT_TRUE(movementsOf(u"s0"_s).isEmpty());
    EXPECT_DOUBLE_EQ(supplier().debtInPrimaryCurrency, 0);
    EXPECT_TRUE(purchasePayments().isEmpty());
}

TEST_F(ProductStockAdjustmentDialogTest, ACustomerReturnMakesItsLayerAtItsCostAndLeavesTheCostPrice)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ProductStockAdjustmentDialog *dialog = dialogFor(screen, u"s4"_s);
    ASSERT_NE(dialog, nullptr);
    fill(dialog->quantityInput(), u"2"_s);
    fill(dialog->unitCostInput(), u"800"_s);
    QTest::mouseClick(dialog->reasonChips().at(1), Qt::LeftButton);  // "إرجاع من الزبون"
    ASSERT_EQ(dialog->reasonInput()->toPlainText(), u"إرجاع من الزبون"_s);
    ASSERT_TRUE(submit(dialog, [&] { QTest::mouseClick(dialog->submitButton(), Qt::LeftButton); }));
    EXPECT_EQ(stored(u"s4"_s)->stock, 6);
    EXPECT_EQ(stored(u"s4"_s)->costPriceInPrimaryCurrency, 1000);
    // One layer and not two: the 4 pieces seeded earlier have none. The returned pieces keep their
    // own cost of 800 in the layer, while the product's cost price remains 1000.
    ASSERT_EQ(layersOf(u"s4"_s).size(), 1);
    EXPECT_EQ(layersOf(u"s4"_s).first().costInPrimaryCurrency, 800);
    EXPECT_EQ(movementsOf(u"s4"_s).first().reasonCode, u"returnFromCustomer"_s);
}

// ---- the damage form ----

class DamageSpoilageFormTest : public StockScreensMachine {
protected:
    DamageSpoilageForm *formOf(InventoryManagementScreen *screen)
    {
        QTest::mouseClick(screen->damageButton(), Qt::LeftButton);
        settle();
        return qobject_cast<DamageSpoilageForm *>(screen->openDialog());
    }
    // Finds the entry by the product id in its item data, so the wording of the list does not
    // matter. Selecting from code does not emit activated, which Qt keeps for a user's choice, so
    // it is sent by hand. A missing id is recorded as a failure, but the calling test carries on.
    void choose(DamageSpoilageForm *form, const QString &id)
    {
        QComboBox *list = form->productList();
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemData(i, Qt::UserRole).toString() == id) {
                list->setCurrentIndex(i);
                Q_EMIT list->activated(i);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << id.toStdString();
    }
};

TEST_F(DamageSpoilageFormTest, TheExpiryWordsGiveExpiredAndAnyOtherDecreaseDamage)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    struct Case {
        std::optional<int> chip;
        QString typed;
        QString code;
    };
    // Chip 1 and a sentence with the expiry words in its middle must both give the expired code,
    // so the words are looked for inside the text. Chip 6 stands for the other reasons, which
    // become damage.
    const Case cases[] = {{1, {}, u"expired"_s}, {{}, u"تالفة بسبب انتهاء الصلاحية أمس"_s, u"expired"_s},
                          {6, {}, u"damage"_s}};
    int recorded = 0;
    for (const Case &c : cases) {
        // A saved entry closes the form, so each case opens a new one and no input carries over
        // from the case before.
        DamageSpoilageForm *form = formOf(screen);
        ASSERT_NE(form, nullptr);
        choose(form, u"p1"_s);
        form->quantityInput()->setText(u"1"_s);
        if (c.chip)
            QTest::mouseClick(form->reasonChips().at(*c.chip), Qt::LeftButton);
        else
            form->reasonInput()->setPlainText(c.typed);
        if (recorded == 0) {
            settle();
            shoot(form, u"damage_form_decrease"_s);
        }
        ASSERT_TRUE(submit(form, [&] { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }));
        ++recorded;
        const QList<InventoryMovement> moves = movementsOf(u"p1"_s);
        ASSERT_EQ(moves.size(), recorded);
        QStringList codes;
        for (const InventoryMovement &m : moves)
            codes.append(m.reasonCode.value_or(QString()));
        // Counts codes instead of reading the newest movement, so the order in which the store
        // returns them does not matter. Rounds one and two expect 1 and 2 expired entries, and
        // round three expects a single damage entry.
        EXPECT_EQ(codes.count(c.code), c.code == u"expired"_s ? std::min(recorded, 2) : 1) << codes.join(u',').toStdString();
        EXPECT_TRUE(waitFor([&] { return screen->openDialog() == nullptr; }));
    }
    // Three entries of one piece each: 24 - 3 = 21.
    EXPECT_EQ(stored(u"p1"_s)->stock, 21);
    EXPECT_EQ(toast(), u"✅ انتسجّل التلف"_s);
}

TEST_F(DamageSpoilageFormTest, TheCapReadsTheStockWhenPressedNotWhenOpened)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    DamageSpoilageForm *form = formOf(screen);
    ASSERT_NE(form, nullptr);
    choose(form, u"s4"_s);
    form->quantityInput()->setText(u"5"_s);
    form->reasonInput()->setPlainText(u"فقدان"_s);
    ASSERT_TRUE(submit(form, [&] { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }));
    EXPECT_EQ(form->shownErrors().quantity, u"الكمية أكبر من المخزون المتاح (4)"_s);
    // A sale elsewhere takes the stock to 3 while the form is open.
    Product lowered = *stored(u"s4"_s);
    lowered.stock = 3;
    // Written straight to the store without telling the open form, so the form can learn of the
    // new stock only by reading it again.
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, lowered);
    form->quantityInput()->setText(u"4"_s);
    ASSERT_TRUE(submit(form, [&] { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }));
    // 4 would have fitted the stock at the time the form was opened. The refusal quoting 3 shows
    // that the limit is read at the press.
    EXPECT_EQ(form->shownErrors().quantity, u"الكمية أكبر من المخزون المتاح (3)"_s);
    EXPECT_TRUE(movementsOf(u"s4"_s).isEmpty());
    form->quantityInput()->setText(u"3"_s);
    ASSERT_TRUE(submit(form, [&] { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }));
    // Taking exactly what is left is allowed, so 3 out of 3 ends at 0.
    EXPECT_EQ(stored(u"s4"_s)->stock, 0);
}

TEST_F(DamageSpoilageFormTest, AnIncreaseAsksForItsCostAndKeepsTheCostPriceForACorrection)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    DamageSpoilageForm *form = formOf(screen);
    ASSERT_NE(form, nullptr);
    form->reasonInput()->setPlainText(u"وصلت متأخرة"_s);
    form->setIncrease(true);
    // The typed reason goes over to the increase unchanged.
    EXPECT_EQ(form->reasonInput()->toPlainText(), u"وصلت متأخرة"_s);
    choose(form, u"s4"_s);
    form->quantityInput()->setText(u"50"_s);
    form->unitCostInput()->setText(u"0"_s);
    // Clicked without submit(), because the bad cost is expected to be refused during the press
    // itself. The two checks below read the result at once, with no waiting.
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isSubmitting());
    EXPECT_EQ(form->shownErrors().unitCost, u"اكتب سعر صحيح"_s);
    form->unitCostInput()->setText(u"1200"_s);
    QTest::mouseClick(form->reasonChips().at(2), Qt::LeftButton);  // "تصحيح جرد"
    settle();
    shoot(form, u"damage_form_increase"_s);
    ASSERT_TRUE(submit(form, [&] { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }));
    // Not capped by the stock; a correction leaves the cost price.
    EXPECT_EQ(stored(u"s4"_s)->stock, 54);
    EXPECT_EQ(stored(u"s4"_s)->costPriceInPrimaryCurrency, 1000);
    EXPECT_EQ(layersOf(u"s4"_s).first().costInPrimaryCurrency, 1200);
    EXPECT_EQ(toast(), u"✅ انضاف المخزون"_s);
}

TEST_F(DamageSpoilageFormTest, OpenedWithAProductTheListLacksItAsksForAProduct)
{
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    InventoryScreensServices services = InventoryScreensServices::from(container());
    Product gone = makeProduct(u"gone"_s, u"منتج محذوف"_s, 9, 100, {});
    // The product was never saved, so the list cannot contain it. The form lives on the stack
    // although the window is its parent; it is destroyed at the end of the test, before the
    // fixture's window, and so leaves the parent's children in time.
    DamageSpoilageForm form(services, gone, window.get());
    EXPECT_EQ(form.productList()->currentIndex(), -1);
    form.quantityInput()->setText(u"1"_s);
    form.reasonInput()->setPlainText(u"كسر"_s);
    // Quantity and reason are filled in, which leaves the product as the missing input. The
    // refusal comes before any submission starts.
    form._submitForm();
    EXPECT_EQ(form.shownErrors().product, u"اختار المنتج"_s);
    EXPECT_FALSE(form.isSubmitting());
}

// ---- end to end ----

class StockMovementScreenTest : public StockScreensMachine {};

TEST_F(StockMovementScreenTest, ADecreaseFromTheFormAndAPurchaseFromTheDialogShowEverywhereAndReachTheCloudOnce)
{
    openDrawer();
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // p1 24×0 cost, s4 4×1,000, s0 0×500, sv 30×7,000.
    const QString quantityBefore = screen->metricTexts().at(1);
    // 24 + 4 + 0 + 30 pieces, with the variant product counted in.
    EXPECT_EQ(quantityBefore, u"58"_s);

    QTest::mouseClick(screen->damageButton(), Qt::LeftButton);
    settle();
    auto *form = qobject_cast<DamageSpoilageForm *>(screen->openDialog());
    ASSERT_NE(form, nullptr);
    QComboBox *list = form->productList();
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i, Qt::UserRole).toString() == u"s4"_s) {
            list->setCurrentIndex(i);
            Q_EMIT list->activated(i);
        }
    }
    form->quantityInput()->setText(u"2"_s);
    form->reasonInput()->setPlainText(u"كسر"_s);
    ASSERT_TRUE(submit(form, [&] { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }));

    screen->openStockDialog(*stored(u"s0"_s));
    settle();
    auto *dialog = qobject_cast<ProductStockAdjustmentDialog *>(screen->openDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->quantityInput()->setText(u"3"_s);
    dialog->unitCostInput()->setText(u"1000"_s);
    dialog->paidNowInput()->setText(u"2000"_s);
    dialog->reasonInput()->setPlainText(u"شراء جديد"_s);
    dialog->selectSupplier(u"sup1"_s);
    ASSERT_TRUE(submit(dialog, [&] { QTest::mouseClick(dialog->submitButton(), Qt::LeftButton); }));

    // The overview stayed open during both changes and has to refresh by itself, hence the wait:
    // 58 - 2 + 3 = 59.
    EXPECT_TRUE(waitFor([&] { return screen->metricTexts().at(1) == u"59"_s; })) << screen->metricTexts().join(u'|').toStdString();
    // 2×1,000 + 3×1,000 + 30×7,000.
    EXPECT_EQ(screen->metricTexts().at(0), u"215,000 د.ع"_s);

    screen->openMovements();
    settle();
    StockMovementScreen *report = nullptr;
    // The report opens as a window of its own and not inside the overview, so it is searched for
    // among the application's top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<StockMovementScreen *>(top))
            report = found;
    ASSERT_NE(report, nullptr);
    // The failure text prints the movement's time beside the report's first day, which shows
    // whether the movement falls before the period covered. value(0) returns an empty movement if
    // there is none, where first() would need a non-empty list.
    ASSERT_TRUE(waitFor([&] { return report->content() == StockMovementScreen::Content::lists; }))
        << movementsOf(u"s4"_s).value(0).timestamp.toDateTime().toString(Qt::ISODate).toStdString() << " "
        << report->firstDay().toString(Qt::ISODate).toStdString() << " " << int(report->content());
    // The 3 bought count as in and the 2 broken as out. These are two movements of two products
    // and two types, hence a 2 in each of the three lists that follow.
    EXPECT_EQ(report->totalIn(), 3);
    EXPECT_EQ(report->totalOut(), 2);
    EXPECT_EQ(report->byMovement()->count(), 2);
    EXPECT_EQ(report->byProduct()->topLevelItemCount(), 2);
    EXPECT_EQ(report->byType()->topLevelItemCount(), 2);
    report->resize(900, 640);
    settle();
    shoot(report, u"stock_movement_report"_s);

    auto sync = container().read(syncServiceProvider);
    // The sync service is told which shop is signed in before it is asked to send anything.
    sync->setSignedInShop(ownerUid);
    (void)norvale::waitFor(sync->syncNow());
    EXPECT_TRUE(waitFor([&] { return container().read(syncQueueProvider)->size() == 0; }))
        << container().read(syncQueueProvider)->size();
    // Reads the movement documents under one product from the cloud itself, so the counts do not
    // depend on what the local store or the queue says was sent.
    const auto count = [&](const QString &productId) {
        const QuerySnapshot snapshot = norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(
            CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, productId, u"inventoryMovements"_s}))));
        return snapshot.docs().size();
    };
    EXPECT_EQ(count(u"s4"_s), 1);
    EXPECT_EQ(count(u"s0"_s), 1);
    (void)norvale::waitFor(sync->syncNow());
    // Counted again after a second sync: a change sent twice under a new id would show up here as
    // 2.
    EXPECT_EQ(count(u"s4"_s), 1);
    EXPECT_EQ(count(u"s0"_s), 1);
    report->close();
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

class InventoryBulkAdjustScreenDrawerTest : public StockScreensMachine {
protected:
    InventoryBulkAdjustScreenV3 *openBulk(InventoryManagementScreen *screen)
    {
        QToolButton *button = screen->barButton(u"تعديل المخزون الجماعي"_s);
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        InventoryBulkAdjustScreenV3 *bulk = nullptr;
        waitFor([&] {
            // findChild looks below each top-level widget and not at the widget itself, so this
            // finds the bulk screen inside whichever window holds it. The pointer is the last
            // match seen.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *found = top->findChild<InventoryBulkAdjustScreenV3 *>())
                    bulk = found;
            return bulk != nullptr;
        });
        return bulk;
    }
    // The product picked in the row's field as a person picks it: typed, then its result.
    void pickProduct(InventoryBulkAdjustScreenV3 *bulk, int row, const QString &typed)
    {
        auto *field = qobject_cast<ProductTypeaheadField *>(bulk->cell(row, InventoryBulkAdjustScreenV3::product));
        ASSERT_NE(field, nullptr);
        field->lineEdit()->setText(typed);
        Q_EMIT field->lineEdit()->textEdited(typed);
        ASSERT_TRUE(waitFor([&] { return !field->results().isEmpty(); }));
        // Takes the first result, so the typed word must put the wanted product at the top. Each
        // word used below occurs in the name of one seeded product. The assertions above end this
        // helper only, and the calling test continues after a failure.
        field->chooseResult(0);
        settle();
    }
    // Enters text into one grid cell. The cell may be the line edit itself or a widget holding
    // one, so both are tried. It is looked up anew on each call, and textEdited is emitted because
    // setText does not do so.
    void type(InventoryBulkAdjustScreenV3 *bulk, int row, InventoryBulkAdjustScreenV3::Column column, const QString &text)
    {
        QWidget *cell = bulk->cell(row, column);
        ASSERT_NE(cell, nullptr);
        auto *edit = qobject_cast<QLineEdit *>(cell);
        if (!edit)
            edit = cell->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
    }
};

TEST_F(InventoryBulkAdjustScreenDrawerTest, ADollarPurchaseADecreaseAndFoundStockGoInOnceAndReachTheCloudOnce)
{
    openDrawer();
    saveProduct(u"s9"_s, u"زيت زيتون"_s, 10, 6000);
    // The rate is in place before the grid opens. The expected dinar amounts below come from it:
    // $2 is 2800, $4 is 5600 and the $1 paid is 1400.
    ASSERT_NO_THROW(norvale::waitFor(container().read(exchangeRateControllerProvider)->updateExchangeRate(1400)));
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    InventoryBulkAdjustScreenV3 *bulk = openBulk(screen);
    ASSERT_NE(bulk, nullptr);
    ASSERT_EQ(bulk->plan().rows.size(), 5);
    bulk->setCurrency(u"USD"_s);
    settle();

    pickProduct(bulk, 0, u"عصير"_s);
    type(bulk, 0, InventoryBulkAdjustScreenV3::quantity, u"3"_s);
    type(bulk, 0, InventoryBulkAdjustScreenV3::cost, u"2"_s);
    type(bulk, 0, InventoryBulkAdjustScreenV3::paid, u"1"_s);
    // The supplier is set in the plan directly, while the products go through their search fields.
    // The row is then a purchase of 3 × $2 with $1 paid.
    bulk->plan().pickSupplier(0, u"sup1"_s, u"شركة الرافدين للتجارة"_s);

    pickProduct(bulk, 1, u"نيدو"_s);
    auto *typeBox = qobject_cast<QComboBox *>(bulk->cell(1, InventoryBulkAdjustScreenV3::type));
    ASSERT_NE(typeBox, nullptr);
    typeBox->setCurrentText(BulkRowData::kDecrease);
    settle();
    type(bulk, 1, InventoryBulkAdjustScreenV3::quantity, u"2"_s);

    pickProduct(bulk, 2, u"زيتون"_s);
    type(bulk, 2, InventoryBulkAdjustScreenV3::quantity, u"5"_s);
    type(bulk, 2, InventoryBulkAdjustScreenV3::cost, u"4"_s);
    auto *reasonBox = qobject_cast<QComboBox *>(bulk->cell(2, InventoryBulkAdjustScreenV3::reason));
    ASSERT_NE(reasonBox, nullptr);
    reasonBox->setCurrentIndex(1);  // stock found
    // The grid starts with five rows and three are filled in. The two left blank must not count as
    // valid, or they would hold up or join the run.
    ASSERT_EQ(bulk->plan().validRowIndices(), (QList<int>{0, 1, 2}));

    bulk->_showPreview();
    settle();
    ASSERT_NE(bulk->previewDialog(), nullptr);
    bulk->resize(1400, 700);
    shoot(bulk, u"bulk_adjust_grid"_s);
    shoot(bulk->previewDialog(), u"bulk_adjust_preview"_s);
    bulk->previewDialog()->accept();
    settle();

    bool finished = false;
    QObject::connect(bulk, &InventoryBulkAdjustScreenV3::executionFinished, screen, [&] { finished = true; });
    // The grid may be closed and deleted once the run is over. The guarded pointer turns null in
    // that case, so the wait below can ask about it without touching a deleted object.
    QPointer<InventoryBulkAdjustScreenV3> alive = bulk;
    QTest::mouseClick(bulk->executeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(waitFor([&] { return alive.isNull() || !alive->isVisible(); }));

    EXPECT_EQ(stored(u"s0"_s)->stock, 3);
    ASSERT_EQ(layersOf(u"s0"_s).size(), 1);
    EXPECT_DOUBLE_EQ(layersOf(u"s0"_s).first().costInPrimaryCurrency, 2800);
    EXPECT_EQ(stored(u"s4"_s)->stock, 2);
    EXPECT_EQ(stored(u"s9"_s)->stock, 15);
    // Found stock makes one movement with its own code and one layer at the cost entered, 4 × 1400
    // = 5600, next to the product's seeded cost of 6000.
    ASSERT_EQ(movementsOf(u"s9"_s).size(), 1);
    EXPECT_EQ(movementsOf(u"s9"_s).first().reasonCode, u"stockFound"_s);
    ASSERT_EQ(layersOf(u"s9"_s).size(), 1);
    EXPECT_DOUBLE_EQ(layersOf(u"s9"_s).first().costInPrimaryCurrency, 4 * 1400);
    // Charged 3 × $2 at 1400 and paid $1 at 1400, in dinars.
    EXPECT_DOUBLE_EQ(supplier().debtInPrimaryCurrency, 8400 - 1400);
    const QList<CashMovement> payments = purchasePayments();
    // Of the three rows only the purchase had money paid, so there is one payment.
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments.first().amountInPrimaryCurrency, 1400);

    auto sync = container().read(syncServiceProvider);
    sync->setSignedInShop(ownerUid);
    (void)norvale::waitFor(sync->syncNow());
    EXPECT_TRUE(waitFor([&] { return container().read(syncQueueProvider)->size() == 0; }))
        << container().read(syncQueueProvider)->size();
    const auto count = [&](const QString &productId) {
        const QuerySnapshot snapshot = norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(
            CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, productId, u"inventoryMovements"_s}))));
        return snapshot.docs().size();
    };
    (void)norvale::waitFor(sync->syncNow());
    // Both syncs have already run at this point, so a single document for each product shows that
    // the first sent the movement and the second added nothing.
    EXPECT_EQ(count(u"s0"_s), 1);
    EXPECT_EQ(count(u"s4"_s), 1);
    EXPECT_EQ(count(u"s9"_s), 1);
}

// ---- the serial intake of the per-product dialog ----

class SerialIntakeFromStockDialogTest : public StockScreensMachine {
protected:
    // Turns serial tracking on for the shop. That alone does not show the intake button: the test
    // below checks that a product without trackSerial still hides it.
    QVariantMap shopFeatures() const override { return {{u"batchAndSerialTracking"_s, true}}; }
    // Opens the dialog through the edit spot on the product's card. The delegate paints that spot
    // and there is no button widget, so its position is computed. The card's rectangle is first
    // shrunk by 8 at each side and 4 at top and bottom, so 400 × 100 becomes 384 × 92. The click
    // goes to the viewport, whose coordinates visualRect uses. Null means the product is not in
    // the list.
    ProductStockAdjustmentDialog *editFromCard(InventoryManagementScreen *screen, const QString &id)
    {
        screen->setCurrentTab(1);
        settle();
        QListView *list = screen->cardList();
        for (int row = 0; row < screen->cardModel()->rowCount(); ++row) {
            if (screen->cardModel()->productAt(row).id != id)
                continue;
            const QRect card = list->visualRect(list->model()->index(row, 0));
            const QPoint edit = ProductStockCardDelegate::editButtonRect(card.adjusted(8, 4, -8, -4)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, edit);
            settle();
            return qobject_cast<ProductStockAdjustmentDialog *>(screen->openDialog());
        }
        return nullptr;
    }
};

TEST_F(SerialIntakeFromStockDialogTest, APhoneTakesItsSerialsFromTheCardsEditAndOthersShowNoButton)
{
    Product phone = makeProduct(u"ph"_s, u"هاتف سامسونج A15"_s, 3, 250000, u"سامسونج"_s);
    phone.trackSerial = true;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, phone);
    InventoryManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);

    ProductStockAdjustmentDialog *plain = editFromCard(screen, u"s4"_s);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->serialIntake(), nullptr);
    EXPECT_TRUE(plain->serialIntake()->isHidden()) << "the product does not track serials";
    // The first dialog is closed before the next card is pressed, so that openDialog() then refers
    // to the phone's dialog.
    plain->reject();
    settle();

    ProductStockAdjustmentDialog *dialog = editFromCard(screen, u"ph"_s);
    ASSERT_NE(dialog, nullptr);
    SerialIntakeButton *intake = dialog->serialIntake();
    ASSERT_NE(intake, nullptr);
    EXPECT_FALSE(intake->isHidden());
    shoot(dialog, u"stock_dialog_serial_button"_s);
    QTest::mouseClick(intake->findChild<QPushButton *>(u"serial_intake_button"_s), Qt::LeftButton);
    settle();
    SerialIntakeDialog *serials = intake->dialog();
    ASSERT_NE(serials, nullptr);
    // Mixes the forms a person may paste: Arabic-Indic digits in the first number, then a line
    // break and a comma as separators. They must be read as three numbers.
    serials->input()->setPlainText(u"٣٥٦٩٣٨٠٣٥٦٤٣٨٠٩\n356938035643817, 356938035643825"_s);
    EXPECT_EQ(serials->countLabel()->text(), u"العدد: 3"_s);
    settle();
    shoot(serials, u"serial_intake_dialog"_s);
    QTest::mouseClick(serials->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !intake->dialog(); }));
    EXPECT_EQ(AppToast::of(intake)->message(), u"أُضيفت 3 أرقام تسلسلية للمخزون"_s);
    QStringList numbers;
    const std::shared_ptr<Box> box = machine.local->box(u"serial_numbers"_s);
    for (const QString &key : box->keys())
        numbers.append(box->get(key).toMap().value(u"serialNumber"_s).toString());
    // Sorted, so the comparison does not depend on the order of the box's keys. The first number
    // is expected in Western digits, which shows that it was converted before being stored.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{u"356938035643809"_s, u"356938035643817"_s, u"356938035643825"_s}));
}

} // namespace
} // namespace norvale::test
