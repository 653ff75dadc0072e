#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_auth_server.h"

#include <QPointer>

#include <optional>

namespace norvale {

class EmbeddedBackendContext;
class SecureKeyStore;

// One client's sign-in (one simulated machine): its own signed-in user and cached ID token over
// the shared accounts of the embedded cloud. It writes the signed-in account into the client's
// context, where the database's access rules read it. Given a key store, it keeps the session
// there (a signed session token, never the password) so a later run starts signed in, as the
// platform's client does with its refresh token.
class EmbeddedAuth final : public CloudAuth {
    Q_OBJECT
public:
    // A cached token is renewed this long before it expires, so it can't lapse in flight.
    static constexpr std::chrono::minutes kRefreshMargin{5};

    EmbeddedAuth(EmbeddedBackendContext &context, EmbeddedAuthServer &server, Clock &clock, QObject *parent = nullptr);

    static inline const QString kSessionEntry = QStringLiteral("embedded_session");

    // Where the session is kept from now on; null keeps it in memory only.
    void keepSessionIn(SecureKeyStore *keys) { m_keys = keys; }
    // Takes up the session a previous run left in the key store, with no network; a kept session
    // that can't be read, has expired, or whose account is gone or disabled leaves it signed out.
    QCoro::Task<void> restoreSession();

    std::optional<CloudUser> currentUser() const override { return m_user; }
    // The accounts live on this machine.
    bool canSignInOffline(const QString &) const override { return true; }

    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<CloudUserCredential> signInAnonymously() override;
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString token) override;
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString email) override;
    // There is no Google here: "operation-not-allowed", except for the access tokens a test gave
    // the server (EmbeddedAuthServer::acceptGoogleAccessToken).
    QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString accessToken) override;
    // Writes the mail to the backend's outbox file.
    QCoro::Task<void> sendPasswordResetEmail(QString email, QString continueUrl) override;
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;
    QCoro::Task<void> signOut() override;

private:
    void ensureOnline() const;
    CloudUserCredential adopt(const EmbeddedAuthServer::Session &session, bool isNewUser);
    // adopt, then the session kept in the key store.
    QCoro::Task<CloudUserCredential> adoptAndKeep(EmbeddedAuthServer::Session session, bool isNewUser);
    void clearSession();
    void publishAccount();

    EmbeddedBackendContext &m_context;
    QPointer<EmbeddedAuthServer> m_server;
    Clock &m_clock;
    SecureKeyStore *m_keys = nullptr;
    std::optional<EmbeddedAuthServer::Session> m_session;
    std::optional<CloudUser> m_user;
    std::optional<IdTokenResult> m_token;
};

} // namespace norvale
