/*
 * Plays the browser's part in a web sign-in: each test starts the service, reads the address it
 * handed to the URL opener, and sends HTTP requests to the local callback port. The Running object
 * that start() returns tells whether the sign-in has settled and yields its credential, nothing,
 * or an exception. The state ties the two sides together, since the service puts it in the opened
 * address and expects it back in the callback. Sign-ins share one callback port, so a test lets
 * one settle before it starts the next on the same settings. Waits end by moving the fixture's
 * clock, not by real time.
 */
#include "features/authentication/data/web_auth_bridge_service.h"

#include "auth_test_fixture.h"

#include <gmock/gmock.h>

namespace norvale::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds plain text; callBack() does the percent-encoding, so values are written here unencoded.
struct Param {
    QString key;
    QString value;
};

class WebAuthBridgeServiceTest : public AuthTest {
protected:
    // A sign-in through the bridge on `auth`, left waiting for its callback.
    std::unique_ptr<Running<std::optional<CloudUserCredential>>> start(CloudAuth &auth)
    {
        // Replacing the bridge destroys the previous service, so a sign-in begun by an earlier
        // start() must have settled by now. CallbackOutcomes keeps to this by reading each result
        // before the next row.
        bridge = std::make_unique<WebAuthBridgeService>(auth, opener, clock, settings);
        auto running = std::make_unique<Running<std::optional<CloudUserCredential>>>(bridge->signInWithGoogleViaWeb());
        // An ASSERT cannot stand here, because it returns without a value and this function has to
        // return one.
        EXPECT_FALSE(opener.opened.isEmpty()) << "the browser was not opened";
        return running;
    }

    // The service draws the state itself, so the opened address is the one place a test can learn
    // it. After a second start() this gives the newer state.
    QString state() const { return openedQuery(opener).queryItemValue(u"state"_s, QUrl::FullyDecoded); }

    // The browser calling back with `params` (and the sign-in's state unless `withState` is false).
    HttpResult callBack(const QList<Param> &params, bool withState = true, const QString &path = u"/auth-callback"_s)
    {
        QUrl url = settings.callbackUrl();
        url.setPath(path);
        QUrlQuery query;
        // addQueryItem() expects encoded text. A raw "&", "=" or "%" in a value could break the
        // query apart; encoded, the "=" in the markup case travels as %3D. The result is plain
        // ASCII, so fromLatin1() loses nothing.
        for (const Param &p : params)
            query.addQueryItem(p.key, QString::fromLatin1(QUrl::toPercentEncoding(p.value)));
        // A test that puts its own `state` among the params passes false, or the query would carry
        // two.
        if (withState)
            query.addQueryItem(u"state"_s, state());
        url.setQuery(query);
        return httpExchange("GET", url);
    }

    QString customTokenFor(const QString &uid) { return cloud->authServer().createCustomToken(uid); }

    // A fixture member, so it outlives the Running object, which is a local of the test body.
    std::unique_ptr<WebAuthBridgeService> bridge;
};

// The failure text a finished sign-in raised; empty when it settled with a credential or none.
template<typename T>
QString failureOf(Running<T> &running)
{
    // result() rethrows what the sign-in raised. An exception that is not an AppError passes
    // through and fails the test.
    try {
        running.result();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

TEST_F(WebAuthBridgeServiceTest, BrowserAddressCarriesTheCallbackAndAFreshStateEachTime)
{
    auto first = start(client->auth());
    const QUrl opened = opener.opened.last();
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), settings.webBaseUrl.toString() + u"/auth"_s);
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue(u"platform"_s), u"desktop"_s);
    EXPECT_EQ(query.queryItemValue(u"redirect"_s, QUrl::FullyDecoded), settings.callbackUrl().toString());
    // The comparison is exact to the millisecond, so the clock must not move between start() and
    // this line.
    EXPECT_EQ(query.queryItemValue(u"timestamp"_s).toLongLong(), clock.now().toMillis());
    const QString firstState = state();
    const QByteArray decoded = QByteArray::fromBase64(firstState.toLatin1(), QByteArray::Base64UrlEncoding);
    // Measured after decoding, because the text is longer than what it carries: 16 bytes take 22
    // base64 characters without padding.
    EXPECT_GE(decoded.size(), 16) << "a state of at least 128 bits";

    // Lets the first sign-in time out so that its server gives up the port the second one needs.
    clock.advance(WebAuthBridgeService::kWaitTimeout);
    EXPECT_EQ(first->result(), std::nullopt);
    auto second = start(client->auth());
    EXPECT_NE(state(), firstState);
    clock.advance(WebAuthBridgeService::kWaitTimeout);
    second->result();
}

TEST_F(WebAuthBridgeServiceTest, CallbackWithoutTypeSignsInWithTheCustomToken)
{
    const QString uid = cloud->authServer().createGoogleAccount(u"sara@shop.iq"_s, u"سارة"_s);
    auto running = start(client->auth());
    // Without a `type` the token counts as a custom token; the last row of CallbackOutcomes sends
    // a type and ends at the Google sign-in instead.
    const HttpResult page = callBack({{u"token"_s, customTokenFor(uid)}});
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.header("Content-Type").toStdString(), HasSubstr("text/html; charset=utf-8"));
    // The greeting holds the account's display name, so the token is exchanged for a user before
    // the page is sent.
    EXPECT_THAT(QString::fromUtf8(page.body).toStdString(), HasSubstr("مرحباً بك، <b>سارة</b>"));
    const auto credential = running->result();
    ASSERT_TRUE(credential.has_value());
    EXPECT_EQ(credential->user.uid, uid);
    EXPECT_EQ(client->auth().currentUser()->uid, uid);
}

TEST_F(WebAuthBridgeServiceTest, CallbackOutcomes)
{
    const QString named = cloud->authServer().createGoogleAccount(u"x@shop.iq"_s, u"<script>alert(1)</script>"_s);
    // The scripted doubles return credentials with chosen gaps. This one has a uid but neither a
    // name nor an address, so the page falls back to "User".
    ScriptedAuth nameless;
    nameless.onCustomToken = [](const QString &) { return CloudUserCredential{CloudUser{u"u9"_s, {}, false, {}}, false}; };
    ScriptedAuth noUser;
    noUser.onCustomToken = [](const QString &) { return CloudUserCredential{}; };
    ScriptedAuth google;
    google.onGoogle = [](const QString &token) {
        return CloudUserCredential{CloudUser{u"g1"_s, token + u"@gmail.com"_s, false, {}}, false};
    };

    struct Case {
        const char *name;
        CloudAuth *auth;
        QList<Param> params;
        QString failure;       // the text the caller gets; empty for a credential
        QString pageContains;  // in the page the browser sees
        QString pageLacks;
    };
    const QString markup = u"<img src=x onerror=alert(1)>"_s;
    // The first row sends a valid token beside the error, so the missing greeting shows which one
    // won. The markup rows look for the escaped form in the page and for the absence of the raw
    // one.
    const QList<Case> cases{
        {"error wins over token", &client->auth(), {{u"token"_s, customTokenFor(named)}, {u"error"_s, u"popup closed"_s}},
         u"popup closed"_s, u"popup closed"_s, u"مرحباً"_s},
        {"markup in error is escaped, the caller gets it as sent", &client->auth(), {{u"error"_s, markup}}, markup,
         markup.toHtmlEscaped(), markup},
        {"markup in a display name is escaped", &client->auth(), {{u"token"_s, customTokenFor(named)}}, {},
         u"&lt;script&gt;alert(1)&lt;/script&gt;"_s, u"<script>alert(1)"_s},
        {"no token", &client->auth(), {}, u"No token received"_s, u"No token received"_s, {}},
        {"a token the service rejects", &client->auth(), {{u"token"_s, u"forged.token.here"_s}},
         u"The custom token format is incorrect or it has expired."_s, u"The custom token format is incorrect"_s, {}},
        {"no name and no address", &nameless, {{u"token"_s, u"t"_s}}, {}, u"<b>User</b>"_s, {}},
        {"a credential without a user", &noUser, {{u"token"_s, u"t"_s}}, u"Sign-in failed"_s, u"Sign-in failed"_s, {}},
        {"a Google access token", &google, {{u"token"_s, u"ali"_s}, {u"type"_s, u"google_access_token"_s}}, {},
         u"<b>ali@gmail.com</b>"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto running = start(*c.auth);
        const HttpResult page = callBack(c.params);
        const QString body = QString::fromUtf8(page.body);
        EXPECT_THAT(body.toStdString(), HasSubstr(c.pageContains.toStdString()));
        // Every text contains the empty string, so Not(HasSubstr("")) could not pass; rows with
        // nothing to exclude skip the check.
        if (!c.pageLacks.isEmpty()) {
            EXPECT_THAT(body.toStdString(), Not(HasSubstr(c.pageLacks.toStdString())));
        }
        // Without these headers a browser does not let a script from another origin read the
        // reply.
        EXPECT_TRUE(page.header("Access-Control-Allow-Origin").isEmpty());
        EXPECT_TRUE(page.header("Access-Control-Allow-Methods").isEmpty());
        EXPECT_EQ(page.header("Cache-Control"), "no-store, no-cache");
        // Reading the result waits for the sign-in to settle, so it has to come before the port
        // check. The next row also needs that port free.
        EXPECT_EQ(failureOf(*running), c.failure);
        EXPECT_FALSE(isListening(settings.callbackPort)) << "the server outlived the sign-in";
    }
}

// Callers branch on the error code, so the AuthError itself must arrive, not just its text in
// another exception.
TEST_F(WebAuthBridgeServiceTest, ServiceFailureReachesTheCallerUnchanged)
{
    auto running = start(client->auth());
    callBack({{u"token"_s, u"forged"_s}});
    try {
        running->result();
        FAIL() << "the sign-in settled";
    } catch (const AuthError &error) {
        EXPECT_EQ(error.code(), auth_codes::invalidCustomToken);
    }
}

TEST_F(WebAuthBridgeServiceTest, OtherPathsAndMethodsLeaveTheWaitRunning)
{
    const QString uid = cloud->authServer().createGoogleAccount(u"a@shop.iq"_s, {});
    auto running = start(client->auth());
    // Keeps scheme, host and port, so the other paths reach the same server.
    const QUrl base = settings.callbackUrl().adjusted(QUrl::RemovePath);

    const HttpResult icon = httpExchange("GET", base.resolved(QUrl(u"/favicon.ico"_s)));
    EXPECT_EQ(icon.status, 404);
    EXPECT_TRUE(icon.body.isEmpty());
    const HttpResult waiting = httpExchange("GET", base.resolved(QUrl(u"/"_s)));
    EXPECT_EQ(waiting.status, 200);
    EXPECT_THAT(QString::fromUtf8(waiting.body).toStdString(), HasSubstr("كمّل تسجيل الدخول بالمتصفح..."));
    QUrl post = settings.callbackUrl();
    // Token and state are both valid here, which leaves the method as the only ground for the 405.
    post.setQuery(u"token="_s + customTokenFor(uid) + u"&state="_s + state());
    EXPECT_EQ(httpExchange("POST", post).status, 405);
    EXPECT_EQ(httpExchange("OPTIONS", post).status, 405);
    EXPECT_FALSE(running->finished());

    // A proper GET still completes the sign-in, so the earlier requests used up neither the wait
    // nor the state.
    callBack({{u"token"_s, customTokenFor(uid)}});
    ASSERT_TRUE(running->result().has_value());
}

TEST_F(WebAuthBridgeServiceTest, WrongOrMissingStateSettlesNothing)
{
    const QString attacker = cloud->authServer().createGoogleAccount(u"attacker@evil.iq"_s, {});
    const QString owner = cloud->authServer().createGoogleAccount(u"owner@shop.iq"_s, {});
    auto running = start(client->auth());

    const HttpResult missing = callBack({{u"token"_s, customTokenFor(attacker)}}, false);
    EXPECT_EQ(missing.status, 400);
    // An error with a wrong state must not end the sign-in either; the state is off by one added
    // character.
    const HttpResult wrong = callBack({{u"error"_s, u"aborted"_s}, {u"state"_s, state() + u"x"_s}}, false);
    EXPECT_EQ(wrong.status, 400);
    const HttpResult guessed = callBack({{u"token"_s, customTokenFor(attacker)}, {u"state"_s, u"A"_s.repeated(43)}}, false);
    EXPECT_EQ(guessed.status, 400);
    EXPECT_FALSE(running->finished());
    EXPECT_FALSE(client->auth().currentUser().has_value()) << "a callback without the state signed someone in";

    // The true callback still works after three refused ones, and the credential belongs to its
    // account.
    callBack({{u"token"_s, customTokenFor(owner)}});
    const auto credential = running->result();
    ASSERT_TRUE(credential.has_value());
    EXPECT_EQ(credential->user.uid, owner);
}

TEST_F(WebAuthBridgeServiceTest, TimesOutAfterFiveMinutesOnTheClockAndStops)
{
    auto running = start(client->auth());
    // One second short of the limit the wait must still stand; the second added below reaches the
    // limit exactly.
    clock.advance(WebAuthBridgeService::kWaitTimeout - std::chrono::seconds(1));
    // Runs whatever is already due, so "not finished" does not merely mean that an event is still
    // queued.
    drainEvents();
    EXPECT_FALSE(running->finished());
    EXPECT_TRUE(isListening(settings.callbackPort));
    clock.advance(std::chrono::seconds(1));
    // A timeout is no failure: the sign-in settles with an empty credential and throws nothing.
    EXPECT_EQ(running->result(), std::nullopt);
    EXPECT_FALSE(isListening(settings.callbackPort));
}

TEST_F(WebAuthBridgeServiceTest, SecondBindWhileASignInWaitsFails)
{
    auto running = start(client->auth());
    WebAuthBridgeService second(client->auth(), opener, clock, settings);
    const qsizetype openedBefore = opener.opened.size();
    EXPECT_THAT(errorMessageOf([&] { await(second.signInWithGoogleViaWeb()); }).toStdString(), HasSubstr("Could not listen"));
    // An unchanged count shows that the service binds the port before it opens the browser.
    EXPECT_EQ(opener.opened.size(), openedBefore) << "a second browser was opened";
    EXPECT_FALSE(running->finished());
    EXPECT_TRUE(isListening(settings.callbackPort)) << "the failed bind stopped the first sign-in's server";
    clock.advance(WebAuthBridgeService::kWaitTimeout);
    running->result();
}

TEST_F(WebAuthBridgeServiceTest, BrowserThatCannotOpenFailsAndFreesThePort)
{
    for (auto answer : {FakeUrlOpener::Answer::no, FakeUrlOpener::Answer::fail}) {
        opener.answer = answer;
        // Built directly, because start() expects the browser to have opened. The second round
        // also needs the port that the first one freed.
        WebAuthBridgeService service(client->auth(), opener, clock, settings);
        EXPECT_EQ(errorMessageOf([&] { await(service.signInWithGoogleViaWeb()); }), u"Could not launch browser"_s);
        EXPECT_FALSE(isListening(settings.callbackPort));
    }
}

} // namespace
} // namespace norvale::test
