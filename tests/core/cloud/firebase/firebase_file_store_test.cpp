// The file store and the callable functions of the Firebase backend against a loopback HTTP fake
// of the Storage "/v0" and callable endpoints: no Storage emulator runs offline, and a function
// lives at whatever address a deployment names. The fake records what reaches it and answers as
// each case says.

#include "../cloud_test_fixture.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/callable_functions_client.h"
#include "core/cloud/embedded/embedded_http_server.h"
#include "core/cloud/firebase/firebase_file_store.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/network/connectivity_monitor.h"
#include "support/fake_cloud_auth.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// Answers the queued responses in order (404 once they run out) and keeps every request.
class FakeEndpoint {
public:
    // The route "/" takes every path the tests call. The handler keeps the request before it looks
    // for an answer, so one that gets the 404 is counted too. It captures this, so the object must
    // stay where it was built.
    FakeEndpoint()
    {
        m_server.addRoute("/", [this](EmbeddedHttpRequest request) -> QCoro::Task<EmbeddedHttpResponse> {
            requests.push_back(std::move(request));
            if (m_answers.empty())
                co_return EmbeddedHttpResponse{404, "text/plain", "no answer queued", {}};
            EmbeddedHttpResponse answer = m_answers.front();
            m_answers.pop_front();
            co_return answer;
        });
        m_port = m_server.listen();
    }

    void answer(int status, const QJsonObject &body) { m_answers.push_back(EmbeddedHttpResponse::json(status, body)); }
    void answer(int status, QByteArray body, QByteArray contentType = "application/octet-stream")
    {
        m_answers.push_back(EmbeddedHttpResponse{status, std::move(contentType), std::move(body), {}});
    }
    // Host and port without a scheme, the form in which storageEmulatorHost takes it; the
    // functions fixture puts the scheme in front itself.
    QString host() const { return u"127.0.0.1:"_s + QString::number(m_port); }

    // In order of arrival: back() is the request just made, and an unchanged size proves that
    // nothing was sent.
    std::vector<EmbeddedHttpRequest> requests;

private:
    EmbeddedHttpServer m_server;
    std::deque<EmbeddedHttpResponse> m_answers;
    quint16 m_port = 0;
};

// The size is a string, as the Storage service sends it, and must come out as the number 4. Two
// download tokens show that the first one is used.
const QJsonObject kLogoMetadata{{u"name"_s, u"shops/s1/logo/a b.png"_s},
                                {u"contentType"_s, u"image/png"_s},
                                {u"size"_s, u"4"_s},
                                {u"updated"_s, u"2026-05-01T10:00:00.123Z"_s},
                                {u"downloadTokens"_s, u"tok-1,tok-2"_s}};
const QString kLogo = u"shops/s1/logo/a b.png"_s;
// Each slash of the path becomes %2F and the space %20, so the whole object path is one segment.
// The bucket is the project id followed by .appspot.com, as the fixture's settings name none.
const QByteArray kLogoAddress = "/v0/b/demo-norvale.appspot.com/o/shops%2Fs1%2Flogo%2Fa%20b.png";

class FirebaseFileStoreTest : public ::testing::Test {
protected:
    FirebaseFileStoreTest() { m_auth.signIn(u"owner1"_s); }

    // Static, because it runs while the members are being initialised and may use nothing but the
    // endpoint passed in.
    static FirebaseSettings settingsFor(const FakeEndpoint &fake)
    {
        FirebaseSettings settings;
        settings.projectId = u"demo-norvale"_s;
        settings.storageEmulatorHost = fake.host();
        return settings;
    }

    // The order of these members matters: the endpoint must be listening before m_settings takes
    // its port, and the store needs the settings, HTTP layer and account built before it.
    FakeEndpoint m_fake;
    FirebaseSettings m_settings = settingsFor(m_fake);
    FakeConnectivityMonitor m_network;
    FirebaseHttp m_http{&m_network};
    FakeAuth m_auth;
    FirebaseFileStore m_store{m_settings.storageBase(), m_http, m_auth};
};

TEST_F(FirebaseFileStoreTest, EachCallSendsTheStorageRequestWithTheAccountsToken)
{
    // Answers are queued before the call that uses them; with one too few the call meets the 404.
    m_fake.answer(200, kLogoMetadata);
    const CloudFileMetadata stored = norvale::waitFor(m_store.putData(kLogo, "logo", u"image/png"_s));
    ASSERT_EQ(m_fake.requests.size(), 1u);
    const EmbeddedHttpRequest &upload = m_fake.requests[0];
    EXPECT_EQ(upload.method, "POST");
    // The upload address ends at the bucket's object list; the object's name travels in the query
    // instead.
    EXPECT_EQ(upload.encodedPath, "/v0/b/demo-norvale.appspot.com/o");
    EXPECT_EQ(upload.query.queryItemValue(u"uploadType"_s), u"media"_s);
    EXPECT_EQ(upload.query.queryItemValue(u"name"_s, QUrl::FullyDecoded), kLogo);
    EXPECT_EQ(upload.body, "logo");
    EXPECT_EQ(upload.header("content-type"), "image/png");
    // Storage takes the scheme "Firebase"; the callable functions further down use "Bearer".
    EXPECT_EQ(upload.header("authorization"), "Firebase token");
    EXPECT_EQ(stored.objectPath, kLogo);
    EXPECT_EQ(stored.contentType, u"image/png"_s);
    EXPECT_EQ(stored.size, 4);
    EXPECT_EQ(stored.updated, *Timestamp::fromIso(u"2026-05-01T10:00:00.123Z"_s));

    // The address names the object as one segment and carries its first download token.
    m_fake.answer(200, kLogoMetadata);
    const QUrl address = norvale::waitFor(m_store.downloadUrl(kLogo));
    EXPECT_EQ(m_fake.requests.back().method, "GET");
    EXPECT_EQ(m_fake.requests.back().encodedPath, kLogoAddress);
    EXPECT_EQ(address.toEncoded(), "http://" + m_fake.host().toUtf8() + kLogoAddress + "?alt=media&token=tok-1");

    // Two answers, because getData reads the metadata first: the size 4 is within the limit of
    // 100, so the content is fetched next.
    m_fake.answer(200, kLogoMetadata);
    m_fake.answer(200, "logo");
    EXPECT_EQ(norvale::waitFor(m_store.getData(kLogo, 100)), "logo");
    EXPECT_EQ(m_fake.requests.back().encodedPath, kLogoAddress);
    EXPECT_EQ(m_fake.requests.back().query.queryItemValue(u"alt"_s), u"media"_s);

    m_fake.answer(204, QByteArray());
    norvale::waitFor(m_store.deleteObject(kLogo));
    EXPECT_EQ(m_fake.requests.back().method, "DELETE");
    EXPECT_EQ(m_fake.requests.back().encodedPath, kLogoAddress);
    EXPECT_EQ(m_fake.requests.back().header("authorization"), "Firebase token");

    // Signed out, a call goes without a token and the storage rules decide.
    m_auth.signOutNow();
    m_fake.answer(200, kLogoMetadata);
    norvale::waitFor(m_store.getMetadata(kLogo));
    EXPECT_TRUE(m_fake.requests.back().header("authorization").isEmpty());
}

TEST_F(FirebaseFileStoreTest, AnObjectLargerThanAllowedIsNotDownloaded)
{
    m_fake.answer(200, kLogoMetadata);
    // The recorded size 4 exceeds the limit of 3, so the call stops after the metadata and one
    // queued answer is enough.
    EXPECT_EQ(failureCode(discard(m_store.getData(kLogo, 3))), u"resource-exhausted"_s);
    EXPECT_EQ(m_fake.requests.size(), 1u) << "only the metadata was asked for";

    QJsonObject untokened = kLogoMetadata;
    untokened.remove(u"downloadTokens"_s);
    m_fake.answer(200, untokened);
    EXPECT_EQ(failureCode(discard(m_store.downloadUrl(kLogo))), u"not-found"_s) << "an object without a token has no address";
}

TEST_F(FirebaseFileStoreTest, TheStatusOfARefusalBecomesTheInterfacesCode)
{
    const struct {
        int status;
        const char *code;
    } cases[] = {
        {400, "invalid-argument"}, {401, "unauthenticated"}, {403, "permission-denied"}, {404, "not-found"},
        {429, "resource-exhausted"}, {500, "internal"}, {503, "unavailable"},
    };
    for (const auto &c : cases) {
        // The error repeats the number but has no status word, so the code can only come from the
        // number.
        const QJsonObject body{{u"error"_s, QJsonObject{{u"code"_s, c.status}, {u"message"_s, u"refused"_s}}}};
        m_fake.answer(c.status, body);
        EXPECT_EQ(failureCode(discard(m_store.putData(kLogo, "x", u"image/png"_s))), QString::fromLatin1(c.code)) << c.status;
        // Queued again, since each call uses up one answer; upload and delete must map alike.
        m_fake.answer(c.status, body);
        EXPECT_EQ(failureCode(m_store.deleteObject(kLogo)), QString::fromLatin1(c.code)) << c.status;
    }

    // Offline, nothing is sent; an unreachable server is unavailable too; a refused path never
    // leaves the machine.
    const auto sent = m_fake.requests.size();
    m_network.setOnline(false);
    EXPECT_EQ(failureCode(discard(m_store.getMetadata(kLogo))), u"unavailable"_s);
    // Back online first, so that the refusal of the leading slash can't be mistaken for the
    // offline one.
    m_network.setOnline(true);
    EXPECT_EQ(failureCode(discard(m_store.getMetadata(u"/shops/s1/a.png"_s))), u"invalid-argument"_s);
    EXPECT_EQ(m_fake.requests.size(), sent);
    FirebaseSettings nowhere = m_settings;
    // Nothing listens on this port, so with the connection reported as up the failure comes from
    // the connection attempt itself.
    nowhere.storageEmulatorHost = u"127.0.0.1:"_s + QString::number(freeLoopbackPort());
    FirebaseFileStore unreachable(nowhere.storageBase(), m_http, m_auth);
    EXPECT_EQ(failureCode(discard(unreachable.getMetadata(kLogo))), u"unavailable"_s);
}

// Needs neither FirebaseHttp nor a connectivity monitor: the client asks two functions for the
// address and for the offline state.
class CallableFunctionsClientTest : public ::testing::Test {
protected:
    CallableFunctionsClientTest()
    {
        m_settings.projectId = u"demo-norvale"_s;
        m_settings.functionsBaseUrl = QUrl(u"http://"_s + m_fake.host() + u"/demo-norvale/us-central1"_s);
        m_auth.signIn(u"owner1"_s);
    }

    // No coroutine itself, it only hands the task on; the tests' temporary arguments live until
    // waitFor returns.
    QCoro::Task<QVariant> call(const QString &name, const QVariant &data)
    {
        return m_functions.call(name, data);
    }

    FakeEndpoint m_fake;
    FirebaseSettings m_settings;
    FakeAuth m_auth;
    bool m_offline = false;
    // The lambdas read m_settings and m_offline when they are called, so the base address set in
    // the constructor body, after this member is built, still counts, as does a later switch to
    // offline.
    CallableFunctionsClient m_functions{m_auth, Clock::system(), [this](const QString &name) { return m_settings.functionUrl(name); },
                                        [this] { return m_offline; }};
};

TEST_F(CallableFunctionsClientTest, ACallPostsTheEnvelopeWithTheAccountsTokenAndReturnsTheResult)
{
    m_fake.answer(200, QJsonObject{{u"result"_s, QJsonObject{{u"total"_s, 1500}}}});
    const QVariant result = norvale::waitFor(call(u"processPayment"_s, QVariantMap{{u"saleId"_s, u"s1"_s}}));
    ASSERT_EQ(m_fake.requests.size(), 1u);
    const EmbeddedHttpRequest &request = m_fake.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.encodedPath, "/demo-norvale/us-central1/processPayment");
    EXPECT_EQ(request.header("authorization"), "Bearer token");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{u"data"_s, QJsonObject{{u"saleId"_s, u"s1"_s}}}}));
    EXPECT_EQ(result.toMap().value(u"total"_s).toInt(), 1500);

    // Signed out: no token, and the function decides.
    m_auth.signOutNow();
    // A null result is still a result; an answer without the key is an error, as the next test
    // shows.
    m_fake.answer(200, QJsonObject{{u"result"_s, QJsonValue::Null}});
    norvale::waitFor(call(u"ping"_s, {}));
    EXPECT_TRUE(m_fake.requests.back().header("authorization").isEmpty());
}

TEST_F(CallableFunctionsClientTest, TheFunctionsErrorsBecomeTheInterfacesCodes)
{
    const auto errorBody = [](const QString &status, const QString &message) {
        return QJsonObject{{u"error"_s, QJsonObject{{u"status"_s, status}, {u"message"_s, message}}}};
    };
    // An error in the body outranks the HTTP status: the unknown word with 400 gives internal, not
    // invalid-argument, yet keeps its message. Without such a body the status decides and the code
    // doubles as the message, as with 404. A 200 is no success by itself: it needs a JSON object
    // with a result.
    const struct {
        const char *name;
        int status;
        QByteArray body;
        const char *code;
        QString message;
    } cases[] = {
        {"a canonical status", 400, QJsonDocument(errorBody(u"INVALID_ARGUMENT"_s, u"bad amount"_s)).toJson(), "invalid-argument", u"bad amount"_s},
        {"a refusal", 403, QJsonDocument(errorBody(u"PERMISSION_DENIED"_s, u"not yours"_s)).toJson(), "permission-denied", u"not yours"_s},
        {"a status the protocol does not know", 400, QJsonDocument(errorBody(u"NOT_A_STATUS"_s, u"odd"_s)).toJson(), "internal", u"odd"_s},
        {"no error body: the HTTP status", 404, "Not Found", "not-found", u"not-found"_s},
        {"an overloaded service", 503, "", "unavailable", u"unavailable"_s},
        {"an answer without a result", 200, "{\"other\":1}", "internal", u"Response is not valid JSON object."_s},
        {"an answer that is no JSON", 200, "<html>", "internal", u"Response is not valid JSON object."_s},
    };
    for (const auto &c : cases) {
        // Declared as JSON even for the HTML body, so the content itself has to be judged.
        m_fake.answer(c.status, c.body, "application/json");
        try {
            norvale::waitFor(call(u"f"_s, {}));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.name;
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }

    const auto sent = m_fake.requests.size();
    m_offline = true;
    EXPECT_EQ(failureCode(discard(call(u"f"_s, {}))), u"unavailable"_s);
    EXPECT_EQ(m_fake.requests.size(), sent) << "offline, nothing is sent";
}

} // namespace
