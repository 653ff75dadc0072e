// The purchase order screens as the application wires them, driven from the drawer on the
// offscreen platform over an owner's shop on the embedded cloud: "استلام بضاعة" opens the list,
// "جديد" the form, where the supplier picker, the product sheet, the variant picker and the line
// dialog make an order of a plain and a variant line; the order is opened, part of it received
// and the rest cancelled. The list, the detail and the supplier's debt are checked at each step,
// and the form, its dialogs and sheets and the detail are shot wide (1280) and narrow (390).

#include "features/dashboard/drawer_screens_machine.h"

#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/pos/presentation/widgets/variant_selector_dialog.h"
#include "features/products/domain/product_variant.h"
#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"
#include "features/purchase_orders/presentation/purchase_order_detail_screen.h"
#include "features/purchase_orders/presentation/purchase_order_list_screen.h"
#include "features/purchase_orders/presentation/receive_purchase_order_screen.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_cancellation_dialog.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_line_dialog.h"
#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/select_supplier_screen.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/products/presentation/widgets/compact_currency_selector.h"

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Drives the purchase order pages through real widgets and checks the shop's local records behind
// them. SetUp stores a supplier without debt and a shirt with two variants; the test then walks
// one order from the drawer to its cancellation. The helpers find whichever page or dialog is
// visible now, type into it or shoot it, and debt() reads the supplier's stored balance afresh.
// The steps build on each other: each one needs the page and the figures the step before it left.
class PurchaseOrderScreensWiringTest : public DrawerScreensMachine {
protected:
    void SetUp() override
    {
        // An ASSERT in the base SetUp only returns from that function, so the check after this
        // call is what stops records being written into a fixture that failed to start.
        DrawerScreensMachine::SetUp();
        if (HasFatalFailure())
            return;
        Supplier supplier;
        supplier.id = u"sup1"_s;
        supplier.name = u"ABC Trading"_s;
        machine.local->saveSupplier(ownerUid, supplier.toMap());
        Product shirt;
        shirt.id = u"shirt"_s;
        shirt.name = u"قميص قطن"_s;
        shirt.brand = u"الوزير"_s;
        // The product itself has stock while both its variants are stored with 0 below, so the
        // later check that two variants are offered proves that the variant picker does not filter
        // on stock.
        shirt.hasVariants = true;
        shirt.stock = 3;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, shirt);
        for (const auto &[id, size] : {std::pair{u"vm"_s, u"M"_s}, std::pair{u"vl"_s, u"L"_s}}) {
            ProductVariant v;
            v.id = id;
            v.productId = u"shirt"_s;
            v.shopId = ownerUid;
            v.sku = u"shirt-"_s + size;
            v.attributes = {{u"المقاس"_s, size}};
            v.stock = 0;
            machine.local->saveProductVariant(ownerUid, id, v.toMap());
        }
    }

    // Reads the stored record at every call, so it shows what a page has really saved and not what
    // it displays. The supplier record must exist, since the lookup is dereferenced unchecked.
    double debt()
    {
        return Supplier::fromMap(*machine.local->getSupplier(ownerUid, u"sup1"_s), u"sup1"_s).debtInPrimaryCurrency;
    }
    // Finds the first visible widget of type T, among the top-level windows and then their
    // children; an empty name accepts any. Hidden widgets are skipped, so a dialog that has closed
    // but still exists is not returned. Gives null when nothing matches, which is why callers poll
    // it with waitFor.
    template<typename T>
    T *openWidget(const QString &name = {})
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
    // Null both when there is no navigator and when the top page is of another type, so comparing
    // it with a known page checks the type and the instance at once.
    template<typename T>
    T *top()
    {
        return navigator ? qobject_cast<T *>(navigator->topPage()) : nullptr;
    }
    // The window (or an open dialog or sheet) wide and narrow.
    void shoot(const QString &name, QWidget *what = nullptr)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/purchase_orders"_s;
        QDir().mkpath(dir);
        for (const QSize size : {QSize(1280, 800), QSize(390, 844)}) {
            // It is always the main window that is resized, even when a dialog or sheet is shot;
            // the picture then shows how that dialog looks over a window of this width. The width
            // also names the file, as in form_iqd_390.png.
            window->resize(size);
            settle(250);
            QWidget *shot = what ? what : window.get();
            EXPECT_TRUE(shot->grab().save(QDir(dir).filePath(u"%1_%2.png"_s.arg(name).arg(size.width()))));
        }
        // Back to the wide size, so that the clicks that follow meet the same layout whether or
        // not a picture was taken.
        window->resize(1280, 800);
        settle(150);
    }
    // Replaces the field's text by key events, so that validators and handlers of edited text run
    // as they do for a user; setText would not emit textEdited. Selecting all first means that a
    // prefilled value is replaced and not extended.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // "إضافة منتج": the sheet, `search` typed, the first row tapped.
    void pickProduct(AddEditPurchaseOrderScreen *form, const QString &search, const QString &shot = {})
    {
        QTest::mouseClick(form->addProductButton(), Qt::LeftButton);
        // An ASSERT in a helper leaves only the helper, and the test body goes on. A failed pick
        // therefore shows up again at the caller's own check for the dialog that should follow.
        ASSERT_TRUE(waitFor([&] { return openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s) != nullptr; }));
        auto *sheet = openWidget<FormBottomSheet>(u"purchaseOrderProductSheet"_s);
        sheet->findChild<QLineEdit *>(u"purchaseOrderProductSearch"_s)->setText(search);
        settle(100);
        if (!shot.isEmpty())
            shoot(shot, sheet);
        auto *list = sheet->findChild<QListView *>(u"purchaseOrderProductList"_s);
        // Without a row the index below would be invalid and its rectangle empty, so the click
        // would land on nothing in particular.
        ASSERT_GT(list->model()->rowCount(), 0);
        // Item views take mouse events on their viewport, and visualRect is in viewport
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    }
    PurchaseOrderLineDialog *lineDialog(AddEditPurchaseOrderScreen *form)
    {
        // The result of the wait is dropped: after a timeout the form's dialog is returned as it
        // is, possibly null, so callers check it before use.
        waitFor([&] { return form->lineDialog() && form->lineDialog()->isVisible(); });
        settle(150);
        return form->lineDialog();
    }

    // The window owns the navigator; the QPointer turns null when the window goes, and top() then
    // returns null instead of touching a deleted object.
    QPointer<Navigator> navigator;
};

// ASSERT guards what a later step dereferences or depends on, and EXPECT the figures and labels
// whose failure need not end the run.
TEST_F(PurchaseOrderScreensWiringTest, TheOwnerOrdersReceivesPartAndCancelsTheRest)
{
    window = std::make_unique<QWidget>();
    // Right to left also mirrors the row layout: the drawer, though added first, stands at the
    // right edge.
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 800);
    auto *layout = new QHBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const AppAccess access = ownerAccess();
    // The callback uses the navigator, which is created only after the drawer. That works because
    // it reads the member when an entry is tapped, not when the drawer is built.
    auto *drawer = new DashboardDrawerNavigation(
        DashboardDrawerAccess{access.shop, access.employee, access.account}, *table,
        [this](ScreenEntry screen, const QString &) {
            auto *root = screen.build(navigator);
            navigator->setRoot(root);
        },
        window.get());
    navigator = new Navigator(window.get());
    layout->addWidget(drawer);
    layout->addWidget(navigator, 1);
    window->show();
    // Qt gives keyboard focus only inside the active window, and type() sets the focus before it
    // sends keys.
    QApplication::setActiveWindow(window.get());
    settle();

    // The drawer's "استلام بضاعة": the list, empty.
    ASSERT_NE(drawer->entry(u"purchase_orders"_s), nullptr);
    EXPECT_EQ(drawer->entry(u"purchase_orders"_s)->text(), u"استلام بضاعة"_s);
    QTest::mouseClick(drawer->entry(u"purchase_orders"_s), Qt::LeftButton);
    settle();
    // A hidden widget takes no room in the layout, so the pages get the full width and the 390
    // pictures show the page alone.
    drawer->hide();
    auto *list = top<PurchaseOrderListScreen>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->emptyState() != nullptr; }));

    // "جديد": the form; the supplier from the picker.
    list->openNewOrder();
    settle();
    auto *form = top<AddEditPurchaseOrderScreen>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isAdmitted());
    QTest::mouseClick(form->supplierButton(), Qt::LeftButton);
    settle();
    auto *picker = top<SelectSupplierScreen>();
    ASSERT_NE(picker, nullptr);
    // The one supplier is the one SetUp stored. Waiting for it matters because pick(0) below is an
    // index into this list.
    ASSERT_TRUE(waitFor([&] { return picker->shownSuppliers().size() == 1; }));
    picker->pick(0);
    settle();
    // The same form instance must come back, not a new one, or anything already entered would be
    // lost when a supplier is picked.
    ASSERT_EQ(top<AddEditPurchaseOrderScreen>(), form);
    EXPECT_EQ(form->supplierButton()->text(), u"ABC Trading"_s);

    // A plain line: 10 at 2,500 dinars.
    pickProduct(form, u"شاي"_s, u"form_product_sheet"_s);
    PurchaseOrderLineDialog *dialog = lineDialog(form);
    ASSERT_NE(dialog, nullptr);
    type(dialog->quantityField(), u"10"_s);
    type(dialog->dinarField(), u"2500"_s);
    shoot(u"form_line_dialog"_s, dialog);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->items().size() == 1; }));

    // A variant line through the variant picker: 5 of size L at 9,000 dinars.
    pickProduct(form, u"قميص"_s);
    // Waiting for the dialog alone is not enough: the variants are read below, so its body must
    // have reached the list state first.
    ASSERT_TRUE(waitFor([&] {
        auto *variants = openWidget<VariantSelectorDialog>();
        return variants && variants->body() == VariantSelectorDialog::Body::list;
    }));
    auto *variants = openWidget<VariantSelectorDialog>();
    EXPECT_EQ(variants->confirmButton()->text(), u"إضافة للفاتورة"_s);
    EXPECT_EQ(variants->offered().size(), 2) << "variants out of stock are offered too";
    // The order of the variants is not assumed; the wanted one is found by id, and -1 stays if it
    // is missing. The position in offered() is what select() takes.
    int large = -1;
    for (int i = 0; i < variants->offered().size(); ++i) {
        if (variants->offered()[i].id == u"vl"_s)
            large = i;
    }
    ASSERT_GE(large, 0);
    variants->select(large);
    QTest::mouseClick(variants->confirmButton(), Qt::LeftButton);
    dialog = lineDialog(form);
    ASSERT_NE(dialog, nullptr);
    type(dialog->quantityField(), u"5"_s);
    type(dialog->dinarField(), u"9000"_s);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->items().size() == 2; }));
    EXPECT_EQ(form->items().at(1).variantId, u"vl"_s);
    // 10 x 2,500 is 25,000 and 5 x 9,000 is 45,000, together 70,000.
    EXPECT_EQ(form->totalLabel()->text(), u"المجموع: 70,000 د.ع"_s);
    shoot(u"form_iqd"_s);
    // The form in dollars, for its picture, then back: the typed figures are what they were.
    form->setOrderCurrency(u"USD"_s);
    shoot(u"form_usd"_s);
    // The switch redraws the cards: the page shows one card a line, not the old ones beside them.
    const auto shownCards = [&] {
        int shown = 0;
        for (QWidget *card : form->findChildren<QWidget *>(u"purchaseOrderCard"_s))
            shown += card->isVisible() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(shownCards(), 2);
    form->setOrderCurrency(u"IQD"_s);
    // Exact equality with the typed 2500 shows that going to dollars and back leaves no rounding
    // behind in the cost.
    EXPECT_DOUBLE_EQ(form->items().at(0).costPriceInTransactionCurrency, 2500);
    QTest::mouseClick(form->extraDataButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s) != nullptr; }));
    auto *extra = openWidget<FormBottomSheet>(u"purchaseOrderExtraDataSheet"_s);
    QTest::keyClicks(extra->findChild<QLineEdit *>(u"purchaseOrderSupplierInvoice"_s), u"F-2231"_s);
    shoot(u"form_extra_data"_s, extra);
    QTest::mouseClick(extra->findChild<QPushButton *>(u"purchaseOrderExtraSave"_s), Qt::LeftButton);
    settle();

    // Saved: the list shows it, the supplier owes it.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // Saving must lead back to the list instance opened at the start, and that list must pick up
    // the new order without being reopened.
    ASSERT_TRUE(waitFor([&] { return top<PurchaseOrderListScreen>() == list && list->shownOrders().size() == 1; }));
    PurchaseOrder order = list->shownOrders().at(0);
    EXPECT_EQ(order.status, PurchaseOrderStatus::pending);
    EXPECT_EQ(order.supplierName, u"ABC Trading"_s);
    EXPECT_DOUBLE_EQ(order.totalInPrimaryCurrency, 70000);
    EXPECT_EQ(order.supplierInvoiceNumber, u"F-2231"_s);
    // The supplier started with no debt and nothing was paid, so the whole total is owed from the
    // moment of saving, before any goods arrive.
    EXPECT_DOUBLE_EQ(debt(), 70000);

    // Opened: pending, three actions.
    list->openRow(0);
    settle();
    auto *detail = top<PurchaseOrderDetailScreen>();
    ASSERT_NE(detail, nullptr);
    // The page's accessors give null for an action it does not offer. This one is an ASSERT
    // because the button is clicked next.
    ASSERT_NE(detail->receiveButton(), nullptr);
    EXPECT_NE(detail->editButton(), nullptr);
    EXPECT_NE(detail->cancelButton(), nullptr);
    shoot(u"detail_pending"_s);

    // Part received: 4 of the tea.
    QTest::mouseClick(detail->receiveButton(), Qt::LeftButton);
    settle();
    auto *receive = top<ReceivePurchaseOrderScreen>();
    ASSERT_NE(receive, nullptr);
    // The quantity fields are looked up once, right after this, so the page must have finished
    // loading its lines.
    ASSERT_TRUE(waitFor([&] { return !receive->isLoading(); }));
    const QList<QLineEdit *> quantities = receive->findChildren<QLineEdit *>(u"receiveQuantity"_s);
    // One field for each line, in the order of the lines: the first is the tea, the second the
    // shirt. Typing 0 there keeps the shirt wholly unreceived.
    ASSERT_EQ(quantities.size(), 2);
    type(quantities[0], u"4"_s);
    type(quantities[1], u"0"_s);
    QTest::mouseClick(receive->findChild<QPushButton *>(u"receiveConfirm"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<PurchaseOrderDetailScreen>() == detail; }));
    // Returning to the page and showing the new status are two events, so each has its own wait.
    ASSERT_TRUE(waitFor([&] { return detail->currentPurchaseOrder().status == PurchaseOrderStatus::partial; }));
    EXPECT_EQ(detail->currentPurchaseOrder().items.at(0).receivedQuantity, 4);
    EXPECT_TRUE(detail->hasChanges());
    EXPECT_EQ(detail->editButton(), nullptr) << "a partial order is not edited";
    EXPECT_NE(detail->receiveButton(), nullptr);
    EXPECT_DOUBLE_EQ(debt(), 70000) << "a receipt changes no debt";
    EXPECT_EQ(detail->findChild<QLabel *>(u"purchaseOrderStatus"_s)->text(), u"تم الاستلام جزئيا"_s);
    shoot(u"detail_received_part"_s);

    // The rest cancelled: what was not received, unpaid, comes off the debt.
    QTest::mouseClick(detail->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return openWidget<PurchaseOrderCancellationDialog>() != nullptr; }));
    auto *cancel = openWidget<PurchaseOrderCancellationDialog>();
    settle(150);
    // Of the tea 6 of 10 are still to come, 15,000, and of the shirt all 5, 45,000: the reduction
    // is 60,000.
    EXPECT_DOUBLE_EQ(cancel->debtReduction(), 6 * 2500 + 5 * 9000);
    ASSERT_NE(cancel->debtBox(), nullptr);
    // The box is ticked from the start and the test leaves it so; confirming therefore takes the
    // 60,000 off the debt.
    EXPECT_TRUE(cancel->debtBox()->isChecked());
    cancel->selectPreset(u"خطأ في الطلب"_s);
    QTest::mouseClick(cancel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return detail->currentPurchaseOrder().status == PurchaseOrderStatus::cancelled; }));
    // The 10,000 left is what was received: 4 of the tea at 2,500.
    EXPECT_DOUBLE_EQ(debt(), 70000 - 60000);
    EXPECT_EQ(detail->receiveButton(), nullptr);
    EXPECT_EQ(detail->cancelButton(), nullptr);

    // Back: the list shows the cancelled order.
    navigator->pop();
    ASSERT_TRUE(waitFor([&] {
        return top<PurchaseOrderListScreen>() == list && list->shownOrders().size() == 1
               && list->shownOrders().at(0).status == PurchaseOrderStatus::cancelled;
    }));
    // Destroys the drawer, the navigator and its pages while the fixture members they work on are
    // still alive.
    window.reset();
}

} // namespace
} // namespace norvale::test
