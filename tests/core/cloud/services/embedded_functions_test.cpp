/*
 * Exercises the functions server both by raw HTTP, which shows the status and the JSON envelope,
 * and through the client's functions, which shows the codes an application sees. SetUp registers
 * small functions that echo their caller, refuse, crash, answer anybody or sleep. Tests sign in
 * with a custom token that carries a shop claim, then take the client's ID token and pass it to
 * post as the bearer. Expiry and timeouts come from advancing the fixture's clock, not from
 * waiting. The last test covers the registration of a messaging handler.
 */
#include "services_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

class FunctionsTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        auto &functions = cloud->functionsServer();
        // Reads caller without a check, which holds only because a function needs a signed-in
        // caller unless it is registered otherwise, as publicPing is.
        functions.registerFunction(u"whoAmI"_s, [](std::optional<FunctionCaller> caller, QVariant data) -> QCoro::Task<QVariant> {
            co_return QVariantMap{{u"uid"_s, caller->uid},
                                  {u"shopId"_s, caller->claims.value(u"shopId"_s)},
                                  {u"echo"_s, data}};
        });
        functions.registerFunction(u"refuse"_s, [](std::optional<FunctionCaller>, QVariant) -> QCoro::Task<QVariant> {
            throw CloudError(cloud_codes::permissionDenied, u"ليس لديك صلاحية"_s);
            // Never reached, but it makes the lambda a coroutine, so the error travels in the task
            // like that of a real function.
            co_return QVariant();
        });
        functions.registerFunction(u"crash"_s, [](std::optional<FunctionCaller>, QVariant) -> QCoro::Task<QVariant> {
            // Not a CloudError, so it carries no code of its own and reaches the caller as
            // internal. Its text is there for a later test to check that it is not passed on.
            throw std::runtime_error("secret internals /home/x");
            co_return QVariant();
        });
        // The only function here that may run without a caller, so it has to test for one.
        functions.registerFunction(u"publicPing"_s, [](std::optional<FunctionCaller> caller, QVariant) -> QCoro::Task<QVariant> {
            co_return caller ? caller->uid : u"nobody"_s;
        }, /*requiresAuth=*/false);
        // The captured this is read through the lambda object, not copied into the coroutine, so
        // the registered function must stay alive while a call is suspended.
        functions.registerFunction(u"slow"_s, [this](std::optional<FunctionCaller>, QVariant) -> QCoro::Task<QVariant> {
            // Counted before the sleep, so a test can tell that the function is running before it
            // moves the clock.
            ++slowStarted;
            // Far longer than the 30 seconds the test allows, so the caller's limit is always
            // reached first.
            co_await clock.sleep(100s);
            co_return u"late"_s;
        });
    }

    void signInWithShop()
    {
        // Signs in without a password or a stored account. The claim given here comes back out of
        // the ID token as the shopId that whoAmI reports.
        const QString token = cloud->authServer().createCustomToken(u"cashier-1"_s, {{u"shopId"_s, u"s1"_s}});
        norvale::waitFor(client->auth().signInWithCustomToken(token));
    }

    HttpResult post(const QString &name, const QByteArray &body, const QByteArray &bearer)
    {
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
        // Tests for null and not for empty: an empty bearer that is not null would still send the
        // header.
        if (!bearer.isNull())
            headers.append({"Authorization", "Bearer " + bearer});
        return httpExchange("POST", QUrl(cloud->functionsBaseUrl().toString() + u'/' + name), body, headers);
    }

    static QJsonObject errorOf(const HttpResult &result)
    {
        // A body without an error gives an empty object, so a comparison with its status fails
        // cleanly.
        return QJsonDocument::fromJson(result.body).object().value(u"error"_s).toObject();
    }

    int slowStarted = 0;
};

TEST_F(FunctionsTest, TheEnvelopeCarriesDataResultAndTheVerifiedCaller)
{
    signInWithShop();
    const QString token = norvale::waitFor(client->auth().getIdToken());
    const HttpResult raw = post(u"whoAmI"_s, R"({"data":{"n":[1,2]}})", token.toLatin1());
    EXPECT_EQ(raw.status, 200);
    const QJsonObject result = QJsonDocument::fromJson(raw.body).object().value(u"result"_s).toObject();
    EXPECT_EQ(result.value(u"uid"_s).toString(), u"cashier-1"_s);
    EXPECT_EQ(result.value(u"shopId"_s).toString(), u"s1"_s);
    EXPECT_EQ(result.value(u"echo"_s).toObject().value(u"n"_s).toArray().size(), 2);

    // The platform's client gives the same through the interface.
    const QVariantMap viaClient =
        norvale::waitFor(client->functions().call(u"whoAmI"_s, QVariantMap{{u"x"_s, 5}})).toMap();
    EXPECT_EQ(viaClient.value(u"uid"_s).toString(), u"cashier-1"_s);
    EXPECT_EQ(viaClient.value(u"echo"_s).toMap().value(u"x"_s).toInt(), 5);
}

TEST_F(FunctionsTest, BadTokensAreRefusedBeforeTheFunctionRuns)
{
    signInWithShop();
    const QString token = norvale::waitFor(client->auth().getIdToken());
    QByteArray forged = token.toLatin1();
    // Alters the last character but one. In unpadded base64url the very last can hold bits that
    // decoding drops, so a change there might leave the signature as it was.
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    // Really issued by this server, but meant for signing in, so it must not pass as an ID token.
    const QString customToken = cloud->authServer().createCustomToken(u"cashier-1"_s);

    struct Case {
        const char *name;
        QByteArray bearer;  // null: no Authorization header
    };
    const std::vector<Case> cases{{"missing", QByteArray()}, {"forged", forged}, {"garbage", "not-a-token"},
                                  {"custom token", customToken.toLatin1()}};
    for (const Case &c : cases) {
        const HttpResult result = post(u"whoAmI"_s, R"({"data":null})", c.bearer);
        EXPECT_EQ(result.status, 401) << c.name;
        EXPECT_EQ(errorOf(result).value(u"status"_s).toString(), u"UNAUTHENTICATED"_s) << c.name;
    }
    // A function open to everyone still refuses a token that is present but wrong.
    EXPECT_EQ(QJsonDocument::fromJson(post(u"publicPing"_s, R"({"data":null})", QByteArray()).body)
                  .object().value(u"result"_s).toString(), u"nobody"_s);
    EXPECT_EQ(post(u"publicPing"_s, R"({"data":null})", forged).status, 401);
}

TEST_F(FunctionsTest, ATokenPastItsExpiryIsRefused)
{
    signInWithShop();
    const QByteArray token = norvale::waitFor(client->auth().getIdToken()).toLatin1();
    EXPECT_EQ(post(u"whoAmI"_s, R"({"data":1})", token).status, 200);
    // The same token that was accepted just before is refused once 3600 seconds have gone by, with
    // nothing else changed.
    clock.advance(3600s);
    EXPECT_EQ(post(u"whoAmI"_s, R"({"data":1})", token).status, 401);
    // The client renews its expired token by itself.
    EXPECT_EQ(norvale::waitFor(client->functions().call(u"whoAmI"_s, 1)).toMap().value(u"uid"_s).toString(), u"cashier-1"_s);
}

TEST_F(FunctionsTest, ErrorsReachTheCallerWithTheirCodes)
{
    signInWithShop();
    struct Case {
        QString function;
        QString code;
        int http;
        QString status;
    };
    const std::vector<Case> cases{
        {u"refuse"_s, cloud_codes::permissionDenied, 403, u"PERMISSION_DENIED"_s},
        {u"noSuchFunction"_s, cloud_codes::notFound, 404, u"NOT_FOUND"_s},
        {u"crash"_s, cloud_codes::internal, 500, u"INTERNAL"_s},
    };
    const QByteArray token = norvale::waitFor(client->auth().getIdToken()).toLatin1();
    // Each function is called twice, once raw for the HTTP status and once through the client for
    // the code it makes of it.
    for (const Case &c : cases) {
        const HttpResult raw = post(c.function, R"({"data":{}})", token);
        EXPECT_EQ(raw.status, c.http) << c.function.toStdString();
        EXPECT_EQ(errorOf(raw).value(u"status"_s).toString(), c.status) << c.function.toStdString();
        try {
            norvale::waitFor(client->functions().call(c.function, QVariantMap()));
            // Without this, a call that returned normally would skip the catch and pass unchecked.
            ADD_FAILURE() << "no error from " << c.function.toStdString();
        } catch (const FunctionsError &error) {
            EXPECT_EQ(error.code(), c.code) << c.function.toStdString();
            if (c.function == u"refuse") {
                EXPECT_EQ(error.message(), u"ليس لديك صلاحية"_s);
            }
            // A deliberate refusal arrives word for word, while the text of an unexpected
            // exception must stay on the server.
            if (c.function == u"crash") {
                EXPECT_FALSE(error.message().contains(u"secret"_s));
            }
        }
    }
}

TEST_F(FunctionsTest, MalformedRequestsAreRefused)
{
    signInWithShop();
    const QByteArray token = norvale::waitFor(client->auth().getIdToken()).toLatin1();
    // In turn: no JSON, JSON that is not an object, an object without data, and data beside an
    // unknown member. The token is good, so the 400 is about the body.
    for (const QByteArray &body : {QByteArray("not json"), QByteArray("[1]"), QByteArray(R"({"args":1})"),
                                   QByteArray(R"({"data":1,"extra":2})")}) {
        const HttpResult result = post(u"whoAmI"_s, body, token);
        EXPECT_EQ(result.status, 400) << body.toStdString();
        EXPECT_EQ(errorOf(result).value(u"status"_s).toString(), u"INVALID_ARGUMENT"_s);
    }
    // Sends no token and still gets 400 rather than 401, so the wrong method is noticed before the
    // missing account.
    const HttpResult get = httpExchange("GET", QUrl(cloud->functionsBaseUrl().toString() + u"/whoAmI"_s));
    EXPECT_EQ(get.status, 400);
}

TEST_F(FunctionsTest, OfflineFailsAtOnceAndASlowFunctionTimesOutOnTheClock)
{
    signInWithShop();
    client->setOffline(true);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->functions().call(u"whoAmI"_s, 1)); }), cloud_codes::unavailable);
    client->setOffline(false);

    // Keeps the call under way without blocking, because the test has to move the clock while it
    // is pending.
    Running<QVariant> call(client->functions().call(u"slow"_s, 1, 30s));
    // The request crosses loopback first, so the clock must wait until the function has begun.
    ASSERT_TRUE(processEventsUntil([&] { return slowStarted == 1; }));
    clock.advance(29s);
    drainEvents();
    // At 29 of 30 seconds the call must still be open, and the events were drained so that an
    // early timeout would show. One more second reaches the limit exactly.
    EXPECT_FALSE(call.finished());
    clock.advance(1s);
    EXPECT_EQ(errorCodeOf([&] { call.result(); }), cloud_codes::deadlineExceeded);
}

TEST_F(FunctionsTest, MessagingRegistrationKeepsTheHandlerAndReportsFailures)
{
    auto &messaging = client->messaging();
    client->setOffline(true);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(messaging.registerBackgroundHandler([](const QVariantMap &) {})); }),
              cloud_codes::unavailable);
    client->setOffline(false);
    // Stays in force until it is cleared with nullopt below.
    messaging.setRegistrationFailure(cloud_codes::internal);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(messaging.registerBackgroundHandler([](const QVariantMap &) {})); }),
              cloud_codes::internal);
    // Neither failed attempt, offline or refused, may leave its handler behind.
    EXPECT_FALSE(messaging.hasBackgroundHandler());
    messaging.setRegistrationFailure(std::nullopt);
    norvale::waitFor(messaging.registerBackgroundHandler([](const QVariantMap &) {}));
    EXPECT_TRUE(messaging.hasBackgroundHandler());
}

} // namespace
} // namespace norvale::test
