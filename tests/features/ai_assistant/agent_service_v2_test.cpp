// The assistant's client of "aiChat" against a loopback server that answers canned statuses and
// bodies, with the time-out and the retry on the fake clock.

#include "features/ai_assistant/data/agent_service_v2.h"

#include "core/base/async.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "support/loopback_http_server.h"
#include "support/running_task.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// A signed-in account (or none) whose token the test sets.
class ScriptedAuth final : public CloudAuth {
public:
    // The user and the token vary separately: without a user nobody is signed in, while an empty
    // token stands for an account that cannot sign its request.
    std::optional<CloudUser> user = CloudUser{u"owner-1"_s, u"owner@shop.iq"_s, false, {}};
    QString token = u"token-1"_s;

    std::optional<CloudUser> currentUser() const override { return user; }
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString, QString) override { co_return none(); }
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString, QString) override { co_return none(); }
    QCoro::Task<CloudUserCredential> signInAnonymously() override { co_return none(); }
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString) override { co_return none(); }
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString) override { co_return QStringList(); }
    QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString) override { co_return none(); }
    QCoro::Task<void> sendPasswordResetEmail(QString, QString) override { co_return; }
    // The argument is ignored; the answer is whatever `token` holds at the time of the call, empty
    // included.
    QCoro::Task<IdTokenResult> getIdTokenResult(bool) override
    {
        IdTokenResult result;
        result.token = token;
        co_return result;
    }
    QCoro::Task<void> signOut() override { co_return; }

private:
    // The return type only lets the sign-in overrides compile. As they are coroutines, the
    // exception reaches whoever awaits the task.
    static CloudUserCredential none() { throw AppError(u"not used"_s); }
};

EmbeddedHttpResponse reply(int status, const char *body)
{
    return LoopbackHttpServer::answer(status, QByteArray(body));
}

struct Expected {
    QString text;
    QStringList tools;
};
// `prefixOnly` is for messages that end in a reason taken from the network layer, whose wording
// the test does not fix.
struct Failed {
    QString code;
    QString message;  // a prefix when `prefixOnly`
    bool prefixOnly = false;
};

// One row of the table: what the server answers, how the account differs, how the clock moves and
// how the turn ends. A row fills either `expected` or `failed`, and the test fails when the turn
// ends the other way.
struct Case {
    // Free text for failure messages. The registered test name is built from the index instead,
    // since GoogleTest allows no spaces there.
    const char *name;
    QList<EmbeddedHttpResponse> answers;     // empty: the server never answers
    // An empty function leaves the account signed in with its default token.
    std::function<void(ScriptedAuth &)> account;
    bool refusing = false;                   // nothing listens at the address
    // Steps of the fake clock: once the client's next timer falls due in `due`, advance by
    // `advance` and expect `requests` requests by then.
    struct Step {
        qint64 due;
        std::chrono::milliseconds advance;
        int requests;
    };
    std::vector<Step> clockSteps;
    std::optional<Expected> expected;
    std::optional<Failed> failed;
    int requests = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class AgentServiceV2Test : public ::testing::TestWithParam<Case> {
protected:
    FakeClock clock;
    ScriptedAuth auth;
    QNetworkAccessManager network;
};

TEST_P(AgentServiceV2Test, OneTurn)
{
    const Case &c = GetParam();
    LoopbackHttpServer server;
    // Returning no response leaves the request open, so only the client's own time-out can end the
    // turn.
    if (c.answers.isEmpty())
        server.setHandler([](const EmbeddedHttpRequest &, int) { return std::nullopt; });
    else
        server.answerInTurn(c.answers);
    // The account has to be changed before the turn starts, because the user and token are read
    // while it runs.
    if (c.account)
        c.account(auth);
    const QUrl base = c.refusing ? LoopbackHttpServer::refusingUrl() : server.baseUrl();
    AgentServiceV2 service({&auth, &network, &clock, QUrl(base.toString() + u"/norvale/europe-west3"_s)});

    // The turn is held as a running task and not awaited here, since the loop below must move the
    // clock while it is still open.
    RunningTask<AgentChatResult> turn(service.sendMessage(u"shop-1"_s, u"هلو"_s, {}, u"req-1"_s));
    // The 500 row shows the pattern: the timer is due in 900 ms, 899 ms pass and the count is
    // still 1, then the last millisecond brings the second request. Two steps pin the delay from
    // both sides.
    for (const Case::Step &step : c.clockSteps) {
        // The timer is set only after network events have been handled. Advancing before it exists
        // would use up fake time that the timer never sees, so the due time is awaited first.
        ASSERT_TRUE(processEventsUntil([&] { return clock.millisUntilNext() == step.due; }))
            << c.name << ": next timer in " << clock.millisUntilNext() << " ms, not " << step.due;
        clock.advance(step.advance);
        ASSERT_TRUE(processEventsUntil([&] { return int(server.requests().size()) == step.requests || turn.finished(); }));
        // The condition is never true, so events run for the full 30 ms of real time. When a step
        // expects no new request, the wait above ends at once, and this pause gives an early retry
        // the time to show up.
        processEventsUntil([] { return false; }, 30ms);
        EXPECT_EQ(server.requests().size(), step.requests) << c.name << " after " << step.advance.count() << " ms";
    }
    // `result` rethrows what ended the turn. An exception other than `FunctionsError` is not
    // caught here and fails the test.
    try {
        const AgentChatResult result = turn.result();
        // ASSERT leaves the function, so `expected` is dereferenced below only when it holds a
        // value.
        ASSERT_TRUE(c.expected) << c.name << " answered " << result.text.toStdString();
        EXPECT_EQ(result.text, c.expected->text) << c.name;
        QStringList tools;
        for (const PendingAction &action : result.pendingActions) {
            tools.append(action.tool);
            // The actions in the table carry no arguments, which must read as an empty map.
            EXPECT_TRUE(action.args.isEmpty()) << c.name;
        }
        EXPECT_EQ(tools, c.expected->tools) << c.name;
        EXPECT_FALSE(result.parsedInvoice) << c.name;
        EXPECT_FALSE(result.quota) << c.name;
    } catch (const FunctionsError &error) {
        ASSERT_TRUE(c.failed) << c.name << " failed " << error.code().toStdString();
        EXPECT_EQ(error.code(), c.failed->code) << c.name;
        if (c.failed->prefixOnly) {
            EXPECT_TRUE(error.message().startsWith(c.failed->message)) << c.name << ": " << error.message().toStdString();
            // The prefix alone is not enough; some reason has to follow it.
            EXPECT_GT(error.message().size(), c.failed->message.size()) << c.name << ": the reason is missing";
        } else {
            EXPECT_EQ(error.message(), c.failed->message) << c.name;
        }
    }
    // The refusing address is not this server's, so its request count says nothing about the
    // attempts made.
    if (!c.refusing) {
        EXPECT_EQ(server.requests().size(), c.requests) << c.name;
    }
    // Every request of a turn carries the turn's body as written, so the same request id.
    for (const EmbeddedHttpRequest &request : server.requests()) {
        EXPECT_EQ(request.encodedPath, "/norvale/europe-west3/aiChat") << c.name;
        EXPECT_EQ(request.header("Authorization"), "Bearer token-1") << c.name;
        // The bytes are compared with a body built from the same arguments, so a retry that made a
        // new request id would fail here.
        EXPECT_EQ(request.body, AgentServiceV2::requestBody(u"shop-1"_s, u"هلو"_s, {}, u"req-1"_s, {}, {}, {}, {}))
            << c.name;
    }
}

// The token stays set, so the failure comes from the missing user alone.
const auto signedOut = [](ScriptedAuth &a) { a.user.reset(); };
const auto emptyToken = [](ScriptedAuth &a) { a.token.clear(); };

// Without a `result` member the whole object is the answer. A `pendingActions` list, even an empty
// one, switches off the single `pendingAction`. An empty error message is replaced by one naming
// the HTTP status. A 500 and a refused connection are tried again after 900 ms, but a 429 and a
// time-out are not: after 125,000 ms the count is still 1. A missing user or token ends the turn
// before a request is sent, hence the count of 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, AgentServiceV2Test,
    ::testing::Values(
        Case{"result member", {reply(200, R"({"result": {"text": "مرحبا"}})")}, {}, false, {}, Expected{u"مرحبا"_s, {}}},
        Case{"whole object", {reply(200, R"({"text": "x"})")}, {}, false, {}, Expected{u"x"_s, {}}},
        Case{"action list skips non-objects",
             {reply(200, R"({"result": {"pendingActions": [1, {"tool": "addClient"}]}})")}, {}, false, {},
             Expected{QString(), {u"addClient"_s}}},
        Case{"single action only without a list",
             {reply(200, R"({"result": {"pendingActions": [], "pendingAction": {"tool": "addProduct"}}})")}, {}, false,
             {}, Expected{QString(), {}}},
        Case{"429 not retried",
             {reply(429, R"({"error": {"status": "RESOURCE_EXHAUSTED", "message": ""}})")}, {}, false, {}, std::nullopt,
             Failed{cloud_codes::resourceExhausted, u"فشل الطلب (HTTP 429)"_s}},
        Case{"500 retried once after 900 ms",
             {LoopbackHttpServer::answer(500, "oops", "text/plain")}, {}, false, {{900, 899ms, 1}, {1, 1ms, 2}}, std::nullopt,
             Failed{cloud_codes::internal, u"oops"_s}, 2},
        Case{"200 with an empty body", {reply(200, "")}, {}, false, {}, std::nullopt,
             Failed{u"unknown"_s, u"رد غير صالح من الخادم"_s}},
        Case{"nobody signed in", {reply(200, "{}")}, signedOut, false, {}, std::nullopt,
             Failed{cloud_codes::unauthenticated, u"يجب تسجيل الدخول"_s}, 0},
        Case{"empty token", {reply(200, "{}")}, emptyToken, false, {}, std::nullopt,
             Failed{cloud_codes::unauthenticated, u"تعذّر التحقق من تسجيل الدخول"_s}, 0},
        Case{"no answer within 125 s", {}, {}, false, {{125'000, 124'999ms, 1}, {1, 1ms, 1}}, std::nullopt,
             Failed{cloud_codes::deadlineExceeded, u"انتهى الوقت قبل وصول الرد"_s}, 1},
        Case{"connection refused, retried once", {reply(200, "{}")}, {}, true, {{900, 900ms, 0}}, std::nullopt,
             Failed{cloud_codes::unavailable, u"تعذّر الاتصال: "_s, true}, 0}),
    [](const ::testing::TestParamInfo<Case> &param) { return "case" + std::to_string(param.index); });

TEST(AgentServiceV2BodyTest, TheBodyKeepsTheProtocolsKeyOrderAndSendsMediaOnlyWhenGiven)
{
    // The quotes in the second text must come out escaped, while Arabic letters stay as plain
    // UTF-8.
    const QList<AgentHistoryEntry> history{{u"user"_s, u"شكد بعت؟"_s}, {u"model"_s, u"10 \"قطع\""_s}};
    // The comparison is by bytes, so key order counts. A QJsonObject would sort its keys and put
    // `history` before `message`, so the body cannot simply be written from one.
    EXPECT_EQ(AgentServiceV2::requestBody(u"s1"_s, u"هلو"_s, history, u"r1"_s, {}, {}, {}, {}),
              QByteArray(R"({"data":{"shopId":"s1","message":"هلو","history":[{"role":"user","text":"شكد بعت؟"},)"
                         R"({"role":"model","text":"10 \"قطع\""}],"requestId":"r1"}})"));
    // An empty message is still sent as an empty string, unlike absent media. The slashes of the
    // image data stay unescaped.
    EXPECT_EQ(AgentServiceV2::requestBody(u"s1"_s, QString(), {}, u"r2"_s, u"QUJD"_s, u"audio/wav"_s, u"/9j/"_s,
                                          u"image/jpeg"_s),
              QByteArray(R"({"data":{"shopId":"s1","message":"","history":[],"requestId":"r2","audioBase64":"QUJD",)"
                         R"("audioMime":"audio/wav","imageBase64":"/9j/","imageMime":"image/jpeg"}})"));
    // A media type without data is left out together with its key, and a PDF travels under the
    // image keys.
    EXPECT_EQ(AgentServiceV2::requestBody(u"s1"_s, QString(), {}, u"r3"_s, {}, u"audio/wav"_s, u"JVBE"_s,
                                          u"application/pdf"_s),
              QByteArray(R"({"data":{"shopId":"s1","message":"","history":[],"requestId":"r3","imageBase64":"JVBE",)"
                         R"("imageMime":"application/pdf"}})"));
}

TEST(AgentServiceV2BodyTest, StatusNamesBecomeCodesAndBareStatusesFollowTheTable)
{
    // A status name wins over the HTTP number: DEADLINE_EXCEEDED with 500 is a passed deadline,
    // not an internal error. With no name the number decides; 502 counts as internal, while 302
    // has no entry and gives "unknown".
    const std::vector<std::tuple<QString, int, QString>> cases{
        {u"RESOURCE_EXHAUSTED"_s, 429, cloud_codes::resourceExhausted}, {u"DEADLINE_EXCEEDED"_s, 500, cloud_codes::deadlineExceeded},
        {QString(), 400, cloud_codes::invalidArgument}, {QString(), 401, cloud_codes::unauthenticated},
        {QString(), 403, cloud_codes::permissionDenied}, {QString(), 404, cloud_codes::notFound},
        {QString(), 409, cloud_codes::aborted},         {QString(), 429, cloud_codes::resourceExhausted},
        {QString(), 499, cloud_codes::cancelled},       {QString(), 503, cloud_codes::unavailable},
        {QString(), 504, cloud_codes::deadlineExceeded}, {QString(), 502, cloud_codes::internal},
        {QString(), 302, u"unknown"_s},
    };
    for (const auto &[status, http, code] : cases)
        EXPECT_EQ(AgentServiceV2::_gRpcStatusToCode(status, http), code) << status.toStdString() << " " << http;
}

// The token is asked of the sign-in client for every turn, which renews an expired one: a chat
// left open past the token's hour still signs its turns.
TEST(AgentServiceV2TokenTest, AnExpiredTokenIsRenewedBeforeTheRequest)
{
    // Declared before the cloud and so destroyed after it, which keeps the data folder in place as
    // long as the backend may use it.
    TempDir folder;
    FakeClock clock;
    // The backend and the service share one fake clock, so advancing it ages the token for both.
    EmbeddedCloud cloud(EmbeddedCloud::Options{folder.filePath(u"data"_s), &clock});
    auto client = cloud.createClient();
    norvale::waitFor(cloud.authServer().signUp(u"owner@shop.iq"_s, u"owner-secret"_s));
    norvale::waitFor(client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));
    // Taken before the clock moves, to compare with the token that is sent later.
    const QString first = norvale::waitFor(client->auth().getIdToken());
    clock.advance(2h);

    // The server checks the token with the same backend that issued it, so the good answer can
    // only come for one still valid at the advanced time.
    LoopbackHttpServer server([&cloud](const EmbeddedHttpRequest &request, int) -> std::optional<EmbeddedHttpResponse> {
        // Drops the seven characters of "Bearer ", leaving the bare token.
        const QByteArray bearer = request.header("Authorization").mid(7);
        if (!cloud.authServer().verifyIdToken(QString::fromLatin1(bearer)))
            return reply(401, R"({"error": {"status": "UNAUTHENTICATED", "message": "expired"}})");
        return reply(200, R"({"result": {"text": "تمام"}})");
    });
    QNetworkAccessManager network;
    AgentServiceV2 service({&client->auth(), &network, &clock, server.baseUrl()});
    RunningTask<AgentChatResult> turn(service.sendMessage(u"shop-1"_s, u"هلو"_s, {}, u"req-1"_s));
    EXPECT_EQ(turn.result().text, u"تمام"_s);
    // A single request shows that the token was renewed before sending, not after a first 401.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_NE(server.requests().first().header("Authorization"), "Bearer " + first.toLatin1());
}

} // namespace
} // namespace norvale::test
