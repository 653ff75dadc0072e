#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/cloud_auth.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class AuthRepository;
class Clock;
class PreferencesStore;
class ShopSecurityService;

// The sign-in flows the screens start (e-mail sign-in, Google sign-in, sign-up, password reset,
// sign-out), with their progress as the state. Only a sign-in that succeeded clears anything: the
// previous user's caches, and the shop boxes when the cached shop is not the new account's own
// (the ownership check's rule). The sync queue is never cleared. After a sign-in or sign-out the
// shop providers are rebuilt, so they load the new account's shop.
class AuthController : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, working, failed };
    struct State {
        Status status = Status::idle;
        std::exception_ptr failure;  // set when failed
    };

    static constexpr std::chrono::milliseconds kSignOutSettle{3000};
    static constexpr std::chrono::milliseconds kAfterSignIn{200};
    static constexpr std::chrono::milliseconds kAfterSignOut{300};

    struct Services {
        ProviderContainer *container = nullptr;  // whose providers are rebuilt; may be null
        std::shared_ptr<AuthRepository> repository;
        ShopSecurityService *shopSecurity = nullptr;
        Clock *clock = nullptr;
        PreferencesStore *preferences = nullptr;
        // Rebuilds the providers that hold the signed-in account's shop.
        std::function<void(ProviderContainer &)> invalidateShop;
    };

    explicit AuthController(Services services, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // These three never throw: a failure becomes the failed state.
    QCoro::Task<void> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signUpWithEmailAndPassword(QString email, QString password);
    // A failure becomes the failed state and is raised as well.
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    // After an account signed in through another service (the employees' sign-in): the previous
    // user's caches go, the shop boxes too when the shop cached here is not this account's, and the
    // shop providers are rebuilt, as after the controller's own sign-ins, so the account lands on
    // its own shop. Never throws: a failure becomes the failed state.
    QCoro::Task<void> completeSignIn(CloudUser user);
    // Returns at once while another sign-out runs.
    QCoro::Task<void> signOut();
    std::optional<CloudUser> currentUser() const;
    // Whether the e-mail sign-in of `email` works with no connection, so the screen need not
    // refuse it offline.
    bool canSignInOffline(const QString &email) const;

    // When the last sign-out of this process finished its clearing; shared by every controller.
    static std::optional<Timestamp> lastSignOutTime();
    static void setLastSignOutTime(std::optional<Timestamp> time);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(Status status, std::exception_ptr failure = nullptr);
    QCoro::Task<void> afterSignIn(CloudUser user);
    void _recordSignInTime();
    void _handleSignInResult(const CloudUser &user);
    // The shop providers rebuilt for the new account, the welcome tone, idle.
    void enterApplication();
    void invalidateShopProviders();

    Services m_services;
    Clock &m_clock;
    State m_state;
    bool m_signingOut = false;
};

// One controller per container over its authentication repository.
extern const Provider<AuthController> authControllerProvider;

} // namespace norvale
