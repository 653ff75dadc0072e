#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_auth_tokens.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

namespace embedded_services {
class ServicesSqlite;
}

// The server side of the embedded sign-in, shared by every client of one embedded cloud: the
// accounts in a SQLite file of the data folder (Argon2id password hashes), token signing, and the
// throttle on wrong passwords. Errors are AuthError with the platform's codes.
class EmbeddedAuthServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dataFolder;
        Clock *clock = nullptr;
        QString projectId = QStringLiteral("norvale-embedded");
        // Wrong passwords allowed per address within the window before "too-many-requests".
        int maxFailedAttempts = 5;
        std::chrono::milliseconds throttleWindow = std::chrono::minutes(15);
        // When set, an unknown address and a wrong password both give "invalid-credential", and a
        // reset mail for an unknown address succeeds without sending anything.
        bool emailEnumerationProtection = false;
    };

    // A reset link works once, within this time.
    static constexpr std::chrono::seconds kResetCodeLifetime{3600};
    // The web page's hand-over to the desktop application: a custom token that signs in once,
    // within this time.
    static constexpr std::chrono::seconds kHandoverLifetime{120};

    struct Account {
        QString uid;
        QString email;
        bool isAnonymous = false;
        bool disabled = false;
        bool hasPassword = false;
        bool hasGoogle = false;
        QString displayName;
        QVariantMap customClaims;
    };

    // What a sign-in gives the client: the account and how it signed in. Claims carried by a
    // custom token last for that session only.
    struct Session {
        QString uid;
        QString signInProvider;
        QVariantMap sessionClaims;
    };

    // The caller an ID token stands for.
    struct VerifiedToken {
        QString uid;
        QString email;
        bool isAnonymous = false;
        QString signInProvider;
        QVariantMap claims;
    };

    // Opens "auth.sqlite" and the token secret "auth_token_secret.key" in the data folder.
    // Throws AppError when either can't be opened.
    explicit EmbeddedAuthServer(Options options, QObject *parent = nullptr);
    ~EmbeddedAuthServer() override;

    QCoro::Task<Session> signUp(QString email, QString password);
    QCoro::Task<Session> signInWithPassword(QString email, QString password);
    Session signInAnonymously();
    Session signInWithCustomToken(const QString &token);
    QStringList signInMethods(const QString &email);

    // Mail goes to "outbox.jsonl" in the data folder, one JSON object a line: {"email", "link",
    // "sentBy"}. The links point at `actionBaseUrl` (the loopback server's "/__/auth/action").
    void setActionBaseUrl(QUrl actionBaseUrl) { m_actionBaseUrl = std::move(actionBaseUrl); }
    QString outboxPath() const;
    // Writes a reset mail for the account of `email` with a fresh code. An unknown address fails
    // "user-not-found" unless `quietWhenUnknown` (or the enumeration protection) is set, when it
    // sends nothing and succeeds.
    void sendPasswordResetEmail(const QString &email, const QString &continueUrl, const QString &sentBy,
                                bool quietWhenUnknown = false);
    // The address a reset code was made for while the code is unused and unexpired; none otherwise.
    std::optional<QString> checkPasswordResetCode(const QString &code);
    // Sets the new password and spends the code. Fails "invalid-action-code" for a used, expired
    // or unknown code, "weak-password" for a short password.
    QCoro::Task<void> confirmPasswordReset(QString code, QString newPassword);

    std::optional<Account> account(const QString &uid);
    // A fresh ID token for a session; fails "user-disabled" or "user-token-expired" when the
    // account was disabled or deleted meanwhile.
    IdTokenResult mintIdToken(const Session &session);
    // The caller of a valid, unexpired ID token of an account that still exists and is enabled.
    std::optional<VerifiedToken> verifyIdToken(QStringView token);

    // How long a kept session lasts without a sign-in, as the platform's refresh tokens do.
    static constexpr std::chrono::seconds kSessionLifetime{std::chrono::hours(24 * 365)};
    // A token that takes the session up again in a later run (the client keeps it in the key
    // store, as the platform's client keeps its refresh token).
    QString createSessionToken(const Session &session);
    // The session of a well-signed, unexpired session token whose account still exists and is
    // enabled; none otherwise. Works with the client offline: the accounts are on this machine.
    std::optional<Session> resumeSession(QStringView token, const QString &signInProvider);

    // Administration, for the backend functions, tools and tests.
    QString createCustomToken(const QString &uid, const QVariantMap &claims = {});
    // A single-use custom token of `uid` that expires after kHandoverLifetime.
    QString createHandoverToken(const QString &uid);
    // For tests: an account whose only sign-in method is "google.com" (no password). Gives its uid.
    QString createGoogleAccount(const QString &email, const QString &displayName);
    // For tests: makes `accessToken` a Google access token for `email`, as Google's popup would hand
    // it over. Nothing in the application registers one, so outside tests Google sign-in stays
    // unavailable here.
    void acceptGoogleAccessToken(const QString &accessToken, const QString &email);
    // A token registered above signs in the address's Google account, creating it when the address
    // is unknown; an address that signs in only with a password fails
    // "account-exists-with-different-credential", as the platform answers. Any other token fails
    // "operation-not-allowed". `created` tells whether the account was made now.
    Session signInWithGoogleAccessToken(const QString &accessToken, bool *created = nullptr);
    void setCustomClaims(const QString &uid, const QVariantMap &claims);
    void setDisabled(const QString &uid, bool disabled);
    // Removes the account with its unused reset codes: the undo of an account creation whose
    // later steps failed. An unknown uid changes nothing.
    void deleteAccount(const QString &uid);
    // A password account carrying the claim "admin" = true; gives its uid. The database's rules
    // also need platform_admins/{uid}, which the embedded cloud writes.
    QCoro::Task<QString> createAdministrator(QString email, QString password);

    const EmbeddedAuthTokens &tokens() const { return *m_tokens; }

    // Called for every sign-up and password or Google sign-in, before the session is handed out,
    // so claims it sets are in the session's first token.
    void setSignInHook(std::function<void(const QString &uid, const QString &email)> hook) { m_signInHook = std::move(hook); }

private:
    void signedIn(const QString &uid, const QString &email)
    {
        if (m_signInHook)
            m_signInHook(uid, email);
    }
    QString newUid();
    void insertAccount(const QString &uid, const QString &email, const QByteArray &hash, bool anonymous);
    void checkThrottle(const QString &emailKey);
    void recordFailure(const QString &emailKey);
    void migrate();
    void spendSingleUseToken(const EmbeddedAuthTokens::Claims &claims);

    Options m_options;
    std::unique_ptr<embedded_services::ServicesSqlite> m_db;
    std::unique_ptr<EmbeddedAuthTokens> m_tokens;
    QHash<QString, QList<Timestamp>> m_failures;
    QHash<QString, QString> m_googleTokens;  // access token -> normalised address
    QUrl m_actionBaseUrl;
    std::function<void(const QString &uid, const QString &email)> m_signInHook;
};

} // namespace norvale
