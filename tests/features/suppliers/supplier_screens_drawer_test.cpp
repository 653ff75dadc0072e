// From the drawer to a paid order, as the owner goes: "التجار والموردين", a supplier, an order
// paid with no drawer session open (the prompt opens one with 0), the records with the payment on
// top, and back to the list with the lower debt. A cashier gets the refusal page.

#include "features/suppliers/supplier_screens_machine.h"

#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/suppliers/presentation/supplier_details_screen.h"
#include "features/suppliers/presentation/supplier_list_screen.h"
#include "features/suppliers/presentation/supplier_payment_dialogs.h"
#include "features/suppliers/presentation/supplier_transaction_records_screen.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Puts the real drawer beside the page stack, so a click on an entry runs the same path as in the
// application: the drawer hands over the chosen entry, and its build function makes the page. The
// tests then look at the result through top<T>().
class SupplierScreensDrawerTest : public SupplierScreensMachine {
protected:
    // The drawer beside the application's page stack: an entry's screen becomes its root page.
    DashboardDrawerNavigation *openDrawer(DashboardDrawerAccess access)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1280, 860);
        theme.follow(window.get());
        auto *layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        // The callback reads the navigator member when an entry is chosen, not when the drawer is
        // made, so the page lands in the stack that the fixture holds at that moment.
        auto *drawer = new DashboardDrawerNavigation(access, *table, [this](ScreenEntry entry, const QString &) {
            navigator->setRoot(entry.build(navigator));
        });
        drawer->setFixedWidth(240);
        // The drawer is made without a parent here. Adding it to the window's layout gives it one,
        // so it is deleted together with the window.
        layout->addWidget(drawer);
        layout->addWidget(navigator, 1);
        window->show();
        settle();
        return drawer;
    }
};

TEST_F(SupplierScreensDrawerTest, TheOwnerPaysAnOrderFromTheDrawerAndSeesItInTheRecordsAndTheList)
{
    // The numbers fit together: an order of 1000 with 200 paid leaves the 800 owed here. Paying
    // 300 more must bring the debt to 500 and the order's paid part to 500.
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 800, u"07701112233"_s);
    saveOrder(u"o1"_s, u"s1"_s, 1000, 200);
    // A precondition of the flow: with a session already open, the prompt waited for below would
    // have no reason to appear.
    ASSERT_FALSE(openSessionOfShop().has_value());
    DashboardDrawerNavigation *drawer = openDrawer({ownerAccess().shop, ownerAccess().employee, ownerAccess().account});
    ASSERT_NE(drawer->entry(u"suppliers"_s), nullptr);
    EXPECT_EQ(drawer->entry(u"suppliers"_s)->text(), u"التجار والموردين"_s);
    QTest::mouseClick(drawer->entry(u"suppliers"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<SupplierListScreen>() != nullptr; }));
    // Kept to the end of the test, where the page on top is compared with this pointer: going back
    // must return to this list, not to a new one.
    SupplierListScreen *list = top<SupplierListScreen>();
    // The card's place can be asked for only once its row exists. An invalid index gives an empty
    // rectangle, and the click would miss.
    ASSERT_TRUE(waitFor([&] { return list->shownSuppliers().size() == 1; }));

    const QRect card = list->listView()->visualRect(list->listView()->model()->index(0, 0));
    // An item view takes its mouse events on the viewport, and visualRect is in the viewport's
    // coordinates too.
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_TRUE(waitFor([&] { return top<SupplierDetailsScreen>() != nullptr; }));
    SupplierDetailsScreen *details = top<SupplierDetailsScreen>();
    settle();
    QTest::mouseClick(details->payButton(u"o1"_s), Qt::LeftButton);
    // Dialogs are windows of their own and not pages of the stack, so they are found among the
    // top-level widgets and not with top<T>().
    auto *dialog = waitForTop<SupplierOrderPaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->amountField()->setText(u"300"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    CashSessionPromptDialog *prompt = waitForTop<CashSessionPromptDialog>();
    ASSERT_NE(prompt, nullptr);
    QTest::mouseClick(prompt->openButton(), Qt::LeftButton);
    // Both conditions matter: the movement may be in the store while the screen is still busy with
    // the rest of the payment, and the checks below read what that rest writes.
    ASSERT_TRUE(waitFor([&] { return supplierPayments().size() == 1 && !details->isPaying(); }));
    const std::optional<CashDrawerSession> session = openSessionOfShop();
    ASSERT_TRUE(session.has_value());
    EXPECT_DOUBLE_EQ(session->openingBalanceIqd, 0);
    // The payment must hang on the session that the prompt has just opened.
    EXPECT_EQ(supplierPayments().at(0).sessionId, *session->id);
    ASSERT_TRUE(waitFor([&] { return details->balanceText() == u"500 د.ع"_s; }));
    EXPECT_DOUBLE_EQ(storedOrder(u"o1"_s).paidInPrimaryCurrency, 500);

    QTest::mouseClick(details->recordsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<SupplierTransactionRecordsScreen>() != nullptr; }));
    SupplierTransactionRecordsScreen *records = top<SupplierTransactionRecordsScreen>();
    ASSERT_TRUE(waitFor([&] { return !records->shownMovements().isEmpty(); }));
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardTitle(records->shownMovements().first()), u"دفعة مورد"_s);
    EXPECT_DOUBLE_EQ(records->shownMovements().first().amountIqd, 300);

    // Two steps back, from the records to the details and from there to the list. The pause lets
    // the first change of page finish before the second begins.
    navigator->pop();
    settle(100);
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return top<SupplierListScreen>() == list; }));
    // The list was loaded while the debt was 800, so it has to take up the new 500 by itself.
    ASSERT_TRUE(waitFor([&] { return list->shownSuppliers().size() == 1 && list->shownSuppliers()[0].debtInPrimaryCurrency == 500; }));
    settle();
    shoot(window.get(), u"drawer_list_after_payment"_s);
}

TEST_F(SupplierScreensDrawerTest, ACashierDoesNotSeeTheEntryAndTheGuidesWayInShowsTheRefusalPage)
{
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 800);
    // The role and the account are replaced while the shop stays the owner's, so a refusal can
    // come only from who is signed in.
    ManualEmployeeSource cashier{EmployeeState::withRole(u"Cashier"_s, ownerUid)};
    ManualAccountSource account{u"emp1"_s};
    DashboardDrawerNavigation *drawer = openDrawer({ownerAccess().shop, &cashier, &account});
    EXPECT_FALSE(drawer->visibleKeys().contains(u"suppliers"_s));

    // The guide opens the entry by its key, without the drawer's filter: the screen refuses itself.
    table = appDrawerScreens({&container(), &machine.client->fileStore(), AppAccess{ownerAccess().shop, &cashier, &account},
                              u"store.norvale.iq"_s});
    NavigationNotifier navigation;
    // This only puts the entry's title and builder into the navigation state. Building the page
    // and making it the root is left to the test below.
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(*table, u"suppliers"_s, navigation));
    EXPECT_EQ(navigation.state().title, u"التجار والموردين"_s);
    navigator->setRoot(navigation.state().screen.build(navigator));
    settle();
    auto *list = top<SupplierListScreen>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->roleGuard()->unauthorizedScreen(), nullptr);
    EXPECT_TRUE(list->roleGuard()->unauthorizedScreen()->isVisible());
    // The guard must not merely cover the protected content: it has none at all for this role.
    EXPECT_EQ(list->roleGuard()->screen(), nullptr);
    shoot(window.get(), u"cashier_refused"_s);
    // The access sources are locals passed by pointer, while the window is a member that would
    // outlive them. Dropping it here and draining the events ends the screens while the sources
    // still exist.
    window.reset();
    drainEvents();
}

} // namespace
} // namespace norvale::test
