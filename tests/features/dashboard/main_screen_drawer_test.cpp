// The drawer in the signed-in shell, as the application wires it: the menu button opens it, an
// entry switches the body, the advanced section opens and closes, and the sign-out leads back to
// the sign-in screen.

#include "drawer_screens_machine.h"

#include "core/presentation/main_drawer.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/authentication/presentation/auth_gate.h"
#include "features/cash_drawer/presentation/cash_management_dashboard_screen.h"
#include "features/clients/data/client_repository.h"
#include "features/shop_setup/application/has_shop.h"
#include "shared/widgets/kit_message_dialog.h"

#include "features/online_orders/presentation/online_orders_screen.h"
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class DashboardDrawerInMainScreenTest : public DrawerScreensMachine {
protected:
    // Both entries belong to the drawer's advanced section, which the first test expects to hide
    // them until its bar is clicked.
    QVariantMap shopFeatures() const override { return {{u"installments"_s, true}, {u"loyalty"_s, true}}; }

    // Builds the signed-in shell from page factories, which the gate calls when it needs a sign-in
    // or main page. The factories capture the fixture and read `shop` and `table`, so the gate is
    // for use after SetUp and must go before the fixture does; the tests hold it in a local
    // variable.
    std::unique_ptr<AuthGate> gate()
    {
        AuthGatePages pages;
        pages.signIn = [](QWidget *parent) -> QWidget * {
            auto *page = new QLabel(u"تسجيل الدخول"_s, parent);
            // The name by which the test recognises this page after signing out.
            page->setObjectName(u"signInPage"_s);
            return page;
        };
        const DashboardDrawerAccess access = appDrawerAccess(container(), ownerAccess());
        pages.mainScreen = [this, access](QWidget *parent) -> QWidget * {
            MainScreenDeps deps;
            deps.navigation = container().read(navigationProvider).get();
            deps.shop = shop.get();
            // The main screen supplies `onNavigate`, and handing it to the drawer is what lets an
            // entry switch the body.
            deps.drawerContent = [this, access](QWidget *p, NavigateCallback onNavigate) -> QWidget * {
                return new DashboardDrawerNavigation(access, *table, std::move(onNavigate), p);
            };
            return new MainScreen(deps, parent);
        };
        AuthGate::Services services{&machine.client->auth(), container().read(hasShopProvider).get(), {}, {}, {}};
        // Has to come before the next line, which moves `services` into the gate.
        services.useContainer(container());
        return std::make_unique<AuthGate>(std::move(services), std::move(pages));
    }

    // Finds the open question among the application's top-level widgets. Hidden boxes are passed
    // over, so one already answered is not taken for a new one; null means none is open.
    static KitMessageDialog *question()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<KitMessageDialog *>(top); box && box->isVisible())
                return box;
        }
        return nullptr;
    }
    // Finds a button by its exact text, null when the box has none with it.
    static QPushButton *button(KitMessageDialog *box, const QString &text)
    {
        for (QPushButton *b : box->buttons()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
};

TEST_F(DashboardDrawerInMainScreenTest, TheMenuOpensTheDrawerWhoseEntriesSwitchTheBodyAndWhoseSignOutLeadsToSignIn)
{
    auto root = gate();
    root->setLayoutDirection(Qt::RightToLeft);
    root->resize(1280, 800);
    root->show();
    // Reached only after events have run, since the gate has to learn of the user and the shop
    // before it can choose the main screen.
    ASSERT_TRUE(waitFor([&] { return root->view() == AuthGate::View::mainScreen; }));
    auto *main = root->findChild<MainScreen *>();
    ASSERT_NE(main, nullptr);
    settle();

    // The menu button opens the drawer.
    ASSERT_TRUE(main->menuButton()->isVisible());
    QTest::mouseClick(main->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(main->isDrawerOpen());
    // The content stays the same object when the drawer closes, and the test relies on this
    // pointer through later openings.
    auto *drawer = qobject_cast<DashboardDrawerNavigation *>(main->drawer()->content());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->shopNameLabel()->text(), u"متجر النور"_s);

    // "الصندوق" closes it and the body shows the cash dashboard under that title.
    QTest::mouseClick(drawer->entry(u"cash_management"_s), Qt::LeftButton);
    // The drawer and the new body need time to finish moving before their state is checked.
    settle();
    EXPECT_FALSE(main->isDrawerOpen());
    ASSERT_NE(main->currentScreen(), nullptr);
    EXPECT_NE(qobject_cast<CashManagementDashboardScreen *>(main->currentScreen()), nullptr)
        << main->currentScreen()->metaObject()->className();
    EXPECT_EQ(main->appBarTitle(), u"الصندوق"_s);

    // Back home, the menu again: the advanced bar expands and collapses.
    QTest::mouseClick(main->backButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(main->menuButton(), Qt::LeftButton);
    ASSERT_NE(drawer->advancedBar(), nullptr);
    // The section starts collapsed. Loyalty is checked through the list of visible keys and
    // installments through the widget itself, so the list and the screen are both covered.
    EXPECT_FALSE(drawer->visibleKeys().contains(u"loyalty"_s));
    QTest::mouseClick(drawer->advancedBar(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(drawer->visibleKeys().contains(u"loyalty"_s));
    EXPECT_TRUE(drawer->entry(u"installments"_s)->isVisible());
    QTest::mouseClick(drawer->advancedBar(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(drawer->visibleKeys().contains(u"loyalty"_s));
    EXPECT_FALSE(drawer->entry(u"installments"_s)->isVisible());

    // Two records wait for the cloud.
    machine.setOnline(false);
    auto clients = container().read(clientRepositoryProvider);
    clients->addClient(Client(ownerUid, u"زبون أول"_s, clock));
    clients->addClient(Client(ownerUid, u"زبون ثاني"_s, clock));
    auto check = container().read(signOutCheckProvider);
    // The count is waited for because the records may reach the queue only after events have run;
    // on failure the count found is printed.
    ASSERT_TRUE(waitFor([&] { return check->waitingRecords() == 2; })) << check->waitingRecords();

    // Cancelled, the question leaves the drawer open and the user signed in.
    QTest::mouseClick(drawer->signOutButton(), Qt::LeftButton);
    // The click returns with the question still open, so the test can look it up and answer it.
    drainEvents();
    KitMessageDialog *box = question();
    ASSERT_NE(box, nullptr);
    // The expected text comes from the same function for a count of 2, so the wording can change
    // without touching the test.
    EXPECT_EQ(box->informativeText(), SignOutCheck::unsentWarning(2));
    EXPECT_FALSE(box->text().contains(u"السحابة"_s)) << "it does not claim the data is in the cloud";
    QTest::mouseClick(button(box, u"إلغاء"_s), Qt::LeftButton);
    settle();
    // The drawer being still open is also what allows the next click on its sign-out button
    // without going through the menu again.
    EXPECT_TRUE(main->isDrawerOpen());
    EXPECT_TRUE(machine.client->auth().currentUser().has_value());
    EXPECT_EQ(root->view(), AuthGate::View::mainScreen);

    // Confirmed, the user lands on the sign-in screen; the records stay queued.
    QTest::mouseClick(drawer->signOutButton(), Qt::LeftButton);
    drainEvents();
    // Looked up afresh, because the cancelled box may be gone and the old pointer with it.
    box = question();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), SignOutCheck::unsentWarning(2));
    QTest::mouseClick(button(box, u"تسجيل الخروج"_s), Qt::LeftButton);
    // The machine is still offline at this point, so signing out has to work without the cloud and
    // with two records unsent.
    ASSERT_TRUE(waitFor([&] { return root->view() == AuthGate::View::signIn; }));
    EXPECT_FALSE(machine.client->auth().currentUser().has_value());
    ASSERT_NE(root->currentPage(), nullptr);
    EXPECT_EQ(root->currentPage()->objectName(), u"signInPage"_s);
    EXPECT_EQ(check->waitingRecords(), 2) << "signing out never drops the queue";
}

// This fixture's features name no online store, yet the entry is expected in the drawer all the
// same.
TEST_F(DashboardDrawerInMainScreenTest, TheOnlineOrdersEntryOpensTheOrdersInbox)
{
    auto root = gate();
    root->setLayoutDirection(Qt::RightToLeft);
    root->resize(1280, 800);
    root->show();
    ASSERT_TRUE(waitFor([&] { return root->view() == AuthGate::View::mainScreen; }));
    auto *main = root->findChild<MainScreen *>();
    ASSERT_NE(main, nullptr);
    settle();
    QTest::mouseClick(main->menuButton(), Qt::LeftButton);
    auto *drawer = qobject_cast<DashboardDrawerNavigation *>(main->drawer()->content());
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(drawer->entry(u"online_orders"_s), nullptr);
    QTest::mouseClick(drawer->entry(u"online_orders"_s), Qt::LeftButton);
    settle();
    // Checked before the cast because the failure message below calls into the current screen.
    ASSERT_NE(main->currentScreen(), nullptr);
    auto *inbox = qobject_cast<OnlineOrdersScreen *>(main->currentScreen());
    ASSERT_NE(inbox, nullptr) << main->currentScreen()->metaObject()->className();
    EXPECT_EQ(main->appBarTitle(), u"الطلبات الإلكترونية"_s);
    // No order was ever written for this shop, so the inbox must settle on its empty state.
    // Waiting for that first means the zeros below belong to a finished load: two counts and an
    // amount of money.
    ASSERT_TRUE(waitFor([&] { return inbox->bodyState() == u"empty"_s; })) << inbox->bodyState().toStdString();
    EXPECT_EQ(inbox->statValues(), (QStringList{u"0"_s, u"0"_s, u"0 د"_s}));
}

} // namespace
} // namespace norvale::test
