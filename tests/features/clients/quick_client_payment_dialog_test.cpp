// The client payment dialog on the offscreen platform: its amount check, the drawer-session
// prompt around the payment, what the message names, and the live debt of the hub's variant.

#include "features/clients/client_screens_fixture.h"

#include "features/clients/presentation/quick_client_payment_dialog.h"
#include "shared/widgets/app_toast.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Text is trimmed before it is read as a number, so " 2500.5 " passes, yet three blanks count as a
// bad amount and not as an empty one. Exponents are read: "1e3" is 1000 and fits, "1e5" is 100000
// and exceeds the 10000 cap. Infinity parses and fails against the cap, while NaN is refused as no
// amount. The cap itself is allowed, and a cap of 0 refuses 100 with a message naming a debt of 0.
TEST(QuickClientPaymentDialogValidatorTest, EachAmountGetsItsMessage)
{
    const QString above = u"أكثر من الدين! الدين هو 10,000 د.ع"_s;
    struct Row {
        QString text;
        double cap;
        std::optional<QString> message;
    };
    const Row rows[] = {
        {u""_s, 10000, QuickClientPaymentDialog::kEmptyAmount},
        {u"   "_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"1,000"_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"١٠٠٠"_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"0"_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"-500"_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"NaN"_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"12abc"_s, 10000, QuickClientPaymentDialog::kBadAmount},
        {u"10000.5"_s, 10000, above},
        {u"Infinity"_s, 10000, above},
        {u"1e5"_s, 10000, above},
        {u"10000"_s, 10000, std::nullopt},
        {u" 2500.5 "_s, 10000, std::nullopt},
        {u"1e3"_s, 10000, std::nullopt},
        {u"100"_s, 0, u"أكثر من الدين! الدين هو 0 د.ع"_s},
    };
    for (const Row &row : rows) {
        // Puts the typed text into the failure output, as the rows share one EXPECT line.
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(QuickClientPaymentDialog::validateAmount(row.text, row.cap), row.message);
    }
}

// Drives the dialog through its real fields and buttons, then checks the outcome in three places:
// the dialog, the debt held by the till, and the toast on the window.
class QuickClientPaymentDialogTest : public ClientScreensFixture {
protected:
    QuickClientPaymentDialog *open(const Client &client, QuickPaymentOptions options)
    {
        return QuickClientPaymentDialog::openFor(&window, client, std::move(options), container);
    }
    void pay(QuickClientPaymentDialog *dialog, const QString &amount, const QString &notes = {})
    {
        // The field is emptied first so that the amount is just what the test types, whatever the
        // dialog put there.
        dialog->amountEdit()->clear();
        typeText(dialog->amountEdit(), amount);
        dialog->notesEdit()->setPlainText(notes);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    }
    CashSessionPromptDialog *prompt()
    {
        // Polls because the prompt appears after the click has returned. The last lookup is kept
        // in `found`, which stays null if the wait gives up, so callers assert on it before
        // clicking.
        CashSessionPromptDialog *found = nullptr;
        until([&] { return (found = shown<CashSessionPromptDialog>()) != nullptr; });
        return found;
    }
    // Reads the stored records afresh, so a test sees whether a session was really saved and not
    // what a dialog shows.
    std::optional<CashDrawerSession> openSession() { return CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop); }
    QString toast() { return AppToast::of(&window)->message(); }
};

TEST_F(QuickClientPaymentDialogTest, DecliningTheSessionKeepsTheDialogAndWhatWasTyped)
{
    const Client sara = seed(u"c1"_s, u"سارة"_s, 10000);
    QuickClientPaymentDialog *dialog = open(sara, QuickPaymentOptions::hub());
    pay(dialog, u"4000"_s, u"دفعة أولى"_s);
    CashSessionPromptDialog *asked = prompt();
    ASSERT_NE(asked, nullptr);
    // Processing starts before the drawer question is answered, so submit is already disabled
    // while the prompt is up and a second click can't start another payment.
    EXPECT_TRUE(dialog->isProcessing());
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    // "ارجع" and Escape do nothing while the payment runs.
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    // Declining ends the payment without an error: the debt is still 10000, no session exists and
    // no toast appears, and the typed amount and notes remain for another try.
    ASSERT_TRUE(until([&] { return !dialog->isProcessing(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(dialog->amountEdit()->text(), u"4000"_s);
    EXPECT_EQ(dialog->notesEdit()->toPlainText(), u"دفعة أولى"_s);
    EXPECT_EQ(till->debt(u"c1"_s), 10000);
    EXPECT_FALSE(openSession().has_value());
    EXPECT_TRUE(toast().isEmpty());

    // Back works again once nothing runs.
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(QuickClientPaymentDialogTest, AcceptingTheSessionOpensOneWithNoCashAndRecords)
{
    const Client sara = seed(u"c1"_s, u"سارة"_s, 10000);
    // The dialog may be destroyed once the payment succeeds. QPointer turns null then, and the
    // wait below tests for null before it asks for visibility.
    QPointer<QuickClientPaymentDialog> dialog = open(sara, QuickPaymentOptions::management());
    pay(dialog, u"2500.5"_s, u"   "_s);
    CashSessionPromptDialog *asked = prompt();
    ASSERT_NE(asked, nullptr);
    QTest::mouseClick(asked->openButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dialog.isNull() || !dialog->isVisible(); }));

    const std::optional<CashDrawerSession> session = openSession();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->openingBalanceIqd, 0);
    // The debt keeps its fraction, 10000 - 2500.5 = 7499.5, while the message rounds the payment
    // to 2,501.
    EXPECT_DOUBLE_EQ(till->debt(u"c1"_s), 7499.5);
    EXPECT_EQ(toast(), u"✅ دفع سارة مبلغ 2,501 د.ع"_s);
    EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::success);
}

TEST_F(QuickClientPaymentDialogTest, TheMessageNamesWhatTheControllerRecordedNotWhatWasTyped)
{
    // With a session already open, the payment runs straight through without a prompt to answer.
    till->run(till->cash.openSession(kShop, kShop, 0));
    const Client sara = seed(u"c1"_s, u"سارة"_s, 10000);
    // The management dialog keeps the debt it was opened with; meanwhile the client paid 7,000.
    QPointer<QuickClientPaymentDialog> dialog = open(sara, QuickPaymentOptions::management());
    till->run(controller->recordPayment(u"c1"_s, std::nullopt, 7000));
    EXPECT_EQ(dialog->debtLabel()->text(), u"10,000 د.ع"_s);
    // 10000 still passes this dialog's check, as its cap is the debt it was opened with. Just
    // 3,000 is left to pay, so that is what gets recorded and named, and the debt ends at 0 and
    // not below.
    pay(dialog, u"10000"_s);
    ASSERT_TRUE(until([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_EQ(toast(), u"✅ دفع سارة مبلغ 3,000 د.ع"_s);
    EXPECT_EQ(till->debt(u"c1"_s), 0);
}

TEST_F(QuickClientPaymentDialogTest, TheHubsDialogFollowsTheLiveDebtForThePanelAndTheCap)
{
    till->run(till->cash.openSession(kShop, kShop, 0));
    const Client sara = seed(u"c1"_s, u"سارة"_s, 10000);
    QuickClientPaymentDialog *dialog = open(sara, QuickPaymentOptions::hub());
    // The label is awaited at 10,000 before the other payment is made, so the later 4,000 is seen
    // to arrive as an update and not as the first value loaded.
    ASSERT_TRUE(until([&] { return dialog->debtLabel()->text() == u"10,000 د.ع"_s; }));
    till->run(controller->recordPayment(u"c1"_s, std::nullopt, 6000));
    ASSERT_TRUE(until([&] { return dialog->debtLabel()->text() == u"4,000 د.ع"_s; }));
    EXPECT_EQ(dialog->debtCap(), 4000);

    // 5000 would have fitted the opening debt of 10000 but exceeds the live cap of 4000. It stops
    // at the amount check, so the debt doesn't move.
    pay(dialog, u"5000"_s);
    EXPECT_EQ(dialog->amountError()->text(), u"أكثر من الدين! الدين هو 4,000 د.ع"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(till->debt(u"c1"_s), 4000);
}

TEST_F(QuickClientPaymentDialogTest, AFailedPaymentSaysSoAndKeepsTheDialog)
{
    till->run(till->cash.openSession(kShop, kShop, 0));
    const Client sara = seed(u"c1"_s, u"سارة"_s, 10000);
    // The shop is removed after the session and the client are stored, so the payment is what
    // fails and the debt can still be read afterwards.
    shop.setShopState(ShopState::none());
    QuickClientPaymentDialog *dialog = open(sara, QuickPaymentOptions::hub());
    pay(dialog, u"1000"_s);
    // Waits for both the end of processing and the message, so the checks below don't depend on
    // which comes first.
    ASSERT_TRUE(until([&] { return !dialog->isProcessing() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"ما انتسجل — جرب مرة ثانية"_s);
    EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->amountEdit()->text(), u"1000"_s);
    EXPECT_EQ(till->debt(u"c1"_s), 10000);
}

} // namespace
} // namespace norvale::test
