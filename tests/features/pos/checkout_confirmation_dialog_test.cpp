/*
 * Checks what the payment confirmation dialog shows and which answer each way of closing it gives,
 * then saves pictures of the checkout under /tmp. Contents are read straight from a constructed
 * dialog. Answers need a running event loop, so a test first arms answerWhenOpen and then blocks
 * in waitFor on the question; the armed callback presses a button from inside that wait. The last
 * test puts the drawer and leave questions through the object from makeWindowCheckoutDialogs in
 * the same way.
 */
#include "compact_checkout_fixture.h"

#include "features/pos/presentation/checkout_confirmation_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include "shared/widgets/kit_message_dialog.h"

#include <QPushButton>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

using Row = CheckoutConfirmationDialog::Row;

// Flattens each row to one string, with " bold" added for emphasis, so a single list comparison
// catches a wrong order, text, amount or weight.
QStringList shown(const QList<Row> &rows)
{
    QStringList lines;
    for (const Row &r : rows)
        lines.append(r.icon + u' ' + r.label + u' ' + r.amount + (r.bold ? u" bold"_s : QString()));
    return lines;
}

// Answers the dialog open now through `pick`, once the event loop has opened it.
template<typename Dialog>
void answerWhenOpen(const std::function<void(Dialog *)> &pick)
{
    // The timer fires once, so each question needs its own call, made before the wait begins. The
    // callback is copied because this function returns before it runs.
    QTimer::singleShot(0, [pick] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<Dialog *>(w); d && d->isVisible()) {
                pick(d);
                // Stops at the first match, since the pick may have closed the dialog and the
                // remaining widgets need no answer.
                return;
            }
    });
}

TEST(CheckoutConfirmationDialogTest, RowsForAClientWithoutDebtAndWithDebt)
{
    struct Case {
        // Same order as the constructor's arguments. In the second case 57,500.5 less 30,000
        // leaves 27,500.5, shown as 27,501: halves round up in the text.
        double paid, previousDebt, totalWithDebt, purchases;
        QString subtitle;
        QStringList rows;
        bool divider;
    };
    const QList<Case> cases = {
        {20000, 0, 45000, 45000, CheckoutConfirmationDialog::kPartSubtitle,
         {u"🛍️ المشتريات الجديدة 45,000 د.ع"_s, u"✅ المبلغ المدفوع 20,000 د.ع bold"_s,
          u"⏳ يبقى بالدين 25,000 د.ع bold"_s},
         false},
        {30000, 12500.5, 57500.5, 45000, CheckoutConfirmationDialog::kDebtSubtitle,
         {u"🛍️ المشتريات الجديدة 45,000 د.ع"_s, u"📋 الدين السابق 12,501 د.ع"_s, u"💰 المجموع الكلي 57,501 د.ع bold"_s,
          u"✅ المبلغ المدفوع 30,000 د.ع bold"_s, u"⏳ يبقى بالدين 27,501 د.ع bold"_s},
         true},
    };
    for (const Case &c : cases) {
        CheckoutConfirmationDialog dialog(c.paid, c.previousDebt, c.totalWithDebt, c.purchases);
        EXPECT_EQ(dialog.subtitleText(), c.subtitle);
        EXPECT_EQ(shown(dialog.rows()), c.rows);
        EXPECT_EQ(dialog.hasDivider(), c.divider);
        EXPECT_LE(dialog.maximumWidth(), CheckoutConfirmationDialog::kMaxWidth);
        EXPECT_EQ(dialog.confirmButton()->text(), u"✅ يالله نكمّل"_s);
        EXPECT_EQ(dialog.backButton()->text(), u"ارجع"_s);
    }
}

TEST(CheckoutConfirmationDialogTest, OnlyGoingOnAnswersYes)
{
    struct Case {
        std::function<void(CheckoutConfirmationDialog *)> pick;
        bool answer;
    };
    const QList<Case> cases = {
        {[](CheckoutConfirmationDialog *d) { d->confirmButton()->click(); }, true},
        {[](CheckoutConfirmationDialog *d) { d->backButton()->click(); }, false},
        {[](CheckoutConfirmationDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
    };
    QWidget context;
    context.show();
    for (const Case &c : cases) {
        answerWhenOpen<CheckoutConfirmationDialog>(c.pick);
        EXPECT_EQ(norvale::waitFor(showPaymentConfirmationDialog(&context, 20000, 0, 45000, 45000)), c.answer);
    }
}

class CheckoutScreenshotsTest : public CompactCheckoutFixture {
protected:
    static QString shotPath(const QString &name) { return u"/tmp/checkout-"_s + name + u".png"_s; }
    void shot(QWidget &w, const QString &name)
    {
        // Lets pending layout and text updates finish, so the picture shows the state just set.
        drainEvents();
        EXPECT_TRUE(w.grab().save(shotPath(name)));
    }
};

TEST_F(CheckoutScreenshotsTest, TheCheckoutInCashSplitAndWithAClientInDebt)
{
    storeRate(1450);
    ring(u"tea"_s, 40000);
    // 10 dollars at 1,450 make 14,500 dinars, so the cart totals 54,500, which the split below
    // covers exactly with 30,000 and 24,500.
    ring(u"cable"_s, 10, u"USD"_s);
    open();
    shot(*window, u"cash"_s);
    screen->setPaymentMethod(u"split"_s);
    screen->cashAmountController().setText(u"30000"_s);
    screen->cardAmountController().setText(u"24500"_s);
    shot(*window, u"split"_s);
    screen->setPaymentMethod(u"cash"_s);
    choose(12500);
    screen->amountController().setText(u"30000"_s);
    shot(*window, u"client-in-debt"_s);
}

TEST_F(CheckoutScreenshotsTest, TheConfirmationAndTheNoDrawerQuestionAsTheApplicationAsksThem)
{
    ring(u"tea"_s, 45000);
    open();
    const std::unique_ptr<CheckoutDialogs> real = makeWindowCheckoutDialogs(screen, container());

    CheckoutConfirmationDialog confirmation(30000, 12500, 57500, 45000, window.get());
    // show() returns at once, unlike the awaited questions below, so this dialog can be pictured
    // without an armed answer.
    confirmation.show();
    shot(confirmation, u"confirmation"_s);
    confirmation.close();

    // The application's question: its title, text and buttons, and only "متابعة" answers yes.
    QString text;
    QStringList buttons;
    // Capturing locals by reference works because the wait on confirmNoDrawer keeps this scope
    // alive until the callback has run. Text, buttons and picture are taken before the click that
    // answers the box.
    answerWhenOpen<KitMessageDialog>([&](KitMessageDialog *box) {
        text = box->informativeText();
        for (QAbstractButton *b : box->buttons())
            buttons.append(b->text());
        EXPECT_TRUE(box->grab().save(shotPath(u"no-drawer"_s)));
        for (QAbstractButton *b : box->buttons())
            if (b->text() == u"متابعة"_s)
                b->click();
    });
    EXPECT_TRUE(norvale::waitFor(real->confirmNoDrawer()));
    EXPECT_TRUE(text.startsWith(u"لا توجد جلسة صندوق مفتوحة"_s));
    EXPECT_TRUE(text.endsWith(u"هل تريد المتابعة بدون صندوق؟"_s));
    // Button order can differ by platform, so both sides are compared in sorted order.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{u"إلغاء"_s, u"متابعة"_s}));

    answerWhenOpen<KitMessageDialog>([](KitMessageDialog *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_FALSE(norvale::waitFor(real->confirmNoDrawer())) << "dismissing counts as no";

    QString leaveTitle;
    answerWhenOpen<KitMessageDialog>([&](KitMessageDialog *box) {
        leaveTitle = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == u"بقاء"_s)
                b->click();
    });
    EXPECT_FALSE(norvale::waitFor(real->confirmLeave()));
    EXPECT_EQ(leaveTitle, u"إلغاء الدفع؟"_s);
}

} // namespace
} // namespace norvale::test
