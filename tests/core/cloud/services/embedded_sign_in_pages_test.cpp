/*
 * Drives the embedded cloud's web sign-in page, its password-reset page and its password-reset
 * function from outside, and checks what comes back. Requests go over loopback HTTP through
 * httpExchange, which does not follow redirects, or through the cloud client, whose errors are
 * compared by code. ServicesTest gives each test a fresh cloud, one client and a fake clock, so
 * lifetimes and throttle windows are crossed by advancing the clock. Reset links are picked up
 * from the auth server's outbox file, and an account has to exist before its password or its token
 * can sign in.
 */
#include "services_fixture.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/embedded/embedded_password_reset_function.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gmock/gmock.h>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;
using ::testing::HasSubstr;
using ::testing::Not;

const QList<QPair<QByteArray, QByteArray>> kForm{{"Content-Type", "application/x-www-form-urlencoded"}};
// The redirect address the page is expected to accept. The refused addresses further down differ
// from it in scheme, host, port, path, query or user part.
const QString kCallback = u"http://127.0.0.1:8765/auth-callback"_s;

// Only values are percent-encoded, so keys must be plain names. For example, state with the value
// s<1> becomes state=s%3C1%3E, and an & inside a value cannot split a field.
QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[key, value] : fields)
        body += (body.isEmpty() ? "" : "&") + key.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    return body;
}

// Reads the file anew on each call. A file that cannot be opened, such as one no mail has created
// yet, gives an empty list, just as an empty file does.
QList<QJsonObject> outboxOf(EmbeddedAuthServer &auth)
{
    QList<QJsonObject> lines;
    QFile file(auth.outboxPath());
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            // A newline after the last record makes split return an empty piece at the end;
            // counting it would make every size check one too high.
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
    }
    return lines;
}

class EmbeddedWebAuthPageTest : public ServicesTest {
protected:
    QUrl authPage(const QList<QPair<QString, QString>> &params) const
    {
        QUrl url = cloud->webBaseUrl();
        url.setPath(url.path() + u"/auth"_s);
        QUrlQuery query;
        // addQueryItem accepts text that is already percent-encoded, so encoding here keeps an &,
        // + or % inside a value from being taken as query syntax.
        for (const auto &[key, value] : params)
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(query);
        return url;
    }
    HttpResult submit(const QString &redirect, const QString &password = u"secret-123"_s)
    {
        return httpExchange("POST", authPage({}),
                            formBody({{u"platform"_s, u"desktop"_s}, {u"redirect"_s, redirect}, {u"state"_s, u"s<1>"_s},
                                      {u"email"_s, u"owner@shop.iq"_s}, {u"password"_s, password}}),
                            kForm);
    }
};

TEST_F(EmbeddedWebAuthPageTest, OutsideTheDesktopFlowTheBrowserGoesToTheStart)
{
    const QString home = cloud->webBaseUrl().toString() + u"/"_s;
    // Each set lacks something the desktop flow needs: no parameters at all, another platform with
    // a good redirect, and the right platform with an empty redirect.
    for (const auto &params : QList<QList<QPair<QString, QString>>>{
             {},
             {{u"platform"_s, u"web"_s}, {u"redirect"_s, kCallback}},
             {{u"platform"_s, u"desktop"_s}, {u"redirect"_s, u""_s}},
         }) {
        const HttpResult result = httpExchange("GET", authPage(params));
        EXPECT_EQ(result.status, 303);
        EXPECT_EQ(QString::fromUtf8(result.header("Location")), home);
    }
    // The redirect target must itself answer, or the 303 would lead the browser nowhere.
    EXPECT_EQ(httpExchange("GET", QUrl(home)).status, 200);
}

TEST_F(EmbeddedWebAuthPageTest, OnlyTheLoopbackCallbackGetsAToken)
{
    // With the account in place, submit sends a correct password, so the 400 below can only come
    // from the redirect address.
    norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"secret-123"_s));
    // Near misses of kCallback: another port, an added query, another path, a host that merely
    // begins with localhost, and a user name before the host. A comparison by prefix or by host
    // alone would let some of them through.
    for (const QString &redirect : {u"https://evil.example/auth-callback"_s, u"http://127.0.0.1:8766/auth-callback"_s,
                                    u"http://127.0.0.1:8765/auth-callback?x=1"_s, u"http://127.0.0.1:8765/other"_s,
                                    u"http://localhost.evil:8765/auth-callback"_s, u"http://user@127.0.0.1:8765/auth-callback"_s}) {
        SCOPED_TRACE(redirect.toStdString());
        const HttpResult shown = httpExchange("GET", authPage({{u"platform"_s, u"desktop"_s}, {u"redirect"_s, redirect}}));
        EXPECT_EQ(shown.status, 400);
        EXPECT_THAT(QString::fromUtf8(shown.body).toStdString(), Not(HasSubstr("<form")));
        // The post is tried even though the form was not shown, because a client can post without
        // loading the form first.
        const HttpResult posted = submit(redirect);
        EXPECT_EQ(posted.status, 400);
        EXPECT_TRUE(posted.header("Location").isEmpty());
        EXPECT_THAT(posted.body.toStdString(), Not(HasSubstr("token=")));
    }
}

TEST_F(EmbeddedWebAuthPageTest, HandOverIsASingleUseTokenThatExpiresWithinMinutes)
{
    const auto owner = norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"secret-123"_s));
    const HttpResult form = httpExchange("GET", authPage({{u"platform"_s, u"desktop"_s}, {u"redirect"_s, kCallback},
                                                          {u"state"_s, u"s<1>"_s}}));
    EXPECT_EQ(form.status, 200);
    // The state is written back into an attribute of the form, so its angle brackets must come out
    // as HTML entities.
    EXPECT_THAT(QString::fromUtf8(form.body).toStdString(), HasSubstr("value=\"s&lt;1&gt;\""));

    EXPECT_THAT(QString::fromUtf8(submit(kCallback, u"wrong-one"_s).body).toStdString(),
                HasSubstr("فشل تسجيل الدخول — حاول مرة أخرى"));
    const HttpResult handOver = submit(kCallback);
    ASSERT_EQ(handOver.status, 303);
    // Strict parsing gives an invalid URL when the header is badly encoded, and the comparison
    // with kCallback then fails.
    const QUrl target = QUrl::fromEncoded(handOver.header("Location"), QUrl::StrictMode);
    EXPECT_EQ(target.adjusted(QUrl::RemoveQuery).toString(), kCallback);
    const QUrlQuery query(target);
    EXPECT_EQ(query.queryItemValue(u"type"_s), u"custom_token"_s);
    EXPECT_EQ(query.queryItemValue(u"state"_s, QUrl::FullyDecoded), u"s<1>"_s);
    const QString token = query.queryItemValue(u"token"_s, QUrl::FullyDecoded);

    EXPECT_EQ(norvale::waitFor(client->auth().signInWithCustomToken(token)).user.uid, owner.uid);
    norvale::waitFor(client->auth().signOut());
    // The same token was accepted a moment ago and no time has passed on the fake clock, so this
    // refusal is due to its use, not its age.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().signInWithCustomToken(token)); }), auth_codes::invalidCustomToken);

    // A second, unused token is needed here, since the first would be refused whatever the time.
    const QString late = cloud->authServer().createHandoverToken(owner.uid);
    // Advancing by exactly the lifetime pins the boundary: a token is already expired at that
    // moment, not just after it.
    clock.advance(EmbeddedAuthServer::kHandoverLifetime);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().signInWithCustomToken(late)); }), auth_codes::invalidCustomToken);
}

TEST_F(EmbeddedWebAuthPageTest, AGoogleTokenGivenByATestSignsInLikeThePlatform)
{
    const QString google = cloud->authServer().createGoogleAccount(u"g@shop.iq"_s, u"غزل"_s);
    norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"p@shop.iq"_s, u"secret-123"_s));
    // The cases must start signed out, because a refused one checks that there is no current user.
    norvale::waitFor(client->auth().signOut());
    // The capital G differs from the address the account was created with, so the token must find
    // the account regardless of case.
    cloud->authServer().acceptGoogleAccessToken(u"ya29.google"_s, u"G@shop.iq"_s);
    cloud->authServer().acceptGoogleAccessToken(u"ya29.password"_s, u"p@shop.iq"_s);
    cloud->authServer().acceptGoogleAccessToken(u"ya29.new"_s, u"new@shop.iq"_s);

    struct Case {
        const char *name;
        QString token;
        QString failure;  // empty: signs in
        bool newUser;
    };
    const QList<Case> cases{
        {"a Google account", u"ya29.google"_s, {}, false},
        {"an address that signs in with a password", u"ya29.password"_s, auth_codes::accountExistsWithDifferentCredential,
         false},
        {"an unknown address becomes a Google account", u"ya29.new"_s, {}, true},
        {"a token no test gave", u"ya29.other"_s, auth_codes::operationNotAllowed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().signInWithGoogleAccessToken(c.token)); }), c.failure);
            EXPECT_FALSE(client->auth().currentUser().has_value());
            continue;
        }
        const auto credential = norvale::waitFor(client->auth().signInWithGoogleAccessToken(c.token));
        EXPECT_EQ(credential.isNewUser, c.newUser);
        ASSERT_TRUE(client->auth().currentUser().has_value());
        EXPECT_EQ(client->auth().currentUser()->uid, credential.user.uid);
        if (c.token == u"ya29.google"_s) {
            EXPECT_EQ(credential.user.uid, google);
        }
        norvale::waitFor(client->auth().signOut());
    }
    EXPECT_EQ(norvale::waitFor(client->auth().fetchSignInMethodsForEmail(u"new@shop.iq"_s)), QStringList{u"google.com"_s});
    EXPECT_EQ(norvale::waitFor(client->auth().fetchSignInMethodsForEmail(u"p@shop.iq"_s)), QStringList{u"password"_s})
        << "a refused Google sign-in links nothing";
}

TEST_F(EmbeddedWebAuthPageTest, GoogleIsNotAvailableHereAndGoogleAccountsShowTheirMethod)
{
    // errorCodeOf returns just the code, so the error is caught by hand to check its message too.
    // No token was registered in this test, which is why Google sign-in is refused.
    try {
        norvale::waitFor(client->auth().signInWithGoogleAccessToken(u"ya29.token"_s));
        FAIL() << "signed in";
    } catch (const AuthError &error) {
        EXPECT_EQ(error.code(), auth_codes::operationNotAllowed);
        EXPECT_THAT(error.message().toStdString(), HasSubstr("not available"));
    }
    const QString uid = cloud->authServer().createGoogleAccount(u"g@shop.iq"_s, u"غزل"_s);
    EXPECT_EQ(norvale::waitFor(client->auth().fetchSignInMethodsForEmail(u"G@shop.iq"_s)), QStringList{u"google.com"_s});
    // A custom token reaches the Google account without a Google sign-in, which shows that its
    // name and email are stored with it.
    const auto credential = norvale::waitFor(client->auth().signInWithCustomToken(cloud->authServer().createCustomToken(uid)));
    EXPECT_EQ(credential.user.displayName, u"غزل"_s);
    EXPECT_EQ(credential.user.email, u"g@shop.iq"_s);
}

class EmbeddedPasswordResetPageTest : public ServicesTest {
protected:
    // A negative index means the newest mail. After two mails, mailedLink() gives the second and
    // mailedLink(0) the first; an empty outbox gives an empty URL. Any other index must be within
    // the list.
    QUrl mailedLink(int index = -1)
    {
        const auto lines = outboxOf(cloud->authServer());
        return lines.isEmpty() ? QUrl() : QUrl(lines.at(index < 0 ? lines.size() - 1 : index).value(u"link"_s).toString());
    }
    // Moves the code from the link's query into the form body and posts to the bare address, so
    // the page has to work from the fields alone. The code is decoded first because formBody
    // encodes it again.
    int post(const QUrl &link, const QString &password)
    {
        const QString code = QUrlQuery(link).queryItemValue(u"oobCode"_s, QUrl::FullyDecoded);
        return httpExchange("POST", link.adjusted(QUrl::RemoveQuery),
                            formBody({{u"mode"_s, u"resetPassword"_s}, {u"oobCode"_s, code}, {u"newPassword"_s, password}}),
                            kForm)
            .status;
    }
};

TEST_F(EmbeddedPasswordResetPageTest, ALinkWorksOnceAndOnlyWithinItsHour)
{
    norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"old-secret"_s));
    norvale::waitFor(client->auth().sendPasswordResetEmail(u"Owner@shop.iq"_s, u"https://app.example/"_s));
    const auto lines = outboxOf(cloud->authServer());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(u"email"_s).toString(), u"owner@shop.iq"_s);
    const QUrl link = mailedLink();
    EXPECT_EQ(link.host(), u"127.0.0.1"_s);
    // The outbox holds usable reset links, so neither the group nor others may read the file.
    EXPECT_EQ(QFile(cloud->authServer().outboxPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    const HttpResult form = httpExchange("GET", link);
    EXPECT_EQ(form.status, 200);
    EXPECT_THAT(QString::fromUtf8(form.body).toStdString(), HasSubstr("newPassword"));
    // The refused password must not use up the code, since the next post succeeds with the same
    // link. Both answer 200, so only the sign-ins below prove which password was stored.
    EXPECT_EQ(post(link, u"short"_s), 200) << "a weak password shows the form again";
    EXPECT_EQ(post(link, u"new-secret"_s), 200);
    EXPECT_EQ(post(link, u"third-secret"_s), 400);
    EXPECT_EQ(httpExchange("GET", link).status, 400);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"old-secret"_s)); }),
              auth_codes::wrongPassword);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"new-secret"_s)); }),
              QString());

    norvale::waitFor(client->auth().sendPasswordResetEmail(u"owner@shop.iq"_s, {}));
    // As with the handover token, the code is refused once its full lifetime has passed. It is a
    // new code, as the first one was already used.
    clock.advance(EmbeddedAuthServer::kResetCodeLifetime);
    EXPECT_EQ(post(mailedLink(), u"late-secret"_s), 400);
}

TEST_F(EmbeddedPasswordResetPageTest, UnknownAddressesAndOfflineClients)
{
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().sendPasswordResetEmail(u"nobody@shop.iq"_s, {})); }),
              auth_codes::userNotFound);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().sendPasswordResetEmail(u"not an address"_s, {})); }),
              auth_codes::invalidEmail);
    client->setOffline(true);
    // The address is as unknown as before, yet the network error comes back: being offline is
    // reported ahead of any account lookup.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->auth().sendPasswordResetEmail(u"nobody@shop.iq"_s, {})); }),
              auth_codes::networkRequestFailed);
    EXPECT_TRUE(outboxOf(cloud->authServer()).isEmpty());
}

class EmbeddedPasswordResetFunctionTest : public ServicesTest {
protected:
    // Takes a QVariant so that a test can send something other than text. An empty result means
    // the call succeeded.
    QString call(const QVariant &email)
    {
        QVariantMap data;
        data.insert(u"email"_s, email);
        return errorCodeOf([&] { norvale::waitFor(client->functions().call(EmbeddedPasswordResetFunction::kName, data)); });
    }
};

TEST_F(EmbeddedPasswordResetFunctionTest, SignedOutCallsAreThrottledPerAddressAndTellNothingAboutAccounts)
{
    norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"old-secret"_s));
    ASSERT_FALSE(client->auth().currentUser().has_value());
    for (int i = 0; i < EmbeddedPasswordResetFunction::kMaxPerWindow; ++i)
        EXPECT_EQ(call(u"owner@shop.iq"_s), QString());
    // The window's allowance was used up in lower case, so this refusal shows that spelling does
    // not open a new count.
    EXPECT_EQ(call(u"OWNER@shop.iq"_s), cloud_codes::resourceExhausted);
    EXPECT_EQ(call(u"nobody@shop.iq"_s), QString()) << "an unknown address answers like a known one";
    EXPECT_EQ(call(5), cloud_codes::invalidArgument);

    const auto lines = outboxOf(cloud->authServer());
    // Only the first calls sent mail: the throttled call, the unknown address and the number added
    // no line, though the unknown address got a normal answer.
    ASSERT_EQ(lines.size(), EmbeddedPasswordResetFunction::kMaxPerWindow);
    for (const QJsonObject &line : lines)
        EXPECT_EQ(line.value(u"sentBy"_s).toString(), EmbeddedPasswordResetFunction::kName);

    clock.advance(EmbeddedPasswordResetFunction::kWindow);
    EXPECT_EQ(call(u"owner@shop.iq"_s), QString());
}

} // namespace
} // namespace norvale::test
