// The sign-in flows of the controller on the embedded backend, with the fake clock for its waits.

#include "features/authentication/application/auth_controller.h"
#include "features/authentication/auth_test_fixture.h"
#include "core/shell/shop_security_service.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Runs a real controller over the embedded cloud that AuthTest sets up, with the repository,
// security service, fake clock and preferences handed to it. The counter shopReloads stands in for
// the rebuilding of the shop providers, so a test can tell how often the controller asked for it.
class AuthControllerTest : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        // The last sign-out time is set through a static call and so outlives a controller.
        // Without the reset here and in TearDown, a sign-out in one test could make the next
        // test's email sign-in wait.
        AuthController::setLastSignOutTime(std::nullopt);
        repository = std::shared_ptr<AuthRepository>(embeddedRepository());
        security = std::make_unique<ShopSecurityService>(*local, client->database());
        // The controller gets plain pointers to the container, the security service, the clock and
        // the preferences, so these have to stay alive for as long as it does.
        controller = std::make_unique<AuthController>(AuthController::Services{
            &container, repository, security.get(), &clock, preferences.get(),
            [this](ProviderContainer &) { ++shopReloads; }});
    }
    void TearDown() override
    {
        // The controller goes first, while the objects behind its plain pointers still exist;
        // AuthTest::TearDown comes last.
        controller.reset();
        AuthController::setLastSignOutTime(std::nullopt);
        AuthTest::TearDown();
    }

    QString makeOwner(const QString &email)
    {
        // The account is made on the server side, so the client stays signed out. The shop's
        // document id equals the owner's uid, and the write goes through the trusted database.
        const auto session = norvale::waitFor(cloud->authServer().signUp(email, u"secret-123"_s));
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, session.uid}),
                                                      {{u"ownerId"_s, session.uid}, {u"name"_s, u"محل"_s}}));
        return session.uid;
    }
    // A shop of `owner` cached on this machine, as a previous sign-in leaves it.
    void cacheShopOf(const QString &owner)
    {
        local->saveShop(owner, {{u"id"_s, owner}, {u"ownerId"_s, owner}, {u"name"_s, u"محل"_s}});
    }
    bool hasCachedShop(const QString &owner) { return local->getShop(owner).has_value(); }

    // Runs the event loop in real time without moving the fake clock.
    static void pump(std::chrono::milliseconds span = std::chrono::milliseconds(300))
    {
        // The condition is never true, so the loop runs for the full span. That gives a flow which
        // wrongly skips its wait the time to show itself.
        processEventsUntil([] { return false; }, span);
    }
    // Lets the flow under way end, moving the fake clock through its waits.
    bool runToEnd()
    {
        // Each poll that finds the controller working moves the fake clock by 50 ms, so a 3 s wait
        // takes about 60 polls. The 20 s limit is real time and ends in false. A controller that
        // is not yet working counts as finished, so the flow must be started first.
        return processEventsUntil(
            [&] {
                if (controller->state().status != AuthController::Status::working)
                    return true;
                clock.advance(std::chrono::milliseconds(50));
                return false;
            },
            std::chrono::seconds(20));
    }

    ProviderContainer container;
    std::shared_ptr<AuthRepository> repository;
    std::unique_ptr<ShopSecurityService> security;
    std::unique_ptr<AuthController> controller;
    int shopReloads = 0;
};

TEST_F(AuthControllerTest, AnEmailSignInWaitsOnlyForWhatIsLeftOfThreeSecondsAfterASignOut)
{
    const QString uid = makeOwner(u"owner@shop.iq"_s);

    // One second after a sign-out: nothing happens until two more seconds have passed.
    AuthController::setLastSignOutTime(clock.now().addMillis(-1000));
    // The controller comes in as a parameter, not as a capture: captures live in the lambda
    // object, which is gone after this statement, while parameters are kept in the coroutine's
    // frame.
    Running<bool> running([](AuthController &c) -> QCoro::Task<bool> {
        co_await c.signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s);
        co_return true;
    }(*controller));
    pump();
    EXPECT_EQ(controller->state().status, AuthController::Status::working);
    // Of the 3000 ms, 1000 had passed at the sign-in, which leaves 2000. After these 1900 the flow
    // must still wait, and the 100 further down complete it.
    clock.advance(std::chrono::milliseconds(1900));
    pump();
    EXPECT_FALSE(repository->currentUser()) << "signed in before the wait was over";
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(processEventsUntil([&] { return repository->currentUser().has_value(); }));
    // Taken before runToEnd moves the clock on, so it is a lower bound for the stored sign-in
    // time. A missing key reads as 0 below and fails the comparison.
    const Timestamp signedInAt = clock.now();
    EXPECT_TRUE(runToEnd());
    EXPECT_EQ(controller->state().status, AuthController::Status::idle);
    EXPECT_EQ(repository->currentUser()->uid, uid);
    EXPECT_EQ(shopReloads, 1);
    EXPECT_GE(preferences->getInt(AuthRepository::kLastSigninTimestampKey).value_or(0), signedInAt.toMicros());
    // Without this sign-out the wait for a current user further down would be met by the first
    // session.
    norvale::waitFor(client->auth().signOut());

    // Five seconds after: no wait at all.
    AuthController::setLastSignOutTime(clock.now().addMillis(-5000));
    Running<bool> later([](AuthController &c) -> QCoro::Task<bool> {
        co_await c.signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s);
        co_return true;
    }(*controller));
    // The clock stands still here, so a wait of even one millisecond would keep the user from
    // appearing.
    EXPECT_TRUE(processEventsUntil([&] { return repository->currentUser().has_value(); }));
    EXPECT_TRUE(runToEnd());
}

TEST_F(AuthControllerTest, AGoogleSignInNeverWaits)
{
    // A sign-out at this very moment would cost an email sign-in the whole three seconds.
    AuthController::setLastSignOutTime(clock.now());
    setOnline(false);
    // Offline the browser flow fails at once; a wait would hold the state at working.
    Running<bool> running([](AuthController &c) -> QCoro::Task<bool> {
        co_await c.signInWithGoogle();
        co_return true;
    }(*controller));
    EXPECT_TRUE(processEventsUntil([&] { return controller->state().status == AuthController::Status::failed; }));
    EXPECT_EQ(shopReloads, 0);
}

TEST_F(AuthControllerTest, OnlyASucceededSignInClearsAndOnlyAnotherAccountsShop)
{
    const QString first = makeOwner(u"first@shop.iq"_s);
    const QString second = makeOwner(u"second@shop.iq"_s);
    // The flag's key ends in the uid of the first owner, whose shop is cached as well.
    const QString flag = AuthRepository::kUserHasShopPrefix + first;

    struct Row {
        const char *why;
        QString email;
        QString password;
        bool succeeds;
        bool shopKept;
    };
    const Row rows[] = {
        {"a wrong password wipes nothing", u"first@shop.iq"_s, u"wrong-one"_s, false, true},
        {"the shop's own owner keeps the shop", u"first@shop.iq"_s, u"secret-123"_s, true, true},
        {"another owner's sign-in clears the cached shop", u"second@shop.iq"_s, u"secret-123"_s, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The rows share one client and one local store, so each starts signed out, with the shop
        // and the flag put back. The second row removes the flag, and the third could not show its
        // clearing without a new one.
        norvale::waitFor(client->auth().signOut());
        cacheShopOf(first);
        preferences->setBool(flag, true);
        Running<bool> running([](AuthController &c, QString e, QString p) -> QCoro::Task<bool> {
            co_await c.signInWithEmailAndPassword(e, p);
            co_return true;
        }(*controller, row.email, row.password));
        EXPECT_TRUE(runToEnd());
        EXPECT_EQ(controller->state().status,
                  row.succeeds ? AuthController::Status::idle : AuthController::Status::failed);
        EXPECT_EQ(hasCachedShop(first), row.shopKept);
        // The flag and the shop follow different rules: the second row signs in the shop's own
        // owner, which drops the flag but keeps the shop, while the third loses both.
        EXPECT_EQ(preferences->contains(flag), !row.succeeds) << "the previous user's flag";
    }
    EXPECT_EQ(repository->currentUser()->uid, second);
}

// The employees' sign-in signs in through its own service; the controller then does what it does
// after its own sign-ins, so the employee never lands on the previous account's shop.
TEST_F(AuthControllerTest, ASignInMadeElsewhereIsCompletedLikeTheControllersOwn)
{
    const QString first = makeOwner(u"first@shop.iq"_s);
    const QString second = makeOwner(u"second@shop.iq"_s);
    const QString flag = AuthRepository::kUserHasShopPrefix + first;
    cacheShopOf(first);
    preferences->setBool(flag, true);
    // Signing in at the client goes past the controller, so the old shop and flag are still there
    // until completeSignIn runs.
    norvale::waitFor(client->auth().signInWithEmailAndPassword(u"second@shop.iq"_s, u"secret-123"_s));
    ASSERT_EQ(shopReloads, 0);
    Running<bool> running([](AuthController &c, CloudUser user) -> QCoro::Task<bool> {
        co_await c.completeSignIn(user);
        co_return true;
    }(*controller, *client->auth().currentUser()));
    EXPECT_TRUE(runToEnd());
    EXPECT_EQ(controller->state().status, AuthController::Status::idle);
    EXPECT_FALSE(hasCachedShop(first)) << "the previous account's cached shop is cleared";
    EXPECT_FALSE(preferences->contains(flag)) << "the previous user's caches are cleared";
    EXPECT_EQ(shopReloads, 1) << "the shop providers are rebuilt for the new account";
    EXPECT_EQ(repository->currentUser()->uid, second);
}

TEST_F(AuthControllerTest, TwoQuickSignOutsClearOnceAndTheQueueStays)
{
    makeOwner(u"owner@shop.iq"_s);
    norvale::waitFor(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
    // The cached shop has the id "owner", not the uid of the account, so its removal shows that a
    // sign-out clears more than the signed-in user's own shop.
    cacheShopOf(u"owner"_s);
    Running<bool> first([](AuthController &c) -> QCoro::Task<bool> {
        co_await c.signOut();
        co_return true;
    }(*controller));
    // The clock has not moved yet: the session ends and the cache is cleared before the 300 ms
    // wait, not after it.
    EXPECT_TRUE(processEventsUntil([&] { return !repository->currentUser(); }));
    EXPECT_FALSE(hasCachedShop(u"owner"_s));

    // The second call, while the first waits its 300 ms, returns at once and clears nothing.
    cacheShopOf(u"owner"_s);
    Running<bool> second([](AuthController &c) -> QCoro::Task<bool> {
        co_await c.signOut();
        co_return true;
    }(*controller));
    // The result arrives while the clock stands still, so the second call did not enter a wait of
    // its own.
    EXPECT_TRUE(second.result());
    EXPECT_TRUE(hasCachedShop(u"owner"_s));
    EXPECT_EQ(controller->state().status, AuthController::Status::working);
    clock.advance(AuthController::kAfterSignOut);
    EXPECT_TRUE(first.result());
    EXPECT_EQ(controller->state().status, AuthController::Status::idle);
    // The time is recorded before the wait: a sign-out at t finishes at t + 300 ms, and the stored
    // value is still t.
    EXPECT_EQ(AuthController::lastSignOutTime(), clock.now().addMillis(-300));
    EXPECT_EQ(shopReloads, 1);
}

TEST_F(AuthControllerTest, ADuplicateProviderSignUpEndsFailedAndRaisesNothing)
{
    cloud->authServer().createGoogleAccount(u"g@shop.iq"_s, u"Ghazal"_s);
    // Here the failure ends up in the controller's state, unlike the password reset below, which
    // also throws it to its caller.
    EXPECT_NO_THROW(await(controller->signUpWithEmailAndPassword(u"g@shop.iq"_s, u"secret-123"_s)));
    ASSERT_EQ(controller->state().status, AuthController::Status::failed);
    try {
        // Rethrowing is the way to see the type inside the stored exception. It needs a real
        // exception, hence the status assertion first.
        std::rethrow_exception(controller->state().failure);
    } catch (const DuplicateProviderException &error) {
        EXPECT_EQ(error.providerId(), u"google.com"_s);
    } catch (...) {
        ADD_FAILURE() << "another failure";
    }
}

TEST_F(AuthControllerTest, APasswordResetReportsAndRaisesItsFailure)
{
    setOnline(false);
    EXPECT_ANY_THROW(await(controller->sendPasswordResetEmail(u"owner@shop.iq"_s)));
    EXPECT_EQ(controller->state().status, AuthController::Status::failed);
    setOnline(true);
    // The account is made before the second try, as a reset for an unknown address fails too. The
    // same controller then leaves its failed state for idle.
    makeOwner(u"owner@shop.iq"_s);
    await(controller->sendPasswordResetEmail(u"owner@shop.iq"_s));
    EXPECT_EQ(controller->state().status, AuthController::Status::idle);
}

} // namespace
} // namespace norvale::test
