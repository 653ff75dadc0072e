/*
 * Calls CallableFunctionHelper over HTTP on loopback against an embedded cloud and checks both
 * what was sent and what came back. Tests sign in, set the scripted answer, then make a call; the
 * "/scripted/" route records the request and replies from fixture state, so that state must be set
 * before the call. Other tests aim the same helper at the cloud's own functions host or at an
 * address that can't answer. One fake clock serves the cloud and the helper, so time-outs and
 * token age move only when a test advances it.
 */
#include "shared/services/callable_function_helper.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// A functions host that answers what the test scripts and records what it was sent.
class CallableFunctionHelperTest : public ::testing::Test {
protected:
    // Builds the cloud first, then the client made from it, then two ways to answer: a scripted
    // route that says what the test tells it, and a registered function that checks the caller's
    // claims.
    void SetUp() override
    {
        EmbeddedCloud::Options options;
        options.dataFolder = folder.filePath(u"data"_s);
        options.clock = &clock;
        cloud = std::make_unique<EmbeddedCloud>(options);
        client = cloud->createClient();
        cloud->httpServer().addRoute("/scripted/", [this](EmbeddedHttpRequest request) -> QCoro::Task<EmbeddedHttpResponse> {
            // Recorded before the possible wait, so a test can see that the request arrived while
            // the answer is still held back.
            received.append(request);
            // The wait runs on the fake clock. A test that advances it by 10 seconds in all never
            // reaches the 24 hours, so the caller gets no answer.
            if (hang)
                co_await clock.sleep(24h);
            co_return scripted;
        });
        cloud->functionsServer().registerFunction(u"exportUserData"_s,
            [](std::optional<FunctionCaller> caller, QVariant data) -> QCoro::Task<QVariant> {
                // An argument map without shopId gives an invalid QVariant, which differs from the
                // claim "s1". Such a call is therefore denied just like one naming another shop.
                if (data.toMap().value(u"shopId"_s) != caller->claims.value(u"shopId"_s))
                    throw CloudError(cloud_codes::permissionDenied, u"not your shop"_s);
                co_return QVariantMap{{u"downloadUrl"_s, u"http://127.0.0.1/export.zip"_s}};
            });
    }

    // The helper is given addresses of fixture members, so it must not outlive the test that asked
    // for it.
    CallableFunctionHelper helperAt(const QUrl &baseUrl)
    {
        return CallableFunctionHelper({&client->auth(), &network, &clock, baseUrl});
    }
    // The function name is added after this base, so a call to "fn" is requested as /scripted/fn
    // and lands on the recording route.
    CallableFunctionHelper scriptedHelper()
    {
        return helperAt(QUrl(cloud->httpServer().baseUrl().toString() + u"/scripted"_s));
    }

    // Puts the claim shopId = "s1" into the custom token; exportUserData compares its argument
    // with exactly this claim.
    void signIn()
    {
        const QString token = cloud->authServer().createCustomToken(u"owner-1"_s, {{u"shopId"_s, u"s1"_s}});
        norvale::waitFor(client->auth().signInWithCustomToken(token));
    }

    // The answer stays in place for every later request until the next script() call replaces it.
    void script(int status, QByteArray body, QByteArray contentType = "application/json")
    {
        scripted.status = status;
        scripted.body = std::move(body);
        scripted.contentType = std::move(contentType);
    }

    // The code and message of the FunctionsError a call throws.
    std::pair<QString, QString> failureOf(const CallableFunctionHelper &helper, const QString &name = u"fn"_s)
    {
        try {
            norvale::waitFor(helper.call({{u"a"_s, 1}}, name, u"Test"_s));
        } catch (const FunctionsError &error) {
            return {error.code(), error.message()};
        }
        // A call that succeeds ends here with two empty strings, so a test expecting an error code
        // fails on the comparison. Exceptions other than FunctionsError pass through to the test.
        return {};
    }

    // Members are destroyed in reverse order: the client goes before the cloud that made it, and
    // the cloud before the clock and folder it was given. Keep this order when adding members.
    TempDir folder;
    FakeClock clock;
    QNetworkAccessManager network;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    QList<EmbeddedHttpRequest> received;
    EmbeddedHttpResponse scripted;
    bool hang = false;
};

TEST_F(CallableFunctionHelperTest, SendsTheEnvelopeWithTheBearerTokenAndReturnsTheResultMap)
{
    signIn();
    script(200, R"({"result":{"downloadUrl":"http://x/y.zip","count":3}})");
    const QVariantMap result =
        norvale::waitFor(scriptedHelper().call({{u"shopId"_s, u"s1"_s}}, u"exportUserData"_s, u"SettingsScreen.export"_s));
    EXPECT_EQ(result.value(u"downloadUrl"_s).toString(), u"http://x/y.zip"_s);
    EXPECT_EQ(result.value(u"count"_s).toInt(), 3);

    ASSERT_EQ(received.size(), 1);
    const EmbeddedHttpRequest &sent = received.first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.encodedPath, "/scripted/exportUserData");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // Nothing advances the clock between the call and this line, so the token asked for here must
    // equal the one the helper sent.
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + norvale::waitFor(client->auth().getIdToken()).toLatin1());
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    // Comparing the whole key list also proves that the envelope carries nothing beside "data".
    EXPECT_EQ(body.keys(), QStringList{u"data"_s});
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"shopId"_s).toString(), u"s1"_s);
}

// A result that isn't an object is wrapped under "value", so 42 becomes {"value": 42} and a
// missing result becomes a null value. Error statuses are brought to lower case with hyphens:
// PERMISSION_DENIED is expected as permission-denied. Only status 200 counts as success.
TEST_F(CallableFunctionHelperTest, AnswersBecomeResultsOrErrorsAsTheProtocolSays)
{
    signIn();
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        // Decides which branch of the loop runs; code and message are looked at only when this is
        // empty.
        std::optional<QVariantMap> result;  // none: the call fails with code and message
        QString code;
        QString message;
    };
    // Expected whenever an error answer brings no message of its own, be it JSON without one or an
    // HTML page.
    const QString serverError = u"صار خطأ في الخادم — حاول مرة ثانية"_s;
    const std::vector<Case> cases{
        {"result is an object", 200, R"({"result":{"k":"v"}})", QVariantMap{{u"k"_s, u"v"_s}}, {}, {}},
        {"result is a number", 200, R"({"result":42})", QVariantMap{{u"value"_s, 42}}, {}, {}},
        {"result is a list", 200, R"({"result":[1]})", QVariantMap{{u"value"_s, QVariantList{1}}}, {}, {}},
        {"no result", 200, R"({"other":1})", QVariantMap{{u"value"_s, QVariant()}}, {}, {}},
        {"error with status and message", 400, R"({"error":{"status":"invalid-argument","message":"رقم غير صالح"}})",
         std::nullopt, u"invalid-argument"_s, u"رقم غير صالح"_s},
        {"canonical status", 403, R"({"error":{"status":"PERMISSION_DENIED","message":"no"}})", std::nullopt,
         u"permission-denied"_s, u"no"_s},
        {"status that is not a text", 500, R"({"error":{"status":13,"message":"m"}})", std::nullopt, u"unknown"_s, u"m"_s},
        {"error without message", 500, R"({"error":{"status":"INTERNAL"}})", std::nullopt, u"internal"_s, serverError},
        {"403 with HTML", 403, "<html>Forbidden</html>", std::nullopt, u"unknown"_s, serverError},
        {"201 is not success", 201, R"({"result":{"k":"v"}})", std::nullopt, u"unknown"_s, serverError},
        {"200 not JSON", 200, "OK", std::nullopt, u"internal"_s, u"استجابة غير صالحة من الخادم"_s},
        {"200 JSON list", 200, "[1,2]", std::nullopt, u"internal"_s, u"استجابة غير صالحة من الخادم"_s},
    };
    const CallableFunctionHelper helper = scriptedHelper();
    for (const Case &c : cases) {
        // A body starting with '<' is sent as HTML, as a proxy's error page would be; the others
        // claim to be JSON even when they aren't, like "OK".
        script(c.status, c.body, c.body.startsWith('<') ? "text/html" : "application/json");
        if (c.result) {
            EXPECT_EQ(norvale::waitFor(helper.call({}, u"fn"_s, u"Test"_s)), *c.result) << c.name;
        } else {
            const auto [code, message] = failureOf(helper);
            EXPECT_EQ(code.toStdString(), c.code.toStdString()) << c.name;
            EXPECT_EQ(message.toStdString(), c.message.toStdString()) << c.name;
        }
    }
}

// The empty request list shows that the sign-in check comes before any network traffic.
TEST_F(CallableFunctionHelperTest, SignedOutFailsAtOnceAndSendsNothing)
{
    const auto [code, message] = failureOf(scriptedHelper());
    EXPECT_EQ(code, cloud_codes::unauthenticated);
    EXPECT_EQ(message, u"يجب تسجيل الدخول أولاً"_s);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(CallableFunctionHelperTest, NoAnswerWithinTheTimeOutIsUnavailable)
{
    signIn();
    hang = true;
    const CallableFunctionHelper helper = scriptedHelper();
    std::optional<std::pair<QString, QString>> failure;
    // The captures live in the closure and not in the coroutine, so the lambda has a name and
    // lasts until the test ends, past the detached call.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await helper.call({}, u"fn"_s, u"Test"_s, 10s);
        } catch (const FunctionsError &error) {
            failure.emplace(error.code(), error.message());
        }
    };
    startDetached(run(), u"test call"_s);
    // The clock may move only after the request has arrived; otherwise the time-out would not be
    // measured on a call already waiting for its answer.
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1; }));
    // 9 of the 10 seconds pass and the events are drained, so a time-out that fires early would
    // show up here. One more second reaches the limit exactly.
    clock.advance(9s);
    drainEvents();
    EXPECT_FALSE(failure.has_value());
    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->first, cloud_codes::unavailable);
    EXPECT_EQ(failure->second, u"تعذّر الاتصال بالخادم — حاول مرة ثانية"_s);
}

TEST_F(CallableFunctionHelperTest, ConnectionFailuresAndUnencodableArgumentsAreUnavailable)
{
    signIn();
    // Nothing listens on the discard port of loopback.
    EXPECT_EQ(failureOf(helperAt(QUrl(u"http://127.0.0.1:9/fns"_s))).first, cloud_codes::unavailable);
    // An empty base URL must end in the same error code as a refused connection, not in another
    // kind of exception.
    EXPECT_EQ(failureOf(helperAt(QUrl())).first, cloud_codes::unavailable);
    try {
        // QSize has no JSON form, so the call has to fail while encoding; the empty request list
        // below confirms that nothing went out.
        norvale::waitFor(scriptedHelper().call({{u"when"_s, QVariant::fromValue(QSize(1, 2))}}, u"fn"_s, u"Test"_s));
        ADD_FAILURE() << "an argument JSON can't carry was sent";
    } catch (const FunctionsError &error) {
        EXPECT_EQ(error.code(), cloud_codes::unavailable);
    }
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(CallableFunctionHelperTest, WorksAgainstTheEmbeddedFunctionsAndRenewsAnExpiredToken)
{
    signIn();
    const CallableFunctionHelper helper = helperAt(cloud->functionsBaseUrl());
    EXPECT_EQ(norvale::waitFor(helper.call({{u"shopId"_s, u"s1"_s}}, u"exportUserData"_s, u"Test"_s))
                  .value(u"downloadUrl"_s).toString(), u"http://127.0.0.1/export.zip"_s);
    EXPECT_EQ(failureOf(helper, u"exportUserData"_s).first, cloud_codes::permissionDenied);  // {"a":1} names no shop
    EXPECT_EQ(failureOf(helper, u"noSuchFunction"_s).first, cloud_codes::notFound);
    // SetUp doesn't register aiChat, yet the answer isn't notFound: the embedded host brings this
    // function along and rejects the argument itself.
    EXPECT_EQ(failureOf(helper, u"aiChat"_s).first, cloud_codes::invalidArgument);  // {"a":1} is not a turn
    // Two hours pass without a new signIn, and the same helper must still get its answer: a map
    // with the single key downloadUrl.
    clock.advance(2h);
    EXPECT_EQ(norvale::waitFor(helper.call({{u"shopId"_s, u"s1"_s}}, u"exportUserData"_s, u"Test"_s)).size(), 1);
}

} // namespace
} // namespace norvale::test
