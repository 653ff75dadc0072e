// The plan's details sheet and its actions on the dashboard, through the installment service on
// the embedded backend: the payment dialog waiting for the effective amount, amounts that do
// nothing, the drawer-session prompt, the cancellation naming what it writes off, the default,
// a cashier's refusals, and the screenshots of the sheet and the dialogs.

#include "installment_dashboard_fixture.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Works the details sheet and its dialogs with real clicks and typed text, then compares three
// places: the widgets, the stored plan and the client's debt. The helpers chain: openSheet()
// clicks the only card, openPayment() goes on from that sheet to the payment dialog, and pay()
// types an amount and confirms. Payments and decisions finish asynchronously, so a test has to
// wait with until() or settle() before it reads a result. A drawer session is either opened before
// the payment or asked for by the prompt. The debt and the plan are seeded separately, so their
// figures must be chosen to fit each other.
class PlanDetailsSheetTest : public InstallmentDashboardFixture {
protected:
    // Opens the dashboard and the details sheet of its only card.
    PlanDetailsSheet *openSheet()
    {
        // An existing screen is kept, so a test may call open() itself first, or come back here
        // after each action to see the same screen in its new state.
        if (!screen)
            open();
        // Exactly one card may be visible, because the first one is clicked. A test with two plans
        // has to narrow the list through the search field before it gets here.
        EXPECT_EQ(screen->planCards().size(), 1);
        QTest::mouseClick(screen->planCards().first(), Qt::LeftButton);
        EXPECT_NE(screen->detailsSheet(), nullptr);
        return screen->detailsSheet();
    }
    // Needs a running plan, since the sheet has no payment button for a closed one. The result may
    // be null, which is why callers assert on it before use.
    RecordInstallmentPaymentDialog *openPayment()
    {
        PlanDetailsSheet *sheet = openSheet();
        QTest::mouseClick(sheet->paymentButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(screen->detailsSheet(), nullptr) << "the sheet closes first";
        return screen->paymentDialog();
    }
    // Returns right after the click without waiting for the payment. The caller decides whether to
    // wait for the dialog to go, for a prompt, or for nothing to happen.
    void pay(RecordInstallmentPaymentDialog *dialog, const QString &amount)
    {
        // The dialog arrives with an offered amount in the field. Without clearing, the typed
        // digits would join it, so "500" on an offered "333" would not read as 500.
        dialog->amountField()->clear();
        typeText(dialog->amountField(), amount);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    }
    // The prompt appears some time after the confirming click, so it is polled for. Every poll
    // looks it up again, and a dialog that exists but is still hidden does not end the wait.
    CashSessionPromptDialog *prompt()
    {
        CashSessionPromptDialog *found = nullptr;
        until([&] { return (found = screen->findChild<CashSessionPromptDialog *>()) && found->isVisible(); });
        return found;
    }
    // A plan of 1000 over 3, nothing down, for the client "c1" who owes it.
    InstallmentPlan thirds()
    {
        // seed() sets the debt and addPlan() does not raise it, so the 1000 here has to match the
        // plan's remainder of 1000 − 0.
        seed(u"c1"_s, u"سعد"_s, 1000);
        return addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 0, 3);
    }
    // The effective amounts come after two seconds on the fake clock.
    void slowAmounts()
    {
        // The clock is captured by reference and belongs to the till, while the service is
        // captured as a shared pointer. Only the timing is changed: after the sleep the real
        // service computes the amounts.
        FakeClock &clock = till->machine.clock;
        std::shared_ptr<InstallmentService> exact = service;
        // To be called before the screen opens, so that the screen reads the replaced provider
        // from the start.
        container.overrideWith<EffectiveRemainingMap>(effectiveRemainingMapProvider, [&clock, exact](ProviderContainer &c) {
            // The parameters are taken by value because the coroutine suspends at the sleep, and
            // references to the caller's arguments could be dangling once it resumes.
            auto compute = [&clock, exact](QList<InstallmentPlan> list, QString shopId) -> QCoro::Task<QHash<QString, double>> {
                co_await clock.sleep(std::chrono::seconds(2));
                co_return co_await exact->effectiveRemainingBatch(list, shopId);
            };
            return std::make_shared<EffectiveRemainingMap>(c.read(installmentDashboardPlansProvider), clock, compute);
        });
    }
    // A missing plan gives false instead of dereferencing an empty result. The exact comparison of
    // doubles holds because the tests pay whole amounts.
    bool paid(const QString &id, double amount) { return stored(id) && stored(id)->paidAmount == amount; }
};

TEST_F(PlanDetailsSheetTest, TheSheetShowsTheFiguresAndOnlyARunningPlanOffersActions)
{
    seed(u"c1"_s, u"سعد"_s, 600);
    // The figures fit together: 1000 − 100 down − 300 paid leaves 600, the same as the seeded
    // debt. Only the count is out of step, 3 − 4 = −1, and the sheet must show it unclamped. The
    // instalment value stays (1000 − 100) / 3 = 300.
    addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 100, 3, [](InstallmentPlan &p) {
        p.paidAmount = 300;
        p.remainingAmount = 600;
        p.paidInstallments = 4;  // paid above the plan: a negative count remains
    });
    PlanDetailsSheet *sheet = openSheet();
    EXPECT_EQ(sheet->summaryValue(u"المبلغ الإجمالي"_s), u"1,000"_s);
    EXPECT_EQ(sheet->summaryValue(u"الدفعة المقدمة"_s), u"100"_s);
    EXPECT_EQ(sheet->summaryValue(u"المدفوع"_s), u"300"_s);
    EXPECT_EQ(sheet->summaryValue(u"المتبقي"_s), u"600"_s);
    EXPECT_EQ(sheet->summaryValue(u"قيمة القسط"_s), u"300 د.ع"_s);
    EXPECT_EQ(sheet->summaryValue(u"الأقساط المتبقية"_s), u"-1"_s);
    ASSERT_NE(sheet->paymentButton(), nullptr);
    EXPECT_NE(sheet->cancelButton(), nullptr);
    EXPECT_NE(sheet->defaultButton(), nullptr);
    settle();
    screenshot(sheet, u"installment_plan_details_sheet"_s);
    sheet->close();
    settle();

    // The status is written through the repository, not the sheet, because a closed plan has no
    // buttons to move it on. That lets one plan pass through all three closed states.
    for (InstallmentStatus closed : {InstallmentStatus::defaulted, InstallmentStatus::completed, InstallmentStatus::cancelled}) {
        SCOPED_TRACE(installmentStatusName(closed).toStdString());
        till->run(plans->updatePlanStatus(u"p1"_s, kShop, closed));
        // Gives the new status time to reach the card before the card is clicked, otherwise the
        // sheet could open on the previous state.
        settle();
        PlanDetailsSheet *closedSheet = openSheet();
        EXPECT_EQ(closedSheet->paymentButton(), nullptr);
        EXPECT_EQ(closedSheet->cancelButton(), nullptr);
        EXPECT_EQ(closedSheet->defaultButton(), nullptr);
        EXPECT_EQ(closedSheet->summaryValue(u"المدفوع"_s), u"300"_s) << "the figures stay";
        closedSheet->close();
        settle();
    }
}

TEST_F(PlanDetailsSheetTest, ThePaymentWaitsForTheEffectiveAmountAndAmountsNotAboveZeroDoNothing)
{
    // With a session already open, an amount that slipped through would be recorded and show up in
    // the paid amount and the debt, instead of stopping at the session prompt.
    till->run(till->cash.openSession(kShop, kShop, 0));
    thirds();
    slowAmounts();
    RecordInstallmentPaymentDialog *dialog = openPayment();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->amountField()->isEnabled());
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    EXPECT_EQ(dialog->remainingLabel()->text(), u"المتبقي: …"_s);
    screenshot(dialog, u"installment_payment_dialog_waiting"_s);

    // Three seconds on the fake clock pass the two-second sleep in slowAmounts(). Until then the
    // field and the button stay locked and the label shows an ellipsis in place of a figure.
    till->idle(std::chrono::seconds(3));
    EXPECT_TRUE(dialog->amountField()->isEnabled());
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    EXPECT_EQ(dialog->remainingLabel()->text(), u"المتبقي: 1,000 د.ع"_s);
    // 1000 over 3 is 333.33, and the offer is the whole amount 333.
    EXPECT_EQ(dialog->amountField()->text(), u"333"_s);
    screenshot(dialog, u"installment_payment_dialog"_s);

    // One dialog takes all five inputs in turn, so each refusal must leave it open and not busy,
    // with the plan, the debt and the toast untouched.
    for (const QString &amount : {u"0"_s, u"-50"_s, u"خمسين"_s, u"abc"_s, u"   "_s}) {
        SCOPED_TRACE(amount.toStdString());
        pay(dialog, amount);
        settle();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isBusy());
        EXPECT_TRUE(paid(u"p1"_s, 0));
        EXPECT_EQ(till->debt(u"c1"_s), 1000);
        EXPECT_TRUE(toast().isEmpty());
    }
}

TEST_F(PlanDetailsSheetTest, PaidAsOfferedThePlanCompletesAndAnAmountAboveTheRemainderIsCappedAtIt)
{
    till->run(till->cash.openSession(kShop, kShop, 0));
    thirds();
    open();
    QStringList offered;
    // Two payments of 333 leave 1000 − 666 = 334. The last offer takes that whole remainder, not
    // another 333, so nothing is left over and the plan can complete.
    for (int i = 0; i < 3; ++i) {
        RecordInstallmentPaymentDialog *dialog = openPayment();
        ASSERT_NE(dialog, nullptr);
        offered.append(dialog->amountField()->text());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The dialog closes only when the payment has gone through, so its disappearance is the
        // signal that the toast may be checked.
        ASSERT_TRUE(until([&] { return screen->paymentDialog() == nullptr; }));
        EXPECT_EQ(toast(), u"✅ انتسجّلت الدفعة وانحدّث رصيد الزبون"_s);
        settle();
    }
    EXPECT_EQ(offered, (QStringList{u"333"_s, u"333"_s, u"334"_s}));
    EXPECT_EQ(stored(u"p1"_s)->status, InstallmentStatus::completed);
    EXPECT_EQ(till->debt(u"c1"_s), 0);

    // Another plan: "2,000" typed on a remainder of 900, all the client owes, records the 900.
    seed(u"c2"_s, u"مها"_s, 900);
    addPlan(u"p2"_s, u"c2"_s, u"مها"_s, QDate(2026, 3, 1), 20, 1000, 100, 3);
    settle();
    // The completed first plan still has its card, so the search has to leave just this client's
    // card for openSheet().
    screen->searchField()->setText(u"مها"_s);
    RecordInstallmentPaymentDialog *dialog = openPayment();
    ASSERT_NE(dialog, nullptr);
    pay(dialog, u"2,000"_s);
    ASSERT_TRUE(until([&] { return screen->paymentDialog() == nullptr; }));
    // The paid amount leaves out the down payment: 900 is recorded on the total of 1000, and the
    // 100 paid at the sale is not part of it.
    EXPECT_EQ(stored(u"p2"_s)->paidAmount, 900);
    EXPECT_EQ(stored(u"p2"_s)->remainingAmount, 0);
    EXPECT_EQ(till->debt(u"c2"_s), 0);
}

TEST(RecordInstallmentPaymentDialogTest, ReadsAmountsAsTheyAreShownAndTyped)
{
    // Covers grouped digits, Arabic and Persian digits and the Arabic separators. Wrong grouping
    // gives 0, so "1,00" is not taken for 100, and so does 1e400, which is too large for a double.
    // "-50" is read as it stands, because the dialog itself ignores amounts that are not above
    // zero.
    const std::pair<QString, double> cases[] = {
        {u"1000"_s, 1000},       {u" 1000 "_s, 1000},     {u"1,000"_s, 1000},      {u"25,000,000"_s, 25000000},
        {u"١٠٠٠"_s, 1000},       {u"١٬٠٠٠"_s, 1000},      {u"۲۵۰۰"_s, 2500},       {u"١٢٫٥"_s, 12.5},
        {u"1,000.5"_s, 1000.5},  {u"1,00"_s, 0},          {u"abc"_s, 0},           {u""_s, 0},
        {u"-50"_s, -50},         {u"1e400"_s, 0},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_DOUBLE_EQ(RecordInstallmentPaymentDialog::readAmount(text), expected) << text.toStdString();
}

TEST_F(PlanDetailsSheetTest, ADeclinedSessionKeepsTheDialogAndAnAcceptedOneOpensItWithNoCashAndRecords)
{
    // No session is opened first here, so the payment has to stop at the prompt.
    thirds();
    RecordInstallmentPaymentDialog *dialog = openPayment();
    ASSERT_NE(dialog, nullptr);
    pay(dialog, u"500"_s);
    CashSessionPromptDialog *asked = prompt();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << "no second payment while one runs";
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(toast().isEmpty());
    EXPECT_TRUE(paid(u"p1"_s, 0));
    EXPECT_FALSE(CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop));

    // Confirms again without retyping. The declined attempt must have left "500" in the field, as
    // the 500 recorded below shows.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    asked = prompt();
    ASSERT_NE(asked, nullptr);
    QTest::mouseClick(asked->openButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return screen->paymentDialog() == nullptr; }));
    const std::optional<CashDrawerSession> session = CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->openingBalanceIqd, 0);
    EXPECT_TRUE(paid(u"p1"_s, 500));
    EXPECT_EQ(till->debt(u"c1"_s), 500);
    EXPECT_EQ(toast(), u"✅ انتسجّلت الدفعة وانحدّث رصيد الزبون"_s);
}

TEST_F(PlanDetailsSheetTest, TheCancellationNamesAndWritesOffWhatTheClientStillOwesOnThePlan)
{
    // Stored remainder 900, but the client paid 600 outside the plan: 300 is owed on it.
    seed(u"c1"_s, u"سعد"_s, 300);
    addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 100, 3);
    PlanDetailsSheet *sheet = openSheet();
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    settle();
    PlanDecisionDialog *dialog = screen->decisionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), u"إلغاء خطة التقسيط؟"_s);
    // The message names the 300 still owed, not the stored remainder of 900. Writing off 900 on a
    // debt of 300 would leave the client at −600.
    EXPECT_EQ(dialog->messageLabel()->text(),
              u"سيتم إلغاء الخطة وإسقاط المبلغ المتبقي (300 د.ع) عن الزبون. هل أنت متأكد؟"_s);
    screenshot(dialog, u"installment_cancel_dialog"_s);

    // "تراجع" changes nothing.
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(u"p1"_s)->status, InstallmentStatus::active);

    QTest::mouseClick(openSheet()->cancelButton(), Qt::LeftButton);
    settle();
    // The spy is created before the confirming click, so a signal sent early cannot be missed. The
    // same order is used for every decision below.
    QSignalSpy finished(screen.get(), &InstallmentDashboardScreen::planActionFinished);
    QTest::mouseClick(screen->decisionDialog()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return finished.count() == 1; }));
    EXPECT_EQ(stored(u"p1"_s)->status, InstallmentStatus::cancelled);
    EXPECT_EQ(till->debt(u"c1"_s), 0);
    EXPECT_EQ(toast(), u"✅ ألغيت الخطة وانحدث رصيد الزبون"_s);
    settle();
    EXPECT_EQ(screen->planCards().first()->plan().status, InstallmentStatus::cancelled) << "the stream brought it";
}

TEST_F(PlanDetailsSheetTest, MarkingDefaultedKeepsTheDebtAndADefaultedPlanOffersNothing)
{
    seed(u"c1"_s, u"سعد"_s, 900);
    addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 100, 3);
    QTest::mouseClick(openSheet()->defaultButton(), Qt::LeftButton);
    settle();
    PlanDecisionDialog *dialog = screen->decisionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), u"تعليم الخطة كمتعثرة؟"_s);
    screenshot(dialog, u"installment_default_dialog"_s);
    QSignalSpy finished(screen.get(), &InstallmentDashboardScreen::planActionFinished);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return finished.count() == 1; }));
    EXPECT_EQ(stored(u"p1"_s)->status, InstallmentStatus::defaulted);
    // Unlike a cancellation, which brings the debt to 0, defaulting writes nothing off and the
    // full 900 stays owed.
    EXPECT_EQ(till->debt(u"c1"_s), 900);
    EXPECT_EQ(toast(), u"⚠️ علّمت الخطة كمتعثرة"_s);
    settle();
    EXPECT_EQ(openSheet()->paymentButton(), nullptr);
}

TEST_F(PlanDetailsSheetTest, ACashiersCancelAndDefaultAreRefusedAndShownAsTheActionsFailure)
{
    seed(u"c1"_s, u"سعد"_s, 900);
    addPlan(u"p1"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 100, 3);
    // The role does not hide the buttons: both can still be clicked and confirmed, and the refusal
    // comes only after the confirmation.
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    struct Row {
        const char *name;
        bool cancel;
        QString message;
    };
    const Row rows[] = {{"cancel", true, u"⚠️ ما انلغت — جرب مرة ثانية"_s},
                        {"mark defaulted", false, u"صار خطأ — حاول مرة ثانية"_s}};
    // Both rows use the same plan. This works because a refusal leaves it active, so the second
    // sheet still offers its buttons.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlanDetailsSheet *sheet = openSheet();
        QTest::mouseClick(row.cancel ? sheet->cancelButton() : sheet->defaultButton(), Qt::LeftButton);
        settle();
        QSignalSpy finished(screen.get(), &InstallmentDashboardScreen::planActionFinished);
        QTest::mouseClick(screen->decisionDialog()->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return finished.count() == 1; }));
        // The signal's first argument tells whether the action succeeded.
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_EQ(toast(), row.message);
        EXPECT_EQ(AppToast::of(screen.get())->kind(), ToastKind::error);
        EXPECT_EQ(stored(u"p1"_s)->status, InstallmentStatus::active);
        EXPECT_EQ(till->debt(u"c1"_s), 900);
    }
}

} // namespace
} // namespace norvale::test
