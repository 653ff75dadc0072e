#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"

#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <optional>

namespace norvale {

class FirebaseHttp;
struct FirebaseHttpReply;
class SecureKeyStore;

// Sign-in over the platform's identitytoolkit and securetoken REST protocols. The session (the
// account and its refresh token) lives in the secure key store only, never in the settings file
// or a log line; the ID token stays in memory and is refreshed five minutes before it expires.
// While the machine has no connection, every call that needs the service fails at once with
// "network-request-failed"; signing out works offline.
class FirebaseAuth final : public CloudAuth {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kRefreshAhead{5};
    static constexpr std::chrono::milliseconds kCallTimeout{30000};

    struct Options {
        QUrl identityToolkitBase;  // ".../identitytoolkit.googleapis.com/v1/"
        QUrl secureTokenBase;      // ".../securetoken.googleapis.com/v1/"
        QString apiKey;
        QString sessionKey = QStringLiteral("firebase_session");  // the key store entry
    };

    FirebaseAuth(Options options, FirebaseHttp &http, SecureKeyStore &keys, Clock &clock = Clock::system(),
                 QObject *parent = nullptr);

    // Takes up the session a previous run left in the key store (no network needed); a stored
    // session that can't be read leaves the account signed out.
    QCoro::Task<void> restoreSession();

    std::optional<CloudUser> currentUser() const override { return m_user; }

    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<CloudUserCredential> signInAnonymously() override;
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString token) override;
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString email) override;
    QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString accessToken) override;
    QCoro::Task<void> sendPasswordResetEmail(QString email, QString continueUrl) override;
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;
    QCoro::Task<void> signOut() override;

    // The platform's error message ("EMAIL_EXISTS", "WEAK_PASSWORD : Password should be ...")
    // as one of auth_codes.
    static QString codeForMessage(const QString &message);

private:
    void ensureOnline() const;
    QCoro::Task<QJsonObject> post(QUrl url, QByteArray body, QByteArray contentType);
    QCoro::Task<QJsonObject> accounts(QString operation, QJsonObject body);
    QCoro::Task<CloudUserCredential> signIn(QString operation, QJsonObject body, bool anonymous);
    QCoro::Task<void> refresh();
    void takeToken(const QString &idToken, const QString &refreshToken, qint64 expiresInSeconds);
    QCoro::Task<void> storeSession();

    Options m_options;
    FirebaseHttp &m_http;
    SecureKeyStore &m_keys;
    Clock &m_clock;
    std::optional<CloudUser> m_user;
    QString m_idToken;
    QString m_refreshToken;
    Timestamp m_expiresAt;
};

} // namespace norvale
