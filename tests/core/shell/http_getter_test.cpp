/*
 * Drives NetworkHttpGetter against an embedded HTTP server with three routes: one answers with a
 * fixed body, one records the requests it receives, and one never answers. The first two tests run
 * on the system clock, since a real local exchange ends them. The last test gives the getter a
 * fake clock, so its ten second limit passes without ten seconds of waiting. Each test builds its
 * own ServerFixture, so recorded requests do not carry over.
 */
#include "shell_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_http_server.h"
#include "core/shell/http_getter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

struct ServerFixture {
    EmbeddedHttpServer server;
    FakeClock stalled;  // never advanced: a request routed to it never gets its answer
    QList<EmbeddedHttpRequest> seen;

    ServerFixture()
    {
        server.addRoute("/version.json", [](EmbeddedHttpRequest) -> QCoro::Task<EmbeddedHttpResponse> {
            EmbeddedHttpResponse r;
            r.body = R"({"version":"2.0.0"})";
            co_return r;
        });
        // The handler appends to this fixture's list, so the fixture must stay at one address
        // while the server runs.
        server.addRoute("/echo", [this](EmbeddedHttpRequest request) -> QCoro::Task<EmbeddedHttpResponse> {
            seen.append(request);
            co_return EmbeddedHttpResponse{};
        });
        server.addRoute("/slow", [this](EmbeddedHttpRequest) -> QCoro::Task<EmbeddedHttpResponse> {
            // This sleeps on the fixture's own clock, not on the one the abort test advances, so
            // driving the getter to its limit cannot release the answer.
            co_await stalled.sleep(1h);
            co_return EmbeddedHttpResponse{};
        });
        server.listen();
    }
    QUrl url(const QString &path) const { return QUrl(server.baseUrl().toString() + path); }
};

} // namespace

TEST(NetworkHttpGetterTest, AnswersAndStatuses)
{
    ServerFixture s;
    NetworkHttpGetter getter(Clock::system(), 10s);
    const HttpResponse ok = norvale::waitFor(getter.get(s.url(u"/version.json"_s)));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray(R"({"version":"2.0.0"})"));
    EXPECT_EQ(norvale::waitFor(getter.get(s.url(u"/missing"_s))).status, 404);
}

TEST(NetworkHttpGetterTest, RequestHeadersReachTheServerAsGiven)
{
    ServerFixture s;
    NetworkHttpGetter getter(Clock::system(), 10s);
    const HttpHeaders headers{{"User-Agent", "Norvale/1.0 (POS System)"}, {"Accept-Language", "ar"}};
    EXPECT_EQ(norvale::waitFor(getter.getWithHeaders(s.url(u"/echo"_s), headers)).status, 200);
    EXPECT_EQ(norvale::waitFor(getter.get(s.url(u"/echo"_s))).status, 200);
    // ASSERT rather than EXPECT: the lines below index both entries and must not run on a shorter
    // list.
    ASSERT_EQ(s.seen.size(), 2);
    EXPECT_EQ(s.seen[0].header("user-agent"), QByteArray("Norvale/1.0 (POS System)"));
    EXPECT_EQ(s.seen[0].header("Accept-Language"), QByteArray("ar"));
    // The second request went through the same getter without headers, which shows that one call's
    // headers do not stick to the next.
    EXPECT_NE(s.seen[1].header("User-Agent"), QByteArray("Norvale/1.0 (POS System)"));
}

TEST(NetworkHttpGetterTest, ARequestWithoutAnswerIsAbortedAtItsLimit)
{
    ServerFixture s;
    FakeClock clock;
    NetworkHttpGetter getter(clock, 10s);
    QString code;
    // Everything comes in as parameters, which the coroutine frame keeps across suspension;
    // captures would live in the temporary closure instead. If nothing is thrown, code stays empty
    // and the comparison below fails.
    test::drive([](NetworkHttpGetter &g, QUrl url, QString &out) -> QCoro::Task<void> {
        try {
            co_await g.get(url);
        } catch (const AppError &e) {
            out = e.code();
        }
    }(getter, s.url(u"/slow"_s), code), clock);
    EXPECT_EQ(code, u"deadline-exceeded"_s);
}
