/*
 * Checks the application's main shell: a notifier holds which screen is open and under what title,
 * and MainScreen follows it with its app bar, body and back action. ShellHarness puts the shell at
 * the root of a Navigator and replaces the outside services with callbacks that count or record
 * their calls. Tests push states in through the notifier and the shop source, then read the
 * widgets. Several tests leave the window unshown, so they ask whether a widget is hidden rather
 * than whether it is visible.
 */
#include "core/base/async.h"
#include "core/presentation/main_drawer.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "core/sync/sync_test_fixture.h"
#include "core/widgets/connectivity_online_state.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/elided_label.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The label's text is the kind, so a test can tell from the body which screen was built. The
// factory runs later than this function, so it keeps its own copy of kind.
ScreenEntry labelScreen(const QString &kind)
{
    return {kind, [kind](QWidget *p) { return new QLabel(kind, p); }};
}

// Home is decided by the screen's kind, not by its title or by how the user got there.
TEST(NavigationNotifier, NavigateGoHomeAndIsAtHome)
{
    NavigationNotifier nav;
    QSignalSpy changed(&nav, &NavigationNotifier::stateChanged);
    EXPECT_TRUE(nav.isAtHome());
    EXPECT_EQ(nav.state().title, u"📋 صفحة اليوم");
    nav.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    EXPECT_FALSE(nav.isAtHome());
    EXPECT_EQ(nav.state().title, u"المبيعات");
    EXPECT_EQ(nav.state().screen.kind, u"SalesScreen");
    // Another instance of the dashboard counts as home, whatever its title.
    nav.navigate(labelScreen(NavigationNotifier::kHomeKind), u"x"_s);
    EXPECT_TRUE(nav.isAtHome());
    nav.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    nav.goHome();
    EXPECT_TRUE(nav.isAtHome());
    EXPECT_EQ(nav.state().title, u"📋 صفحة اليوم");
    // Three calls to navigate and one to goHome, each with one signal. Opening the dashboard by
    // navigate counts like the others.
    EXPECT_EQ(changed.count(), 4);
}

// The notifier compares account ids, not sign-in events: a repeated sign-in with the same id keeps
// the screen, while a sign-out or a different id resets it to home.
TEST(NavigationNotifier, ChangeOfAccountGoesHome)
{
    test::FakeAuth auth;
    NavigationNotifier nav;
    nav.watchAccount(auth);
    auth.signIn(u"owner1"_s);
    nav.navigate(labelScreen(u"ReportsScreen"_s), u"التقارير"_s);
    auth.signIn(u"owner1"_s);  // the same account again: the screen stays
    EXPECT_FALSE(nav.isAtHome());
    waitFor(auth.signOut());
    EXPECT_TRUE(nav.isAtHome()) << "the next user must not land on the previous user's screen";
    auth.signIn(u"cash1"_s);
    nav.navigate(labelScreen(u"ReportsScreen"_s), u"التقارير"_s);
    // No signed-out state comes between the two accounts, so a reset tied to sign-out alone would
    // leave cash1's screen open for cash2.
    auth.signIn(u"cash2"_s);  // a switch of account without a sign-out in between
    EXPECT_TRUE(nav.isAtHome());
}

// The order of members matters: online takes the monitor's address, and the navigator comes after
// the sources so that it is destroyed before them. No sign-out callback is given, which the
// account menu test relies on.
struct ShellHarness {
    NavigationNotifier navigation;
    // The shop starts as loading; a test that needs another state sets it after construction.
    ManualShopSource shop{ShopState::loading()};
    FakeConnectivityMonitor monitor;
    ConnectivityOnlineState online{&monitor};
    Navigator navigator;
    QStringList started;
    int reloads = 0;
    int updateChecks = 0;
    int exits = 0;
    // The answer that confirmExit gives. It is read at each call, so a test can change it between
    // two back actions.
    bool answerClose = false;
    MainScreen *screen = nullptr;

    ShellHarness()
    {
        MainScreenDeps deps;
        deps.navigation = &navigation;
        deps.shop = &shop;
        deps.online = &online;
        deps.navigator = &navigator;
        // Puts the source back to loading as part of the call, so a retry is visible in the shell
        // at once. The test supplies the next state itself.
        deps.reloadShop = [this] { ++reloads; shop.setShopState(ShopState::loading()); };
        deps.startShopServices = [this](const QString &id) { started.append(id); };
        deps.checkForUpdates = [this](QWidget *) { ++updateChecks; };
        deps.confirmExit = [this](QWidget *) { return answerClose; };
        deps.exitApplication = [this] { ++exits; };
        screen = new MainScreen(deps);
        // The shell is the root page, at depth 1; anything opened above it makes the depth 2. The
        // harness keeps a plain pointer and does not delete the screen.
        navigator.setRoot(screen);
        navigator.resize(1000, 700);
    }
};

TEST(MainScreen, AppBarFollowsTheNavigationState)
{
    ShellHarness h;
    h.shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, {}}));
    EXPECT_FALSE(h.screen->appBarTitleVisible());
    // The window is not shown in this test, so isVisible() would be false for every button.
    // isHidden() tells whether the shell itself hid the button.
    EXPECT_TRUE(h.screen->backButton()->isHidden());
    EXPECT_FALSE(h.screen->menuButton()->isHidden());

    h.navigation.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    EXPECT_TRUE(h.screen->appBarTitleVisible());
    EXPECT_EQ(h.screen->appBarTitle(), u"المبيعات");
    EXPECT_FALSE(h.screen->backButton()->isHidden());
    EXPECT_EQ(h.screen->backButton()->toolTip(), u"العودة للرئيسية");
    EXPECT_EQ(qobject_cast<QLabel *>(h.screen->currentScreen())->text(), u"SalesScreen");

    h.screen->backButton()->click();
    EXPECT_TRUE(h.navigation.isAtHome());
    EXPECT_FALSE(h.screen->appBarTitleVisible());
    // At home the body is a placeholder page, so the label of the sales screen has been replaced,
    // not just the title.
    EXPECT_NE(qobject_cast<PlaceholderScreen *>(h.screen->currentScreen()), nullptr);
}

// One back action does one step: from another screen it goes home without asking, and at home it
// asks and leaves only on a yes. Three calls with the answers unused, no and yes give 0, 0 and 1
// exits.
TEST(MainScreen, BackActionGoesHomeThenAsksBeforeClosing)
{
    ShellHarness h;
    h.navigator.show();
    h.navigation.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    h.screen->handleBack();
    EXPECT_TRUE(h.navigation.isAtHome());
    EXPECT_EQ(h.exits, 0);
    h.answerClose = false;  // "إلغاء"
    h.screen->handleBack();
    EXPECT_EQ(h.exits, 0);
    h.answerClose = true;  // "إغلاق"
    h.screen->handleBack();
    EXPECT_EQ(h.exits, 1);
}

// A title too long for the bar ends in an ellipsis instead of being cut off.
TEST(MainScreen, ALongAppBarTitleEndsInAnEllipsis)
{
    ShellHarness h;
    h.navigator.resize(420, 600);
    h.navigator.show();
    const QString title = u"تقرير المبيعات التفصيلي لجميع الفروع والموظفين خلال الشهر الماضي مع المرتجعات"_s;
    h.navigation.navigate(labelScreen(u"ReportsScreen"_s), title);
    // Lets the resize and layout events run first, because how much of the title fits depends on
    // the label's final width.
    test::drainEvents();
    auto *label = h.screen->findChild<ElidedLabel *>(u"appBarTitle"_s);
    ASSERT_NE(label, nullptr);
    // The shell still reports the full title; the shortening exists only in what the label
    // displays.
    EXPECT_EQ(h.screen->appBarTitle(), title);
    const QString shown = label->displayedText();
    EXPECT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
    EXPECT_LT(shown.size(), title.size());
    EXPECT_LE(label->geometry().right(), h.screen->width());

    h.navigator.resize(1400, 600);
    test::drainEvents();
    h.navigation.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    test::drainEvents();
    EXPECT_EQ(label->displayedText(), u"المبيعات"_s) << "a short title shows whole";
}

// Escape typed in a feature screen's field leaves the screen and its half-entered work alone;
// the platform's back key is still the back action.
TEST(MainScreen, EscapeInAFeatureScreenKeepsTheScreen)
{
    ShellHarness h;
    h.navigator.show();
    // The field is itself the screen, not a child of one, so currentScreen() returns it directly.
    h.navigation.navigate({u"SalesScreen"_s, [](QWidget *p) { return new QLineEdit(p); }}, u"المبيعات"_s);
    auto *field = qobject_cast<QLineEdit *>(h.screen->currentScreen());
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, u"12 kg"_s);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(h.navigation.isAtHome());
    // The same instance must still be there. A rebuilt screen would have the right kind but would
    // have lost the typed text.
    EXPECT_EQ(h.screen->currentScreen(), field);
    EXPECT_EQ(field->text(), u"12 kg"_s);
    // Escape sent to the shell itself does not navigate either, so the result above does not
    // depend on the field swallowing the key.
    QTest::keyClick(h.screen, Qt::Key_Escape);
    EXPECT_FALSE(h.navigation.isAtHome());

    QTest::keyClick(h.screen, Qt::Key_Back);
    EXPECT_TRUE(h.navigation.isAtHome());
}

// Walks the shop source through loading, failed, loading again and loaded. The body follows each
// state, and the services have to wait for a shop id.
TEST(MainScreen, ShopLoadingErrorAndServicesStartOnce)
{
    ShellHarness h;
    EXPECT_EQ(h.screen->content(), MainScreen::Content::loading);
    EXPECT_TRUE(h.screen->_isLoading());
    h.shop.setShopState(ShopState::failed());
    EXPECT_EQ(h.screen->content(), MainScreen::Content::failed);
    EXPECT_FALSE(h.screen->_isLoading());
    EXPECT_TRUE(h.started.isEmpty());

    auto *retry = h.screen->findChild<QPushButton *>(u"shopRetryButton"_s);
    ASSERT_NE(retry, nullptr);
    // The click runs the harness's reload callback, which counts the call and sets the source to
    // loading; that is why the next check sees loading without any waiting.
    retry->click();
    EXPECT_EQ(h.reloads, 1);
    EXPECT_EQ(h.screen->content(), MainScreen::Content::loading);

    h.shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, {}}));
    EXPECT_EQ(h.screen->content(), MainScreen::Content::screen);
    EXPECT_FALSE(h.screen->_isLoading());
    // The same shop arrives again with a changed feature, as a live update would. The list must
    // still hold one id; a second start would make it s1, s1.
    h.shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, {{u"onlineStore"_s, true}}}));
    EXPECT_EQ(h.started, QStringList{u"s1"_s}) << "the shop's services start once per main screen";

    // This is the first time the window is shown. Showing it again after a hide must not repeat
    // the update check.
    h.navigator.show();
    h.navigator.hide();
    h.navigator.show();
    EXPECT_EQ(h.updateChecks, 1);
}

TEST(MainScreen, SettingsAndGuidePushPagesAboveTheShell)
{
    ShellHarness h;
    h.shop.setShopState(ShopState::none());
    h.navigation.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    // Kept for the last check: the body under a pushed page has to survive as the same widget.
    QWidget *body = h.screen->currentScreen();
    h.screen->settingsButton()->click();
    EXPECT_EQ(h.navigator.depth(), 2);
    EXPECT_EQ(qobject_cast<PlaceholderScreen *>(h.navigator.topPage())->title(), u"الإعدادات");
    h.navigator.pop();
    h.screen->helpButton()->click();
    auto *guide = qobject_cast<PlaceholderScreen *>(h.navigator.topPage());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->title(), u"دليل التطبيق");
    // The pushed page's own back arrow returns to the shell.
    ASSERT_NE(guide->backButton(), nullptr);
    // The window is not shown, so isVisible() would be false. isVisibleTo() asks whether the arrow
    // would appear once the guide does.
    EXPECT_TRUE(guide->backButton()->isVisibleTo(guide));
    guide->backButton()->click();
    EXPECT_EQ(h.navigator.depth(), 1);
    EXPECT_EQ(h.navigator.topPage(), h.screen);
    EXPECT_EQ(h.screen->currentScreen(), body) << "the body is unchanged after coming back";
}

TEST(MainScreen, TheAccountMenuSignsOut)
{
    ShellHarness h;
    EXPECT_TRUE(h.screen->accountButton()->isHidden()) << "no sign-out given, no account menu";

    QList<QWidget *> asked;
    // A second shell, given a sign-out callback this time. It gets just what this test needs and
    // leaves the other dependencies unset.
    MainScreenDeps deps;
    deps.navigation = &h.navigation;
    deps.shop = &h.shop;
    deps.signOut = [&asked](QWidget *context) { asked.append(context); };
    auto *screen = new MainScreen(deps);
    h.navigator.push(screen);
    h.navigator.show();
    ASSERT_FALSE(screen->accountButton()->isHidden());
    QMenu *menu = screen->accountButton()->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->actions().contains(screen->signOutAction()));
    EXPECT_EQ(screen->signOutAction()->text(), u"تسجيل الخروج"_s);
    screen->signOutAction()->trigger();
    ASSERT_EQ(asked.size(), 1);
    // The callback receives the main screen itself as its context, not the button or the menu.
    EXPECT_EQ(asked.first(), screen);
}

TEST(MainScreen, DrawerOpensOnTheRightAndNavigates)
{
    ShellHarness h;
    h.shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, {}}));
    h.navigator.show();
    h.navigation.navigate(labelScreen(u"SalesScreen"_s), u"المبيعات"_s);
    h.screen->openDrawer();
    ASSERT_TRUE(h.screen->isDrawerOpen());
    // QRect::right() is left + width - 1, so a drawer touching the edge of a shell 1000 wide ends
    // at 999.
    EXPECT_EQ(h.screen->drawer()->geometry().right(), h.screen->width() - 1);
    auto *home = h.screen->drawer()->findChild<QPushButton *>(u"drawerHomeEntry"_s);
    ASSERT_NE(home, nullptr);
    home->click();
    // One click on the entry does both things: it closes the drawer and brings the notifier home.
    EXPECT_FALSE(h.screen->isDrawerOpen());
    EXPECT_TRUE(h.navigation.isAtHome());
}

// Checks the painted result rather than geometry alone: a drawer in the right place could still be
// drawn under the shell or without its background.
TEST(MainScreen, TheOpenDrawerCoversTheRightSideOfTheShell)
{
    ShellHarness h;
    h.navigator.setLayoutDirection(Qt::RightToLeft);
    h.shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, {}}));
    h.navigator.resize(900, 600);
    h.navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.navigator));
    h.screen->openDrawer();
    QCoreApplication::processEvents();
    const QImage shot = h.navigator.grab().toImage();
    // A person can look at it with NORVALE_SCREENSHOT_DIR set.
    if (const QString dir = qEnvironmentVariable("NORVALE_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(shot.save(dir + u"/main_screen_drawer.png"_s));
    }
    // Right to left: the drawer is white on the right, the dimmed shell on the left.
    const qreal ratio = shot.devicePixelRatio();
    // Takes widget coordinates and converts them to image pixels. With a device pixel ratio of 2,
    // the point (100, 300) is read at pixel (200, 600).
    const auto at = [&](int x, int y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
    const QRect drawer = h.screen->drawer()->geometry();
    // The left edge lies beyond 450, so the drawer takes less than half of the 900 wide shell and
    // the sample at x = 100 falls outside it.
    EXPECT_GT(drawer.left(), 900 / 2);
    // The sample point has to fall on bare drawer background; an entry drawn at that height would
    // change the colour and fail the check.
    EXPECT_EQ(at(drawer.center().x(), 500), QColor(Qt::white));
    EXPECT_LT(at(100, 300).lightness(), at(drawer.center().x(), 500).lightness());
}

} // namespace
} // namespace norvale
