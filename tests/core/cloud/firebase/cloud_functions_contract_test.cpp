// The backend functions' contract table against the Cloud Functions of functions/ on the Functions
// emulator, beside the Firestore and Auth emulators, each called as the application calls it:
// through a Firebase client's functions with that client's ID token. The same table runs against
// the embedded functions.

#include "core/cloud/cloud_functions.h"
#include "core/cloud/firebase/firebase_cloud_client.h"
#include "support/contract_model_service.h"
#include "support/firebase_emulators.h"
#include "support/function_contract.h"
#include "support/test_support.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/secure_key_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// One exchange with an emulator as its administrator (bearer "owner": rules and checks skipped).
QJsonObject adminExchange(const QByteArray &method, const QString &url, const QJsonObject &body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer owner");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Shorter than the 30 seconds waited below, so a stalled exchange normally ends as a finished
    // reply without a status and is reported with its URL.
    request.setTransferTimeout(20000);
    // Declared after the manager, the reply is deleted before it; the other way round the manager
    // would delete its child reply first and the pointer would delete it again.
    std::unique_ptr<QNetworkReply> reply(
        network.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact)));
    EXPECT_TRUE(processEventsUntil([&] { return reply->isFinished(); }, std::chrono::seconds(30))) << url.toStdString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // 404 is a normal answer, which stored() needs. Anything else but 200, including status 0 when
    // no HTTP answer came, is recorded as a failure, yet the test goes on and the caller gets the
    // "missing" marker.
    if (status != 200 && status != 404)
        ADD_FAILURE() << method.constData() << ' ' << url.toStdString() << ": " << status << ' ' << answer.constData();
    return status == 200 ? QJsonDocument::fromJson(answer).object() : QJsonObject{{u"missing"_s, true}};
}

QJsonObject firestoreValue(const QVariant &v)
{
    // Firestore's JSON carries 64-bit integers as strings, so a stock of 10 becomes
    // {"integerValue": "10"}. Types without a case are sent as text: a double, list or map in a
    // seed needs a case of its own first.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return {{u"booleanValue"_s, v.toBool()}};
    case QMetaType::Int:
    case QMetaType::LongLong:
        return {{u"integerValue"_s, QString::number(v.toLongLong())}};
    default:
        return {{u"stringValue"_s, v.toString()}};
    }
}

// Keeps one signed-in client per caller name, so a table case can say who calls and call() finds
// the client. Accounts and documents live in the emulators and are not removed here; the run
// suffix in emails and shop ids keeps one run's data apart from another's.
class CloudFunctionsContractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const EmulatorHost functions = functionsEmulator();
        // Skipping in SetUp also keeps the test body from running, so a machine without the
        // emulator reports a skip and not a failure.
        if (functions.host.isEmpty())
            GTEST_SKIP() << "Functions emulator absent: " << functions.whyNot.toStdString();
        firestore = firestoreEmulator().host;
        authHost = authEmulator().host;
        settings.projectId = kFunctionsProjectId;
        settings.apiKey = u"test-api-key"_s;
        settings.firestoreEmulatorHost = firestore;
        settings.authEmulatorHost = authHost;
        // The emulator serves a function under project and region, so the function's name is all
        // that is left to append.
        settings.functionsBaseUrl = QUrl(u"http://"_s + functions.host + u'/' + kFunctionsProjectId + u"/us-central1"_s);
        // A random 64-bit number in base 36 is at most 13 digits and lowercase letters, which fit
        // a document id and an email address unescaped.
        run = QString::number(QRandomGenerator::global()->generate64(), 36);
    }

    QString documentUrl(const QString &path) const
    {
        // The path goes in as it is, so its ids must need no URL escaping. With an odd number of
        // segments, as in shops/x/employees, it names a collection and a GET lists its documents.
        return u"http://"_s + firestore + u"/v1/projects/"_s + kFunctionsProjectId + u"/databases/(default)/documents/"_s + path;
    }

    void seed(const QString &path, const QVariantMap &fields)
    {
        QJsonObject encoded;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            encoded.insert(it.key(), firestoreValue(it.value()));
        // A PATCH without a field mask creates the document or replaces it whole, so a second seed
        // of one path does not merge with the first.
        adminExchange("PATCH", documentUrl(path), {{u"fields"_s, encoded}});
    }

    // A document's own fields sit under "fields" in the answer, so one called "missing" would not
    // be mistaken for the marker.
    bool stored(const QString &path) { return !adminExchange("GET", documentUrl(path)).contains(u"missing"_s); }

    // An account signed in on a client of its own, its custom claims set by the emulator's
    // administrator call and taken into a fresh token.
    QString addCaller(const QString &name, const QVariantMap &claims = {})
    {
        auto keys = std::make_unique<MemoryKeyStore>();
        auto client = std::make_unique<FirebaseCloudClient>(settings, *keys, &network);
        const QString uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(email(name), u"secret-1"_s)).user.uid;
        // customAttributes takes the claims as a string of JSON, not as a nested object. The token
        // from sign-up was issued before the claims existed, so it is refreshed by force;
        // otherwise the functions would see a caller without them.
        if (!claims.isEmpty()) {
            adminExchange("POST", u"http://"_s + authHost + u"/identitytoolkit.googleapis.com/v1/projects/"_s + kFunctionsProjectId
                                      + u"/accounts:update"_s,
                          {{u"localId"_s, uid},
                           {u"customAttributes"_s, QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(claims)).toJson(QJsonDocument::Compact))}});
            norvale::waitFor(client->auth().getIdTokenResult(true));
        }
        // The map holds a plain pointer and the vector owns the client. Moving the unique_ptr
        // leaves the client at its address, so the pointer stays good.
        callers.insert(name, client.get());
        clients.push_back(std::move(client));
        keyStores.push_back(std::move(keys));
        return uid;
    }

    QString email(const QString &name) const { return name + u'.' + run + u"@example.com"_s; }

    // The caller signed in again on a client of the Functions emulator whose functions have no
    // model address.
    FirebaseCloudClient *withoutModel(const QString &caller)
    {
        // Each caller signs in here once; later cases get the same client back.
        if (auto found = callersWithoutModel.constFind(caller); found != callersWithoutModel.constEnd())
            return found.value();
        const EmulatorHost functions = functionsEmulatorWithoutModel();
        if (functions.host.isEmpty()) {
            ADD_FAILURE() << "no Functions emulator without a model: " << functions.whyNot.toStdString();
            return nullptr;
        }
        // Only the functions' address differs. Auth and Firestore stay the same, so the accounts
        // and seeded documents apply to both emulators.
        FirebaseSettings other = settings;
        other.functionsBaseUrl = QUrl(u"http://"_s + functions.host + u'/' + kFunctionsProjectId + u"/us-central1"_s);
        auto keys = std::make_unique<MemoryKeyStore>();
        auto client = std::make_unique<FirebaseCloudClient>(other, *keys, &network);
        // Signs in to the account addCaller made, with the same password. The claims are stored on
        // the account, so this new token has them without a forced refresh.
        if (caller != u"signedOut")
            norvale::waitFor(client->auth().signInWithEmailAndPassword(email(caller), u"secret-1"_s));
        callersWithoutModel.insert(caller, client.get());
        clients.push_back(std::move(client));
        keyStores.push_back(std::move(keys));
        // Taken from the map because client was moved from above and is now null.
        return callersWithoutModel.value(caller);
    }

    FunctionOutcome call(const QString &caller, const QString &function, const QVariant &data, bool modelOff = false)
    {
        FunctionOutcome outcome;
        FirebaseCloudClient *client = modelOff ? withoutModel(caller) : callers.value(caller);
        // Null comes from a name without a client or from an absent second emulator. It is
        // answered as an error outcome so that the case fails by comparison and the loop goes on.
        if (!client)
            return {true, u"no-client"_s, {}, {}};
        try {
            // Only a FunctionsError is turned into an outcome, since the table can expect one;
            // other exceptions end the test.
            outcome.result = norvale::waitFor(client->functions().call(function, data, std::chrono::seconds(60)));
        } catch (const FunctionsError &error) {
            outcome = {true, error.code(), error.message(), {}};
        }
        return outcome;
    }

    FirebaseSettings settings;
    // Every client is given this one monitor, which is declared before them and so outlives them.
    FakeConnectivityMonitor network;
    QString firestore;
    QString authHost;
    QString run;
    QHash<QString, FirebaseCloudClient *> callers;
    QHash<QString, FirebaseCloudClient *> callersWithoutModel;
    // Owns the clients of both maps.
    std::vector<std::unique_ptr<FirebaseCloudClient>> clients;
    std::vector<std::unique_ptr<MemoryKeyStore>> keyStores;
};

TEST_F(CloudFunctionsContractTest, EveryCaseOfTheTableIsAnsweredAsTheTableSays)
{
    const QString shopA = u"shop-a-"_s + run;
    const QString shopB = u"shop-b-"_s + run;
    const QString shopC = u"shop-c-"_s + run;
    // Given an account and then signed out, so that a client exists for the name but has no user
    // whose token it could send.
    addCaller(u"signedOut"_s);
    norvale::waitFor(callers.value(u"signedOut"_s)->auth().signOut());

    const QString owner = addCaller(u"owner"_s);
    const QString cashier = addCaller(u"cashier"_s, {{u"shopId"_s, shopA}});
    const QString stranger = addCaller(u"stranger"_s);
    const QString leaver = addCaller(u"leaver"_s);
    addCaller(u"admin"_s, {{u"admin"_s, true}});
    // Seeding follows the sign-ups because the documents hold the uids that the Auth emulator
    // handed out.
    seed(u"shops/"_s + shopA, {{u"id"_s, shopA}, {u"ownerId"_s, owner}, {u"name"_s, u"متجر النور"_s}});
    seed(u"shops/"_s + shopA + u"/employees/"_s + cashier,
         {{u"id"_s, cashier}, {u"shopId"_s, shopA}, {u"role"_s, u"Cashier"_s}, {u"isActive"_s, true}});
    seed(u"shops/"_s + shopA + u"/products/tea"_s,
         {{u"name"_s, u"شاي"_s}, {u"stock"_s, 10}, {u"categoryId"_s, u"drinks"_s}, {u"showInOnlineStore"_s, true}});
    seed(u"shops/"_s + shopA + u"/products/sugar"_s, {{u"name"_s, u"سكر"_s}, {u"stock"_s, 2}, {u"showInOnlineStore"_s, false}});
    seed(u"shops/"_s + shopB, {{u"id"_s, shopB}, {u"ownerId"_s, stranger}});
    seed(u"shops/"_s + shopC, {{u"id"_s, shopC}, {u"ownerId"_s, leaver}});
    seed(u"shops/"_s + shopC + u"/products/bread"_s, {{u"name"_s, u"خبز"_s}, {u"stock"_s, 3}});

    // The shop ids and the owner's email differ in each run, so the table gets them by name as it
    // is loaded.
    const QList<FunctionCase> cases = loadFunctionCases(
        {{u"shopA"_s, shopA}, {u"shopB"_s, shopB}, {u"shopC"_s, shopC}, {u"run"_s, run}, {u"ownerEmail"_s, email(u"owner"_s)}});
    // A table that loaded empty or cut short would otherwise pass with few cases or none checked.
    ASSERT_GE(cases.size(), 30);
    // The emulator's aiChat asks the model service on this port; the fake answers there.
    const quint16 modelPort = functionsEmulatorModelPort();
    ASSERT_NE(modelPort, 0) << "the Functions emulator was given without its model service's port (NORVALE_FUNCTIONS_MODEL_PORT)";
    ContractModelService model(modelPort);
    ASSERT_EQ(model.port(), modelPort) << "the model service's port is taken";
    int skipped = 0;
    // The data is seeded once for the whole table, so a case meets whatever the earlier ones
    // changed. Mismatches are EXPECTs: one wrong answer does not keep the later cases from
    // running.
    for (const FunctionCase &c : cases) {
        SCOPED_TRACE(QString(c.function + u": "_s + c.why).toStdString());
        ASSERT_TRUE(callers.contains(c.caller)) << c.caller.toStdString();
        // No Storage emulator runs here (it needs a download): its cases are the embedded run's.
        if (c.needs == u"storage") {
            ++skipped;
            continue;
        }
        // A model address is a deployment's parameter, fixed while an emulator runs: a case of a
        // backend without one goes to a second emulator whose functions have none.
        model.start(c);
        // The call has to stand between model.start(c) and model.mismatch(c), which take the same
        // case: the first prepares the fake service, the second is asked once the function has
        // answered.
        const QString mismatch = contractMismatch(c, call(c.caller, c.function, c.data, c.modelOff));
        EXPECT_TRUE(mismatch.isEmpty()) << mismatch.toStdString();
        const QString modelMismatch = model.mismatch(c);
        EXPECT_TRUE(modelMismatch.isEmpty()) << modelMismatch.toStdString();
    }
    // Keeps further storage cases from being skipped here unnoticed: a second one fails the test.
    EXPECT_LE(skipped, 1);

    // The answers were the work done: the employee is on the shop, the deleted shop is gone, the
    // public copy is there.
    const QJsonObject employees = adminExchange("GET", documentUrl(u"shops/"_s + shopA + u"/employees"_s));
    // One is the cashier seeded above; the other must have been added by a call from the table.
    EXPECT_EQ(employees.value(u"documents"_s).toArray().size(), 2);
    EXPECT_FALSE(stored(u"shops/"_s + shopC));
    // Deleting a Firestore document leaves its subcollections in place, so the shop being gone
    // does not prove that its products are.
    EXPECT_FALSE(stored(u"shops/"_s + shopC + u"/products/bread"_s));
    // This path is not seeded, so the copy must come from a function's work.
    EXPECT_TRUE(stored(u"shops/"_s + shopA + u"/public_products/tea"_s));
}

} // namespace
