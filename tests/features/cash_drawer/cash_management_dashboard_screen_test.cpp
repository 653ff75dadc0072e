// The cash dashboard on the offscreen platform over a machine wired as the application wires it:
// its views, the open and close dialogs, who may use them, the period switch, and screenshots.

#include "features/cash_drawer/cash_dashboard_fixture.h"

#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/cash_drawer/presentation/close_cash_drawer_dialog.h"
#include "features/cash_drawer/presentation/open_cash_drawer_dialog.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/custom_button.h"
#include "shared/widgets/segmented_control.h"
#include "shared/widgets/unified_text_field.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CashManagementDashboardScreenTest : public CashDashboardFixture {};

// Walks through opening by hand: amounts that are refused leave the dialog up and the storage
// empty, then a valid one opens exactly one session and switches the view.
TEST_F(CashManagementDashboardScreenTest, OpensASessionThroughTheDialogAfterRefusingBadAmounts)
{
    CashManagementDashboardScreen *screen = showScreen(ownerAccess());
    // The view is awaited because the screen may still be finding out whether a session is open
    // when it first appears.
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::closed; }));
    ASSERT_TRUE(screen->openButton()->isEnabled()) << "the shop's owner without an employee record may open";
    EXPECT_EQ(screen->titleLabel()->text(), u"إدارة الصندوق"_s);
    screenshot(*window, u"cash_dashboard_closed"_s);

    QTest::mouseClick(screen->openButton(), Qt::LeftButton);
    // The dialog is looked up under the window, where it exists only after the button was pressed.
    auto *dialog = window->findChild<OpenCashDrawerDialog *>();
    ASSERT_NE(dialog, nullptr);
    struct Refused {
        QString text;
        QString message;
    };
    // An empty field, a third decimal place and a grouping comma each have to be refused. The
    // comma matters most: 50,000 must not be guessed at as either fifty or fifty thousand.
    const Refused refused[] = {
        {u""_s, u"يجب إدخال السعر"_s},
        {u"100.125"_s, u"السعر يجب أن يحتوي على رقمين عشريين فقط"_s},
        {u"50,000"_s, u"السعر يجب أن يكون رقماً صحيحاً"_s},
    };
    for (const Refused &r : refused) {
        dialog->amountField()->setText(r.text);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(dialog->amountField()->errorText(), r.message) << qPrintable(r.text);
        EXPECT_TRUE(dialog->isVisible());
    }
    // Read from the device's storage, not from the screen, so a session opened behind a visible
    // error would be noticed.
    EXPECT_FALSE(CashDrawerLocalRecords(cash().localStorage()).getCurrentOpenSession(shopId).has_value()) << "nothing opened";

    // Arabic-Indic digits are read as the amount they show.
    dialog->amountField()->setText(u"٥٠٠٠٠.٥"_s);
    // Turns null if the dialog is deleted, so the wait below works whether closing hides the
    // dialog or destroys it.
    QPointer<OpenCashDrawerDialog> guard(dialog);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // Pressed again straight away, with no wait between the clicks, as an impatient user would.
    // The count of sessions below shows that it had no effect.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::open; }));
    const QList<CashDrawerSession> sessions = CashDrawerLocalRecords(cash().localStorage()).getAllCashDrawerSessions(shopId);
    ASSERT_EQ(sessions.size(), 1) << "a second press opened nothing more";
    // ٥٠٠٠٠.٥ is 50000.5: the digits are converted and the decimal part is kept.
    EXPECT_EQ(sessions.first().openingBalanceIqd, 50000.5);
    EXPECT_EQ(screen->titleLabel()->text(), u"إدارة الصندوق والسيولة النقدية 🏦"_s);
}

// The drawer should hold 100000 + 60000 - 10000 = 150000, and the balance, the prefilled count and
// the summary row all have to show that figure before the close is made one dinar short of it.
TEST_F(CashManagementDashboardScreenTest, ClosesAgainstTheCountedCashAndRefusesACommaCount)
{
    const CashDrawerSession session = openSession(100000);
    record(session, CashMovementType::salePayment, 60000, clock.now(), u"بيع"_s, u"sale-1"_s);
    record(session, CashMovementType::expensePayment, 10000, clock.now(), u"إيجار"_s);
    CashManagementDashboardScreen *screen = showScreen(ownerAccess());
    // Both conditions are needed: the lines below use the summary tab, which must exist and not
    // just be the chosen view.
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::open && screen->summaryTab(); }));
    // The cards can appear before the figures have arrived, so the test waits for the sales figure
    // before it reads the balance.
    ASSERT_TRUE(waitFor([&] {
        return CashDashboardFixture::valueOf(screen->summaryTab()->card(u"salesCard"_s), u"إجمالي المبيعات"_s)
               == u"60,000 د.ع"_s;
    }));
    EXPECT_EQ(labelTexts(screen->summaryTab()->card(u"cashBalanceCard"_s), u"balanceIqd"_s), QStringList{u"150,000 د.ع"_s});
    screenshot(*window, u"cash_dashboard_open"_s);

    auto *closeButton = screen->summaryTab()->card(u"sessionInfoCard"_s)->findChild<QPushButton *>(u"closeDrawerButton"_s);
    ASSERT_NE(closeButton, nullptr);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    auto *dialog = window->findChild<CloseCashDrawerDialog *>();
    ASSERT_NE(dialog, nullptr);
    // The prefilled text has no thousands separators, because the field itself refuses a comma; an
    // untouched dialog has to be able to close.
    EXPECT_EQ(dialog->dinarsField()->text(), u"150000.0"_s) << "prefilled with the expected cash";
    EXPECT_EQ(dialog->dollarsField(), nullptr) << "no dollars expected, no dollar field";
    drainEvents();
    screenshot(*dialog, u"cash_dashboard_close_dialog"_s);

    dialog->dinarsField()->setText(u"150,000"_s);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialog->dinarsError()->text(), u"السعر يجب أن يكون رقماً صحيحاً"_s);
    // Asks whether the error would show within the dialog, whatever the state of the windows
    // around it.
    EXPECT_TRUE(dialog->dinarsError()->isVisibleTo(dialog));
    EXPECT_TRUE(CashDrawerLocalRecords(cash().localStorage()).getCurrentOpenSession(shopId).has_value()) << "a comma count closes nothing";

    // The row reads expected, counted, difference. Text that can't be read leaves dashes and is
    // not treated as a count of 0, which would show the full 150,000 as missing.
    EXPECT_EQ(dialog->summaryRow(u"IQD"_s), u"150,000 د.ع | — | —"_s) << "an unreadable count has no difference";
    // 213 short: the summary says so before the close is pressed.
    dialog->dinarsField()->setText(u"149787"_s);
    // 150000 - 149787 = 213, updated by the text change alone without a press of the button.
    EXPECT_EQ(dialog->summaryRow(u"IQD"_s), u"150,000 د.ع | 149,787 د.ع | عجز 213 د.ع"_s);
    EXPECT_TRUE(dialog->findChild<QWidget *>(u"closeSummary"_s)->isVisibleTo(dialog));
    dialog->dinarsField()->setText(u"150000"_s);
    EXPECT_EQ(dialog->summaryRow(u"IQD"_s), u"150,000 د.ع | 150,000 د.ع | مطابق"_s);
    EXPECT_TRUE(dialog->summaryRow(u"USD"_s).isEmpty()) << "no dollars expected, no dollar row";
    // One dinar short, so that the stored difference can be told from the 0 of an unchanged count.
    dialog->dinarsField()->setText(u"149999"_s);
    QPointer<CloseCashDrawerDialog> guard(dialog);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::closed; }));
    // Looked up by its id, since a closed session is no longer the current one.
    const std::optional<CashDrawerSession> closed = CashDrawerLocalRecords(cash().localStorage()).getCashDrawerSession(shopId, *session.id);
    ASSERT_TRUE(closed.has_value());
    EXPECT_FALSE(closed->isOpen());
    EXPECT_EQ(closed->closingCashIqd, 149999.0);
    EXPECT_EQ(closed->differenceIqd, -1.0);
    // The message is shown on the window: the dialog has gone by then and could not carry it.
    EXPECT_EQ(AppToast::of(window.get())->message(), u"✅ انغلق الصندوق"_s);
}

TEST_F(CashManagementDashboardScreenTest, DollarsInTheDrawerAreCountedAndShownBesideTheDinars)
{
    const CashDrawerSession session = openSession(50000);
    // The last argument is the amount in dollars; it is what makes the dollar label and the dollar
    // field appear.
    record(session, CashMovementType::salePayment, 131000, clock.now(), u"بيع بالدولار"_s, std::nullopt, 100);
    CashManagementDashboardScreen *screen = showScreen(ownerAccess());
    // The dollar label exists only when there are dollars to show, so its presence tells that the
    // movement has been counted.
    ASSERT_TRUE(waitFor([&] {
        return screen->summaryTab()
               && !labelTexts(screen->summaryTab()->card(u"cashBalanceCard"_s), u"balanceUsd"_s).isEmpty();
    }));
    EXPECT_EQ(labelTexts(screen->summaryTab()->card(u"cashBalanceCard"_s), u"balanceUsd"_s), QStringList{u"$100.00"_s});

    // Opens the dialog directly for the session the tab shows; the path through the button is
    // covered by the test above.
    screen->_showCloseCashDrawerDialog(screen->summaryTab()->session());
    auto *dialog = window->findChild<CloseCashDrawerDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->dollarsField(), nullptr);
    EXPECT_EQ(dialog->dollarsField()->text(), u"100.0"_s);
    // The dinars are left at their valid prefilled value, so only the dollar field can be what
    // stops the close.
    dialog->dollarsField()->setText(u"abc"_s);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialog->dollarsError()->text(), u"السعر يجب أن يكون رقماً صحيحاً"_s);
    // ٩٠ is 90, and 100 - 90 = 10 short. This field takes Arabic-Indic digits just as the opening
    // amount does.
    dialog->dollarsField()->setText(u"٩٠"_s);
    EXPECT_EQ(dialog->summaryRow(u"USD"_s), u"$100.00 | $90.00 | عجز $10.00"_s);
    // Takes the third part of the row, the difference, so this check doesn't depend on the dinar
    // amounts.
    EXPECT_EQ(dialog->summaryRow(u"IQD"_s).section(u" | "_s, 2), u"مطابق"_s);
    QPointer<CloseCashDrawerDialog> guard(dialog);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::closed; }));
    const std::optional<CashDrawerSession> closed = CashDrawerLocalRecords(cash().localStorage()).getCashDrawerSession(shopId, *session.id);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->closingCashUsd, 90.0);
    EXPECT_EQ(closed->differenceUsd, -10.0);
    EXPECT_EQ(closed->differenceIqd, 0.0) << "untouched dinars close at the expected cash";
}

// The signed-in account is not the shop's owner, so the employee state alone decides. Being unsure
// counts as a no: loading, a failed lookup and a missing record are handled like a cashier.
TEST_F(CashManagementDashboardScreenTest, ACashierOrAnUnknownRoleGetsNeitherButton)
{
    ManualShopSource shopSource{ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s})};
    ManualAccountSource account{u"cashier-uid"_s};
    ManualEmployeeSource employee{EmployeeState::withRole(u"cashier"_s)};
    struct Case {
        EmployeeState state;
        const char *who;
    };
    const Case cases[] = {
        {EmployeeState::withRole(u"cashier"_s), "a cashier"},
        {EmployeeState::loading(), "while the record loads"},
        {EmployeeState::failed(), "after the lookup failed"},
        {EmployeeState::noRecord(), "no record and not the owner"},
    };
    CashManagementDashboardScreen *screen = showScreen(AppAccess{&shopSource, &employee, &account});
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::closed; }));
    for (const Case &c : cases) {
        // The state changes while the screen is showing, so the buttons have to follow it and not
        // just be right when built.
        employee.setEmployeeState(c.state);
        drainEvents();
        EXPECT_FALSE(screen->openButton()->isEnabled()) << c.who;
    }
    // The same button becomes usable again, which shows that the refusals above came from the role
    // and not from a button that is always off.
    employee.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    EXPECT_TRUE(screen->openButton()->isEnabled()) << "a manager may";

    // Opened through the fixture, since the roles under test could not open it from the screen.
    openSession(20000);
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::open; }));
    for (const Case &c : cases) {
        employee.setEmployeeState(c.state);
        drainEvents();
        ASSERT_NE(screen->summaryTab(), nullptr);
        // The close button is missing altogether here, where the open button is shown but
        // disabled. A lookup for it by name therefore has to allow for null.
        EXPECT_EQ(screen->summaryTab()->card(u"sessionInfoCard"_s)->findChild<QPushButton *>(u"closeDrawerButton"_s),
                  nullptr)
            << c.who;
        EXPECT_NE(screen->summaryTab()->card(u"salesCard"_s), nullptr) << "the rest shows as usual";
    }
}

// The period filters the sales figures but not the balance, because cash taken yesterday is still
// in the drawer today.
TEST_F(CashManagementDashboardScreenTest, SwitchingToTodayChangesTheSalesCardNotTheBalance)
{
    // Set explicitly so that the test starts from the whole session whatever the default period
    // is.
    container().read(cashAnalyticsPeriodProvider)->setPeriod(CashAnalyticsPeriod::session);
    const Timestamp today = clock.now();
    // Goes back 86400 seconds, one day, to open the session and make the first sale, so the
    // session spans two days once the clock is returned.
    clock.setNow(today.addSeconds(-86400));
    const CashDrawerSession session = openSession(10000);
    record(session, CashMovementType::salePayment, 4000, clock.now(), u"أمس"_s);
    clock.setNow(today);
    record(session, CashMovementType::salePayment, 6000, clock.now(), u"اليوم"_s);
    CashManagementDashboardScreen *screen = showScreen(ownerAccess());
    // Gives an empty text until the tab exists, so it can be polled by the waits; the balance
    // helper below has no such check and is called only after the first wait has succeeded.
    const auto sales = [&] {
        return screen->summaryTab() ? valueOf(screen->summaryTab()->card(u"salesCard"_s), u"إجمالي المبيعات"_s) : QString();
    };
    const auto balance = [&] {
        return labelTexts(screen->summaryTab()->card(u"cashBalanceCard"_s), u"balanceIqd"_s);
    };
    ASSERT_TRUE(waitFor([&] { return sales() == u"10,000 د.ع"_s; })) << qPrintable(sales());
    const QStringList before = balance();
    // The float of 10000 and both sales, 4000 and 6000.
    EXPECT_EQ(before, QStringList{u"20,000 د.ع"_s});

    auto *selector = screen->summaryTab()->card(u"periodHeader"_s)->findChild<SegmentedControl *>(u"periodSelector"_s);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->segment(0)->text(), u"هذه الجلسة"_s);
    QTest::mouseClick(selector->segment(1), Qt::LeftButton);
    // The press has to change the shared period itself, not just the look of the selector.
    EXPECT_EQ(container().read(cashAnalyticsPeriodProvider)->period(), CashAnalyticsPeriod::today);
    ASSERT_TRUE(waitFor([&] { return sales() == u"6,000 د.ع"_s; })) << qPrintable(sales());
    EXPECT_EQ(balance(), before);
    // Only today's sale of 6,000 is counted, so the count follows the period along with the sum.
    EXPECT_EQ(valueOf(screen->summaryTab()->card(u"salesCard"_s), u"عدد المعاملات"_s), u"1"_s);
}

// The dialog was opened while the drawer was closed and is submitted when it no longer is. The
// repository call hands back a session that is already open, but here that must count as a
// failure, or the user would believe the 5000 had become the float.
TEST_F(CashManagementDashboardScreenTest, OpeningWhileASessionIsAlreadyOpenFailsAndKeepsTheDialog)
{
    CashManagementDashboardScreen *screen = showScreen(ownerAccess());
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::closed; }));
    QTest::mouseClick(screen->openButton(), Qt::LeftButton);
    auto *dialog = window->findChild<OpenCashDrawerDialog *>();
    ASSERT_NE(dialog, nullptr);
    // Another place opens the drawer meanwhile; the dashboard follows without any action here.
    openSession(1000);
    // The screen beneath switches to the open view by itself while the dialog stays up, still
    // offering to open.
    ASSERT_TRUE(waitFor([&] { return screen->view() == CashManagementDashboardScreen::View::open; }));
    dialog->amountField()->setText(u"5000"_s);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The message is on the dialog this time, because the dialog stays and is what the user is
    // looking at.
    ASSERT_TRUE(waitFor([&] { return AppToast::of(dialog)->isShowing(); }));
    EXPECT_EQ(AppToast::of(dialog)->message(), OpenCashDrawerDialog::kFailed);
    EXPECT_TRUE(dialog->isVisible());
    // A dialog left busy after a failure could neither be submitted again nor give the user a
    // clear way on, so both buttons are checked.
    EXPECT_FALSE(dialog->isBusy()) << "the button is usable again";
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    // Still the one session opened elsewhere; the refused attempt stored no second one.
    EXPECT_EQ(CashDrawerLocalRecords(cash().localStorage()).getAllCashDrawerSessions(shopId).size(), 1);
}

} // namespace
} // namespace norvale::test
