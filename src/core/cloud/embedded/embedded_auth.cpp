/*
 * Holds one client's session, user and ID token and mirrors the account into the backend context.
 * Each sign-in method gets a Session from the server and passes it to adoptAndKeep, which lets
 * adopt set the state in memory and then writes a session token to the key store, if one is set.
 * restoreSession goes the other way, from the key store to adopt, so keepSessionIn has to come
 * before it. A token refresh the server refuses ends in clearSession, as signOut does.
 */
#include "core/cloud/embedded/embedded_auth.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/storage/secure_key_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmbeddedAuth, "norvale.embedded.auth")

using namespace Qt::StringLiterals;

namespace norvale {

EmbeddedAuth::EmbeddedAuth(EmbeddedBackendContext &context, EmbeddedAuthServer &server, Clock &clock, QObject *parent)
    : CloudAuth(parent), m_context(context), m_server(&server), m_clock(clock)
{
}

// The server is held by a QPointer, which turns null when the server is destroyed; that case is
// reported as a network failure too.
void EmbeddedAuth::ensureOnline() const
{
    if (m_context.isOffline() || !m_server)
        throw AuthError(auth_codes::networkRequestFailed,
                        u"A network error (such as timeout, interrupted connection or unreachable host) has occurred."_s);
}

// The token is minted before any member changes, so when the server refuses, the earlier sign-in
// state stays whole.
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
    // Must come before the signal, so that listeners find the new account already in the context.
    publishAccount();
    qCInfo(lcEmbeddedAuth) << "signed in" << user.uid << "with" << session.signInProvider;
    Q_EMIT authStateChanged();
    return CloudUserCredential{user, isNewUser};
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::adoptAndKeep(EmbeddedAuthServer::Session session, bool isNewUser)
{
    // The sign-in takes effect here, before the slower write to the key store, and doesn't depend
    // on it.
    const CloudUserCredential credential = adopt(session, isNewUser);
    if (m_keys && m_server) {
        QJsonObject kept;
        // The uid is kept beside the token so that restoreSession can compare it with the account
        // the token resumes.
        kept.insert(u"uid"_s, session.uid);
        kept.insert(u"signInProvider"_s, session.signInProvider);
        kept.insert(u"token"_s, m_server->createSessionToken(session));
        try {
            co_await m_keys->write(kSessionEntry, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
        } catch (const std::exception &e) {
            // The sign-in holds for this run; the next start asks again.
            qCWarning(lcEmbeddedAuth) << "the session could not be kept in the key store:" << e.what();
        }
    }
    co_return credential;
}

QCoro::Task<void> EmbeddedAuth::restoreSession()
{
    if (!m_keys || !m_server)
        co_return;
    std::optional<QString> stored;
    try {
        stored = co_await m_keys->read(kSessionEntry);
    } catch (const std::exception &e) {
        qCWarning(lcEmbeddedAuth) << "the kept session could not be read:" << e.what();
        co_return;
    }
    // The server is tested again because it may have been destroyed while the read was awaited.
    if (!stored || !m_server)
        co_return;
    // Damaged text doesn't throw: it parses to an empty object.
    const QJsonObject kept = QJsonDocument::fromJson(stored->toUtf8()).object();
    const std::optional<EmbeddedAuthServer::Session> session =
        m_server->resumeSession(kept.value(u"token"_s).toString(), kept.value(u"signInProvider"_s).toString());
    if (!session || session->uid != kept.value(u"uid"_s).toString()) {
        qCInfo(lcEmbeddedAuth) << "the kept session no longer holds; signed out";
        co_return;
    }
    try {
        // adopt alone is enough, as the entry it came from stays in the key store unchanged.
        adopt(*session, false);
    } catch (const AuthError &e) {
        qCInfo(lcEmbeddedAuth) << "the kept session was refused:" << e.code();
    }
}

// The claims come from m_token, so this has to run after each change of the token; otherwise the
// access rules would go on reading the old claims.
void EmbeddedAuth::publishAccount()
{
    if (!m_user) {
        m_context.setAccount(std::nullopt);
        return;
    }
    m_context.setAccount(EmbeddedBackendContext::SignedInAccount{m_user->uid, m_user->email, m_user->isAnonymous,
                                                                 m_token ? m_token->claims : QVariantMap()});
}

// Leaves the key store alone; signOut removes the entry itself. The signal is sent only if someone
// was signed in, so a second call stays silent.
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
    // The connection or the server may have gone during the wait, and then no session is adopted.
    ensureOnline();
    co_return co_await adoptAndKeep(session, false);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::createUserWithEmailAndPassword(QString email, QString password)
{
    ensureOnline();
    const auto session = co_await m_server->signUp(std::move(email), std::move(password));
    // signUp has finished by now, so a failure here leaves the new account on the server though
    // the caller sees a network error.
    ensureOnline();
    co_return co_await adoptAndKeep(session, true);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::signInAnonymously()
{
    ensureOnline();
    co_return co_await adoptAndKeep(m_server->signInAnonymously(), true);
}

QCoro::Task<CloudUserCredential> EmbeddedAuth::signInWithCustomToken(QString token)
{
    ensureOnline();
    // Has to be asked before the sign-in, since afterwards the account would be found even if it
    // was new.
    const bool existed = [&] {
        const auto claims = m_server->tokens().verifyCustomToken(token);
        return claims && m_server->account(claims->uid).has_value();
    }();
    co_return co_await adoptAndKeep(m_server->signInWithCustomToken(token), !existed);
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
    co_return co_await adoptAndKeep(session, created);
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
    // A token that expires at 12:00 is served from the cache until just before 11:55 and renewed
    // from then on.
    if (!forceRefresh && m_token && m_token->expirationTime > renewAt)
        co_return IdTokenResult(*m_token);  // a valid cached token needs no network, like the platform's client
    // Stands outside the try, so being offline with a stale token throws but keeps the session.
    ensureOnline();
    try {
        m_token = m_server->mintIdToken(*m_session);
    } catch (const AuthError &error) {
        // The account was disabled or deleted: the session is over.
        qCInfo(lcEmbeddedAuth) << "token refresh refused:" << error.code() << "- signing out";
        clearSession();
        throw;
    }
    // A renewed token can carry changed claims, which reach the access rules through this call.
    publishAccount();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return IdTokenResult(*m_token);
}

QCoro::Task<void> EmbeddedAuth::signOut()
{
    // Signing out needs no network, and the state in memory is gone even if the stored entry can't
    // be removed.
    clearSession();
    if (m_keys) {
        try {
            co_await m_keys->remove(kSessionEntry);
        } catch (const std::exception &e) {
            qCWarning(lcEmbeddedAuth) << "the kept session could not be removed:" << e.what();
        }
    }
}

} // namespace norvale
