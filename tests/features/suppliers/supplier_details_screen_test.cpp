// A supplier's details driven with QTest on the offscreen platform: the payment-state cards and
// the summary chips, paying an order through the drawer's session prompt in one commit, the
// dialog's refusals, a failure injected in the middle, the supplier stream, and the narrow layout.

#include "features/suppliers/supplier_screens_machine.h"

#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/suppliers/application/supplier_order_payment.h"
#include "features/suppliers/presentation/supplier_details_screen.h"
#include "features/suppliers/presentation/supplier_payment_dialogs.h"
#include "features/suppliers/presentation/supplier_transaction_records_screen.h"
#include "features/suppliers/presentation/add_edit_supplier_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// The tests start from supplier s1 owing 800, store its orders, open the details page and compare
// the widgets with what is stored. A payment runs from payDialog() through confirmWith() to three
// records that must move together: the cash movement, the supplier's debt and the order's paid
// amount. The result comes later, as a toast, a prompt or a stream update, so the tests wait for
// it. Without an open cash session the session prompt comes in between.
class SupplierDetailsScreenTest : public SupplierScreensMachine {
protected:
    void SetUp() override
    {
        // The base has to be set up first, because saveSupplier() below writes to its store.
        SupplierScreensMachine::SetUp();
        supplier = saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 800, u"07701112233"_s);
    }
    SupplierDetailsScreen *open(SupplierScreensServices s, QSize size = {1280, 900})
    {
        // A local copy, so the page builder captures the supplier's value and not the fixture.
        const Supplier shown = supplier;
        return show<SupplierDetailsScreen>([s, shown](QWidget *p) { return new SupplierDetailsScreen(s, shown, p); }, size);
    }
    SupplierDetailsScreen *open(QSize size = {1280, 900}) { return open(services(), size); }
    SupplierOrderPaymentDialog *payDialog(SupplierDetailsScreen *screen, const QString &orderId)
    {
        QPushButton *pay = screen->payButton(orderId);
        EXPECT_NE(pay, nullptr);
        // The check above does not end the function, so a missing button must stop here before it
        // is clicked. Callers assert on the null.
        if (!pay)
            return nullptr;
        QTest::mouseClick(pay, Qt::LeftButton);
        return waitForTop<SupplierOrderPaymentDialog>();
    }
    // Does not wait for a result: the caller knows whether a refusal, the session prompt or a
    // payment should follow.
    void confirmWith(SupplierOrderPaymentDialog *dialog, const QString &amount)
    {
        // The field opens with the amount due already written, so it is emptied before the new
        // amount is typed.
        dialog->amountField()->clear();
        typeInto(dialog->amountField(), amount);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    }

    Supplier supplier;
};

TEST_F(SupplierDetailsScreenTest, TheCardsFollowThePaymentStateTableAndTheChipsCountWhatIsUnpaid)
{
    saveOrder(u"o1"_s, u"s1"_s, 1000, 0, PurchaseOrderStatus::cancelled, 1);
    saveOrder(u"o2"_s, u"s1"_s, 0, 0, PurchaseOrderStatus::pending, 2);
    saveOrder(u"o3"_s, u"s1"_s, 1000, 1200, PurchaseOrderStatus::received, 3);
    saveOrder(u"o4"_s, u"s1"_s, 1000, 400, PurchaseOrderStatus::partial, 4);
    saveOrder(u"o5"_s, u"s1"_s, 1000, 0, PurchaseOrderStatus::pending, 5);
    // Were this order taken in, the count would be 6 and the unpaid sum 6,600.
    saveOrder(u"x1"_s, u"s2"_s, 5000, 0, PurchaseOrderStatus::pending, 6);
    SupplierDetailsScreen *screen = open();
    ASSERT_TRUE(screen->supplierOrders().has_value());
    ASSERT_EQ(screen->supplierOrders()->size(), 5) << "another supplier's order is not shown";
    const struct {
        QString id;
        QString label;
        bool enabled;
    } rows[] = {{u"o1"_s, u"ملغى"_s, false},
                {u"o2"_s, u"مدفوع"_s, false},
                {u"o3"_s, u"مدفوع"_s, false},
                {u"o4"_s, u"دفع الطلب"_s, true},
                {u"o5"_s, u"دفع الطلب"_s, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        // Settled and cancelled orders keep their button, disabled and with another text, so it
        // must exist for all five.
        ASSERT_NE(screen->payButton(row.id), nullptr);
        EXPECT_EQ(screen->payButton(row.id)->text(), row.label);
        EXPECT_EQ(screen->payButton(row.id)->isEnabled(), row.enabled);
    }
    // Five orders in total, of which o4 owes 600 and o5 owes 1000. The overpaid 200 of o3 does not
    // lower the sum.
    EXPECT_EQ(screen->summaryTooltips(),
              (QStringList{u"إجمالي الطلبات: 5"_s, u"طلبات غير مدفوعة: 2\nالمبلغ: 1,600 د.ع"_s}));
    EXPECT_EQ(screen->balanceChip(), u"مدين"_s);
    EXPECT_EQ(screen->balanceText(), u"800 د.ع"_s);
    shoot(window.get(), u"details_wide"_s);
    // The order numbers are the shop's own data.
    ScreenWalker::Options options;
    for (const QString &id : {u"o1"_s, u"o2"_s, u"o3"_s, u"o4"_s, u"o5"_s})
        options.allowedTokens.insert(u"PO-"_s + id);
    for (const ScreenFault &fault : ScreenWalker(options).walk(window.get(), u"supplier details"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    // An order card's button opens the order's detail page.
    QTest::mouseClick(screen->detailButton(u"o4"_s), Qt::LeftButton);
    ASSERT_EQ(openedOrders.size(), 1);
    EXPECT_EQ(openedOrders[0].id, u"o4"_s);
}

TEST_F(SupplierDetailsScreenTest, PayingAnOrderMovesTheDrawerTheDebtAndTheOrderTogetherThenRefusesAboveWhatIsDue)
{
    // 1000 with 200 paid leaves 800 due, the same figure as the supplier's debt. After paying 300
    // the debt falls to 500 while the paid amount rises to 500.
    saveOrder(u"o1"_s, u"s1"_s, 1000, 200);
    // With a session open already, the confirmation goes straight to the payment without the
    // prompt.
    openSession();
    SupplierDetailsScreen *screen = open();
    SupplierOrderPaymentDialog *dialog = payDialog(screen, u"o1"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->amountField()->text(), u"800"_s) << "the amount due, written in advance";
    EXPECT_EQ(dialog->notesField()->toPlainText(), u"دفعة لطلب الشراء PO-o1"_s);
    ASSERT_EQ(dialog->methodBox()->count(), 1) << "only cash leaves the drawer";
    EXPECT_EQ(dialog->methodBox()->itemText(0), u"نقداً"_s);
    shoot(dialog, u"details_payment_dialog"_s);
    confirmWith(dialog, u"300"_s);
    // Both conditions are needed: the page is also not paying before the payment starts, and the
    // movement can be visible before the page has finished.
    ASSERT_TRUE(waitFor([&] { return !screen->isPaying() && supplierPayments().size() == 1; }));
    const CashMovement paid = supplierPayments().at(0);
    EXPECT_DOUBLE_EQ(paid.amountIqd, 300);
    // The text begins with the supplier prefix, the name and " - ", the start by which
    // isSupplierMovement() recognises a payment. The order's number and the prefilled notes
    // follow.
    EXPECT_EQ(paid.reason, u"دفعة للمورد: شركة الرافدين - طلب: PO-o1 - دفعة لطلب الشراء PO-o1"_s);
    EXPECT_EQ(paid.employeeId, ownerUid);
    EXPECT_DOUBLE_EQ(stored(u"s1"_s).debtInPrimaryCurrency, 500);
    EXPECT_DOUBLE_EQ(storedOrder(u"o1"_s).paidInPrimaryCurrency, 500);
    // Waiting for the beginning only lets the next line show the real text if the rest differs,
    // instead of a bare timeout.
    ASSERT_TRUE(waitFor([&] { return toast().startsWith(u"✅ انتسجّلت الدفعة"_s); }));
    EXPECT_EQ(toast(), u"✅ انتسجّلت الدفعة\nطلب: PO-o1\nالمبلغ: 300 د.ع\nالطريقة: نقداً"_s);
    ASSERT_TRUE(waitFor([&] { return screen->balanceText() == u"500 د.ع"_s; }));

    // Then 600 on it: the order owes 500, and the dialog says so and stays.
    dialog = payDialog(screen, u"o1"_s);
    ASSERT_NE(dialog, nullptr);
    // The amount due is worked out anew from the order after the first payment: 1000 - 500.
    EXPECT_EQ(dialog->amountField()->text(), u"500"_s);
    confirmWith(dialog, u"600"_s);
    EXPECT_EQ(dialog->errorText(), SupplierOrderPayment::kAboveDuePrefix + u"500 د.ع"_s);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    // Gives a mistaken write time to arrive before the count is checked.
    settle(50);
    EXPECT_EQ(supplierPayments().size(), 1);
}

TEST_F(SupplierDetailsScreenTest, TheDialogRefusesAmountsThatAreNoNumberAbove0)
{
    saveOrder(u"o1"_s, u"s1"_s, 1000, 0);
    SupplierDetailsScreen *screen = open();
    SupplierOrderPaymentDialog *dialog = payDialog(screen, u"o1"_s);
    ASSERT_NE(dialog, nullptr);
    // One dialog serves all five texts, since a refusal leaves it open. The empty text shows that
    // clearing the prefilled amount does not fall back to the amount due.
    for (const QString &text : {u"0"_s, u"-5"_s, u"abc"_s, u"1e999"_s, u""_s}) {
        SCOPED_TRACE(text.toStdString());
        confirmWith(dialog, text);
        EXPECT_EQ(dialog->errorText(), SupplierOrderPaymentDialog::kInvalid);
        EXPECT_TRUE(dialog->isVisible());
    }
    dialog->reject();
    settle(50);
    EXPECT_TRUE(supplierPayments().isEmpty());
}

TEST_F(SupplierDetailsScreenTest, ThePromptDeclinedWritesNothingAndShowsNothing)
{
    // No session is opened in this test, which is what brings up the prompt after the
    // confirmation.
    saveOrder(u"o1"_s, u"s1"_s, 1000, 200);
    SupplierDetailsScreen *screen = open();
    SupplierOrderPaymentDialog *dialog = payDialog(screen, u"o1"_s);
    ASSERT_NE(dialog, nullptr);
    confirmWith(dialog, u"300"_s);
    CashSessionPromptDialog *prompt = waitForTop<CashSessionPromptDialog>();
    ASSERT_NE(prompt, nullptr);
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isPaying(); }));
    // The checks below are for things that must not happen, so a late write or toast is given time
    // to appear.
    settle(100);
    EXPECT_TRUE(supplierPayments().isEmpty());
    // Declining must not leave a session open either.
    EXPECT_FALSE(openSessionOfShop().has_value());
    EXPECT_DOUBLE_EQ(stored(u"s1"_s).debtInPrimaryCurrency, 800);
    EXPECT_DOUBLE_EQ(storedOrder(u"o1"_s).paidInPrimaryCurrency, 200);
    EXPECT_TRUE(toast().isEmpty()) << toast().toStdString();
}

TEST_F(SupplierDetailsScreenTest, AFailureAtTheOrdersUpdateLeavesNoMovementAndNoDebtChange)
{
    saveOrder(u"o1"_s, u"s1"_s, 1000, 200);
    openSession();
    SupplierScreensServices s = services();
    // The hook is called with the name of a payment step and throws only at the order's. Whatever
    // the payment wrote before that step has to be undone with it.
    s.paymentStep = [](const QString &step) {
        if (step == u"order"_s)
            throw AppError(u"the order's update failed"_s);
    };
    SupplierDetailsScreen *screen = open(s);
    SupplierOrderPaymentDialog *dialog = payDialog(screen, u"o1"_s);
    ASSERT_NE(dialog, nullptr);
    confirmWith(dialog, u"300"_s);
    ASSERT_TRUE(waitFor([&] { return toast() == SupplierDetailsScreen::kFailed; }));
    EXPECT_TRUE(supplierPayments().isEmpty());
    EXPECT_DOUBLE_EQ(stored(u"s1"_s).debtInPrimaryCurrency, 800);
    EXPECT_DOUBLE_EQ(storedOrder(u"o1"_s).paidInPrimaryCurrency, 200);
    // The session keeps its own running total, so an absent movement alone would not prove that
    // the drawer is unchanged.
    EXPECT_DOUBLE_EQ(openSessionOfShop()->totalPurchasePaymentsIqd, 0);
    EXPECT_TRUE(screen->payButton(u"o1"_s)->isEnabled()) << "the order can be paid again";
}

TEST_F(SupplierDetailsScreenTest, TheStreamReplacesTheSupplierOnlyWhenItsAccountChangedAndKeepsOneGoneFromIt)
{
    saveOrder(u"o1"_s, u"s1"_s, 1000, 0);
    saveSupplier(u"s2"_s, u"مخازن بغداد"_s, 0);
    SupplierDetailsScreen *screen = open();
    // The reads made while the page opens must be over before the starting count is taken.
    settle();
    const int reads = screen->orderReadCount();
    // Another supplier changes: the list comes again with this one unchanged, and no order is read.
    auto suppliers = container().read(supplierRepositoryProvider);
    run(suppliers->adjustSupplierDebt(ownerUid, u"s2"_s, 100));
    settle();
    EXPECT_EQ(screen->orderReadCount(), reads);
    // This one's debt moves: shown at once, the orders read once more.
    run(suppliers->adjustSupplierDebt(ownerUid, u"s1"_s, 100));
    ASSERT_TRUE(waitFor([&] { return screen->balanceText() == u"900 د.ع"_s; }));
    // Exactly one more read: a second one for the same change would fail here.
    EXPECT_EQ(screen->orderReadCount(), reads + 1);
    // Gone from the list: still shown as last known.
    machine.local->deleteSupplier(ownerUid, u"s1"_s);
    run(suppliers->adjustSupplierDebt(ownerUid, u"s2"_s, 100));
    settle();
    EXPECT_EQ(screen->currentSupplier().name, u"شركة الرافدين"_s);
    EXPECT_EQ(screen->balanceText(), u"900 د.ع"_s);
}

TEST_F(SupplierDetailsScreenTest, BelowSixHundredPixelsTheActionsAndChipsStackUnderTheTile)
{
    saveOrder(u"o1"_s, u"s1"_s, 1000, 400, PurchaseOrderStatus::partial);
    SupplierDetailsScreen *screen = open({480, 900});
    EXPECT_TRUE(screen->isCompact());
    ASSERT_NE(screen->editButton(), nullptr);
    EXPECT_TRUE(screen->editButton()->isVisible());
    EXPECT_TRUE(screen->recordsButton()->isVisible());
    EXPECT_EQ(screen->summaryTooltips().size(), 2);
    shoot(window.get(), u"details_narrow"_s);
    ScreenWalker::Options options;
    options.allowedTokens.insert(u"PO-o1"_s);
    for (const ScreenFault &fault : ScreenWalker(options).walk(window.get(), u"supplier details narrow"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    QTest::mouseClick(screen->recordsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<SupplierTransactionRecordsScreen>() != nullptr; }));
    // The records page covers the details, so it is popped and given time to go before the edit
    // button is clicked.
    navigator->pop();
    settle(100);
    QTest::mouseClick(screen->editButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<AddEditSupplierScreen>() != nullptr; }));
    // Shows that the form was opened on the existing supplier and not as a blank one to add.
    EXPECT_TRUE(top<AddEditSupplierScreen>()->_isEditing());
}

} // namespace
} // namespace norvale::test
