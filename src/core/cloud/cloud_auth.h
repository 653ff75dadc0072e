#pragma once

#include "core/base/timestamp.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace norvale {

// Sign-in error codes, lower-case as the platform's client names them.
namespace auth_codes {
inline const QString userNotFound = QStringLiteral("user-not-found");
inline const QString wrongPassword = QStringLiteral("wrong-password");
inline const QString invalidCredential = QStringLiteral("invalid-credential");
inline const QString emailAlreadyInUse = QStringLiteral("email-already-in-use");
inline const QString userDisabled = QStringLiteral("user-disabled");
inline const QString tooManyRequests = QStringLiteral("too-many-requests");
inline const QString networkRequestFailed = QStringLiteral("network-request-failed");
inline const QString weakPassword = QStringLiteral("weak-password");
inline const QString invalidEmail = QStringLiteral("invalid-email");
inline const QString invalidCustomToken = QStringLiteral("invalid-custom-token");
inline const QString userTokenExpired = QStringLiteral("user-token-expired");
inline const QString noCurrentUser = QStringLiteral("no-current-user");
inline const QString operationNotAllowed = QStringLiteral("operation-not-allowed");
inline const QString accountExistsWithDifferentCredential = QStringLiteral("account-exists-with-different-credential");
} // namespace auth_codes

// The signed-in account as the application sees it.
struct CloudUser {
    QString uid;
    QString email;  // empty for anonymous and custom-token accounts without an address
    bool isAnonymous = false;
    QString displayName;  // empty when the account has none (password accounts usually)

    friend bool operator==(const CloudUser &, const CloudUser &) = default;
};

struct CloudUserCredential {
    CloudUser user;
    bool isNewUser = false;
};

// An ID token with what it says about its holder.
struct IdTokenResult {
    QString token;
    Timestamp issuedAt;
    Timestamp expirationTime;
    QString signInProvider;  // "password", "anonymous", "custom"
    QVariantMap claims;      // custom claims only ("shopId", "admin", ...)
};

// Sign-in, whichever backend serves it. Every operation that reaches the service throws
// AuthError with one of auth_codes; "network-request-failed" when the service can't be reached.
class CloudAuth : public QObject {
    Q_OBJECT
public:
    using StateCallback = std::function<void(const std::optional<CloudUser> &)>;

    using QObject::QObject;
    ~CloudAuth() override = default;

    virtual std::optional<CloudUser> currentUser() const = 0;

    // Calls `callback` with the current state at once, then after every sign-in, sign-out and
    // change of user, until `context` is destroyed or the connection is disconnected.
    QMetaObject::Connection subscribeAuthState(QObject *context, StateCallback callback);

    virtual QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString email, QString password) = 0;
    // Whether the password sign-in of `email` is checked on this machine and needs no network (a
    // backend whose accounts live here, or an account last verified here): such a sign-in is never
    // refused for want of a connection.
    virtual bool canSignInOffline(const QString &email) const
    {
        Q_UNUSED(email);
        return false;
    }
    virtual QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<CloudUserCredential> signInAnonymously() = 0;
    virtual QCoro::Task<CloudUserCredential> signInWithCustomToken(QString token) = 0;
    // Sign-in methods registered for an address ("password", "google.com", ...); empty when none,
    // and also where the service hides them to protect addresses from being probed.
    virtual QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString email) = 0;

    // Signs in with a Google OAuth access token, as the web page's Google popup hands it over.
    // Fails "account-exists-with-different-credential" when the address already signs in another
    // way, and "operation-not-allowed" where the backend offers no Google sign-in at all.
    virtual QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString accessToken) = 0;

    // Has the service send its own password-reset mail for `email`. The link in the mail opens the
    // service's page that sets the new password (the code is handled in that web page, never in an
    // installed app); `continueUrl` is where that page leads afterwards. Fails "invalid-email", or
    // "user-not-found" where the service tells unknown addresses apart; works signed out.
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email, QString continueUrl) = 0;

    // The current user's ID token: the cached one while it is valid, a new one when it has
    // expired or when `forceRefresh` is set. Throws "no-current-user" when nobody is signed in.
    virtual QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) = 0;
    QCoro::Task<QString> getIdToken(bool forceRefresh = false);

    // Local: works offline, like the platform's client.
    virtual QCoro::Task<void> signOut() = 0;

Q_SIGNALS:
    // Emitted after every change of the signed-in user (sign-in, sign-out, another account).
    void authStateChanged();
};

} // namespace norvale
