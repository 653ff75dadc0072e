/*
 * Runs a NorvaleApp over access sources set by hand and checks where its router ends up and which
 * widget the navigator shows. Access is decided in two places: redirects change the location
 * before a page appears, while the role guard keeps the location and refuses inside the page.
 * AppHarness signs a chosen user in, builds the app and offers a navigation helper that returns
 * the location after redirects. The sources must be filled before the app is built, because its
 * first page is shown during construction. The later tests cover sign-in changes, gates that cover
 * the pages, and the keyboard.
 */
#include "core/base/async.h"
#include "core/presentation/norvale_app.h"
#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "core/routing/router.h"
#include "core/routing/router_error_page.h"
#include "core/sync/sync_test_fixture.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Who is signed in, as the router and the guards see it.
enum class Who { signedOut, admin, noShop, shopOwner, shopCashier };

// The app is declared last so that it is destroyed first, while the auth object and the three
// sources it was given by address still exist. The assistant callback captures this, so a harness
// must stay where it was built.
struct AppHarness {
    test::FakeAuth auth;
    ManualShopSource shop;
    ManualEmployeeSource employee;
    ManualAccountSource account;
    int assistantRequests = 0;
    std::unique_ptr<NorvaleApp> app;

    // Each case fills the sources first and the app is built at the end. The features map reaches
    // the two shop cases; for the other users it is ignored.
    explicit AppHarness(Who who, QVariantMap features = {})
    {
        switch (who) {
        case Who::signedOut:
            // Signed out, the employee and account sources keep the state they were constructed
            // with.
            shop.setShopState(ShopState::none());
            break;
        case Who::admin:
            // The platform's administrator: signed in, no shop, no employee record.
            signIn(u"admin1"_s);
            shop.setShopState(ShopState::none());
            employee.setEmployeeState(EmployeeState::noRecord());
            break;
        case Who::noShop:
            signIn(u"new1"_s);
            shop.setShopState(ShopState::none());
            employee.setEmployeeState(EmployeeState::noRecord());
            break;
        case Who::shopOwner:
            signIn(u"owner1"_s);
            // The signed-in id equals the shop's owner id, and there is no employee record:
            // ownership comes from the shop itself. The cashier case below keeps owner1 as the
            // owner and signs in cash1, so there the role has to come from the employee record.
            shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, features}));
            employee.setEmployeeState(EmployeeState::noRecord());
            break;
        case Who::shopCashier:
            signIn(u"cash1"_s);
            shop.setShopState(ShopState::of({u"s1"_s, u"owner1"_s, features}));
            employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
            break;
        }
        NorvaleAppDeps deps;
        deps.access = {&shop, &employee, &account};
        deps.openAssistant = [this] { ++assistantRequests; };
        deps.pages.authGate = [](QWidget *p) { return new QLabel(u"AuthGate"_s, p); };
        // Writes both optional parameters into the label's text, with "-" for one that is absent,
        // so a test can read what the route passed on: a bare /auth gives "auth:-|-".
        deps.pages.webDesktopAuth = [](std::optional<QString> platform, std::optional<QString> redirect, QWidget *p) {
            return new QLabel(u"auth:"_s + platform.value_or(u"-"_s) + u"|"_s + redirect.value_or(u"-"_s), p);
        };
        app = std::make_unique<NorvaleApp>(auth, deps);
    }

    // The auth object and the account source are separate fakes, so both get the same id here.
    // Signing in through auth alone would leave the account source on the previous id.
    void signIn(const QString &uid)
    {
        auth.signIn(uid);
        account.setAccountId(uid);
    }

    // Returns the location after redirects, not the one asked for: a signed-out user going to "/"
    // gets "/login" back. It is read straight after the call, so redirects have to settle without
    // the event loop.
    QString go(const QString &location)
    {
        app->router()->go(location);
        return app->router()->current().location;
    }
    // The bottom page of the navigator's stack, which is the one the router's location selects. A
    // page pushed above it is not seen through this helper.
    QWidget *page() const { return app->navigator()->rootPage(); }
};

// One app per user walks through all the rows in order, so each navigation starts from wherever
// the previous row ended. The result must not depend on that starting point.
TEST(AppRoutes, RedirectTable)
{
    const QString L = u"/login"_s;
    const QString H = u"/"_s;
    struct Row {
        QString location;
        QString signedOut;
        QString signedIn;  // the same for the administrator, an account without a shop and a shop
    };
    // Signed out, /auth and the /shop paths stay and everything else ends at /login, even the
    // unknown /nowhere. Signed in, just /login moves, to home; an unknown path keeps its location
    // and gets an error page.
    const QList<Row> rows = {
        {u"/"_s, L, H},
        {u"/login"_s, L, H},
        {u"/signup"_s, L, u"/signup"_s},  // no such route: signed-in users see the not-found page
        {u"/auth?platform=windows&redirect=x"_s, u"/auth?platform=windows&redirect=x"_s, u"/auth?platform=windows&redirect=x"_s},
        {u"/legal/privacy"_s, L, u"/legal/privacy"_s},
        {u"/legal/terms"_s, L, u"/legal/terms"_s},
        {u"/settings/delete-account"_s, L, u"/settings/delete-account"_s},
        {u"/settings/feature-gate"_s, L, u"/settings/feature-gate"_s},
        {u"/ai-v2"_s, L, u"/ai-v2"_s},
        {u"/shop/s1"_s, u"/shop/s1"_s, u"/shop/s1"_s},
        {u"/shop/s1/products"_s, u"/shop/s1/products"_s, u"/shop/s1/products"_s},
        {u"/shop/s1/cart"_s, u"/shop/s1/cart"_s, u"/shop/s1/cart"_s},
        {u"/shop/s1/product/p1"_s, u"/shop/s1/product/p1"_s, u"/shop/s1/product/p1"_s},
        {u"/shop/s1/my-orders"_s, u"/shop/s1/my-orders"_s, u"/shop/s1/my-orders"_s},
        {u"/shop/s1/checkout"_s, u"/shop/s1/checkout"_s, u"/shop/s1/checkout"_s},
        {u"/shop/s1/order-confirmation/o1"_s, u"/shop/s1/order-confirmation/o1"_s, u"/shop/s1/order-confirmation/o1"_s},
        {u"/shop/s1/track/o1"_s, u"/shop/s1/track/o1"_s, u"/shop/s1/track/o1"_s},
        {u"/nowhere"_s, L, u"/nowhere"_s},
    };
    // The administrator and the account without a shop keep the settings locations too. Their
    // refusal is not a redirect; it happens inside the page and is checked in the role guard test.
    for (Who who : {Who::signedOut, Who::admin, Who::noShop, Who::shopOwner}) {
        AppHarness h(who);
        for (const Row &row : rows) {
            const QString expected = who == Who::signedOut ? row.signedOut : row.signedIn;
            EXPECT_EQ(h.go(row.location), expected) << row.location.toStdString() << " as " << int(who);
        }
    }
}

// Just the boolean true opens the page. The text "true" is there because QVariant::toBool() would
// turn it into true, so a check built on that conversion alone would fail the third case.
TEST(AppRoutes, OnlineOrdersNeedTheOnlineStoreSwitchedOn)
{
    struct Case {
        QVariantMap features;
        QString expected;
    };
    const QList<Case> cases = {
        {{}, u"/"_s},
        {{{u"onlineStore"_s, false}}, u"/"_s},
        {{{u"onlineStore"_s, u"true"_s}}, u"/"_s},
        {{{u"onlineStore"_s, true}}, u"/online-orders"_s},
    };
    for (const Case &c : cases) {
        AppHarness h(Who::shopOwner, c.features);
        EXPECT_EQ(h.go(u"/online-orders"_s), c.expected);
        // The child page follows its parent's result: with the switch on, /online-orders/o7 stays
        // as it is, and in the other three cases it ends at "/" too.
        EXPECT_EQ(h.go(u"/online-orders/o7"_s), c.expected == u"/" ? u"/"_s : u"/online-orders/o7"_s)
            << "an order's page is checked as its parent";
    }
    // While the shop is still loading, or failed to load, the check lets the user through.
    for (ShopState state : {ShopState::loading(), ShopState::failed()}) {
        // The harness starts with a loaded shop without features, which would send the user home
        // as in the first case above. Replacing the state afterwards shows that loading or failed
        // is what lets the user through.
        AppHarness h(Who::shopOwner);
        h.shop.setShopState(state);
        EXPECT_EQ(h.go(u"/online-orders"_s), u"/online-orders");
    }
}

// The guard is itself the page at the root, so the location stays and the decision is read from
// the widget. The cashier belongs to a shop and is still refused, which separates ownership from
// mere membership.
TEST(AppRoutes, OwnerOnlySettingsGoThroughTheRoleGuard)
{
    struct Case {
        Who who;
        AccessDecision decision;
    };
    const QList<Case> cases = {{Who::admin, AccessDecision::refuse},
                               {Who::noShop, AccessDecision::refuse},
                               {Who::shopCashier, AccessDecision::refuse},
                               {Who::shopOwner, AccessDecision::allow}};
    for (const Case &c : cases) {
        AppHarness h(c.who);
        for (const QString &location : {u"/settings/delete-account"_s, u"/settings/feature-gate"_s}) {
            h.go(location);
            auto *guard = qobject_cast<RoleGuard *>(h.page());
            // The guard is dereferenced next, so a wrong page type ends the test here instead of
            // crashing it.
            ASSERT_NE(guard, nullptr) << location.toStdString();
            EXPECT_EQ(guard->decision(), c.decision) << location.toStdString() << " as " << int(c.who);
            // A refused user gets no guarded screen at all: the pointer stays null, rather than
            // pointing to a hidden screen.
            EXPECT_EQ(guard->screen() != nullptr, c.decision == AccessDecision::allow);
        }
    }
}

// "رجوع" on a refused page leaves it: back to the page below when there is one, else home.
TEST(AppRoutes, BackOnARefusedPageLeavesIt)
{
    // The refused page is the root here, with nothing below it, so back has to fall through to
    // home.
    AppHarness h(Who::shopCashier);
    h.go(u"/settings/feature-gate"_s);
    auto *guard = qobject_cast<RoleGuard *>(h.page());
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->decision(), AccessDecision::refuse);
    QTest::mouseClick(guard->unauthorizedScreen()->backButton(), Qt::LeftButton);
    // Queued events run before the checks, so a page change or deletion that the click left for
    // later has happened too.
    test::drainEvents();
    EXPECT_EQ(h.app->router()->current().location, u"/"_s);
    EXPECT_EQ(qobject_cast<RoleGuard *>(h.page()), nullptr);

    // Pushed above another page, it pops back to that page.
    h.go(u"/shop/s1/products"_s);
    QWidget *below = h.page();
    Navigator *navigator = h.app->navigator();
    // Builds the page straight from the route table and pushes it by hand. The router takes no
    // part, so its location stays on the products page while the refused page lies above.
    const RouteMatch match = h.app->router()->table().match(u"/settings/delete-account"_s);
    ASSERT_TRUE(match.matched());
    auto *pushed = qobject_cast<RoleGuard *>(match.routes.last()->page(match, navigator));
    ASSERT_NE(pushed, nullptr);
    navigator->push(pushed);
    QTest::mouseClick(pushed->unauthorizedScreen()->backButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
    // Compares the widget itself, not just its type: the page below must be the same instance,
    // uncovered rather than built again.
    EXPECT_EQ(navigator->currentWidget(), below);
    EXPECT_EQ(h.app->router()->current().location, u"/shop/s1/products"_s);
}

// The user is signed out, yet /shop locations are not redirected to /login, so these cases reach
// the routes' own parameter checks.
TEST(AppRoutes, PagesAndTheirParameterErrors)
{
    AppHarness h(Who::signedOut);
    struct Case {
        QString location;
        QString errorTitle;  // empty: a page, not an error
    };
    // A double slash leaves the shop id empty. The cart, checkout and orders routes then name the
    // shop id in their error, while the routes with a second parameter show a general parameter
    // error. A missing order id after track/ matches no route, so it gives the not-found title
    // instead.
    const QList<Case> cases = {
        {u"/shop/s1/cart"_s, QString()},
        {u"/shop//cart"_s, u"معرّف المتجر غير صحيح"_s},
        {u"/shop//checkout"_s, u"معرّف المتجر غير صحيح"_s},
        {u"/shop//my-orders"_s, u"معرّف المتجر غير صحيح"_s},
        {u"/shop//product/p1"_s, u"معاملات غير صحيحة"_s},
        {u"/shop/s1/track/"_s, u"الصفحة غير موجودة"_s},
        {u"/shop//track/o1"_s, u"معاملات غير صحيحة"_s},
        {u"/shop/s1/unknown"_s, u"الصفحة غير موجودة"_s},
    };
    for (const Case &c : cases) {
        h.go(c.location);
        auto *error = qobject_cast<RouterErrorPage *>(h.page());
        // When the cast fails the title counts as empty, so the first case passes for a page that
        // is not an error page.
        EXPECT_EQ(error ? error->title() : QString(), c.errorTitle) << c.location.toStdString();
    }
    h.go(u"/shop/s1/products"_s);
    auto *placeholder = qobject_cast<PlaceholderScreen *>(h.page());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), u"منتجات المتجر");

    // The redirect value is percent-encoded in the location and must arrive decoded, with %3A as a
    // colon and %2F as a slash.
    h.go(u"/auth?platform=windows&redirect=http%3A%2F%2F127.0.0.1%3A4000"_s);
    EXPECT_EQ(qobject_cast<QLabel *>(h.page())->text(), u"auth:windows|http://127.0.0.1:4000");
    h.go(u"/auth"_s);
    EXPECT_EQ(qobject_cast<QLabel *>(h.page())->text(), u"auth:-|-");
}

// After signing in or out the test does not navigate, so the router has to apply its redirects
// again by itself when the auth state changes.
TEST(NorvaleApp, FollowsTheSignInState)
{
    AppHarness h(Who::signedOut);
    EXPECT_EQ(h.app->router()->current().location, u"/login") << "the first page is shown at construction";
    EXPECT_EQ(h.app->windowTitle(), u"Norvale | نورفيل");
    EXPECT_EQ(h.app->layoutDirection(), Qt::RightToLeft);
    h.signIn(u"owner1"_s);
    EXPECT_EQ(h.app->router()->current().location, u"/");
    h.go(u"/legal/terms"_s);
    h.go(u"/shop/s1/cart"_s);
    h.go(u"/legal/terms"_s);
    // Sign-out is asynchronous, so the test waits for it to finish. It happens on /legal/terms,
    // which a signed-out user may not keep, with other pages visited before it.
    waitFor(h.auth.signOut());
    EXPECT_EQ(h.app->router()->current().location, u"/login");
}

// Builds the app without the harness, which sets no gates. Each gate factory gets the content to
// wrap and a callback for reporting whether it covers that content; the test keeps both callbacks
// and plays the gates' part.
TEST(NorvaleApp, GatesWrapThePagesAndNothingIsBuiltWhileOneCoversThem)
{
    test::FakeAuth auth;
    auth.signIn(u"owner1"_s);
    ManualShopSource shop(ShopState::of({u"s1"_s, u"owner1"_s, {}}));
    ManualEmployeeSource employee(EmployeeState::noRecord());
    ManualAccountSource account(u"owner1"_s);
    std::function<void(bool)> legalCover, updateCover;
    QWidget *legalContent = nullptr, *legalGate = nullptr, *updateContent = nullptr;
    int built = 0;

    NorvaleAppDeps deps;
    deps.access = {&shop, &employee, &account};
    // Counts how often the home page is built, which shows whether a page was created behind a
    // cover.
    deps.pages.authGate = [&built](QWidget *p) {
        ++built;
        return new QLabel(u"AuthGate"_s, p);
    };
    // The gate takes the content over by reparenting it and returns the wrapper, which then
    // becomes the content of the next gate outwards.
    deps.legalAcceptanceGate = [&](QWidget *content, std::function<void(bool)> cover) -> QWidget * {
        legalContent = content;
        legalCover = std::move(cover);
        legalGate = new QWidget;
        content->setParent(legalGate);
        return legalGate;
    };
    deps.forceUpdateGate = [&](QWidget *content, std::function<void(bool)> cover) -> QWidget * {
        updateContent = content;
        updateCover = std::move(cover);
        auto *gate = new QWidget;
        content->setParent(gate);
        return gate;
    };
    NorvaleApp app(auth, deps);
    // The forced-update gate outside, the legal gate inside it, the router's pages innermost.
    EXPECT_EQ(legalContent, app.navigator());
    EXPECT_EQ(updateContent, legalGate);
    ASSERT_EQ(built, 1);
    // A QPointer turns null when its widget is destroyed, so it can be checked after the page is
    // gone.
    QPointer<QWidget> first = app.navigator()->rootPage();

    legalCover(true);
    // No event loop runs here, and deleteLater() acts only when its event is delivered, so the
    // pending deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the page behind the acceptance screen is gone, with all it runs";
    EXPECT_EQ(app.navigator()->depth(), 0);
    app.router()->go(u"/legal/terms"_s);
    EXPECT_EQ(app.navigator()->depth(), 0) << "a navigation while covered builds nothing";
    EXPECT_EQ(app.router()->current().location, u"/legal/terms"_s);

    // The two covers overlap on purpose: the outer one goes up before the inner one lifts. The app
    // has to track them separately, since reacting to the last report alone would build a page at
    // legalCover(false).
    updateCover(true);
    legalCover(false);
    EXPECT_EQ(app.navigator()->depth(), 0) << "the blocking page still covers the application";
    updateCover(false);
    ASSERT_EQ(app.navigator()->depth(), 1);
    // The page built after the last cover lifts belongs to the location chosen while covered, not
    // to the one shown before.
    auto *terms = qobject_cast<PlaceholderScreen *>(app.navigator()->rootPage());
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->title(), u"شروط الاستخدام"_s);
    app.router()->go(u"/"_s);
    // Home was built once at construction and once now; the covered time in between added nothing.
    EXPECT_EQ(built, 2);
}

// Key presses go to the focused widget of an active window, so the app is shown, exposed and
// activated before the first one.
TEST(NorvaleApp, AssistantShortcutAndBackspace)
{
    AppHarness h(Who::shopOwner);
    h.app->resize(800, 600);
    h.app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    h.app->activateWindow();
    QSignalSpy assistant(h.app.get(), &NorvaleApp::assistantOpenRequested);
    QTest::keyClick(h.app->navigator()->rootPage(), Qt::Key_Slash, Qt::ControlModifier);
    QTest::keyClick(h.app->navigator()->rootPage(), Qt::Key_Slash, Qt::MetaModifier);
    QTest::keyClick(h.app->navigator()->rootPage(), Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
    // Three presses with different modifiers give two requests, and the signal and the callback
    // must agree on that number.
    EXPECT_EQ(assistant.count(), 2);
    // Each press is one request to the assistant.
    EXPECT_EQ(h.assistantRequests, 2);

    Navigator *nav = h.app->navigator();
    auto *page = new QWidget;
    auto *field = new QLineEdit(u"abc"_s, page);
    nav->push(page);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), u"ab") << "the field keeps its Backspace";
    EXPECT_EQ(nav->depth(), 2);
    // Focus leaves the field first, so this Backspace is no longer an editing key and the pushed
    // page is popped, from depth 2 to 1.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Backspace);
    EXPECT_EQ(nav->depth(), 1) << "Backspace outside a field goes back one page";
    QTest::keyClick(nav->rootPage(), Qt::Key_Backspace);
    EXPECT_EQ(nav->depth(), 1) << "nothing to go back to";
}

} // namespace
} // namespace norvale
