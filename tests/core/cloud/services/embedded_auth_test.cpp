/*
 * Tests the embedded cloud's accounts from both ends: a client's auth object signs in, hands out
 * tokens and reports its state, while the auth server creates, disables and verifies. Most tests
 * create an account through the client, which also signs it in, and so sign out before trying a
 * sign-in. Time comes from the fixture's fake clock, so token lifetimes and throttling are reached
 * by advancing it. Failures are compared by the code carried in the thrown error. Restarting the
 * cloud or creating another client stands for a new process or a second machine.
 */
#include "services_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/storage/secure_key_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Kept in lower case, because some tests write the same address with capitals and expect to reach
// this account.
const QString kEmail = u"owner@shop.iq"_s;
const QString kPassword = u"secret-123"_s;

using AuthTest = ServicesTest;

TEST_F(AuthTest, StateStreamDeliversCurrentStateFirstThenEverySignInAndSignOut)
{
    auto &auth = client->auth();
    QList<std::optional<CloudUser>> states;
    QObject receiver;
    // The first state arrives during the subscription itself: the size is checked on the next line
    // without waiting for anything.
    auth.subscribeAuthState(&receiver, [&](const std::optional<CloudUser> &user) { states.append(user); });
    ASSERT_EQ(states.size(), 1);
    EXPECT_FALSE(states[0].has_value());

    const auto created = norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    EXPECT_TRUE(created.isNewUser);
    norvale::waitFor(auth.signOut());
    // This failed attempt must add no state. The four expected below are the signed-out start, the
    // creation, the sign-out and the second sign-in.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, u"wrong-one"_s)); }),
              auth_codes::wrongPassword);
    const auto signedIn = norvale::waitFor(auth.signInWithEmailAndPassword(u"OWNER@shop.iq"_s, kPassword));

    // A failed sign-in changes nothing; the address matches without regard to case.
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states[1]->uid, created.user.uid);
    EXPECT_EQ(states[1]->email, kEmail);
    EXPECT_FALSE(states[1]->isAnonymous);
    EXPECT_FALSE(states[2].has_value());
    // The sign-in with OWNER in capitals leads to the uid created before, not to a second account.
    EXPECT_EQ(states[3]->uid, created.user.uid);
    EXPECT_EQ(signedIn.user, *states[3]);

    // A late subscriber gets the current state at once.
    std::optional<CloudUser> late;
    auth.subscribeAuthState(&receiver, [&](const std::optional<CloudUser> &user) { late = user; });
    EXPECT_EQ(late->uid, created.user.uid);
    // The access rules read the account from the client's context.
    ASSERT_TRUE(client->context().account().has_value());
    EXPECT_EQ(client->context().account()->uid, created.user.uid);
}

TEST_F(AuthTest, FailuresCarryThePlatformCodes)
{
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    norvale::waitFor(auth.signOut());
    // Creating an account signs it in, so a sign-out follows before the account is disabled on the
    // server. The cases then start with nobody signed in.
    const QString disabledUid = norvale::waitFor(auth.createUserWithEmailAndPassword(u"gone@shop.iq"_s, kPassword)).user.uid;
    norvale::waitFor(auth.signOut());
    cloud->authServer().setDisabled(disabledUid, true);

    struct Case {
        const char *name;
        std::function<void()> call;
        QString code;
    };
    // The calls are stored as lambdas and run one by one in the loop below. The taken address
    // differs from the existing one in its capitals alone, and the disabled account is tried with
    // its right password, so that nothing but the disabling can be the reason.
    const std::vector<Case> cases{
        {"malformed address", [&] { norvale::waitFor(auth.createUserWithEmailAndPassword(u"no-at-sign"_s, kPassword)); }, auth_codes::invalidEmail},
        {"short password", [&] { norvale::waitFor(auth.createUserWithEmailAndPassword(u"new@shop.iq"_s, u"12345"_s)); }, auth_codes::weakPassword},
        {"address taken", [&] { norvale::waitFor(auth.createUserWithEmailAndPassword(u"Owner@Shop.iq"_s, kPassword)); }, auth_codes::emailAlreadyInUse},
        {"unknown address", [&] { norvale::waitFor(auth.signInWithEmailAndPassword(u"nobody@shop.iq"_s, kPassword)); }, auth_codes::userNotFound},
        {"wrong password", [&] { norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, u"not-it-at-all"_s)); }, auth_codes::wrongPassword},
        {"disabled account", [&] { norvale::waitFor(auth.signInWithEmailAndPassword(u"gone@shop.iq"_s, kPassword)); }, auth_codes::userDisabled},
        {"custom token forged", [&] { norvale::waitFor(auth.signInWithCustomToken(u"a.b.c"_s)); }, auth_codes::invalidCustomToken},
        {"token while signed out", [&] { norvale::waitFor(auth.getIdToken()); }, auth_codes::noCurrentUser},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorCodeOf(c.call), c.code) << c.name;
        // Checked after each case, so a failed creation or sign-in that still left a user behind
        // would show up under its own name.
        EXPECT_FALSE(auth.currentUser().has_value()) << c.name;
    }
}

TEST_F(AuthTest, EnumerationProtectionAnswersInvalidCredentialForBothFailures)
{
    EmbeddedCloud::Options options;
    options.authTuning.emailEnumerationProtection = true;
    startCloud(options);
    // Fetched after the cloud has started with the option, so the calls below go to that cloud.
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    norvale::waitFor(auth.signOut());
    // With the protection on, an unknown address and a wrong password give one and the same code,
    // so the answer does not reveal whether an account exists. Without it they differ, as
    // userNotFound and wrongPassword in the test above.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithEmailAndPassword(u"nobody@shop.iq"_s, kPassword)); }),
              auth_codes::invalidCredential);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, u"not-it-at-all"_s)); }),
              auth_codes::invalidCredential);
}

TEST_F(AuthTest, RepeatedWrongPasswordsAreThrottledWithinTheWindow)
{
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    norvale::waitFor(auth.signOut());
    // The five failures fall at minutes 0, 1, 2, 3 and 4, and the clock stands at minute 5 when
    // the loop ends. Each is still answered as a wrong password; the limit shows from the next
    // attempt on.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, u"guess-"_s + QString::number(i))); }),
                  auth_codes::wrongPassword) << i;
        clock.advance(1min);
    }
    // Even the right password is refused now, from any machine.
    auto other = cloud->createClient();
    // A newly created client is refused as well, so the failures are counted on the server and not
    // in the client that made them.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(other->auth().signInWithEmailAndPassword(kEmail, kPassword)); }),
              auth_codes::tooManyRequests);
    // Each failure counts for 15 minutes: once the oldest have aged out, the account opens again.
    clock.advance(11min);
    // It is now minute 5 + 11 = 16. The failure of minute 0 is older than 15 minutes and no longer
    // counts, while those of minutes 2 to 4 still do, so the account opens before all failures
    // have aged out.
    EXPECT_EQ(norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, kPassword)).user.email, kEmail);
    // A success forgets the failures.
    norvale::waitFor(auth.signOut());
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, u"wrong"_s)); }), auth_codes::wrongPassword);
}

TEST_F(AuthTest, OfflineSignInFailsWithNetworkErrorButSignOutAndAValidCachedTokenWork)
{
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    // Fetched while still online, so that a valid token is in the cache when the network goes.
    const QString token = norvale::waitFor(auth.getIdToken());
    client->setOffline(true);
    EXPECT_EQ(norvale::waitFor(auth.getIdToken()), token);
    // Forcing a refresh passes over the cache and needs the server, so it fails at the moment when
    // the plain call above still succeeds.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.getIdToken(true)); }), auth_codes::networkRequestFailed);
    // Signing out needs no server: the user is gone at once although the client is offline.
    norvale::waitFor(auth.signOut());
    EXPECT_FALSE(auth.currentUser().has_value());
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithEmailAndPassword(kEmail, kPassword)); }), auth_codes::networkRequestFailed);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInAnonymously()); }), auth_codes::networkRequestFailed);
    EXPECT_FALSE(auth.currentUser().has_value());
}

TEST_F(AuthTest, TokensAreCachedRefreshedOnDemandAndExpireAfterAnHour)
{
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    auto &server = cloud->authServer();

    const IdTokenResult first = norvale::waitFor(auth.getIdTokenResult());
    // The lifetime is 3600 seconds from the time of issue. The 61 minutes further down are
    // therefore one minute past it.
    EXPECT_EQ(first.expirationTime, first.issuedAt.addSeconds(3600));
    EXPECT_EQ(first.signInProvider, u"password"_s);
    EXPECT_EQ(norvale::waitFor(auth.getIdToken()), first.token);

    const QString forced = norvale::waitFor(auth.getIdToken(true));
    // The clock has not moved between the two tokens, so they must differ in more than their
    // times.
    EXPECT_NE(forced, first.token);
    EXPECT_TRUE(server.verifyIdToken(forced).has_value());
    // A refresh does not revoke the earlier token: both stay valid until they expire.
    EXPECT_TRUE(server.verifyIdToken(first.token).has_value());

    clock.advance(61min);
    EXPECT_FALSE(server.verifyIdToken(first.token).has_value());
    EXPECT_FALSE(server.verifyIdToken(forced).has_value());
    // The client renews an expired token by itself.
    const QString renewed = norvale::waitFor(auth.getIdToken());
    // The plain call returned the cached token before. Now that this one has expired, the same
    // call fetches a new one without being forced.
    EXPECT_NE(renewed, forced);
    EXPECT_EQ(server.verifyIdToken(renewed)->uid, auth.currentUser()->uid);
}

TEST_F(AuthTest, TamperedTokensAreRefused)
{
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    const QString token = norvale::waitFor(auth.getIdToken());
    const QStringList parts = token.split(u'.');
    // The token has the JWT form of header, payload and signature, joined by dots. The parts are
    // indexed below, so the test stops here if the number is wrong.
    ASSERT_EQ(parts.size(), 3);
    // Claim to be someone else, keeping the old signature.
    QJsonObject payload = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
    payload.insert(u"sub"_s, u"someone-else"_s);
    // Encoded as JWT requires, in base64url without padding, so that the refusal comes from the
    // signature not matching and not from a malformed payload.
    const QString forgedPayload = QString::fromLatin1(QJsonDocument(payload).toJson(QJsonDocument::Compact)
                                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    auto &server = cloud->authServer();
    EXPECT_FALSE(server.verifyIdToken(QString(parts[0] + u'.' + forgedPayload + u'.' + parts[2])).has_value());
    // Here the payload is genuine and the signature is left out, which must not pass as an
    // unsigned token.
    EXPECT_FALSE(server.verifyIdToken(QString(parts[0] + u'.' + parts[1] + u'.')).has_value());
    EXPECT_FALSE(server.verifyIdToken(u""_s).has_value());
    // A token of another data folder (another secret) means nothing here.
    TempDir elsewhere;
    EmbeddedCloud::Options options;
    options.dataFolder = elsewhere.path();
    // Both clouds share the clock, so the token has not expired for the other one either and the
    // differing secret is what makes it fail.
    options.clock = &clock;
    EmbeddedCloud otherCloud(options);
    EXPECT_FALSE(otherCloud.authServer().verifyIdToken(token).has_value());
}

TEST_F(AuthTest, SecretIsOwnerOnlyAndSurvivesARestart)
{
    auto &auth = client->auth();
    norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword));
    const QString token = norvale::waitFor(auth.getIdToken());
    const QString secretPath = folder.filePath(u"data/auth_token_secret.key"_s);
    ASSERT_TRUE(QFile::exists(secretPath));
    // Covers reading and writing by group and others. The test demands that none of these four
    // bits is set on the secret or on the account database.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile(secretPath).permissions() & others);
    EXPECT_FALSE(QFile(folder.filePath(u"data/auth.sqlite"_s)).permissions() & others);

    // Starts again on the same data folder. The old token still verifies, so the secret was read
    // back and not made anew, and the sign-in shows that the accounts were kept too.
    startCloud();
    EXPECT_TRUE(cloud->authServer().verifyIdToken(token).has_value());
    EXPECT_EQ(norvale::waitFor(client->auth().signInWithEmailAndPassword(kEmail, kPassword)).user.email, kEmail);
}

TEST_F(AuthTest, AnonymousAndCustomTokenSignInCarryTheirKindAndClaims)
{
    auto &auth = client->auth();
    const auto anonymous = norvale::waitFor(auth.signInAnonymously());
    EXPECT_TRUE(anonymous.user.isAnonymous);
    EXPECT_TRUE(anonymous.user.email.isEmpty());
    EXPECT_EQ(norvale::waitFor(auth.getIdTokenResult()).signInProvider, u"anonymous"_s);
    // The context, from which the access rules read, has to know the account as anonymous as well.
    EXPECT_TRUE(client->context().account()->isAnonymous);

    auto &server = cloud->authServer();
    const QString customToken = server.createCustomToken(u"cashier-7"_s, {{u"shopId"_s, u"s1"_s}});
    // A custom token is not an ID token, and an ID token is not a custom token.
    EXPECT_FALSE(server.verifyIdToken(customToken).has_value());
    const QString idToken = norvale::waitFor(auth.getIdToken());
    // The ID token used here is genuine and unexpired, so it is its kind that gets it refused.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithCustomToken(idToken)); }), auth_codes::invalidCustomToken);

    const auto custom = norvale::waitFor(auth.signInWithCustomToken(customToken));
    // No account was created for cashier-7 beforehand. The uid comes from the custom token, and
    // the first sign-in with it makes the account, hence isNewUser.
    EXPECT_EQ(custom.user.uid, u"cashier-7"_s);
    EXPECT_TRUE(custom.isNewUser);
    EXPECT_FALSE(custom.user.isAnonymous);
    const IdTokenResult result = norvale::waitFor(auth.getIdTokenResult());
    EXPECT_EQ(result.signInProvider, u"custom"_s);
    EXPECT_EQ(result.claims.value(u"shopId"_s).toString(), u"s1"_s);
    // The claim is followed from the custom token to the ID token as the client reads it, as the
    // server verifies it, and to the context used by the access rules.
    EXPECT_EQ(server.verifyIdToken(result.token)->claims.value(u"shopId"_s).toString(), u"s1"_s);
    EXPECT_EQ(client->context().account()->customClaims.value(u"shopId"_s).toString(), u"s1"_s);

    // A custom token lasts an hour too.
    const QString late = server.createCustomToken(u"cashier-8"_s);
    clock.advance(61min);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.signInWithCustomToken(late)); }), auth_codes::invalidCustomToken);
}

TEST_F(AuthTest, ClaimsSetOnTheServerArriveWithTheNextRefreshAndADisabledAccountIsSignedOut)
{
    auto &auth = client->auth();
    const QString uid = norvale::waitFor(auth.createUserWithEmailAndPassword(kEmail, kPassword)).user.uid;
    auto &server = cloud->authServer();
    // Changes the account on the server alone. The client goes on with its cached token, without
    // the claim, until a refresh is forced.
    server.setCustomClaims(uid, {{u"shopId"_s, u"s9"_s}});
    EXPECT_TRUE(norvale::waitFor(auth.getIdTokenResult()).claims.isEmpty());  // cached
    EXPECT_EQ(norvale::waitFor(auth.getIdTokenResult(true)).claims.value(u"shopId"_s).toString(), u"s9"_s);

    const QString token = norvale::waitFor(auth.getIdToken());
    server.setDisabled(uid, true);
    // The token was fetched just before and has not expired, so verification also looks at the
    // account's present state, not merely at signature and time.
    EXPECT_FALSE(server.verifyIdToken(token).has_value());
    // The refused refresh ends the session: afterwards both the current user and the context's
    // account are empty.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(auth.getIdToken(true)); }), auth_codes::userDisabled);
    EXPECT_FALSE(auth.currentUser().has_value());
    EXPECT_FALSE(client->context().account().has_value());
}

TEST_F(AuthTest, TwoMachinesShareAccountsButNotTheirSignedInUser)
{
    // A second client of the same cloud plays the other machine: the accounts are shared on the
    // server, the signed-in user belongs to each client.
    auto second = cloud->createClient();
    const auto created = norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword));
    EXPECT_FALSE(second->auth().currentUser().has_value());
    // Works on a client where nobody is signed in. An unknown address gives an empty list, not an
    // error.
    EXPECT_EQ(norvale::waitFor(second->auth().fetchSignInMethodsForEmail(kEmail)), QStringList{u"password"_s});
    EXPECT_TRUE(norvale::waitFor(second->auth().fetchSignInMethodsForEmail(u"nobody@shop.iq"_s)).isEmpty());
    EXPECT_EQ(norvale::waitFor(second->auth().signInWithEmailAndPassword(kEmail, kPassword)).user.uid, created.user.uid);
    norvale::waitFor(client->auth().signOut());
    // The sign-out on the first client must not reach the second, although both use the same
    // account.
    EXPECT_EQ(second->auth().currentUser()->uid, created.user.uid);
    EXPECT_EQ(second->context().account()->uid, created.user.uid);
}

TEST_F(AuthTest, AdministratorsCarryTheAdminClaimAndTheirPlatformDocument)
{
    // One call sets up both marks of an administrator: the claim in the token and the document
    // under platform_admins named by the uid. Both are checked below.
    const QString uid = norvale::waitFor(cloud->createAdministrator(u"admin@norvale.iq"_s, kPassword));
    EXPECT_FALSE(uid.isEmpty());
    const CloudPath adminDoc = CloudPath::fromSegments({u"platform_admins"_s, uid});

    // Signed in as somebody else, the administrators' documents are out of reach.
    norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword));
    // The document exists at this point, so permissionDenied comes from the access rules and not
    // from a missing document.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(client->database().get(adminDoc)); }), cloud_codes::permissionDenied);

    // Signs in over the user who is already there; without a sign-out between, the administrator
    // replaces him.
    norvale::waitFor(client->auth().signInWithEmailAndPassword(u"admin@norvale.iq"_s, kPassword));
    EXPECT_EQ(client->auth().currentUser()->uid, uid);
    // The claim is in the token without a forced refresh, since it was set before this sign-in.
    EXPECT_EQ(norvale::waitFor(client->auth().getIdTokenResult()).claims.value(u"admin"_s), QVariant(true));
    const DocumentSnapshot snapshot = norvale::waitFor(client->database().get(adminDoc));
    ASSERT_TRUE(snapshot.exists());
    EXPECT_EQ(snapshot.data()->value(u"isAdmin"_s), QVariant(true));
}

TEST_F(AuthTest, AKeptSessionOutlivesTheProcessOfflineUntilItsAccountGoesOrSignsOut)
{
    MemoryKeyStore keys;
    client->auth().keepSessionIn(&keys);
    const QString uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword)).user.uid;
    // This copy of the stored entry serves twice below: to build an altered session and to put the
    // good one back.
    const std::optional<QString> kept = keys.values().value(EmbeddedAuth::kSessionEntry);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->contains(kPassword)) << "the password reached the key store";

    // The next process takes the session up with the cloud out of reach.
    const auto relaunch = [&] {
        // The new client starts without a user and shares nothing with the old one but the cloud
        // and the key store. It goes offline before the restore, so the session has to be taken up
        // without the network.
        client = cloud->createClient();
        client->setOffline(true);
        client->auth().keepSessionIn(&keys);
        norvale::waitFor(client->auth().restoreSession());
    };
    relaunch();
    ASSERT_TRUE(client->auth().currentUser());
    EXPECT_EQ(client->auth().currentUser()->uid, uid);
    EXPECT_FALSE(norvale::waitFor(client->auth().getIdToken()).isEmpty()) << "the first token needs no network";

    // A session token altered in the store is no session.
    keys.values().insert(EmbeddedAuth::kSessionEntry, QString(*kept).replace(u"\"token\":\""_s, u"\"token\":\"x"_s));
    relaunch();
    EXPECT_FALSE(client->auth().currentUser());
    // Without the good entry back in place, the next relaunch would fail because of the altered
    // token and prove nothing about the disabled account.
    keys.values().insert(EmbeddedAuth::kSessionEntry, *kept);

    // A disabled account's session is over, as is one that signed out.
    cloud->authServer().setDisabled(uid, true);
    relaunch();
    EXPECT_FALSE(client->auth().currentUser());
    cloud->authServer().setDisabled(uid, false);
    relaunch();
    // Enabling the account is enough to get the session back, so the refused restore before it did
    // not erase the stored entry.
    ASSERT_TRUE(client->auth().currentUser());
    norvale::waitFor(client->auth().signOut());
    // Signing out does erase the entry, and so the relaunch that follows finds nothing to restore.
    EXPECT_FALSE(keys.values().contains(EmbeddedAuth::kSessionEntry));
    relaunch();
    EXPECT_FALSE(client->auth().currentUser());
}

} // namespace
} // namespace norvale::test
