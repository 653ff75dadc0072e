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
//
// A shop must open without a network even after its session ended. So each password sign-in
// that the service confirms leaves the last verified account in the key store: its id, address
// and an Argon2id hash of the password (libsodium), never the password. With the service out of
// reach, a sign-in of that address is checked against the hash and signs the account in on this
// machine alone; the password then stays in memory only until the service's own sign-in follows,
// at the first token the account needs once the service answers. Should the service then name
// another account, or refuse the password, the account is signed out, so nothing is ever sent
// under another account than the one that made it.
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
        QString verifierKey = QStringLiteral("firebase_offline_verifier");  // the last verified account
    };

    FirebaseAuth(Options options, FirebaseHttp &http, SecureKeyStore &keys, Clock &clock = Clock::system(),
                 QObject *parent = nullptr);

    // Takes up the session a previous run left in the key store (no network needed), and the last
    // account verified on this machine; a stored session that can't be read leaves the account
    // signed out.
    QCoro::Task<void> restoreSession();

    // True for the address of the last account verified on this machine.
    bool canSignInOffline(const QString &email) const override;
    // Signed in on this machine alone: the service's own sign-in has not followed yet.
    bool isVerifiedOnlyLocally() const { return m_pendingPassword.has_value(); }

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
    QCoro::Task<void> keepVerifier(QString uid, QString email, QString password);
    // The last verified account, when `password` matches its hash.
    QCoro::Task<CloudUserCredential> signInLocally(QString password);
    QCoro::Task<void> followWithCloudSignIn();

    struct Verifier {
        QString uid;
        QString email;
        QByteArray hash;
    };

    Options m_options;
    FirebaseHttp &m_http;
    SecureKeyStore &m_keys;
    Clock &m_clock;
    std::optional<CloudUser> m_user;
    QString m_idToken;
    QString m_refreshToken;
    Timestamp m_expiresAt;
    std::optional<Verifier> m_verifier;
    std::optional<QString> m_pendingPassword;
};

} // namespace norvale
