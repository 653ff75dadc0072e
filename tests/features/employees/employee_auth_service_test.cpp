// Employees' sign-in accounts on an embedded cloud: the account function's exchange against a
// scripted loopback server, the employee sign-in and the reset mail against the embedded sign-in.

#include "core/cloud/embedded/embedded_http_server.h"
#include "features/authentication/auth_test_fixture.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/employees/data/employee_repository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"shop-1"_s;
// Three failure texts, told apart by how far the exchange got: kTryAgain when no readable answer
// came back (timeout, offline, a 200 that is not JSON), kServerError for a refusal without a
// usable message, kInvalidAnswer for JSON without a "result" object.
const QString kTryAgain = u"صار خطأ — حاول مرة ثانية"_s;
const QString kServerError = u"صار خطأ في الخادم — حاول مرة ثانية"_s;
const QString kInvalidAnswer = u"استجابة غير صالحة من الخادم"_s;

// A functions host that answers every call with the answer the test set, and keeps the requests.
struct ScriptedFunctions {
    ScriptedFunctions()
    {
        // The route takes whatever function name follows "/fn/". The handler captures `this` and
        // reads `answer` when the request arrives, so a test can change the answer between calls
        // but must not move the object.
        http.addRoute("/fn/", [this](EmbeddedHttpRequest request) -> QCoro::Task<EmbeddedHttpResponse> {
            requests.append(request);
            co_return answer;
        });
        // Port 0 lets the system pick a free port, so addressOf() has to ask the server for its
        // base address instead of using a fixed one.
        http.listen(0);
    }
    QUrl addressOf(const QString &name) const { return QUrl(http.baseUrl().toString() + u"/fn/"_s + name); }

    EmbeddedHttpServer http;
    EmbeddedHttpResponse answer;
    QList<EmbeddedHttpRequest> requests;
};

class EmployeeAuthServiceTest : public AuthTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next statement already dereferences client,
        // local and sync.
        AuthTest::SetUp();
        repository = std::make_shared<EmployeeRepository>(client->database(), *local, sync->service(), &client->auth(),
                                                          RepositoryEnvironment{&clock, &connectivity});
    }

    // A client of the scripted host, signed in or not as the fixture's client is.
    std::unique_ptr<CallableFunctionsClient> scriptedClient(std::function<QUrl(const QString &)> addressOf)
    {
        return std::make_unique<CallableFunctionsClient>(client->auth(), clock, std::move(addressOf), [] { return false; });
    }
    std::unique_ptr<EmployeeAuthService> serviceOn(CloudFunctions &functions)
    {
        // The functions client is passed by reference, so the tests declare it before the service
        // and it is destroyed after it.
        return std::make_unique<EmployeeAuthService>(client->auth(), functions, repository);
    }
    EmployeeAccountCreationResult createAccount(EmployeeAuthService &service)
    {
        // The argument order is e-mail, name, password, role, shop. The values are fixed so that
        // the first test can compare the sent body with the same five texts.
        return await(service.createEmployeeAccount(u"ali@shop.iq"_s, u"علي"_s, u"secret-1"_s, u"Cashier"_s, kShop));
    }
    void signUpOwner() { await(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s)); }

    // An account with the "shopId" claim and, when `active` is given, its record in the shop.
    QString employeeAccount(const QString &email, std::optional<bool> active)
    {
        // The account is made on the server and not through client->auth(), so the client's own
        // sign-in state stays as it was.
        const QString uid = await(cloud->authServer().signUp(email, u"secret-1"_s)).uid;
        cloud->authServer().setCustomClaims(uid, {{u"shopId"_s, kShop}});
        // An empty `active` and `false` are different cases: the first leaves an account without a
        // record, the second writes a record with isActive false.
        if (active) {
            const CloudPath path = CloudPath::fromSegments(QStringList{u"shops"_s, kShop, u"employees"_s, uid});
            // The record's "id" repeats the uid that ends its path, which is how the account and
            // its record belong together.
            await(cloud->trustedDatabase().set(
                path, {{u"id"_s, uid}, {u"shopId"_s, kShop}, {u"name"_s, u"علي"_s}, {u"role"_s, u"Cashier"_s}, {u"email"_s, email},
                       {u"isActive"_s, *active}, {u"createdAt"_s, QVariant::fromValue(clock.now())}}));
        }
        return uid;
    }

    std::shared_ptr<EmployeeRepository> repository;
};

TEST_F(EmployeeAuthServiceTest, TheAccountExchangeMapsEveryAnswerOntoItsText)
{
    signUpOwner();
    ScriptedFunctions host;
    // The lambda holds `host` by reference, so `host` is declared before the client that calls it.
    auto functions = scriptedClient([&](const QString &name) { return host.addressOf(name); });
    auto service = serviceOn(*functions);
    struct Row {
        const char *why;
        int status;
        QByteArray body;
        std::optional<QString> error;  // none: success
        std::optional<QString> employeeId;
    };
    // A success needs status 200 and a boolean true: the text "true" fails, and an id sent with
    // success false is dropped. A refusal's message is shown as it is when it is non-empty text,
    // with or without a status beside it; an empty one or the number 7 falls back to kServerError.
    const QList<Row> rows{
        {"success with the new id", 200, R"({"result":{"success":true,"employeeId":"e-7"}})", std::nullopt, u"e-7"_s},
        {"success without an id", 200, R"({"result":{"success":true}})", std::nullopt, std::nullopt},
        {"a result that is not a success", 200, R"({"result":{"success":false,"employeeId":"e-7"}})", u"فشل إنشاء الحساب"_s,
         std::nullopt},
        {"a success flag that is only text", 200, R"({"result":{"success":"true"}})", u"فشل إنشاء الحساب"_s, std::nullopt},
        {"no result object", 200, R"({"answer":{"success":true}})", kInvalidAnswer, std::nullopt},
        {"a result that is not an object", 200, R"({"result":true})", kInvalidAnswer, std::nullopt},
        {"a 200 body that is not JSON", 200, "<html>ok</html>", kTryAgain, std::nullopt},
        {"a refusal with its message", 400, R"({"error":{"status":"INVALID_ARGUMENT","message":"الاسم مطلوب"}})",
         u"الاسم مطلوب"_s, std::nullopt},
        {"a refusal with a message but no status", 403, R"({"error":{"message":"ممنوع"}})", u"ممنوع"_s, std::nullopt},
        {"a refusal with an empty message", 400, R"({"error":{"status":"INVALID_ARGUMENT","message":""}})", kServerError,
         std::nullopt},
        {"a refusal whose message is not text", 400, R"({"error":{"status":"INVALID_ARGUMENT","message":7}})", kServerError,
         std::nullopt},
        {"a refusal whose body is not JSON", 400, "Bad Request", kServerError, std::nullopt},
        {"a server failure without a body", 500, "", kServerError, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The answer has to be in place before createAccount(), because the handler copies it out
        // while that call is being awaited.
        host.answer = EmbeddedHttpResponse{row.status, "application/json", row.body, {}};
        const EmployeeAccountCreationResult result = createAccount(*service);
        EXPECT_EQ(result.success, !row.error);
        // Both sides are optionals, so a success must carry no error at all, not merely an empty
        // one.
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.employeeId, row.employeeId);
    }

    // Every request was the same exchange: the owner's cached token and the five texts.
    ASSERT_EQ(host.requests.size(), rows.size());
    // The size check above guards last() against an empty list. It also shows that no failure was
    // retried: 13 rows make 13 requests, and a second try after the 500 would make 14.
    const EmbeddedHttpRequest &sent = host.requests.last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_TRUE(sent.encodedPath.endsWith("/fn/createEmployeeAccount"));
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + await(client->auth().getIdToken(false)).toLatin1());
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    // The arguments travel inside a single "data" object. Comparing the key list and then the
    // whole map also catches a field too many, not just a missing one.
    EXPECT_EQ(body.keys(), QStringList{u"data"_s});
    EXPECT_EQ(body.value(u"data"_s).toObject().toVariantMap(),
              (QVariantMap{{u"shopId"_s, kShop}, {u"name"_s, u"علي"_s}, {u"email"_s, u"ali@shop.iq"_s},
                           {u"password"_s, u"secret-1"_s}, {u"role"_s, u"Cashier"_s}}));
}

TEST_F(EmployeeAuthServiceTest, NoAnswerWithinThirtySecondsIsAPlainFailure)
{
    signUpOwner();
    // Accepts the connection and never answers.
    QTcpServer silent;
    // The socket accepts connections, but nothing reads from them or writes to them, so the call
    // can end only through its own time limit.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QUrl address(u"http://127.0.0.1:%1/fn/createEmployeeAccount"_s.arg(silent.serverPort()));
    auto functions = scriptedClient([&](const QString &) { return address; });
    auto service = serviceOn(*functions);

    // Running starts the call without waiting for its end, which leaves the test free to move the
    // clock meanwhile.
    Running<EmployeeAccountCreationResult> running(
        service->createEmployeeAccount(u"ali@shop.iq"_s, u"علي"_s, u"secret-1"_s, u"Cashier"_s, kShop));
    // The clock moves only once the connection has arrived; otherwise the time could pass before
    // the request was under way.
    ASSERT_TRUE(processEventsUntil([&] { return silent.hasPendingConnections(); }));
    // 29,900 ms stays just under the limit of 30,000. Draining the events gives a timeout that
    // came too early the chance to show, and the further 200 ms bring the total to 30,100.
    clock.advance(std::chrono::milliseconds(29'900));
    drainEvents();
    EXPECT_FALSE(running.finished());
    clock.advance(std::chrono::milliseconds(200));
    const EmployeeAccountCreationResult result = running.result();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, kTryAgain);
}

TEST_F(EmployeeAuthServiceTest, WithoutASignedInUserOrANetworkNothingIsSent)
{
    ScriptedFunctions host;
    // The host would report a success, so an error from the first call can come only from the
    // client's side.
    host.answer = EmbeddedHttpResponse::json(200, {{u"result"_s, QJsonObject{{u"success"_s, true}}}});
    auto functions = scriptedClient([&](const QString &name) { return host.addressOf(name); });
    auto service = serviceOn(*functions);
    EXPECT_EQ(createAccount(*service).error, u"يجب تسجيل الدخول أولاً"_s);

    // The owner signs up while the network is still there; without a user the offline call would
    // end with the sign-in text instead of kTryAgain.
    signUpOwner();
    // On the embedded backend's own functions, offline: the call fails at once.
    client->setOffline(true);
    auto offline = serviceOn(client->functions());
    EXPECT_EQ(createAccount(*offline).error, kTryAgain);
    EXPECT_TRUE(host.requests.isEmpty());
}

TEST_F(EmployeeAuthServiceTest, AnEmployeeStaysSignedInOnlyWithAnActiveRecord)
{
    const QString active = employeeAccount(u"active@shop.iq"_s, true);
    employeeAccount(u"inactive@shop.iq"_s, false);
    employeeAccount(u"nobody@shop.iq"_s, std::nullopt);
    auto service = serviceOn(client->functions());
    struct Row {
        const char *why;
        QString email;
        QString password;
        std::optional<QString> error;
    };
    // The second and third rows use the right password, so it is the record that decides them. The
    // last three fail at the sign-in itself, each with its own text.
    const QList<Row> rows{
        {"an active record", u"active@shop.iq"_s, u"secret-1"_s, std::nullopt},
        {"a record that is not active", u"inactive@shop.iq"_s, u"secret-1"_s, u"حسابك غير مفعّل. تواصل مع المدير"_s},
        {"an account without a record", u"nobody@shop.iq"_s, u"secret-1"_s, u"لم يتم العثور على بيانات الموظف"_s},
        {"a wrong password", u"active@shop.iq"_s, u"wrong-1"_s, u"كلمة المرور غير صحيحة"_s},
        {"an unknown address", u"stranger@shop.iq"_s, u"secret-1"_s, u"البريد الإلكتروني غير مسجل"_s},
        {"an address that is none", u"not-an-address"_s, u"secret-1"_s, u"البريد الإلكتروني غير صحيح"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // Row one leaves its employee signed in. Without this sign-out that user would still be
        // there in a later row and the check for no current user would fail.
        await(client->auth().signOut());
        const EmployeeLoginResult result = await(service->employeeLogin(row.email, row.password));
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.success, !row.error);
        if (row.error) {
            EXPECT_FALSE(result.employee);
            // For the inactive and the missing record the credentials were right, so the service
            // has to undo the sign-in before it reports the error.
            EXPECT_FALSE(client->auth().currentUser());
            // A failed row has no employee, and the checks below would dereference an empty
            // optional.
            continue;
        }
        ASSERT_TRUE(result.employee);
        EXPECT_EQ(result.employee->id, active);
        EXPECT_EQ(result.employee->role, u"Cashier"_s);
        ASSERT_TRUE(client->auth().currentUser());
        EXPECT_EQ(client->auth().currentUser()->uid, active);
    }
}

TEST_F(EmployeeAuthServiceTest, TheResetMailGoesOutOrSaysWhyNot)
{
    employeeAccount(u"ali@shop.iq"_s, true);
    auto service = serviceOn(client->functions());
    const PasswordResetResult sent = await(service->resetPassword(u"ali@shop.iq"_s));
    EXPECT_TRUE(sent.success);
    EXPECT_FALSE(sent.error);
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox().first().value(u"email"_s).toString(), u"ali@shop.iq"_s);

    EXPECT_EQ(await(service->resetPassword(u"stranger@shop.iq"_s)).error, u"البريد الإلكتروني غير مسجل"_s);
    EXPECT_EQ(await(service->resetPassword(u"not-an-address"_s)).error, u"البريد الإلكتروني غير صحيح"_s);
    // The count is still one, so neither refused address put a mail in the outbox.
    EXPECT_EQ(outbox().size(), 1);
}

} // namespace
} // namespace norvale::test
