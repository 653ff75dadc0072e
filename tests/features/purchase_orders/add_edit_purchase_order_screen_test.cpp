// The purchase order form driven with QTest on the offscreen platform over a real controller and
// the embedded backend: its gate, its refusals, the product sheet, the variant picker and the line
// dialog, the typed prices kept through currency switches, the cards, the extra-data sheet, one
// order and one charge per save however often "حفظ" is pressed, a refusal of the controller shown
// on the open form, and an edit that keeps what the form does not own.

#include "features/purchase_orders/receipt_till.h"

#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"
#include "features/products/presentation/widgets/compact_currency_selector.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_extra_data_sheet.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_line_dialog.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_product_sheet.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/features/access_sources.h"
#include "shared/theme/theme_controller.h"
#include "support/test_support.h"
#include "../products/zone_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <deque>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One id serves as shop, owner, user and account, so by default the form is opened by the shop's
// owner and passes the gate.
const QString kShop = u"owner1"_s;

class AddEditPurchaseOrderScreenTest : public ::testing::Test {
protected:
    // Builds the store first and the controllers on top of it. The shop's cloud document is
    // written while the till is still online, and from then on the till works offline against its
    // local store.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        till->machine.setOnline(false);
        // The supplier starts with no debt, so what debtOf returns after a save is exactly what
        // the order charged.
        till->saveSupplier(u"S"_s, 0);
        rates = std::make_shared<ExchangeRateRepository>(till->machine.database, *till->machine.local,
                                                         *till->machine.sync, nullptr, till->environment());
        PurchaseOrderController::Services services;
        services.orders = till->orders;
        services.products = till->products;
        services.rates = rates;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.currentUserId = [] { return std::optional<QString>(kShop); };
        controller = std::make_shared<PurchaseOrderController>(services);
        // The shop is set before the rate controller is built on it, and the loop then waits until
        // the rate has left its loading state, so a test never opens the form halfway through that
        // load.
        shop.setShopState(ShopState::of({kShop, kShop, {}}));
        rateController = std::make_shared<ExchangeRateController>(rates, &shop);
        till->machine.runUntil(
            [&] { return rateController->state().status != ExchangeRateController::State::Status::loading; });
    }
    // Dialogs left open by a test are closed before the screen goes. The events are drained while
    // the till and the controllers still exist, so deferred deletions run before the members they
    // may use are destroyed.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w))
                w->close();
        }
        screen.reset();
        drainEvents();
    }
    // The shop's own rate (without one the form works at the stand-in and refuses dollars).
    void setRate(double rate)
    {
        // The update is finished first, and then the machine runs until the controller itself
        // reports a stored rate. A form opened after this call sees the new rate, not the state
        // before it.
        norvale::waitFor(rateController->updateExchangeRate(rate));
        till->machine.runUntil([&] { return rateController->storedRate().has_value(); });
    }
    // Each product has a stock of 7 and the same base unit. Brand and barcode are optional because
    // the sheet's search has to cope with products that lack them.
    static Product product(const QString &id, const QString &name, std::optional<QString> brand = std::nullopt,
                           std::optional<QString> barcode = std::nullopt)
    {
        Product p;
        p.id = id;
        p.name = name;
        p.brand = brand;
        p.barcode = barcode;
        p.stock = 7;
        p.unit = u"قطعة"_s;
        return p;
    }
    // These variants belong to the catalogue's shirt, the one product there that is flagged as
    // having variants.
    static ProductVariant variant(const QString &id, const QString &size)
    {
        ProductVariant v;
        v.id = id;
        v.productId = u"shirt"_s;
        v.attributes = {{u"size"_s, size}};
        return v;
    }
    // Looks for a visible widget of type T, first among the top-level windows themselves and then
    // among their children. Hidden ones are skipped, so a closed sheet that has not been deleted
    // yet counts as gone. An empty name matches any widget of the type, and null means that none
    // is open.
    template<typename T>
    T *openWidget(const QString &name)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(top); t && t->isVisible() && (name.isEmpty() || t->objectName() == name))
                return t;
            for (T *t : top->findChildren<T *>()) {
                if (t->isVisible() && (name.isEmpty() || t->objectName() == name))
                    return t;
            }
        }
        return nullptr;
    }
    bool until(const std::function<bool()> &condition) { return till->machine.runUntil(condition); }
    // Opens the product sheet, types `search` and taps the first row.
    void pickFromSheet(const QString &search)
    {
        QTest::mouseClick(screen->addProductButton(), Qt::LeftButton);
        // A failed ASSERT leaves only this helper, not the test. lineDialogFor then goes on
        // waiting and hands its caller whatever dialog there is, so callers must check for null.
        ASSERT_TRUE(until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s) != nullptr; }));
        auto *sheet = openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s);
        auto *field = sheet->findChild<QLineEdit *>(u"purchaseOrderProductSearch"_s);
        field->setText(search);
        auto *list = sheet->findChild<QListView *>(u"purchaseOrderProductList"_s);
        ASSERT_GT(list->model()->rowCount(), 0) << search.toStdString();
        // The first row has to be in view before its rectangle is used. The click goes to the
        // viewport because the rectangle is in viewport coordinates and that is where an item view
        // gets its mouse events.
        list->scrollToTop();
        drainEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    }
    // Picks `search`'s first product and answers the line dialog, once it is open.
    PurchaseOrderLineDialog *lineDialogFor(const QString &search)
    {
        pickFromSheet(search);
        // The dialog opens some time after the tap, since for a product with variants the variant
        // must be chosen first. If it never opens, the wait runs out and the result can be null.
        until([&] { return screen->lineDialog() != nullptr && screen->lineDialog()->isVisible(); });
        return screen->lineDialog();
    }
    void addLineThrough(const QString &search, const QString &quantity, const QString &price)
    {
        PurchaseOrderLineDialog *dialog = lineDialogFor(search);
        ASSERT_NE(dialog, nullptr);
        dialog->quantityField()->setText(quantity);
        // The price is typed key by key after clearing the field, because QLineEdit emits
        // textEdited for typing but not for setText. The field that priceField() returns depends
        // on the currency in force.
        dialog->priceField()->clear();
        QTest::keyClicks(dialog->priceField(), price);
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        // Waits for the dialog to leave the screen, so the next entry does not pick up this one.
        until([&] { return screen->lineDialog() == nullptr || !screen->lineDialog()->isVisible(); });
    }
    QString toast() { return AppToast::of(screen.get())->message(); }
    // Builds a fresh form over the fixture's controller and sources, replacing an earlier one.
    // Without an order it is a new purchase order, and the items are its starting lines. Rates,
    // keys and variant answers are looked up through this, so the fixture must outlive the form.
    AddEditPurchaseOrderScreen *open(std::optional<PurchaseOrder> order, QList<PurchaseOrderItem> items = {})
    {
        AddEditPurchaseOrderScreen::Services services;
        services.controller = [controller = this->controller] { return controller; };
        services.clock = &till->machine.clock;
        // The picker answers at once with supplier S and returns a plain label as its widget. The
        // counter lets a test check how often it was asked for.
        services.supplierPicker = [this](std::function<void(QString, QString)> picked, QWidget *parent) -> QWidget * {
            picked(u"S"_s, u"مورد S"_s);
            ++pickers;
            return new QLabel(u"اختيار مورد"_s, parent);
        };
        services.productKeys = [this]() -> std::shared_ptr<const ProductSearchKeys> { return keys; };
        services.rates = [this] { return rateController; };
        // Each call takes the next prepared answer. An empty queue gives no variant, the same as
        // an answer of nullopt, which stands for leaving the picker without a choice.
        services.pickVariant = [this](Product, QWidget *) -> QCoro::Task<std::optional<ProductVariant>> {
            std::optional<ProductVariant> next;
            if (!variantAnswers.empty()) {
                next = variantAnswers.front();
                variantAnswers.pop_front();
            }
            co_return next;
        };
        screen = std::make_unique<AddEditPurchaseOrderScreen>(AddEditPurchaseOrderScreen::Access{&shop, &employee, &account},
                                                              services, std::move(order), std::move(items));
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(1280, 800);
        // The form must be shown, because isVisible() is false for the children of a hidden window
        // and many checks rely on it.
        screen->show();
        // The spy is bound to this screen, so its count starts again from 0 with every open.
        saved = std::make_unique<QSignalSpy>(screen.get(), &AddEditPurchaseOrderScreen::saved);
        return screen.get();
    }
    // Returns at once when no save is running, as after a save that ended within the press itself.
    void settle() { till->machine.runUntil([&] { return !screen->isSaving(); }); }

    ThemeController theme;
    // The clock comes before the cloud, which is built on it.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
    std::shared_ptr<ExchangeRateRepository> rates;
    std::shared_ptr<PurchaseOrderController> controller;
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    std::shared_ptr<ExchangeRateController> rateController;
    // Three products that each match a different kind of search: tea has a brand and a barcode,
    // the shirt has variants and a purchase unit, and sugar has a barcode but no brand.
    std::shared_ptr<BaseProducts> catalogue = BaseProducts::fixed({
        product(u"tea"_s, u"شاي محمود"_s, u"ABC Trading"_s, u"6291000100"_s),
        [] {
            Product p = product(u"shirt"_s, u"قميص قطن"_s);
            p.hasVariants = true;
            p.purchaseUnit = u"درزن"_s;
            return p;
        }(),
        product(u"sugar"_s, u"سكر الأسرة"_s, std::nullopt, u"777"_s),
    });
    std::shared_ptr<ProductSearchKeys> keys = std::make_shared<ProductSearchKeys>(catalogue);
    std::deque<std::optional<ProductVariant>> variantAnswers;
    // Declared after the sources it holds pointers to, so it is destroyed before them.
    std::unique_ptr<AddEditPurchaseOrderScreen> screen;
    std::unique_ptr<QSignalSpy> saved;
    int pickers = 0;
};

TEST_F(AddEditPurchaseOrderScreenTest, ASupplierAndALineAreRequired)
{
    open(std::nullopt);
    EXPECT_EQ(screen->supplierButton()->text(), AddEditPurchaseOrderScreen::kNoSupplier);
    // The supplier is checked before the lines: with both missing, only the supplier's message
    // shows. Once one is picked, the next press reaches the message about lines. Neither press
    // stores anything.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorText(), u"اختار مورد"_s);
    QTest::mouseClick(screen->supplierButton(), Qt::LeftButton);
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(screen->supplierButton()->text(), u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorText(), u"ضيف عنصر واحد على الأقل"_s);
    EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());
    EXPECT_EQ(saved->size(), 0);
}

TEST_F(AddEditPurchaseOrderScreenTest, ADoublePressRecordsOneOrderAndOneCharge)
{
    // The line is worth 4 × 2500 = 10000, so a second charge would show as a debt of 20000.
    open(std::nullopt, {receiptLine(u"P"_s, 4, 2500)});
    screen->setSupplier(u"S"_s, u"مورد S"_s);
    // Offline the save ends within the press; the presses that follow before the page closes
    // must not add a second order.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Calls the save directly, past the button, so the guard against a second order has to hold in
    // the form itself and not only through a disabled button.
    screen->_save();
    settle();
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    screen->_save();
    settle();
    EXPECT_EQ(saved->size(), 1);
    // After a successful save the button stays disabled, unlike after a refusal, where it can be
    // pressed again.
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    const QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    EXPECT_EQ(orders.size(), 1);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 10000);
    EXPECT_EQ(orders.value(0).status, PurchaseOrderStatus::pending);
    EXPECT_DOUBLE_EQ(orders.value(0).totalInPrimaryCurrency, 10000);
}

TEST_F(AddEditPurchaseOrderScreenTest, ARefusedSaveIsShownAndTheFormKeepsItsInput)
{
    // A supplier not stored here can't be charged: the controller refuses the add.
    open(std::nullopt, {receiptLine(u"P"_s, 4, 2500)});
    screen->setSupplier(u"missing"_s, u"مورد مجهول"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(saved->size(), 0);
    EXPECT_FALSE(screen->errorText().isEmpty());
    EXPECT_TRUE(screen->findChild<QLabel *>(u"purchaseOrderError"_s)->isVisible());
    // A refusal leaves the line, the supplier and a working save button in place, so the user can
    // correct the order and press again.
    EXPECT_EQ(screen->items().size(), 1);
    EXPECT_EQ(screen->supplierId(), u"missing"_s);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());
}

TEST_F(AddEditPurchaseOrderScreenTest, AnEditKeepsWhatTheFormDoesNotOwn)
{
    // A partly received order with 4 of 10 pieces in and 1000 already paid. The form offers no
    // field for the received quantity, the payment or the status, so a save that rebuilt the order
    // from its fields alone would lose them.
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 500, u"قطعة"_s, 4)}, PurchaseOrderStatus::partial);
    order.orderNumber = u"طلب-9"_s;
    order.paidInPrimaryCurrency = 1000;
    order.attachmentImageUrl = u"https://files.example/i.jpg"_s;
    order.orderDate = Timestamp::fromMillis(1'765'000'000'000);
    order.createdAt = order.orderDate;
    const QString id = till->storeOrder(order);
    // The comparison uses the order as read back from the store, so the values checked are those
    // the form was really given.
    const PurchaseOrder before = *till->orders->storedOrder(kShop, id);
    open(before);
    screen->setSupplier(u"S"_s, u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(saved->size(), 1) << screen->errorText().toStdString();
    const PurchaseOrder after = *till->orders->storedOrder(kShop, id);
    EXPECT_EQ(after.orderNumber, u"طلب-9"_s);
    EXPECT_EQ(after.status, PurchaseOrderStatus::partial);
    EXPECT_EQ(after.orderDate, before.orderDate);
    EXPECT_DOUBLE_EQ(after.paidInPrimaryCurrency, 1000);
    EXPECT_EQ(after.attachmentImageUrl, before.attachmentImageUrl);
    ASSERT_EQ(after.items.size(), 1);
    EXPECT_EQ(after.items[0].receivedQuantity, 4);
    // Still one order: the edit wrote over the stored one and did not add another.
    EXPECT_EQ(till->orders->storedOrders(kShop).size(), 1);
}

// One row of the gate table: the employee state and the signed-in account together decide whether
// the form is admitted.
struct GateCase {
    const char *name;
    EmployeeState employee;
    std::optional<QString> account;
    bool admitted;
};

TEST_F(AddEditPurchaseOrderScreenTest, TheGateIsTheSharedRoleRule)
{
    // The shop's owner is "boss"; its id is not an account here.
    shop.setShopState(ShopState::of({u"shop9"_s, u"boss"_s, {}}));
    // With a record, the role decides: a manager is admitted, a cashier and an inventory manager
    // are not. Without a record, the account must be the shop's owner. A stranger whose record is
    // loading or has failed is refused, so an unknown role does not open the form.
    const GateCase cases[] = {
        {"cashier", EmployeeState::withRole(u"Cashier"_s), u"emp"_s, false},
        {"inventory manager", EmployeeState::withRole(u"Inventory Manager"_s), u"emp"_s, false},
        {"manager", EmployeeState::withRole(u"Manager"_s), u"emp"_s, true},
        {"owner without a record", EmployeeState::noRecord(), u"boss"_s, true},
        {"no record, not the owner", EmployeeState::noRecord(), u"stranger"_s, false},
        {"record still loading", EmployeeState::loading(), u"stranger"_s, false},
        {"record failed", EmployeeState::failed(), u"stranger"_s, false},
    };
    for (const GateCase &c : cases) {
        employee.setEmployeeState(c.employee);
        account.setAccountId(c.account);
        // Opened after both sources are set, once for each row, so no state of an earlier case
        // carries over.
        open(std::nullopt);
        EXPECT_EQ(screen->isAdmitted(), c.admitted) << c.name;
        // The refusal notice and the save button exclude each other: exactly one of them is
        // visible in every case.
        EXPECT_EQ(screen->findChild<QLabel *>(u"purchaseOrderRefused"_s)->isVisible(), !c.admitted) << c.name;
        EXPECT_EQ(screen->saveButton()->isVisible(), c.admitted) << c.name;
    }
}

TEST_F(AddEditPurchaseOrderScreenTest, TheSheetFindsNameBarcodeAndBrandAndSaysWhenNothingMatches)
{
    // The model is tested on its own first, without a window. No filter lists the whole catalogue.
    // A filter is trimmed, ignores case and may match the name, the brand or the barcode.
    PurchaseOrderProductSheetModel model(keys);
    EXPECT_EQ(model.rowCount(), 3);
    const struct {
        const char *typed;
        QStringList names;
    } searches[] = {
        {"abc", {u"شاي محمود"_s}},                 // the brand "ABC Trading"
        {"  6291 ", {u"شاي محمود"_s}},             // the barcode, trimmed
        {"قميص", {u"قميص قطن"_s}},
        {"777", {u"سكر الأسرة"_s}},
        {"zzz", {}},
    };
    for (const auto &search : searches) {
        model.setFilter(QString::fromUtf8(search.typed));
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.data(model.index(row)).toString());
        EXPECT_EQ(names, search.names) << search.typed;
    }
    model.setFilter(u"abc"_s);
    // The detail line joins the brand and the labelled barcode with a bullet, which tells the user
    // why a row matched a text that isn't in its name.
    EXPECT_EQ(model.data(model.index(0), PurchaseOrderProductSheetModel::DetailRole).toString(),
              u"ABC Trading  •  باركود: 6291000100"_s);

    open(std::nullopt);
    QTest::mouseClick(screen->addProductButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s) != nullptr; }));
    auto *sheet = openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s);
    EXPECT_NEAR(sheet->heightFraction(), 0.8, 0.001);
    auto *field = sheet->findChild<QLineEdit *>(u"purchaseOrderProductSearch"_s);
    EXPECT_EQ(field->placeholderText(), u"بحث بالاسم أو الباركود أو العلامة..."_s);
    field->setText(u"لا يوجد"_s);
    EXPECT_TRUE(sheet->findChild<QLabel *>(u"purchaseOrderProductNone"_s)->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel *>(u"purchaseOrderProductNone"_s)->text(), u"ما في منتجات مطابقة للبحث"_s);
    // Left without a tap: no line.
    sheet->reject();
    // The rejected sheet counts as closed as soon as it is no longer visible, even if the object
    // still exists.
    until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s) == nullptr; });
    EXPECT_TRUE(screen->items().isEmpty());
}

TEST_F(AddEditPurchaseOrderScreenTest, APlainAndTwoVariantLinesAndNoProductOrVariantTwice)
{
    open(std::nullopt);
    addLineThrough(u"شاي"_s, u"3"_s, u"2500"_s);
    ASSERT_EQ(screen->items().size(), 1);
    const PurchaseOrderItem &tea = screen->items().at(0);
    EXPECT_EQ(tea.productId, u"tea"_s);
    EXPECT_EQ(tea.quantity, 3);
    EXPECT_DOUBLE_EQ(tea.costPriceInPrimaryCurrency, 2500);
    EXPECT_EQ(tea.unit, u"قطعة"_s);
    EXPECT_EQ(tea.receivedQuantity, 0);
    // 3 × 2500 = 7500, shown with a thousands separator.
    EXPECT_EQ(screen->cardTotal(0)->text(), u"الإجمالي: 7,500 د.ع"_s);

    // The same product again: refused with the snack bar, nothing added.
    addLineThrough(u"شاي"_s, u"1"_s, u"100"_s);
    // The dialog opens for the second tea as well, since addLineThrough asserts that it does. The
    // repeat is refused when the line is added, not when the product is tapped.
    EXPECT_EQ(screen->items().size(), 1);
    EXPECT_EQ(toast(), AddEditPurchaseOrderScreen::kDuplicate);

    // Four answers for four taps on the shirt: two different variants, the first one again, and no
    // choice. The front one is used up at each tap, so their order must match the taps below.
    variantAnswers = {variant(u"v1"_s, u"M"_s), variant(u"v2"_s, u"L"_s), variant(u"v1"_s, u"M"_s), std::nullopt};
    addLineThrough(u"قميص"_s, u"2"_s, u"9000"_s);
    addLineThrough(u"قميص"_s, u"2"_s, u"9500"_s);
    ASSERT_EQ(screen->items().size(), 3);
    // Both lines have the same product, so a repeat is judged by product and variant together.
    EXPECT_EQ(screen->items().at(1).variantId, u"v1"_s);
    EXPECT_EQ(screen->items().at(2).variantId, u"v2"_s);
    EXPECT_EQ(screen->items().at(1).unit, u"درزن"_s);  // the purchase unit first
    EXPECT_TRUE(screen->lineCard(1)->findChild<QLabel *>(u"purchaseOrderCardTitle"_s)->text().startsWith(u"قميص قطن ("_s));
    addLineThrough(u"قميص"_s, u"1"_s, u"1"_s);
    EXPECT_EQ(screen->items().size(), 3);
    EXPECT_EQ(toast(), AddEditPurchaseOrderScreen::kDuplicate);
    // No variant chosen: the entry ends without a dialog.
    pickFromSheet(u"قميص"_s);
    // The queue is empty once the last answer, nullopt, has been taken. Draining the events
    // afterwards gives a wrongly opened dialog the chance to appear before the check.
    until([&] { return variantAnswers.empty(); });
    drainEvents();
    EXPECT_EQ(screen->lineDialog(), nullptr);
    EXPECT_EQ(screen->items().size(), 3);

    // A line's delete button takes it away at once.
    QTest::mouseClick(screen->cardDelete(0), Qt::LeftButton);
    drainEvents();
    // The lines after the deleted one move up, so the first variant is now at index 0.
    ASSERT_EQ(screen->items().size(), 2);
    EXPECT_EQ(screen->items().at(0).variantId, u"v1"_s);
}

TEST_F(AddEditPurchaseOrderScreenTest, TheLineDialogChecksQuantityAndPrice)
{
    open(std::nullopt);
    // The rows run in order on one dialog. The first three are refused, each with an error at one
    // field only. The last is accepted, so it has to stay last: an empty quantity is an error, but
    // a typed 0 is a value.
    const struct {
        const char *quantity;
        const char *price;
        const char *quantityError;
        const char *priceError;
    } cases[] = {
        {"1000000", "10", "الكمية كبيرة جداً", ""},
        {"2", "12.345", "", "السعر يجب أن يحتوي على رقمين عشريين فقط"},
        {"", "5", "يجب إدخال الكمية", ""},
        {"0", "0.00", "", ""},
    };
    PurchaseOrderLineDialog *dialog = lineDialogFor(u"سكر"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"إضافة: سكر الأسرة"_s);
    EXPECT_EQ(dialog->quantityField()->text(), u"1"_s);
    EXPECT_EQ(dialog->dinarField()->text(), u"0.00"_s);
    for (const auto &c : cases) {
        dialog->quantityField()->setText(QString::fromUtf8(c.quantity));
        dialog->priceField()->clear();
        QTest::keyClicks(dialog->priceField(), QString::fromUtf8(c.price));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        const QString quantityError = QString::fromUtf8(c.quantityError);
        const QString priceError = QString::fromUtf8(c.priceError);
        // The label's text counts only while it is visible, so a message kept in a hidden label
        // from an earlier row does not matter.
        EXPECT_EQ(dialog->quantityError()->isVisible() ? dialog->quantityError()->text() : QString(), quantityError)
            << c.quantity;
        EXPECT_EQ(dialog->priceError()->isVisible() ? dialog->priceError()->text() : QString(), priceError) << c.price;
        // An accepted entry closes the dialog, so the check that it is still open must not run for
        // this row.
        if (quantityError.isEmpty() && priceError.isEmpty())
            break;
        EXPECT_TRUE(dialog->isVisible()) << "a refused entry keeps the dialog";
    }
    until([&] { return screen->items().size() == 1; });
    ASSERT_EQ(screen->items().size(), 1);
    EXPECT_EQ(screen->items().at(0).quantity, 0);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInPrimaryCurrency, 0);
}

TEST_F(AddEditPurchaseOrderScreenTest, TypedPricesSurviveEveryCurrencySwitch)
{
    // The rate is stored before the form opens, so the form works with the shop's own rate and
    // shows no notice about a missing one.
    setRate(1500);
    open(std::nullopt);
    EXPECT_DOUBLE_EQ(screen->workingRate(), 1500);
    addLineThrough(u"سكر"_s, u"1"_s, u"30000"_s);

    PurchaseOrderLineDialog *dialog = lineDialogFor(u"شاي"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->rateNotice()->isVisible());
    dialog->dinarField()->selectAll();
    // Typing dinars fills in the dollar field, rounded to two places: 25000 / 1500 = 16.666… reads
    // 16.67.
    QTest::keyClicks(dialog->dinarField(), u"25000"_s);
    EXPECT_EQ(dialog->dollarField()->text(), u"16.67"_s);
    // USD in the dialog converts the order's lines at once.
    dialog->currencySelector()->dropDown()->activated(1);
    EXPECT_EQ(dialog->currency(), u"USD"_s);
    EXPECT_EQ(screen->currency(), u"USD"_s);
    // The existing line keeps its dinar cost, and only the transaction cost changes: 30000 / 1500
    // = 20.
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInPrimaryCurrency, 30000);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 20);
    EXPECT_EQ(dialog->priceField(), dialog->dollarField());
    EXPECT_EQ(dialog->dollarField()->text(), u"16.67"_s);
    // And back: the typed figure as it was typed, not a rounded round trip.
    dialog->currencySelector()->dropDown()->activated(0);
    // Converting the displayed 16.67 back would give 25005, so the typed 25000 has to be kept
    // beside it.
    EXPECT_EQ(dialog->dinarField()->text(), u"25000"_s);
    dialog->currencySelector()->dropDown()->activated(1);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return screen->items().size() == 2; }));
    const PurchaseOrderItem tea = screen->items().at(1);
    // The line is added while dollars are in force, yet it takes the exact figures: the typed
    // 25000 and the unrounded quotient, not 16.67.
    EXPECT_DOUBLE_EQ(tea.costPriceInPrimaryCurrency, 25000);
    EXPECT_NEAR(tea.costPriceInTransactionCurrency, 25000.0 / 1500, 1e-12);

    // The order's own switch: back to IQD and again to USD, the dinar figures stay.
    screen->setOrderCurrency(u"IQD"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(1).costPriceInTransactionCurrency, 25000);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 30000);
    screen->setOrderCurrency(u"IQD"_s);  // the currency in force changes nothing
    EXPECT_DOUBLE_EQ(screen->items().at(1).costPriceInPrimaryCurrency, 25000);
    screen->setOrderCurrency(u"USD"_s);
    screen->setOrderCurrency(u"IQD"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(1).costPriceInPrimaryCurrency, 25000);
    EXPECT_EQ(screen->cardCost(1)->text(), u"25000.00"_s);
}

TEST_F(AddEditPurchaseOrderScreenTest, ADollarLineBecomesDinarsAndCardsTakeWhatIsTyped)
{
    setRate(1500);
    open(std::nullopt);
    // Set before the dialog opens, which then starts in the order's currency and takes its price
    // from the dollar field.
    screen->setOrderCurrency(u"USD"_s);
    PurchaseOrderLineDialog *dialog = lineDialogFor(u"سكر"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currency(), u"USD"_s);
    dialog->dollarField()->selectAll();
    QTest::keyClicks(dialog->dollarField(), u"20"_s);
    // 20 × 1500 = 30000. The conversion runs from dollars to dinars here, the reverse of the typed
    // dinar price.
    EXPECT_EQ(dialog->dinarField()->text(), u"30000.00"_s);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return screen->items().size() == 1; }));
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 20);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInPrimaryCurrency, 30000);
    // IQD turns the 20 dollars into 30000 dinars in both costs, and USD gives the 20 back.
    screen->setOrderCurrency(u"IQD"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 30000);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInPrimaryCurrency, 30000);
    EXPECT_EQ(screen->cardCost(0)->text(), u"30000.00"_s);
    screen->setOrderCurrency(u"USD"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 20);

    // The card's dinar cost: 45000 gives 30 dollars.
    QLineEdit *cost = screen->cardCost(0);
    cost->selectAll();
    QTest::keyClicks(cost, u"45000"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInPrimaryCurrency, 45000);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 30);
    // The switch there and back checks that the card's new cost replaced the earlier 20 dollars.
    // If the old figure were still remembered, it would return here.
    screen->setOrderCurrency(u"IQD"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 45000);
    screen->setOrderCurrency(u"USD"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInTransactionCurrency, 30);

    // Letters: the quantity 1, the cost 0.
    QLineEdit *quantity = screen->cardQuantity(0);
    quantity->selectAll();
    QTest::keyClicks(quantity, u"ab"_s);
    EXPECT_EQ(screen->items().at(0).quantity, 1);
    cost = screen->cardCost(0);
    cost->selectAll();
    QTest::keyClicks(cost, u"xy"_s);
    EXPECT_DOUBLE_EQ(screen->items().at(0).costPriceInPrimaryCurrency, 0);
    EXPECT_EQ(screen->cardTotal(0)->text(), u"الإجمالي: 0 د.ع"_s);

    // Saved in dollars at the shop's rate.
    quantity->selectAll();
    QTest::keyClicks(quantity, u"2"_s);
    cost->selectAll();
    QTest::keyClicks(cost, u"30000"_s);
    screen->setSupplier(u"S"_s, u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(saved->size(), 1) << screen->errorText().toStdString();
    const PurchaseOrder stored = till->orders->storedOrders(kShop).value(0);
    EXPECT_EQ(stored.transactionCurrency, u"USD"_s);
    // Two pieces at 30000 dinars are 60000, or 40 dollars at 1500. The order's total is in
    // dollars, while the supplier is charged in dinars.
    EXPECT_DOUBLE_EQ(stored.totalAmount, 40);
    EXPECT_DOUBLE_EQ(stored.totalInPrimaryCurrency, 60000);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 60000);
}

TEST_F(AddEditPurchaseOrderScreenTest, WithoutARateOfItsOwnTheDialogSaysSoAndADollarSaveIsRefused)
{
    open(std::nullopt, {receiptLine(u"P"_s, 2, 3000)});
    EXPECT_FALSE(screen->hasOwnRate());
    // The form has a working rate of 1500 even with none stored, so conversions can still be
    // shown. hasOwnRate() is what tells this apart from a shop whose own rate is 1500.
    EXPECT_DOUBLE_EQ(screen->workingRate(), 1500);
    PurchaseOrderLineDialog *dialog = lineDialogFor(u"سكر"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->rateNotice()->isVisible());
    dialog->currencySelector()->dropDown()->activated(1);
    // The notice appears only once dollars are chosen, as a dinar price needs no rate.
    EXPECT_TRUE(dialog->rateNotice()->isVisible());
    EXPECT_EQ(dialog->rateNotice()->text(), PurchaseOrderLineDialog::kNoOwnRate);
    // Going back drops the line but not the currency: choosing USD in the dialog switched the
    // whole order, which is why the save below needs a rate and is refused.
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    until([&] { return screen->lineDialog() == nullptr; });
    EXPECT_EQ(screen->items().size(), 1) << "ارجع adds nothing";
    screen->setSupplier(u"S"_s, u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(saved->size(), 0);
    EXPECT_EQ(screen->errorText(), PurchaseOrderController::kNoRate);
    EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 0);
}

TEST_F(AddEditPurchaseOrderScreenTest, TheLowStockLinesOpenInDinarsWithoutASupplier)
{
    // Lines can be handed over without an order or a supplier, and the form then starts as a new
    // dinar order. The total is 4 × 2500 + 1 × 700 = 10,700.
    open(std::nullopt, {receiptLine(u"P"_s, 4, 2500), receiptLine(u"Q"_s, 1, 700)});
    EXPECT_EQ(screen->currency(), u"IQD"_s);
    EXPECT_EQ(screen->currencySelector()->dropDown()->currentText(), u"IQD"_s);
    EXPECT_TRUE(screen->supplierId().isEmpty());
    EXPECT_EQ(screen->supplierButton()->text(), AddEditPurchaseOrderScreen::kNoSupplier);
    EXPECT_EQ(screen->items().size(), 2);
    EXPECT_EQ(screen->cardQuantity(0)->text(), u"4"_s);
    EXPECT_EQ(screen->cardCost(0)->text(), u"2500.00"_s);
    EXPECT_EQ(screen->totalLabel()->text(), u"المجموع: 10,700 د.ع"_s);
}

TEST_F(AddEditPurchaseOrderScreenTest, TheExtraDataSheetKeepsWhatWasEnteredAndTheDeliveryIsAnIraqDay)
{
    // The delivery day must come out the same whatever the process's time zone is, so each check
    // is repeated under three zones. The guard puts the old zone back at the end of every pass.
    for (const char *zone : {"UTC", "Asia/Baghdad", "America/New_York"}) {
        ZoneGuard guard(zone);
        // 22:30 UTC on 3 March is already 4 March in Iraq.
        till->machine.clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(22, 30), Qt::UTC)));
        const DeliveryDayRange fresh = deliveryDayRange(std::nullopt, till->machine.clock);
        EXPECT_EQ(fresh.first, QDate(2026, 3, 4)) << zone;
        EXPECT_EQ(fresh.start, QDate(2026, 3, 4)) << zone;
        // The range ends one year after today's Iraq day.
        EXPECT_EQ(fresh.last, QDate(2027, 3, 4)) << zone;
        // An old day still shows: the picker starts there.
        const DeliveryDayRange old = deliveryDayRange(QDate(2026, 1, 10), till->machine.clock);
        EXPECT_EQ(old.first, QDate(2026, 1, 10)) << zone;
        EXPECT_EQ(old.start, QDate(2026, 1, 10)) << zone;
        PurchaseOrderExtraData data;
        data.expectedDeliveryDay = QDate(2026, 3, 9);
        EXPECT_EQ(PurchaseOrderExtraData::dayOf(data.expectedDeliveryDate()), QDate(2026, 3, 9)) << zone;
        // The day is stored as its midnight in Iraq, three hours ahead of UTC: 9 March starts at
        // 21:00 UTC on 8 March.
        EXPECT_EQ(data.expectedDeliveryDate()->toDateTime(),
                  QDateTime(QDate(2026, 3, 8), QTime(21, 0), Qt::UTC)) << zone;
    }

    // The form reads today's date from this clock, so it is set before the form opens and the
    // picker works out its range.
    till->machine.clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(22, 30), Qt::UTC)));
    open(std::nullopt, {receiptLine(u"P"_s, 4, 2500)});
    QTest::mouseClick(screen->extraDataButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s) != nullptr; }));
    auto *sheet = openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s);
    EXPECT_NEAR(sheet->heightFraction(), 0.85, 0.001);
    EXPECT_EQ(sheet->windowTitle(), u"بيانات إضافية وفاتورة"_s);
    QTest::keyClicks(sheet->findChild<QLineEdit *>(u"purchaseOrderSupplierInvoice"_s), u"INV-77"_s);
    sheet->findChild<QLineEdit *>(u"purchaseOrderPaymentTerms"_s)->setText(u"  نقدي  "_s);
    sheet->findChild<QPlainTextEdit *>(u"purchaseOrderNotes"_s)->setPlainText(u"يوصل الصبح"_s);
    auto *day = sheet->findChild<QPushButton *>(u"purchaseOrderDeliveryDay"_s);
    EXPECT_EQ(day->text(), u"تاريخ التسليم المتوقع"_s);
    QTest::mouseClick(day, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openWidget<QCalendarWidget>(u"purchaseOrderDeliveryCalendar"_s) != nullptr; }));
    auto *calendar = openWidget<QCalendarWidget>(u"purchaseOrderDeliveryCalendar"_s);
    // The calendar's earliest and preselected day is Iraq's 4 March, although it is still 3 March
    // in UTC.
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 4));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 4));
    calendar->setSelectedDate(QDate(2026, 3, 9));
    QTest::mouseClick(openWidget<QPushButton>(u"purchaseOrderDeliveryDone"_s), Qt::LeftButton);
    EXPECT_EQ(day->text(), u"تاريخ التسليم: 2026-03-09"_s);
    // Closed by its close button, not "حفظ": what was entered stays.
    sheet->closeButton()->click();
    until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s) == nullptr; });
    EXPECT_EQ(screen->extraData().supplierInvoiceNumber, u"INV-77"_s);

    screen->setSupplier(u"S"_s, u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(saved->size(), 1) << screen->errorText().toStdString();
    const PurchaseOrder stored = till->orders->storedOrders(kShop).value(0);
    EXPECT_EQ(stored.supplierInvoiceNumber, u"INV-77"_s);
    // The terms were entered with blanks on both sides and are stored trimmed. The internal
    // reference was left empty and is stored as absent, not as an empty text.
    EXPECT_EQ(stored.paymentTerms, u"نقدي"_s);
    EXPECT_EQ(stored.notes, u"يوصل الصبح"_s);
    EXPECT_FALSE(stored.internalReferenceNumber.has_value());
    EXPECT_EQ(PurchaseOrderExtraData::dayOf(stored.expectedDeliveryDate), QDate(2026, 3, 9));
}

TEST_F(AddEditPurchaseOrderScreenTest, EmptiedNotesOfAnEditGo)
{
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 500)});
    order.notes = u"قديمة"_s;
    order.supplierInvoiceNumber = u"F-1"_s;
    const QString id = till->storeOrder(order);
    open(*till->orders->storedOrder(kShop, id));
    EXPECT_EQ(screen->extraData().notes, u"قديمة"_s);
    QTest::mouseClick(screen->extraDataButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s) != nullptr; }));
    auto *sheet = openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s);
    EXPECT_EQ(sheet->findChild<QLineEdit *>(u"purchaseOrderSupplierInvoice"_s)->text(), u"F-1"_s);
    // Blanks alone count as emptied notes: the save must remove the old text from the stored
    // order, neither keeping it nor storing the blanks.
    sheet->findChild<QPlainTextEdit *>(u"purchaseOrderNotes"_s)->setPlainText(u"   "_s);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"purchaseOrderExtraSave"_s), Qt::LeftButton);
    until([&] { return openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s) == nullptr; });
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(saved->size(), 1) << screen->errorText().toStdString();
    const PurchaseOrder after = *till->orders->storedOrder(kShop, id);
    EXPECT_FALSE(after.notes.has_value());
    // The invoice number was shown in the sheet but not touched, so it has to survive the save
    // that clears the notes.
    EXPECT_EQ(after.supplierInvoiceNumber, u"F-1"_s);
}

} // namespace
} // namespace norvale::test
