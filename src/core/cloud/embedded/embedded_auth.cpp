#include "core/cloud/embedded/embedded_auth.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_backend_context.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmbeddedAuth, "norvale.embedded.auth")

using namespace Qt::StringLiterals;

namespace norvale {

EmbeddedAuth::EmbeddedAuth(EmbeddedBackendContext &context, EmbeddedAuthServer &server, Clock &clock, QObject *parent)
    : CloudAuth(parent), m_context(context), m_server(&server), m_clock(clock)
{
}

void EmbeddedAuth::ensureOnline() const
{
    if (m_context.isOffline() || !m_server)
        throw AuthError(auth_codes::networkRequestFailed,
                        u"A network error (such as timeout, interrupted connection or unreachable host) has occurred."_s);
}

CloudUserCredential EmbeddedAuth::adopt(const EmbeddedAuthServer::Session &session, bool isNewUser)
{
    // The platform hands out the first ID token with the sign-in itself.
    IdTokenResult token = m_server->mintIdToken(session);
    const auto account = m_server->account(session.uid);
    CloudUser user{session.uid, account ? account->email : QString(), account && account->isAnonymous,
                   account ? account->displayName : QString()};
    m_session = session;
    m_token = std::move(token);
    m_user = user;
    publishAccount();
    qCInfo(lcEmbeddedAuth) << "signed in" << user.uid << "with" << session.signInProvider;
    Q_EMIT authStateChanged();
    return CloudUserCredential{user, isNewUser};
}

void EmbeddedAuth::publishAccount()
{
    if (!m_user) {
        m_context.setAccount(std::nullopt);
        return;
    }
    m_context.setAccount(EmbeddedBackendContext::SignedInAccount{m_user->uid, m_user->email, m_user->isAnonymous,
                                                                 m_token ? m_token->claims : QVariantMap()});
}

void EmbeddedAuth::clearSession()
{
    const bool wasSignedIn = m_user.has_value();
    m_session.reset();
    m_user.reset();
    m_token.reset();
    m_context.setAccount(std::nullopt);
    if (wasSignedIn)
        Q_EMIT authStateChanged();
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::signInWithEmailAndPassword(QString email, QString password)
{
    ensureOnline();
    const auto session = co_await m_server->signInWithPassword(std::move(email), std::move(password));
    ensureOnline();
    co_return adopt(session, false);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::createUserWithEmailAndPassword(QString email, QString password)
{
    ensureOnline();
    const auto session = co_await m_server->signUp(std::move(email), std::move(password));
    ensureOnline();
    co_return adopt(session, true);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::signInAnonymously()
{
    ensureOnline();
    co_return adopt(m_server->signInAnonymously(), true);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::signInWithCustomToken(QString token)
{
    ensureOnline();
    const bool existed = [&] {
        const auto claims = m_server->tokens().verifyCustomToken(token);
        return claims && m_server->account(claims->uid).has_value();
    }();
    co_return adopt(m_server->signInWithCustomToken(token), !existed);
}

QCoro::Task<QStringList> EmbeddedAuth::fetchSignInMethodsForEmail(QString email)
{
    ensureOnline();
    co_return m_server->signInMethods(email);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::signInWithGoogleAccessToken(QString accessToken)
{
    ensureOnline();
    bool created = false;
    const auto session = m_server->signInWithGoogleAccessToken(accessToken, &created);
    co_return adopt(session, created);
}

QCoro::Task<void> EmbeddedAuth::sendPasswordResetEmail(QString email, QString continueUrl)
{
    ensureOnline();
    m_server->sendPasswordResetEmail(email, continueUrl, u"auth"_s);
    co_return;
}

QCoro::Task<IdTokenResult> EmbeddedAuth::getIdTokenResult(bool forceRefresh)
{
    if (!m_session)
        throw AuthError(auth_codes::noCurrentUser, u"No user is signed in."_s);
    const Timestamp renewAt = m_clock.now().addMillis(std::chrono::milliseconds(kRefreshMargin).count());
    if (!forceRefresh && m_token && m_token->expirationTime > renewAt)
        co_return IdTokenResult(*m_token);  // a valid cached token needs no network, like the platform's client
    ensureOnline();
    try {
        m_token = m_server->mintIdToken(*m_session);
    } catch (const AuthError &error) {
        // The account was disabled or deleted: the session is over.
        qCInfo(lcEmbeddedAuth) << "token refresh refused:" << error.code() << "- signing out";
        clearSession();
        throw;
    }
    publishAccount();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return IdTokenResult(*m_token);
}

QCoro::Task<void> EmbeddedAuth::signOut()
{
    clearSession();
    co_return;
}

} // namespace norvale
