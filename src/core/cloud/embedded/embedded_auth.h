#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_auth_server.h"

#include <QPointer>

#include <optional>

namespace norvale {

class EmbeddedBackendContext;

// One client's sign-in (one simulated machine): its own signed-in user and cached ID token over
// the shared accounts of the embedded cloud. It writes the signed-in account into the client's
// context, where the database's access rules read it.
class EmbeddedAuth final : public CloudAuth {
    Q_OBJECT
public:
    // A cached token is renewed this long before it expires, so it can't lapse in flight.
    static constexpr std::chrono::minutes kRefreshMargin{5};

    EmbeddedAuth(EmbeddedBackendContext &context, EmbeddedAuthServer &server, Clock &clock, QObject *parent = nullptr);

    std::optional<CloudUser> currentUser() const override { return m_user; }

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
    void clearSession();
    void publishAccount();

    EmbeddedBackendContext &m_context;
    QPointer<EmbeddedAuthServer> m_server;
    Clock &m_clock;
    std::optional<EmbeddedAuthServer::Session> m_session;
    std::optional<CloudUser> m_user;
    std::optional<IdTokenResult> m_token;
};

} // namespace norvale
