/*
 * Runs the sign-in client against an Auth emulator and checks accounts, tokens, stored sessions
 * and sign-in without a network. One fixture holds the key store, the clock, the HTTP layer and
 * the connectivity switch, and clients from makeAuth share them, so a second one stands for the
 * program after a restart and finds what the first left in the key store. Tests run each coroutine
 * to its end with waitFor, move time with the fake clock and cut the network with setOnline. Where
 * a failure is expected, its code is compared, and a call that succeeds fails the test.
 */
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/firebase/firebase_auth.h"
#include "core/cloud/firebase/firebase_cloud_client.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/secure_key_store.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using namespace norvale::test;

namespace {

// Goes into the client's settings as well as the address disable() posts to; both must name the
// same project to reach the same accounts.
const QString kProject = u"demo-norvale"_s;

// The sign-in client against the Auth emulator (project demo-norvale), each test with addresses
// of its own, a fake clock for the token's age and a switchable connection.
class FirebaseAuthTest : public ::testing::Test {
protected:
    // After a skip here gtest does not run the test body, so m_auth is not used while it is still
    // null.
    void SetUp() override
    {
        const EmulatorHost emulator = authEmulator();
        if (emulator.host.isEmpty())
            GTEST_SKIP() << "Auth emulator absent: " << emulator.whyNot.toStdString();
        m_host = emulator.host;
        m_settings.projectId = kProject;
        m_settings.apiKey = u"test-api-key"_s;
        m_settings.authEmulatorHost = m_host;
        m_auth = makeAuth();
    }

    // Each call gives a client with no account in memory yet but with the key store, clock and
    // connection of the others; restoreSession() then brings back what was kept.
    std::unique_ptr<FirebaseAuth> makeAuth()
    {
        return std::make_unique<FirebaseAuth>(
            FirebaseAuth::Options{m_settings.identityToolkitBase(), m_settings.secureTokenBase(), m_settings.apiKey}, m_http, m_keys,
            m_clock);
    }

    // The same name gives the same address within one test and a different one in the next: with
    // the suffix 3k9z, "owner" becomes owner.3k9z in front of the domain. A fixed address could
    // already be taken by an earlier test's account.
    QString email(const QString &name) const { return name + u'.' + m_suffix + u"@example.com"_s; }

    // An empty string means the task succeeded; it matches none of the expected codes, so the
    // caller's comparison fails. An exception other than AppError leaves the helper.
    QString failureCode(QCoro::Task<CloudUserCredential> task)
    {
        try {
            norvale::waitFor(std::move(task));
        } catch (const AppError &e) {
            return e.code();
        }
        return {};
    }

    // The emulator's administrator call (bearer "owner"): switches an account off.
    void disable(const QString &uid)
    {
        // A manager of its own, not m_http, so that the call does not depend on the switch in
        // m_network.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(u"http://"_s + m_host + u"/identitytoolkit.googleapis.com/v1/projects/"_s + kProject
                                     + u"/accounts:update"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer owner");
        QJsonObject body;
        body.insert(u"localId"_s, uid);
        body.insert(u"disableUser"_s, true);
        // Declared after the manager and so destroyed before it. The manager is the reply's parent
        // and would otherwise delete it first, leaving this pointer to free it again.
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().constData();
    }

    QString m_host;
    // A random 64-bit number in base 36, at most 13 digits and lower-case letters. gtest builds a
    // new fixture for each test, so each draws its own.
    QString m_suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    FirebaseSettings m_settings;
    FakeConnectivityMonitor m_network;
    FirebaseHttp m_http{&m_network};
    MemoryKeyStore m_keys;
    // The emulator stamps its tokens with the real time, so the fake clock has to start there for
    // their age to come out right.
    FakeClock m_clock{Clock::system().now()};
    // Last, so that it is destroyed before the HTTP layer, key store and clock it was given.
    std::unique_ptr<FirebaseAuth> m_auth;
};

TEST_F(FirebaseAuthTest, SignUpAndSignInGiveTheAccountAndTheServicesRefusalsMapToTheInterfacesCodes)
{
    QList<std::optional<CloudUser>> states;
    // Subscribing already delivers the current state, the empty one, which is the first of the
    // four entries counted below.
    m_auth->subscribeAuthState(m_auth.get(), [&](const std::optional<CloudUser> &u) { states.append(u); });

    const CloudUserCredential created = norvale::waitFor(m_auth->createUserWithEmailAndPassword(email(u"owner"_s), u"secret-1"_s));
    EXPECT_TRUE(created.isNewUser);
    EXPECT_FALSE(created.user.uid.isEmpty());
    EXPECT_EQ(created.user.email, email(u"owner"_s));
    // An empty optional equals no user, so this also proves that somebody is signed in.
    ASSERT_EQ(m_auth->currentUser(), created.user);
    norvale::waitFor(m_auth->signOut());

    const CloudUserCredential signedIn = norvale::waitFor(m_auth->signInWithEmailAndPassword(email(u"owner"_s), u"secret-1"_s));
    EXPECT_EQ(signedIn.user.uid, created.user.uid);
    EXPECT_FALSE(signedIn.isNewUser);
    EXPECT_EQ(norvale::waitFor(m_auth->fetchSignInMethodsForEmail(email(u"owner"_s))), QStringList{u"password"_s});
    const IdTokenResult token = norvale::waitFor(m_auth->getIdTokenResult());
    EXPECT_EQ(token.signInProvider, u"password"_s);
    EXPECT_GT(token.expirationTime, token.issuedAt);
    ASSERT_EQ(states.size(), 4);  // signed out, created, signed out, signed in
    EXPECT_FALSE(states[2].has_value());
    EXPECT_EQ(states[3]->uid, created.user.uid);

    struct Refusal {
        const char *name;
        // A function and not a task: a QCoro task starts running when it is created, so tasks in
        // the table would all be under way before the loop.
        std::function<QCoro::Task<CloudUserCredential>()> call;
        QString code;
    };
    const Refusal refusals[] = {
        {"an address already in use", [&] { return m_auth->createUserWithEmailAndPassword(email(u"owner"_s), u"another-1"_s); }, auth_codes::emailAlreadyInUse},
        {"a wrong password", [&] { return m_auth->signInWithEmailAndPassword(email(u"owner"_s), u"wrong-one"_s); }, auth_codes::wrongPassword},
        {"an unknown address", [&] { return m_auth->signInWithEmailAndPassword(email(u"nobody"_s), u"secret-1"_s); }, auth_codes::userNotFound},
        {"a weak password", [&] { return m_auth->createUserWithEmailAndPassword(email(u"weak"_s), u"123"_s); }, auth_codes::weakPassword},
        {"a malformed address", [&] { return m_auth->createUserWithEmailAndPassword(u"not-an-address"_s, u"secret-1"_s); }, auth_codes::invalidEmail},
        {"a forged custom token", [&] { return m_auth->signInWithCustomToken(u"not-a-token"_s); }, auth_codes::invalidCustomToken},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(failureCode(r.call()), r.code) << r.name;
    EXPECT_EQ(m_auth->currentUser()->uid, created.user.uid) << "a refused sign-in leaves the account signed in";

    // An anonymous sign-in has no password to check on the spot, so without the network it fails;
    // the account last verified here can sign in offline, as a later test shows.
    m_network.setOnline(false);
    EXPECT_EQ(failureCode(m_auth->signInAnonymously()), auth_codes::networkRequestFailed);
}

TEST_F(FirebaseAuthTest, AnonymousAndCustomTokenSignInsCarryTheirProviderAndClaims)
{
    const CloudUserCredential anonymous = norvale::waitFor(m_auth->signInAnonymously());
    EXPECT_TRUE(anonymous.user.isAnonymous);
    EXPECT_EQ(norvale::waitFor(m_auth->getIdTokenResult()).signInProvider, u"anonymous"_s);

    // The emulator takes an unsigned custom token, as the Admin SDK mints them, with its claims.
    QJsonObject claims;
    claims.insert(u"shopId"_s, u"shop-1"_s);
    claims.insert(u"role"_s, u"cashier"_s);
    QJsonObject payload;
    payload.insert(u"uid"_s, QString(u"till-"_s + m_suffix));
    payload.insert(u"claims"_s, claims);
    payload.insert(u"aud"_s, u"https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit"_s);
    // A JWT is three base64url parts joined by dots, without '=' padding. The dot after the
    // payload leaves the third part, the signature, empty.
    const QByteArray part = QJsonDocument(payload).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString customToken = u"eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0."_s + QString::fromLatin1(part) + u'.';
    // The anonymous account is still signed in; this sign-in takes its place.
    const CloudUserCredential till = norvale::waitFor(m_auth->signInWithCustomToken(customToken));
    EXPECT_EQ(till.user.uid, u"till-"_s + m_suffix);
    EXPECT_FALSE(till.user.isAnonymous);
    const IdTokenResult token = norvale::waitFor(m_auth->getIdTokenResult());
    EXPECT_EQ(token.signInProvider, u"custom"_s);
    EXPECT_EQ(token.claims.value(u"shopId"_s), QVariant(u"shop-1"_s));
    EXPECT_EQ(token.claims.value(u"role"_s), QVariant(u"cashier"_s));
    EXPECT_FALSE(token.claims.contains(u"user_id"_s)) << "only custom claims";
}

TEST_F(FirebaseAuthTest, TheIdTokenIsRefreshedBeforeItExpiresAndOnDemand)
{
    norvale::waitFor(m_auth->createUserWithEmailAndPassword(email(u"refresh"_s), u"secret-1"_s));
    const QString first = norvale::waitFor(m_auth->getIdToken());

    // Well before expiry the cached token serves, even without a connection.
    m_network.setOnline(false);
    m_clock.advance(50min);
    EXPECT_EQ(norvale::waitFor(m_auth->getIdToken()), first);
    // Five minutes before it expires a new one is fetched: offline, that fails.
    m_clock.advance(6min);
    try {
        norvale::waitFor(m_auth->getIdToken());
        ADD_FAILURE() << "a token due for refresh was served from the cache";
    } catch (const AuthError &e) {
        EXPECT_EQ(e.code(), auth_codes::networkRequestFailed);
    }
    EXPECT_TRUE(m_auth->currentUser().has_value()) << "a refresh that can't reach the service keeps the session";

    m_network.setOnline(true);
    // The clock still stands 56 minutes on, so this call refreshes without being told to, while
    // the next one asks for it with true.
    const IdTokenResult renewed = norvale::waitFor(m_auth->getIdTokenResult());
    EXPECT_FALSE(renewed.token.isEmpty());
    const IdTokenResult forced = norvale::waitFor(m_auth->getIdTokenResult(true));
    EXPECT_FALSE(forced.token.isEmpty());
    // Not strictly greater: token times are whole seconds, and two refreshes can fall in the same
    // one.
    EXPECT_GE(forced.issuedAt, renewed.issuedAt);
}

TEST_F(FirebaseAuthTest, ADisabledAccountCanNotSignInAndItsSessionEndsAtTheNextRefresh)
{
    const CloudUserCredential created = norvale::waitFor(m_auth->createUserWithEmailAndPassword(email(u"gone"_s), u"secret-1"_s));
    disable(created.user.uid);
    EXPECT_EQ(failureCode(m_auth->signInWithEmailAndPassword(email(u"gone"_s), u"secret-1"_s)), auth_codes::userDisabled);
    try {
        // Forced, because the cached token is still fresh and would be served without asking the
        // service.
        norvale::waitFor(m_auth->getIdTokenResult(true));
        ADD_FAILURE() << "a disabled account's session was refreshed";
    } catch (const AuthError &e) {
        EXPECT_EQ(e.code(), auth_codes::userDisabled);
    }
    // Unlike a refresh that can't reach the service, a refused one ends the session and removes it
    // from the key store, so a restart does not bring it back.
    EXPECT_FALSE(m_auth->currentUser().has_value());
    EXPECT_FALSE(norvale::waitFor(m_keys.read(u"firebase_session"_s)).has_value());
}

TEST_F(FirebaseAuthTest, TheSessionLivesInTheKeyStoreOnlyAndOutlivesTheProcess)
{
    TempDir dir;
    const QString settingsFile = dir.filePath(u"Norvale.conf"_s);
    {
        // The end of this scope writes the file: QSettings flushes when it is destroyed.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(u"cloud/backend"_s, u"firebase"_s);
        settings.setValue(u"firebase/projectId"_s, kProject);
        settings.setValue(u"firebase/apiKey"_s, u"test-api-key"_s);
        settings.setValue(u"firebase/authEmulatorHost"_s, m_host);
    }
    QString refreshToken;
    QString uid;
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        FirebaseCloudClient client(FirebaseSettings::fromSettings(settings), m_keys, &m_network);
        uid = norvale::waitFor(client.auth().createUserWithEmailAndPassword(email(u"kept"_s), u"secret-1"_s)).user.uid;
        const auto session = norvale::waitFor(m_keys.read(u"firebase_session"_s));
        ASSERT_TRUE(session.has_value());
        refreshToken = QJsonDocument::fromJson(session->toUtf8()).object().value(u"refreshToken"_s).toString();
        // Must hold before the search below: an empty string is found in any file, and that check
        // would then say nothing about the token.
        ASSERT_FALSE(refreshToken.isEmpty());
        // Brings pending changes to disk, so the raw read below sees what was written through this
        // object.
        settings.sync();
    }
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(refreshToken.toUtf8())) << "the refresh token reached the settings file";

    // The next start takes the session up without the network, and the token comes when asked.
    m_network.setOnline(false);
    auto restarted = makeAuth();
    norvale::waitFor(restarted->restoreSession());
    ASSERT_TRUE(restarted->currentUser().has_value());
    EXPECT_EQ(restarted->currentUser()->uid, uid);
    m_network.setOnline(true);
    EXPECT_FALSE(norvale::waitFor(restarted->getIdToken()).isEmpty());

    norvale::waitFor(restarted->signOut());
    EXPECT_FALSE(norvale::waitFor(m_keys.read(u"firebase_session"_s)).has_value());
}

TEST_F(FirebaseAuthTest, AnOwnerWhoseSessionEndedOpensTheShopOfflineWithThePasswordCheckedHere)
{
    const QString ownerEmail = email(u"owner"_s);
    const QString uid = norvale::waitFor(m_auth->createUserWithEmailAndPassword(ownerEmail, u"secret-1"_s)).user.uid;
    // Only a hash of the password is kept, and only in the key store.
    const auto kept = norvale::waitFor(m_keys.read(u"firebase_offline_verifier"_s));
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->contains(u"secret-1"_s)) << "the password itself reached the key store";
    EXPECT_TRUE(QJsonDocument::fromJson(kept->toUtf8()).object().value(u"hash"_s).toString().startsWith(u"$argon2id$"_s));
    // The session ends (a sign-out, a refresh the service refused) and the network goes.
    norvale::waitFor(m_auth->signOut());
    m_network.setOnline(false);

    auto restarted = makeAuth();
    norvale::waitFor(restarted->restoreSession());
    EXPECT_FALSE(restarted->currentUser().has_value());
    // Upper case and leading spaces must not matter. A yes here also shows that the sign-out above
    // ended the session but left the verifier.
    EXPECT_TRUE(restarted->canSignInOffline(u"  "_s + ownerEmail.toUpper()));
    EXPECT_FALSE(restarted->canSignInOffline(email(u"someone-else"_s)));
    EXPECT_EQ(failureCode(restarted->signInWithEmailAndPassword(email(u"someone-else"_s), u"secret-1"_s)),
              auth_codes::networkRequestFailed)
        << "only the account last verified here signs in offline";
    // The address is known, so the hash decides: wrongPassword and not a network error.
    EXPECT_EQ(failureCode(restarted->signInWithEmailAndPassword(ownerEmail, u"wrong-pass"_s)), auth_codes::wrongPassword);
    EXPECT_FALSE(restarted->currentUser().has_value());

    const CloudUserCredential offline = norvale::waitFor(restarted->signInWithEmailAndPassword(ownerEmail, u"secret-1"_s));
    EXPECT_EQ(offline.user.uid, uid);
    ASSERT_TRUE(restarted->currentUser().has_value());
    EXPECT_EQ(restarted->currentUser()->uid, uid);
    EXPECT_TRUE(restarted->isVerifiedOnlyLocally());
    // Nothing goes to the cloud before the service's own sign-in: no token offline.
    try {
        norvale::waitFor(restarted->getIdToken());
        ADD_FAILURE() << "a token without the service";
    } catch (const AuthError &e) {
        EXPECT_EQ(e.code(), auth_codes::networkRequestFailed);
    }

    // The network returns: the first token the account needs brings the service's sign-in.
    m_network.setOnline(true);
    // The sign-out removed the stored session, so there is no refresh token to use and the token
    // has to come from a full sign-in.
    const IdTokenResult token = norvale::waitFor(restarted->getIdTokenResult());
    EXPECT_FALSE(token.token.isEmpty());
    EXPECT_FALSE(restarted->isVerifiedOnlyLocally());
    EXPECT_EQ(restarted->currentUser()->uid, uid);
    EXPECT_TRUE(norvale::waitFor(m_keys.read(u"firebase_session"_s)).has_value()) << "the session is kept again";
}

TEST_F(FirebaseAuthTest, AnOfflineSignInTheServiceNoLongerConfirmsEndsInASignOut)
{
    const QString ownerEmail = email(u"changed"_s);
    const QString uid = norvale::waitFor(m_auth->createUserWithEmailAndPassword(ownerEmail, u"secret-1"_s)).user.uid;
    norvale::waitFor(m_auth->signOut());
    // Changes the account at the service only: the verifier in the key store is untouched, so the
    // offline sign-in below still succeeds.
    disable(uid);
    m_network.setOnline(false);
    auto restarted = makeAuth();
    norvale::waitFor(restarted->restoreSession());
    norvale::waitFor(restarted->signInWithEmailAndPassword(ownerEmail, u"secret-1"_s));
    ASSERT_TRUE(restarted->isVerifiedOnlyLocally());

    m_network.setOnline(true);
    try {
        // A plain request without force is enough, since an account verified only locally has no
        // token in the cache.
        norvale::waitFor(restarted->getIdTokenResult());
        ADD_FAILURE() << "a disabled account got a token";
    } catch (const AuthError &e) {
        EXPECT_EQ(e.code(), auth_codes::userDisabled);
    }
    EXPECT_FALSE(restarted->currentUser().has_value()) << "nothing is sent under an account the service refused";
}

} // namespace
