#pragma once

#include "core/cloud/cloud_auth.h"
#include "core/data/offline_base_repository.h"
#include "features/authentication/data/auth_exceptions.h"
#include "features/authentication/data/auth_settings.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace norvale {

class CallableFunctionHelper;
class ConnectivityMonitor;
class PreferencesStore;
class UrlOpener;

// The application's gateway to the sign-in service: e-mail and Google sign-in (through the
// desktop browser), sign-up, sign-out, the signed-in user's role and administrator test, the
// user caches in the preferences store, password-reset mails, and the Arabic messages of
// sign-in failures. Of the repository base it uses the cloud database, the clock and the
// connectivity service.
class AuthRepository : public OfflineBaseRepository {
public:
    // Preferences keys this repository owns.
    static inline const QString kCachedUserRoleKey = QStringLiteral("cached_user_role");
    static inline const QString kCachedUserDataKey = QStringLiteral("cached_user_data");
    static inline const QString kLastLoginTimestampKey = QStringLiteral("last_login_timestamp");
    static inline const QString kLastSigninTimestampKey = QStringLiteral("last_signin_timestamp");
    static inline const QString kUserHasShopPrefix = QStringLiteral("user_has_shop_");
    static inline const QString kResetFunctionName = QStringLiteral("sendPasswordResetEmailAr");

    struct Services {
        PreferencesStore *preferences = nullptr;
        const CallableFunctionHelper *functions = nullptr;
        UrlOpener *urlOpener = nullptr;  // the browser of the Google sign-in
        AuthSettings settings;
    };

    AuthRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth &auth,
                   Services services, RepositoryEnvironment environment = {});

    std::optional<CloudUser> currentUser() const;
    CloudAuth &auth() const { return m_auth; }
    // Whether the e-mail sign-in of `email` works with no connection (CloudAuth::canSignInOffline).
    bool canSignInOffline(const QString &email) const { return m_auth.canSignInOffline(email); }

    // True when the platform reports a connection kind other than "none"; false on any failure.
    QCoro::Task<bool> isConnected() const;

    // Throw AuthException (and, for sign-up, DuplicateProviderException("google.com")). The sign-ins
    // clear the previous user's caches only once they succeeded. Offline, the e-mail sign-in is
    // refused ("network-request-failed") unless the sign-in client checks it on this machine.
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<CloudUserCredential> signUpWithEmailAndPassword(QString email, QString password);
    // Through the system browser. Throws DuplicateProviderException("password"), the service-form
    // "network-request-failed", or a plain AppError with the message the login screen shows.
    QCoro::Task<CloudUserCredential> signInWithGoogle();
    // Always ends the session at the sign-in client, online or not: the client's sign-out is
    // local, and a counter PC must never keep the last person signed in.
    QCoro::Task<void> signOut();

    // "owner", an employee's stored role, or none. Never throws.
    QCoro::Task<std::optional<QString>> fetchUserRole();
    // Never throws.
    QCoro::Task<bool> isSuperAdmin();
    // Never throws.
    QCoro::Task<void> clearAllUserCache();
    // The backend function first, the service's own mail when it fails; only the fallback's
    // failure reaches the caller.
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    // Never throws: none when nobody is signed in or the token can't be had.
    QCoro::Task<std::optional<QString>> getIdToken();

    // The Arabic message of every AuthException, by the service's code.
    static QString _authErrorMessage(const QString &code);

private:
    void _cacheUserData(const CloudUser &user);
    void _cacheUserRole(const QString &role);
    QCoro::Task<std::optional<QString>> lookUpRole(QString uid);
    static bool hasAdminClaim(const IdTokenResult &token);

    CloudAuth &m_auth;
    ConnectivityMonitor &m_connectivity;
    Services m_services;
    std::optional<QString> m_roleCache;
};

} // namespace norvale
