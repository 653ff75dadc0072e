/*
 * Checks routing from the bottom up: how a RouteTable turns a location into a pattern with decoded
 * parameters, how globalRedirect() picks a destination from path, pattern and sign-in state, and
 * how Router joins the two to put pages in a Navigator. The routes build labels whose object name
 * tells which page was shown. Sign-in state is a local variable that the router reads through a
 * callback, so a test changes it and then calls refresh(), go() or push() for the change to take
 * effect.
 */
#include "core/routing/global_redirect.h"
#include "core/routing/navigator.h"
#include "core/routing/route_table.h"
#include "core/routing/router.h"
#include "core/routing/router_error_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The object name equals the text, which is what later checks compare to tell one built page from
// another.
QWidget *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(text);
    return l;
}

RouteTable sampleTable()
{
    RouteDefinition shop{u"/shop/:shopId"_s, [](const RouteMatch &, QWidget *p) { return label(u"shop"_s, p); }, {}, {}};
    // Child patterns carry no leading slash and are joined to the parent's: cart here matches as
    // /shop/:shopId/cart.
    shop.children.append({u"cart"_s, [](const RouteMatch &, QWidget *p) { return label(u"cart"_s, p); }, {}, {}});
    shop.children.append({u"track/:orderId"_s, [](const RouteMatch &, QWidget *p) { return label(u"track"_s, p); }, {}, {}});
    return RouteTable({{u"/"_s, [](const RouteMatch &, QWidget *p) { return label(u"root"_s, p); }, {}, {}},
                       {u"/login"_s, [](const RouteMatch &, QWidget *p) { return label(u"login"_s, p); }, {}, {}},
                       {u"/auth"_s, [](const RouteMatch &, QWidget *p) { return label(u"auth"_s, p); }, {}, {}},
                       shop});
}

TEST(RouteTable, MatchesTemplatesParametersAndQueries)
{
    const RouteTable table = sampleTable();
    struct Case {
        QString location;
        QString pattern;
        QHash<QString, QString> params;
    };
    // An empty pattern stands for no match. A trailing slash makes no difference, and parameters
    // come out percent-decoded, so s%201 arrives as "s 1". A parent does not stand in for an
    // unknown child: /shop/s1/unknown yields nothing, not the shop page.
    const QList<Case> cases = {
        {u"/"_s, u"/"_s, {}},
        {u"/login"_s, u"/login"_s, {}},
        {u"/login/"_s, u"/login"_s, {}},
        {u"/shop/s1"_s, u"/shop/:shopId"_s, {{u"shopId"_s, u"s1"_s}}},
        {u"/shop/s1/cart"_s, u"/shop/:shopId/cart"_s, {{u"shopId"_s, u"s1"_s}}},
        {u"/shop/s%201/track/o9"_s, u"/shop/:shopId/track/:orderId"_s, {{u"shopId"_s, u"s 1"_s}, {u"orderId"_s, u"o9"_s}}},
        // An empty id still reaches the page, which refuses it with its own message.
        {u"/shop//cart"_s, u"/shop/:shopId/cart"_s, {{u"shopId"_s, QString()}}},
        {u"/nowhere"_s, QString(), {}},
        {u"/shop/s1/unknown"_s, QString(), {}},
        {u"/signup"_s, QString(), {}},
    };
    for (const Case &c : cases) {
        const RouteMatch m = table.match(c.location);
        EXPECT_EQ(m.pattern, c.pattern) << c.location.toStdString();
        EXPECT_EQ(m.matched(), !c.pattern.isEmpty()) << c.location.toStdString();
        EXPECT_EQ(m.pathParameters, c.params) << c.location.toStdString();
    }
    const RouteMatch q = table.match(u"/auth?platform=windows&redirect=http%3A%2F%2F127.0.0.1%3A5000%2Fcb"_s);
    EXPECT_EQ(q.pattern, u"/auth");
    EXPECT_EQ(q.path, u"/auth");
    EXPECT_EQ(q.queryParameter(u"platform"_s), u"windows"_s);
    EXPECT_EQ(q.queryParameter(u"redirect"_s), u"http://127.0.0.1:5000/cb"_s);
    // An absent key gives an empty optional rather than an empty string.
    EXPECT_FALSE(table.match(u"/auth"_s).queryParameter(u"platform"_s).has_value());
}

TEST(GlobalRedirect, RulesInOrder)
{
    struct Case {
        QString path;
        QString pattern;
        bool signedIn;
        std::optional<QString> expected;
    };
    // The rows fix what wins over what. Real shop paths stay open when signed out, even without a
    // matching pattern, while other paths, known or not, go to /login apart from /login and /auth.
    // Signed in, the three sign-in pages lead to / but /auth stays put. An unknown path signed in
    // gets no redirect, which leaves it for the not-found page.
    const QList<Case> cases = {
        {u"/shop/s1/cart"_s, u"/shop/:shopId/cart"_s, false, std::nullopt},
        {u"/shop/s1/nothing"_s, QString(), false, std::nullopt},
        // A literal template used as a location is not a public shop path.
        {u"/shop/:shopId"_s, u"/shop/:shopId"_s, false, u"/login"_s},
        {u"/auth"_s, u"/auth"_s, false, std::nullopt},
        {u"/auth"_s, u"/auth"_s, true, std::nullopt},
        {u"/login"_s, u"/login"_s, true, u"/"_s},
        {u"/signup"_s, u"/signup"_s, true, u"/"_s},
        {u"/forgot-password"_s, u"/forgot-password"_s, true, u"/"_s},
        {u"/login"_s, u"/login"_s, false, std::nullopt},
        {u"/"_s, u"/"_s, false, u"/login"_s},
        {u"/legal/privacy"_s, u"/legal/privacy"_s, false, u"/login"_s},
        {u"/signup"_s, QString(), false, u"/login"_s},
        {u"/nowhere"_s, QString(), true, std::nullopt},
        {u"/"_s, u"/"_s, true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(globalRedirect(c.path, c.pattern, c.signedIn), c.expected)
            << c.path.toStdString() << " signedIn=" << c.signedIn;
}

TEST(Router, ShowsTheFinalPageAndTheNotFoundPage)
{
    bool signedIn = false;
    Navigator navigator;
    // The callback captures signedIn by reference, so the router sees each later change without
    // being rebuilt.
    Router router(sampleTable(), [&] { return signedIn; }, &navigator);
    router.go(u"/"_s);
    EXPECT_EQ(router.current().location, u"/login");
    EXPECT_EQ(navigator.rootPage()->objectName(), u"login");

    signedIn = true;
    // refresh() checks the current location again: /login while signed in leads to /.
    router.refresh();
    EXPECT_EQ(router.current().location, u"/");
    EXPECT_EQ(navigator.rootPage()->objectName(), u"root");

    router.go(u"/nowhere"_s);
    auto *error = qobject_cast<RouterErrorPage *>(navigator.rootPage());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), u"الصفحة غير موجودة");
    EXPECT_EQ(error->message(), u"الصفحة التي تبحث عنها غير متاحة.");
    error->homeButton()->click();
    EXPECT_EQ(router.current().location, u"/");
}

TEST(Router, RefreshOnSignOutLeavesProtectedPagesButNotPublicOnes)
{
    bool signedIn = true;
    Navigator navigator;
    Router router(sampleTable(), [&] { return signedIn; }, &navigator);
    router.go(u"/shop/s1/cart"_s);
    QWidget *cart = navigator.rootPage();
    signedIn = false;
    router.refresh();
    EXPECT_EQ(router.current().location, u"/shop/s1/cart");
    EXPECT_EQ(navigator.rootPage(), cart) << "a public page is not rebuilt when nothing changes";

    signedIn = true;
    router.go(u"/"_s);
    // This page is pushed straight onto the navigator, with no route behind it, so the redirect
    // has to clear it along with the root.
    navigator.push(new QLabel(u"settings"_s));
    signedIn = false;
    router.refresh();
    EXPECT_EQ(router.current().location, u"/login");
    EXPECT_EQ(navigator.depth(), 1) << "pages pushed by the previous user are gone";
}

TEST(Router, StopsARedirectLoopAfterFiveRedirects)
{
    int checks = 0;
    // Both redirects share one counter and carry their target by value, so the returned function
    // stays valid after bounce() returns.
    auto bounce = [&checks](QString to) {
        return [&checks, to](const RouteMatch &) -> std::optional<QString> {
            ++checks;
            return to;
        };
    };
    RouteTable table({{u"/a"_s, [](const RouteMatch &, QWidget *p) { return label(u"a"_s, p); }, bounce(u"/b"_s), {}},
                      {u"/b"_s, [](const RouteMatch &, QWidget *p) { return label(u"b"_s, p); }, bounce(u"/a"_s), {}}});
    Navigator navigator;
    Router router(table, [] { return true; }, &navigator);
    EXPECT_FALSE(router.resolve(u"/a"_s).has_value());
    // The checks run /a, /b, /a, /b, /a, /b: five redirects are followed and the sixth check still
    // asks to move, so resolve() gives no value. Compare the count before go() below, which
    // resolves again and adds to checks.
    EXPECT_EQ(checks, Router::kRedirectLimit + 1);
    router.go(u"/a"_s);
    EXPECT_NE(qobject_cast<RouterErrorPage *>(navigator.rootPage()), nullptr);
}

// A pushed route sits over the current page, which stays as it was; the location does not move.
TEST(Router, PushOpensARoutesPageOverTheCurrentOne)
{
    bool signedIn = false;
    RouteTable table({{u"/"_s, [](const RouteMatch &, QWidget *p) { return label(u"root"_s, p); }, {}, {}},
                      {u"/login"_s, [](const RouteMatch &, QWidget *p) { return label(u"login"_s, p); }, {}, {}},
                      {u"/legal/privacy"_s, [](const RouteMatch &, QWidget *p) { return label(u"privacy"_s, p); }, {}, {}},
                      {u"/legal/terms"_s, [](const RouteMatch &, QWidget *p) { return label(u"terms"_s, p); }, {}, {}},
                      {u"/ai-v2"_s, [](const RouteMatch &, QWidget *p) { return label(u"assistant"_s, p); }, {}, {}}});
    Navigator navigator;
    Router router(table, [&] { return signedIn; }, &navigator);
    router.go(u"/login"_s);
    QWidget *login = navigator.rootPage();

    // Signed out, the legal texts open over the sign-in pages; other protected pages do not.
    struct Case {
        QString location;
        bool signedIn;
        QString page;  // empty: nothing pushed
    };
    // Signed out, /ai-v2 and /nowhere would end at /login, and signed in, /login would end at /.
    // In each case push() must return false and leave the depth at 1 rather than show the page it
    // was sent to.
    const QList<Case> cases{
        {u"/legal/privacy"_s, false, u"privacy"_s},
        {u"/legal/terms"_s, false, u"terms"_s},
        {u"/ai-v2"_s, false, {}},
        {u"/nowhere"_s, false, {}},
        {u"/ai-v2"_s, true, u"assistant"_s},
        {u"/login"_s, true, {}},  // redirected: a push never lands elsewhere than asked
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // Changed without a refresh(), so /login stays the current page even in the signed-in
        // rows.
        signedIn = c.signedIn;
        EXPECT_EQ(router.push(c.location), !c.page.isEmpty());
        if (c.page.isEmpty()) {
            EXPECT_EQ(navigator.depth(), 1);
            continue;
        }
        ASSERT_EQ(navigator.depth(), 2);
        EXPECT_EQ(navigator.topPage()->objectName(), c.page);
        EXPECT_EQ(router.current().location, u"/login") << "the location stays";
        // Back to depth 1, which the next row counts on.
        EXPECT_TRUE(navigator.pop());
        EXPECT_EQ(navigator.topPage(), login);
    }
}

TEST(Navigator, PushPopAndReplace)
{
    Navigator navigator;
    EXPECT_FALSE(navigator.pop());
    navigator.setRoot(new QLabel(u"root"_s));
    auto *top = new QLabel(u"top"_s);
    navigator.push(top);
    EXPECT_EQ(navigator.currentWidget(), top);
    EXPECT_EQ(Navigator::enclosing(top), &navigator);
    EXPECT_TRUE(navigator.pop());
    EXPECT_FALSE(navigator.canPop());
    EXPECT_FALSE(navigator.pop());
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
} // namespace norvale
