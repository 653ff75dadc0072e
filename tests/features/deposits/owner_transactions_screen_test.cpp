/*
 * Exercises the owner transactions screen and its dialog through mouse clicks and compares what
 * the widgets show with what the local records hold. A test seeds records or opens a session
 * first, then open() builds the screen, openDialog() reaches the dialog and submit() waits for its
 * outcome. Shop state, employee state and the clock belong to the fixture, so they are set before
 * the screen is built unless the change itself is under test. Results arrive through the event
 * loop, hence the waits before the checks.
 */
#include "../expenses/expense_screen_fixture.h"

#include "core/services/local_storage_service.h"
#include "features/deposits/domain/owner_transaction.h"
#include "features/deposits/presentation/owner_transaction_dialog.h"
#include "features/deposits/presentation/owner_transactions_screen.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "features/deposits/data/owner_transaction_local_records.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Holds the steps shared by the tests below; the shop, the viewer and the clock come from the base
// fixture, so a test changes them there and not on the screen.
class OwnerTransactionsScreenTest : public ExpenseScreenFixture {
protected:
    OwnerTransactionsScreen *open()
    {
        auto *screen = show([this](QWidget *parent) { return new OwnerTransactionsScreen(container(), access(), parent); },
                            QSize(480, 760));
        // Puts the toast on the fixture's clock, so its lifetime is measured by clock.advance()
        // and not by real time; the four-second check below depends on it.
        AppToast::of(window.get())->setClock(&clock);
        return screen;
    }

    // Opens the dialog from the screen's button and waits until it shows.
    OwnerTransactionDialog *openDialog(OwnerTransactionsScreen *screen, bool deposit)
    {
        // The dialog is looked up by type in the window, so the result is null when none opened
        // and callers assert on it first.
        QTest::mouseClick(deposit ? screen->depositButton() : screen->withdrawalButton(), Qt::LeftButton);
        drainEvents();
        return window->findChild<OwnerTransactionDialog *>();
    }

    void submit(OwnerTransactionDialog *dialog)
    {
        // A successful submit closes and deletes the dialog, which would leave the raw pointer
        // dangling. The QPointer turns null at that moment, so the wait ends on either outcome:
        // the dialog is gone, or it is still there and no longer busy.
        QPointer<OwnerTransactionDialog> alive(dialog);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        waitFor([&alive] { return !alive || !alive->state().busy; });
        drainEvents();
    }

    QList<OwnerTransaction> stored() { return OwnerTransactionLocalRecords(local()).getAllOwnerTransactions(shopId); }

    void storeTransaction(const QString &id, const QString &type, double amount, const QDateTime &at)
    {
        OwnerTransaction t;
        t.id = id;
        t.shopId = shopId;
        t.userId = ownerUid;
        t.amountIqd = amount;
        t.amountInPrimaryCurrency = amount;
        t.date = Timestamp::fromDateTime(at);
        t.type = type;
        // Writes straight to the local records, past the dialog and the service, so seeding needs
        // no open session and can use a date of the test's choosing.
        OwnerTransactionLocalRecords(local()).saveOwnerTransaction(shopId, t);
    }
};

TEST_F(OwnerTransactionsScreenTest, TheAmountFieldsTable)
{
    struct Case {
        QString text;
        std::optional<QString> error;
    };
    // An empty field gets its own message, while three spaces count as an invalid amount. 1e400,
    // beyond the largest double of about 1.8e308, is refused, and so are Arabic-Indic digits.
    // Surrounding spaces and exponents are accepted, so " 2.5e3 " passes.
    const std::vector<Case> cases{
        {u"0"_s, u"اكتب مبلغ صحيح"_s},
        {u"-5"_s, u"اكتب مبلغ صحيح"_s},
        {u"abc"_s, u"اكتب مبلغ صحيح"_s},
        {u"١٢"_s, u"اكتب مبلغ صحيح"_s},
        {u"1e400"_s, u"اكتب مبلغ صحيح"_s},
        {u"   "_s, u"اكتب مبلغ صحيح"_s},
        {u""_s, u"اكتب المبلغ"_s},
        {u"12.5"_s, std::nullopt},
        {u" 2.5e3 "_s, std::nullopt},
        {u"+7"_s, std::nullopt},
        {u".5"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OwnerTransactionDialog::validateAmount(c.text), c.error) << c.text.toStdString();

    // The same through the dialog as shown: the field's message and no recording.
    OwnerTransactionsScreen *screen = open();
    OwnerTransactionDialog *dialog = openDialog(screen, true);
    ASSERT_NE(dialog, nullptr);
    dialog->amountField()->setText(u"abc"_s);
    submit(dialog);
    EXPECT_EQ(dialog->amountError(), u"اكتب مبلغ صحيح"_s);
    EXPECT_FALSE(dialog->state().busy);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(OwnerTransactionsScreenTest, WithoutAnOpenSessionTheDialogShowsTheRefusalInRedAndRecordsNothing)
{
    OwnerTransactionsScreen *screen = open();
    OwnerTransactionDialog *dialog = openDialog(screen, false);
    ASSERT_NE(dialog, nullptr);
    // No session was opened, unlike in the deposit test, so 25000 passes the field check and the
    // refusal comes from the recording step behind it.
    dialog->amountField()->setText(u"25000"_s);
    dialog->noteField()->setPlainText(u"مصروف البيت"_s);
    submit(dialog);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorText(), u"Exception: ما في جلسة كاشير مفتوحة"_s);
    auto *error = dialog->findChild<QLabel *>(u"ownerTransactionError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->styleSheet().contains(u"#D32F2F"_s));
    EXPECT_EQ(dialog->amountField()->text(), u"25000"_s);
    EXPECT_EQ(dialog->noteField()->toPlainText(), u"مصروف البيت"_s);
    EXPECT_TRUE(stored().isEmpty());
    screenshot(*dialog, u"owner_transaction_dialog_no_session"_s);
}

TEST_F(OwnerTransactionsScreenTest, ADepositShowsItsMessageForFourSecondsAndHeadsTheList)
{
    openSession();
    storeTransaction(u"old"_s, OwnerTransaction::kWithdrawal, 5000, QDateTime(QDate(2025, 12, 1), QTime(9, 0), Qt::UTC));
    OwnerTransactionsScreen *screen = open();
    ASSERT_TRUE(waitFor([screen] { return screen->recentCards().size() == 1; }));
    OwnerTransactionDialog *dialog = openDialog(screen, true);
    ASSERT_NE(dialog, nullptr);
    screenshot(*dialog, u"owner_transaction_dialog"_s);
    dialog->amountField()->setText(u"150000"_s);
    dialog->noteField()->setPlainText(u"<b>رأس مال</b>"_s);
    // submit() keeps its own guarded pointer, so the test needs another to see whether the dialog
    // closed. The message after the assertion is evaluated on failure alone, when the dialog still
    // exists.
    QPointer<OwnerTransactionDialog> alive(dialog);
    submit(dialog);
    ASSERT_FALSE(alive) << alive->errorText().toStdString();
    ASSERT_TRUE(waitFor([this] { return toastText(window.get()) == OwnerTransactionsScreen::kDeposited; }));
    ASSERT_TRUE(waitFor([screen] { return screen->recentCards().size() == 2; }));
    // A card is a list of its texts: kind at 0, note at 2, formatted amount at 3. The note carries
    // markup and must come back as typed, tags included.
    const QStringList top = screen->recentCards().first();
    EXPECT_EQ(top.at(0), u"إيداع"_s);
    EXPECT_EQ(top.at(2), u"<b>رأس مال</b>"_s);
    EXPECT_EQ(top.at(3), u"150,000 د.ع"_s);
    EXPECT_EQ(screen->recentCards().at(1).at(0), u"سحب"_s);
    const QList<OwnerTransaction> records = stored();
    ASSERT_EQ(records.size(), 2);
    screenshot(*window, u"owner_transactions_screen"_s);

    // The message stays four seconds, then goes.
    clock.advance(std::chrono::milliseconds(3500));
    drainEvents();
    EXPECT_EQ(toastText(window.get()), OwnerTransactionsScreen::kDeposited);
    // 3500 ms plus 700 ms makes 4200 ms, just past the four-second limit, while the check before
    // it stood at 3500 ms, still inside.
    clock.advance(std::chrono::milliseconds(700));
    drainEvents();
    EXPECT_TRUE(toastText(window.get()).isEmpty());
}

TEST_F(OwnerTransactionsScreenTest, ASecondPressWhileTheSubmitRunsRecordsOnce)
{
    openSession();
    OwnerTransactionsScreen *screen = open();
    OwnerTransactionDialog *dialog = openDialog(screen, false);
    ASSERT_NE(dialog, nullptr);
    QPointer<OwnerTransactionDialog> alive(dialog);
    dialog->amountField()->setText(u"1000"_s);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // Calls the handler directly, so the test does not depend on the button refusing a second
    // click; the handler itself has to ignore a call while busy.
    dialog->_handleSubmit();
    // Cancelling while busy does nothing either.
    if (alive && alive->state().busy) {
        QTest::mouseClick(alive->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(alive);
    }
    waitFor([&alive] { return !alive; });
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().type, OwnerTransaction::kWithdrawal);
}

TEST_F(OwnerTransactionsScreenTest, TheSheetListsBothKindsNewestFirst)
{
    // The insertion order is not the date order, and w2, stored last, is the oldest. Newest first
    // gives d2 (5 Nov), w1 (3 Nov), d1 (1 Nov), w2 (30 Oct). The kinds alternate in that order, so
    // a list of deposits followed by withdrawals would fail.
    storeTransaction(u"d1"_s, OwnerTransaction::kDeposit, 100, QDateTime(QDate(2025, 11, 1), QTime(8, 0), Qt::UTC));
    storeTransaction(u"w1"_s, OwnerTransaction::kWithdrawal, 200, QDateTime(QDate(2025, 11, 3), QTime(8, 0), Qt::UTC));
    storeTransaction(u"d2"_s, OwnerTransaction::kDeposit, 300, QDateTime(QDate(2025, 11, 5), QTime(8, 0), Qt::UTC));
    storeTransaction(u"w2"_s, OwnerTransaction::kWithdrawal, 400, QDateTime(QDate(2025, 10, 30), QTime(8, 0), Qt::UTC));
    OwnerTransactionsScreen *screen = open();
    ASSERT_TRUE(waitFor([screen] { return screen->recentCards().size() == 4; }));
    ASSERT_TRUE(screen->showAllButton()->isEnabled());
    QTest::mouseClick(screen->showAllButton(), Qt::LeftButton);
    drainEvents();
    auto *sheet = window->findChild<FormBottomSheet *>(u"allTransactionsSheet"_s);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([sheet] { return !sheet->findChildren<QWidget *>(u"allTransactionsRow"_s).isEmpty(); }));
    QStringList ids;
    QStringList chips;
    for (QWidget *row : sheet->findChildren<QWidget *>(u"allTransactionsRow"_s)) {
        ids.append(row->property("transactionId").toString());
        chips.append(row->findChild<QLabel *>(u"allTransactionsChip"_s)->text());
    }
    EXPECT_EQ(ids, (QStringList{u"d2"_s, u"w1"_s, u"d1"_s, u"w2"_s}));
    EXPECT_EQ(chips, (QStringList{u"إيداع"_s, u"سحب"_s, u"إيداع"_s, u"سحب"_s}));
    ASSERT_TRUE(sheet->dragHeights().has_value());
    EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.85);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->minimum, 0.5);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->maximum, 0.95);
    screenshot(*sheet, u"owner_transactions_sheet"_s);
}

TEST_F(OwnerTransactionsScreenTest, NoTransactionsYetSaysSoInTheListAndTheSheet)
{
    OwnerTransactionsScreen *screen = open();
    ASSERT_TRUE(waitFor([screen] { return !screen->listMessage().isEmpty(); }));
    EXPECT_EQ(screen->listMessage(), OwnerTransactionsScreen::kEmpty);
    FormBottomSheet *sheet = screen->_showAllTransactionsSheet(shopId);
    ASSERT_TRUE(waitFor([sheet] {
        auto *message = sheet->findChild<QLabel *>(u"allTransactionsMessage"_s);
        return message && message->text() == OwnerTransactionsScreen::kEmpty;
    }));
}

TEST_F(OwnerTransactionsScreenTest, WhileTheShopLoadsNothingIsShownAndTheScreenComesWithIt)
{
    // Set before open(), so the screen is built in the loading state; the later change then has to
    // reach the existing screen, with no second open().
    shop.setShopState(ShopState::loading());
    OwnerTransactionsScreen *screen = open();
    // Without a known shop, an account without a record is nobody's owner.
    EXPECT_EQ(screen->guard()->decision(), AccessDecision::refuse);
    EXPECT_EQ(screen->depositButton(), nullptr);
    shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
    drainEvents();
    EXPECT_EQ(screen->guard()->decision(), AccessDecision::allow);
    ASSERT_NE(screen->showAllButton(), nullptr);
    EXPECT_TRUE(screen->showAllButton()->isEnabled());
    ASSERT_TRUE(waitFor([screen] { return screen->listMessage() == OwnerTransactionsScreen::kEmpty; }));
}

TEST_F(OwnerTransactionsScreenTest, OnlyTheOwnerGetsIn)
{
    struct Case {
        EmployeeState employee;
        AccessDecision decision;
    };
    const std::vector<Case> cases{
        {EmployeeState::withRole(u"cashier"_s), AccessDecision::refuse},
        {EmployeeState::withRole(u"manager"_s), AccessDecision::refuse},
        {EmployeeState::failed(), AccessDecision::refuse},
        {EmployeeState::noRecord(), AccessDecision::allow},
    };
    for (const Case &c : cases) {
        viewer.setEmployeeState(c.employee);
        OwnerTransactionsScreen *screen = open();
        EXPECT_EQ(screen->guard()->decision(), c.decision);
        // Ties the button to the decision in both directions: null when refused, present when
        // allowed. The failed employee read in the table is refused, so an error is not mistaken
        // for an account with no record.
        EXPECT_EQ(screen->depositButton() != nullptr, c.decision == AccessDecision::allow);
        if (c.decision == AccessDecision::refuse && c.employee.roleText == u"cashier"_s)
            screenshot(*window, u"owner_transactions_refused"_s);
    }
}

} // namespace
} // namespace norvale::test
