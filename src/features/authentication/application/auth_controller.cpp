/*
 * Runs sign-in, sign-up, password reset and sign-out as coroutines and reports progress through
 * one state: working, then idle or failed. A sign-in goes through the repository or arrives with a
 * user, then checks who owns the cached shop, and enters the application only if that succeeds.
 * Sign-out clears local data before it ends the session and notes the time, which the next email
 * sign-in uses to decide whether to wait. The controller may be destroyed while a call is
 * suspended, so a QPointer is tested before its members are used again.
 */
#include "features/authentication/application/auth_controller.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/config/cloud_providers.h"
#include "core/config/shared_preferences_provider.h"
#include "core/config/preferences_store.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "core/shell/audio_service.h"
#include "core/shell/shop_security_service.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthController, "norvale.auth.controller")

namespace norvale {

namespace {

// Belongs to the process rather than to a controller, so the time of a sign-out is still known to
// a controller created afterwards. It is empty until the first sign-out.
std::optional<Timestamp> &lastSignOut()
{
    static std::optional<Timestamp> time;
    return time;
}

} // namespace

// The clock is picked from m_services because the parameter has been moved from. The assertion is
// checked in debug builds only.
AuthController::AuthController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    Q_ASSERT(m_services.repository && m_services.shopSecurity);
}

std::optional<Timestamp> AuthController::lastSignOutTime()
{
    return lastSignOut();
}

void AuthController::setLastSignOutTime(std::optional<Timestamp> time)
{
    lastSignOut() = time;
}

std::optional<CloudUser> AuthController::currentUser() const
{
    return m_services.repository->currentUser();
}

// Replaces status and failure together before the signal, so a listener does not see a new status
// with an old failure.
void AuthController::setState(Status status, std::exception_ptr failure)
{
    m_state = State{status, std::move(failure)};
    Q_EMIT stateChanged();
}

// Steps: wait out a recent sign-out, sign in, check the shop's owner, record the time, pause,
// enter. An exception in one of them skips the rest and ends in the failed state, not in the
// caller.
QCoro::Task<void> AuthController::signInWithEmailAndPassword(QString email, QString password)
{
    QPointer<AuthController> self(this);
    setState(Status::working);
    try {
        // A sign-in right after a sign-out would end the desktop sign-in client's session early.
        if (const std::optional<Timestamp> signedOut = lastSignOut()) {
            const qint64 elapsed = m_clock.now().toMillis() - signedOut->toMillis();
            // Waits just for what is left: with a settle time of 2000 ms and 500 ms gone, it
            // sleeps 1500 ms. A negative value means the clock was set back, and then there is no
            // wait.
            if (elapsed >= 0 && elapsed < kSignOutSettle.count())
                co_await m_clock.sleep(std::chrono::milliseconds(kSignOutSettle.count() - elapsed));
        }
        // The local shared pointer keeps the repository alive through the awaited call even if the
        // controller goes away meanwhile.
        const std::shared_ptr<AuthRepository> repository = m_services.repository;
        const CloudUserCredential credential = co_await repository->signInWithEmailAndPassword(email, password);
        if (!self)
            co_return;
        co_await afterSignIn(credential.user);
        if (!self)
            co_return;
        // Comes after the ownership check, so a sign-in that fails there leaves no recorded time.
        _recordSignInTime();
        _handleSignInResult(credential.user);
        co_await m_clock.sleep(kAfterSignIn);
        if (!self)
            co_return;
        enterApplication();
    } catch (...) {
        if (self)
            setState(Status::failed, std::current_exception());
    }
}

// Takes a shorter way than the email sign-in: it does not wait for a recent sign-out here, nor
// record the sign-in time.
QCoro::Task<void> AuthController::signInWithGoogle()
{
    QPointer<AuthController> self(this);
    setState(Status::working);
    try {
        const std::shared_ptr<AuthRepository> repository = m_services.repository;
        const CloudUserCredential credential = co_await repository->signInWithGoogle();
        if (!self)
            co_return;
        co_await afterSignIn(credential.user);
        if (!self)
            co_return;
        enterApplication();
    } catch (...) {
        if (self)
            setState(Status::failed, std::current_exception());
    }
}

// For a user whose sign-in took place elsewhere. No sign-in method of the repository runs here, so
// the previous user's caches are cleared explicitly before the ownership check.
QCoro::Task<void> AuthController::completeSignIn(CloudUser user)
{
    QPointer<AuthController> self(this);
    setState(Status::working);
    try {
        const std::shared_ptr<AuthRepository> repository = m_services.repository;
        co_await repository->clearAllUserCache();
        if (!self)
            co_return;
        co_await afterSignIn(user);
        if (!self)
            co_return;
        _recordSignInTime();
        _handleSignInResult(user);
        enterApplication();
    } catch (...) {
        if (self)
            setState(Status::failed, std::current_exception());
    }
}

// Shared by the three ways to sign in. If the check throws, the caller's catch sets the failed
// state and enterApplication is not reached.
QCoro::Task<void> AuthController::afterSignIn(CloudUser user)
{
    // The repository has already dropped the previous user's caches. The shop boxes go only when
    // the shop cached here is not this account's (its own, or one it is an active employee of):
    // a failed sign-in, or the same owner signing in again, loses nothing.
    ShopSecurityService *security = m_services.shopSecurity;
    co_await security->validateShopOwnership(user.uid);
}

// Ends at idle without entering the application: no ownership check runs and the shop providers
// are not reloaded.
QCoro::Task<void> AuthController::signUpWithEmailAndPassword(QString email, QString password)
{
    QPointer<AuthController> self(this);
    setState(Status::working);
    try {
        const std::shared_ptr<AuthRepository> repository = m_services.repository;
        co_await repository->signUpWithEmailAndPassword(email, password);
        if (self)
            setState(Status::idle);
    } catch (...) {
        if (self)
            setState(Status::failed, std::current_exception());
    }
}

QCoro::Task<void> AuthController::sendPasswordResetEmail(QString email)
{
    QPointer<AuthController> self(this);
    setState(Status::working);
    try {
        const std::shared_ptr<AuthRepository> repository = m_services.repository;
        co_await repository->sendPasswordResetEmail(email);
        if (self)
            setState(Status::idle);
    } catch (...) {
        if (self)
            setState(Status::failed, std::current_exception());
        // This failure is both put in the state and passed on, so a caller that awaits the reset
        // has to handle the exception.
        throw;
    }
}

// Answers false when there is no repository.
bool AuthController::canSignInOffline(const QString &email) const
{
    return m_services.repository && m_services.repository->canSignInOffline(email);
}

QCoro::Task<void> AuthController::signOut()
{
    // A second call while one is running returns at once and leaves the state alone.
    if (m_signingOut)
        co_return;
    QPointer<AuthController> self(this);
    m_signingOut = true;
    setState(Status::working);
    try {
        ShopSecurityService *security = m_services.shopSecurity;
        const std::shared_ptr<AuthRepository> repository = m_services.repository;
        // The order matters on failure: if clearing the shop data or the cache throws, the session
        // is not ended and the state becomes failed.
        co_await security->clearShopData();
        co_await repository->clearAllUserCache();
        co_await repository->signOut();
        if (!self)
            co_return;
        // Done once the session has ended, so what reloads now no longer finds the old account
        // signed in.
        invalidateShopProviders();
        if (m_services.container)
            m_services.container->invalidate(authStateChangesProvider);
        // Taken before the pause, so the pause counts towards the settle time of the next email
        // sign-in.
        lastSignOut() = m_clock.now();
        co_await m_clock.sleep(kAfterSignOut);
        if (!self)
            co_return;
        setState(Status::idle);
    } catch (...) {
        if (self)
            setState(Status::failed, std::current_exception());
    }
    // Reached after success and after failure alike, so a failed sign-out can be tried again.
    if (self)
        m_signingOut = false;
}

// Recording is optional: without a preferences store it does nothing, and a failed write is logged
// without failing the sign-in. The value is in microseconds, unlike the milliseconds of the settle
// wait.
void AuthController::_recordSignInTime()
{
    if (!m_services.preferences)
        return;
    try {
        m_services.preferences->setInt(AuthRepository::kLastSigninTimestampKey, m_clock.now().toMicros());
    } catch (...) {
        qCInfo(lcAuthController) << "the sign-in time was not kept:" << describeException(std::current_exception());
    }
}

void AuthController::_handleSignInResult(const CloudUser &user)
{
    // Logs whether the account has an address, not the address itself.
    qCDebug(lcAuthController) << "signed in; account has an address:" << !user.email.isEmpty();
}

// The shop providers are reloaded before idle is announced; a listener reacting to idle could
// otherwise still read the previous account's shop.
void AuthController::enterApplication()
{
    invalidateShopProviders();
    AudioService::instance().playWelcomeTone();
    setState(Status::idle);
}

// Does nothing unless both the container and the reload callback were supplied.
void AuthController::invalidateShopProviders()
{
    if (m_services.container && m_services.invalidateShop)
        m_services.invalidateShop(*m_services.container);
}

const Provider<AuthController> authControllerProvider{"authControllerProvider", [](ProviderContainer &c) {
    auto repository = c.read(authRepositoryProvider);
    auto storage = c.read(localStorageServiceProvider);
    auto database = c.read(firestoreProvider);
    auto preferences = c.read(sharedPreferencesProvider);
    auto clock = c.read(clockProvider);
    auto security = std::make_shared<ShopSecurityService>(*storage, *database);
    // The shop holders read the new account's shop again once the sign-in (and the ownership
    // check's clearing) is done; those not built yet will read it when they are.
    const auto reloadShop = [](ProviderContainer &container) {
        if (container.isCreated(shopControllerProvider))
            container.read(shopControllerProvider)->reload();
        if (container.isCreated(hasShopProvider))
            container.read(hasShopProvider)->reload();
    };
    // The values are matched to the fields by position, so their order must follow the struct's.
    AuthController::Services services{&c, repository, security.get(), clock.get(), preferences.get(), reloadShop};
    // Services holds raw pointers to the security service, clock and preferences. The deleter's
    // captures own these, along with the storage and database, and are released only after the
    // controller has been deleted.
    return std::shared_ptr<AuthController>(new AuthController(std::move(services)),
                                           [security, storage, database, preferences, clock](AuthController *controller) {
                                               delete controller;
                                           });
}};

} // namespace norvale
