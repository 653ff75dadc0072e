/*
 * Signs accounts in over REST and keeps their tokens fresh. The sign-in calls build a JSON body
 * that goes through accounts() and post(), which turns failures into AuthError codes; signIn()
 * then fills the user and token members, stores the session and signals the change.
 * getIdTokenResult() is where a sign-in made offline is followed by the service's own and where a
 * token near its expiry is renewed. The code "network-request-failed" steers the flow: it alone
 * allows the offline password check and keeps a pending sign-in waiting, while a refusal ends it.
 */
#include "core/cloud/firebase/firebase_auth.h"

#include "core/base/app_error.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/storage/secure_key_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <sodium.h>

#include <array>

Q_LOGGING_CATEGORY(lcFirebaseAuth, "norvale.firebase.auth")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
struct MessageCode {
    const char16_t *message;
    // A reference, not a copy: the code strings must outlive the static table.
    const QString &code;
};

// The platform's error messages and the client codes they stand for. With e-mail enumeration
// protection on, a wrong address and a wrong password both arrive as INVALID_LOGIN_CREDENTIALS.
const std::array<MessageCode, 17> &messageTable()
{
    static const std::array<MessageCode, 17> table{{
        {u"EMAIL_NOT_FOUND", auth_codes::userNotFound},
        {u"INVALID_PASSWORD", auth_codes::wrongPassword},
        {u"INVALID_LOGIN_CREDENTIALS", auth_codes::invalidCredential},
        {u"INVALID_IDP_RESPONSE", auth_codes::invalidCredential},
        {u"EMAIL_EXISTS", auth_codes::emailAlreadyInUse},
        {u"USER_DISABLED", auth_codes::userDisabled},
        {u"TOO_MANY_ATTEMPTS_TRY_LATER", auth_codes::tooManyRequests},
        {u"RESET_PASSWORD_EXCEED_LIMIT", auth_codes::tooManyRequests},
        {u"WEAK_PASSWORD", auth_codes::weakPassword},
        {u"INVALID_EMAIL", auth_codes::invalidEmail},
        {u"INVALID_CUSTOM_TOKEN", auth_codes::invalidCustomToken},
        {u"CREDENTIAL_MISMATCH", auth_codes::invalidCustomToken},
        {u"TOKEN_EXPIRED", auth_codes::userTokenExpired},
        {u"USER_NOT_FOUND", auth_codes::userTokenExpired},
        {u"INVALID_REFRESH_TOKEN", auth_codes::userTokenExpired},
        {u"INVALID_ID_TOKEN", auth_codes::userTokenExpired},
        {u"OPERATION_NOT_ALLOWED", auth_codes::operationNotAllowed},
    }};
    return table;
}

// The claims of a JWT's payload; the client does not check the signature (the services do).
QJsonObject claimsOf(const QString &jwt)
{
    // Text with fewer than two dot-separated parts, or a payload that is no JSON object, gives an
    // empty object, so callers then read empty strings and zeros.
    const QStringList parts = jwt.split(u'.');
    if (parts.size() < 2)
        return {};
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object();
}

QString addressKey(const QString &email)
{
    return email.trimmed().toLower();
}

// Returns the hash as text that carries its own salt and cost parameters, so checking it later
// needs nothing else. An empty result means failure, and keepVerifier then stores nothing.
QByteArray hashPassword(const QString &password)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        return {};
    const QByteArray bytes = password.toUtf8();
    QByteArray hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    // The buffer has a fixed size and is filled up with zeros; cut it at the first one so that
    // only the text reaches the key store.
    hash.truncate(qsizetype(qstrlen(hash.constData())));
    return hash;
}

bool passwordMatches(const QByteArray &hash, const QString &password)
{
    if (hash.isEmpty() || sodium_init() < 0)
        return false;
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

QJsonObject credentialBody()
{
    QJsonObject body;
    body.insert(u"returnSecureToken"_s, true);
    return body;
}
} // namespace

FirebaseAuth::FirebaseAuth(Options options, FirebaseHttp &http, SecureKeyStore &keys, Clock &clock, QObject *parent)
    : CloudAuth(parent), m_options(std::move(options)), m_http(http), m_keys(keys), m_clock(clock)
{
}

// Only the part before " : " is looked up, so "WEAK_PASSWORD : Password should be ..." matches
// WEAK_PASSWORD. A message outside the table is turned into a code by its spelling: INTERNAL_ERROR
// becomes "internal-error".
QString FirebaseAuth::codeForMessage(const QString &message)
{
    const QString head = message.section(u" : "_s, 0, 0).trimmed();
    for (const MessageCode &entry : messageTable()) {
        if (head == QStringView(entry.message))
            return entry.code;
    }
    return head.toLower().replace(u'_', u'-');
}

// Throws the same code as a request that got no answer, so callers handle both cases alike.
void FirebaseAuth::ensureOnline() const
{
    if (m_http.isOffline())
        throw AuthError(auth_codes::networkRequestFailed, u"The sign-in service can't be reached (no connection)."_s);
}

QCoro::Task<QJsonObject> FirebaseAuth::post(QUrl url, QByteArray body, QByteArray contentType)
{
    ensureOnline();
    QUrlQuery query(url);
    // Encoded beforehand because QUrlQuery expects items in encoded form; a "%" in the key would
    // otherwise be read as the start of an escape.
    query.addQueryItem(u"key"_s, QString::fromUtf8(QUrl::toPercentEncoding(m_options.apiKey)));
    url.setQuery(query);
    const FirebaseHttpReply reply = co_await m_http.send(url, "POST", body, contentType, {}, kCallTimeout);
    if (!reply.answered())
        throw AuthError(auth_codes::networkRequestFailed, u"The sign-in service can't be reached"_s);
    // An answered error takes its code from the service's message. With no message the code
    // becomes "internal-error", while the exception's own text stays empty.
    if (!reply.ok()) {
        const auto error = reply.error();
        const QString message = error ? error->message : QString();
        throw AuthError(codeForMessage(message.isEmpty() ? u"INTERNAL_ERROR"_s : message), message);
    }
    // A successful body that is not a JSON object yields an empty object, not an error.
    co_return QJsonDocument::fromJson(reply.body).object();
}

QCoro::Task<QJsonObject> FirebaseAuth::accounts(QString operation, QJsonObject body)
{
    // Spelled out: "accounts:signUp" on its own would read as an address of the scheme "accounts".
    const QUrl url = QUrl::fromEncoded(m_options.identityToolkitBase.toEncoded() + "accounts:" + operation.toUtf8(), QUrl::StrictMode);
    co_return co_await post(url, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
}

// An empty refresh token leaves the held one in place, and a lifetime that is missing, unreadable
// or not positive counts as 3600 seconds. Taken at 12:00 with 3600, the token expires at 13:00 and
// getIdTokenResult renews it from 12:55 on.
void FirebaseAuth::takeToken(const QString &idToken, const QString &refreshToken, qint64 expiresInSeconds)
{
    m_idToken = idToken;
    if (!refreshToken.isEmpty())
        m_refreshToken = refreshToken;
    m_expiresAt = m_clock.now().addSeconds(expiresInSeconds > 0 ? expiresInSeconds : 3600);
}

// Needs m_user to be set, as it is read without a check. Neither the ID token nor a pending
// password is written.
QCoro::Task<void> FirebaseAuth::storeSession()
{
    QJsonObject session;
    session.insert(u"uid"_s, m_user->uid);
    session.insert(u"email"_s, m_user->email);
    session.insert(u"anonymous"_s, m_user->isAnonymous);
    session.insert(u"refreshToken"_s, m_refreshToken);
    try {
        co_await m_keys.write(m_options.sessionKey, QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
    } catch (const AppError &e) {
        // The sign-in holds for this run; the next start asks again.
        qCWarning(lcFirebaseAuth) << "the session could not be kept in the key store:" << e.message();
    }
}

// The common path of the sign-ins that the service answers. A refusal throws out of accounts()
// before any member changes, so the previous account stays signed in.
QCoro::Task<CloudUserCredential> FirebaseAuth::signIn(QString operation, QJsonObject body, bool anonymous)
{
    const QJsonObject answer = co_await accounts(operation, body);
    const QString idToken = answer.value(u"idToken"_s).toString();
    const QJsonObject claims = claimsOf(idToken);
    CloudUser user;
    // The answer's own field wins; the token's claim serves only where the answer has no such
    // string.
    user.uid = answer.value(u"localId"_s).toString(claims.value(u"user_id"_s).toString());
    user.email = answer.value(u"email"_s).toString(claims.value(u"email"_s).toString());
    user.isAnonymous = anonymous;
    // The lifetime arrives as a JSON string, so it is read as text and then converted.
    takeToken(idToken, answer.value(u"refreshToken"_s).toString(), answer.value(u"expiresIn"_s).toString().toLongLong());
    // Compared before the assignment: signing in again as the same user stores new tokens but
    // emits no signal.
    const bool changed = m_user != user;
    m_user = user;
    co_await storeSession();
    // Emitted last, so that listeners find the user and the tokens already in place.
    if (changed)
        Q_EMIT authStateChanged();
    CloudUserCredential credential;
    credential.user = user;
    credential.isNewUser = operation == u"signUp" || answer.value(u"isNewUser"_s).toBool();
    co_return credential;
}

bool FirebaseAuth::canSignInOffline(const QString &email) const
{
    return m_verifier && !email.trimmed().isEmpty() && addressKey(m_verifier->email) == addressKey(email);
}

// Replaces the account that can sign in offline; only one is kept at a time. If hashing fails, the
// earlier one stays.
QCoro::Task<void> FirebaseAuth::keepVerifier(QString uid, QString email, QString password)
{
    const QByteArray hash = hashPassword(password);
    if (hash.isEmpty()) {
        qCWarning(lcFirebaseAuth) << "the password could not be hashed; no offline sign-in is kept";
        co_return;
    }
    // Set before the write, so offline sign-in works for this run even when the key store fails.
    m_verifier = Verifier{uid, email, hash};
    QJsonObject kept;
    kept.insert(u"uid"_s, uid);
    kept.insert(u"email"_s, email);
    kept.insert(u"hash"_s, QString::fromLatin1(hash));
    try {
        co_await m_keys.write(m_options.verifierKey, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
    } catch (const AppError &e) {
        qCWarning(lcFirebaseAuth) << "the offline sign-in could not be kept in the key store:" << e.message();
    }
}

// Needs m_verifier to be set; signInWithEmailAndPassword makes sure of it through
// canSignInOffline. A wrong password throws before any state changes.
QCoro::Task<CloudUserCredential> FirebaseAuth::signInLocally(QString password)
{
    if (!passwordMatches(m_verifier->hash, password))
        throw AuthError(auth_codes::wrongPassword, u"The password does not match the account last verified here."_s);
    const CloudUser user{m_verifier->uid, m_verifier->email, false};
    const bool changed = m_user != user;
    m_user = user;
    // No token of the service is held until its own sign-in follows.
    m_idToken.clear();
    m_refreshToken.clear();
    // From here on isVerifiedOnlyLocally() is true, and the next getIdTokenResult() tries the
    // service first.
    m_pendingPassword = password;
    qCInfo(lcFirebaseAuth) << "signed in on this machine; the service's sign-in follows when it answers";
    if (changed)
        Q_EMIT authStateChanged();
    co_return CloudUserCredential{user, false};
}

// Repeats the offline sign-in with the service, using the password held in memory. Needs both
// m_user and m_pendingPassword. It ends in one of three ways: confirmed with tokens stored, still
// unreachable and left pending, or signed out.
QCoro::Task<void> FirebaseAuth::followWithCloudSignIn()
{
    // Copies, because signOut() resets both members, and these values are still needed after the
    // calls below suspend.
    const QString uid = m_user->uid;
    const QString email = m_user->email;
    const QString password = *m_pendingPassword;
    QJsonObject body = credentialBody();
    body.insert(u"email"_s, email);
    body.insert(u"password"_s, password);
    // Kept for later, since C++ allows no co_await inside a catch handler and signing out has to
    // be awaited.
    std::optional<AuthError> refused;
    QJsonObject answer;
    try {
        answer = co_await accounts(u"signInWithPassword"_s, body);
    } catch (const AuthError &e) {
        // Still out of reach: the pending password stays, so the next token request tries again.
        if (e.code() == auth_codes::networkRequestFailed)
            throw;
        refused = e;
    }
    const QString idToken = answer.value(u"idToken"_s).toString();
    const QString answeredUid = answer.value(u"localId"_s).toString(claimsOf(idToken).value(u"user_id"_s).toString());
    // The ids must be equal even when the password was accepted, as the address may by now belong
    // to another account. An answer without an id fails this test too.
    if (refused || answeredUid != uid) {
        // The password no longer opens this account, or opens another one: what this machine
        // did under the account waits, queued, for the account itself.
        qCWarning(lcFirebaseAuth) << "the service did not confirm the account signed in here; signing out";
        co_await signOut();
        throw refused ? *refused : AuthError(auth_codes::userTokenExpired, u"The service named another account."_s);
    }
    takeToken(idToken, answer.value(u"refreshToken"_s).toString(), answer.value(u"expiresIn"_s).toString().toLongLong());
    // Dropped only once the tokens are held. The user has not changed, so no signal is emitted.
    m_pendingPassword.reset();
    co_await storeSession();
    co_await keepVerifier(uid, email, password);
    qCInfo(lcFirebaseAuth) << "the service's sign-in followed the one made on this machine";
}

QCoro::Task<CloudUserCredential> FirebaseAuth::signInWithEmailAndPassword(QString email, QString password)
{
    QJsonObject body = credentialBody();
    body.insert(u"email"_s, email);
    body.insert(u"password"_s, password);
    try {
        CloudUserCredential credential = co_await signIn(u"signInWithPassword"_s, body, false);
        // The service has confirmed the password itself, so no follow-up sign-in is owed.
        m_pendingPassword.reset();
        // The service's spelling of the address is preferred; the typed one fills in when the
        // answer has none.
        co_await keepVerifier(credential.user.uid, credential.user.email.isEmpty() ? email : credential.user.email,
                              password);
        co_return credential;
    } catch (const AuthError &e) {
        // Only a service out of reach falls back to this machine's check; its refusal stands.
        if (e.code() != auth_codes::networkRequestFailed || !canSignInOffline(email))
            throw;
    }
    // Reached only after a network failure for the address last verified here. It stands outside
    // the handler because a co_await is not allowed in there.
    co_return co_await signInLocally(password);
}

QCoro::Task<CloudUserCredential> FirebaseAuth::createUserWithEmailAndPassword(QString email, QString password)
{
    QJsonObject body = credentialBody();
    body.insert(u"email"_s, email);
    body.insert(u"password"_s, password);
    // A new account also becomes the one that can sign in offline, replacing the account verified
    // before it.
    CloudUserCredential credential = co_await signIn(u"signUp"_s, body, false);
    m_pendingPassword.reset();
    co_await keepVerifier(credential.user.uid, credential.user.email.isEmpty() ? email : credential.user.email, password);
    co_return credential;
}

// The same operation as creating an account, but without address and password. With no password
// there is nothing to verify offline.
QCoro::Task<CloudUserCredential> FirebaseAuth::signInAnonymously()
{
    co_return co_await signIn(u"signUp"_s, credentialBody(), true);
}

QCoro::Task<CloudUserCredential> FirebaseAuth::signInWithCustomToken(QString token)
{
    QJsonObject body = credentialBody();
    body.insert(u"token"_s, token);
    co_return co_await signIn(u"signInWithCustomToken"_s, body, false);
}

QCoro::Task<CloudUserCredential> FirebaseAuth::signInWithGoogleAccessToken(QString accessToken)
{
    QJsonObject body = credentialBody();
    // The value is form text inside a JSON field, so the token is percent-encoded; a bare "&" in
    // it would start a new form field.
    body.insert(u"postBody"_s, QString(u"access_token="_s + QString::fromLatin1(QUrl::toPercentEncoding(accessToken))
                                       + u"&providerId=google.com"_s));
    body.insert(u"requestUri"_s, u"http://localhost"_s);
    body.insert(u"returnIdpCredential"_s, true);
    co_return co_await signIn(u"signInWithIdp"_s, body, false);
}

QCoro::Task<void> FirebaseAuth::sendPasswordResetEmail(QString email, QString continueUrl)
{
    QJsonObject body;
    body.insert(u"requestType"_s, u"PASSWORD_RESET"_s);
    body.insert(u"email"_s, email);
    if (!continueUrl.isEmpty())
        body.insert(u"continueUrl"_s, continueUrl);
    co_await accounts(u"sendOobCode"_s, body);
}

QCoro::Task<QStringList> FirebaseAuth::fetchSignInMethodsForEmail(QString email)
{
    QJsonObject body;
    body.insert(u"identifier"_s, email);
    body.insert(u"continueUri"_s, u"http://localhost"_s);
    const QJsonObject answer = co_await accounts(u"createAuthUri"_s, body);
    QStringList methods;
    // An answer without the list gives an empty result.
    for (const QJsonValue &m : answer.value(u"signinMethods"_s).toArray())
        methods.append(m.toString());
    co_return methods;
}

// Trades the refresh token for a new ID token. This endpoint takes a form instead of JSON, and its
// answer spells the fields with underscores: id_token, refresh_token, expires_in.
QCoro::Task<void> FirebaseAuth::refresh()
{
    const QUrl url = QUrl::fromEncoded(m_options.secureTokenBase.toEncoded() + "token", QUrl::StrictMode);
    QUrlQuery form;
    form.addQueryItem(u"grant_type"_s, u"refresh_token"_s);
    form.addQueryItem(u"refresh_token"_s, QString::fromUtf8(QUrl::toPercentEncoding(m_refreshToken)));
    QJsonObject answer;
    std::optional<AuthError> refused;
    try {
        answer = co_await post(url, form.query(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    } catch (const AuthError &e) {
        refused = e;
    }
    // Every failure reaches the caller, but only an expired token or a disabled user signs the
    // account out. A lost connection leaves the session as it was.
    if (refused) {
        // A session the service no longer honours (disabled, deleted, password changed) ends.
        if (refused->code() == auth_codes::userTokenExpired || refused->code() == auth_codes::userDisabled)
            co_await signOut();
        throw *refused;
    }
    takeToken(answer.value(u"id_token"_s).toString(), answer.value(u"refresh_token"_s).toString(),
              answer.value(u"expires_in"_s).toString().toLongLong());
    // Stored again because the answer may have brought a new refresh token, which the next start
    // will need.
    co_await storeSession();
}

// Gives the current ID token with its claims, first making sure there is one. The order matters: a
// pending offline sign-in must be settled before a refresh, since signInLocally() cleared the
// refresh token.
QCoro::Task<IdTokenResult> FirebaseAuth::getIdTokenResult(bool forceRefresh)
{
    if (!m_user)
        throw AuthError(auth_codes::noCurrentUser, u"Nobody is signed in"_s);
    if (m_pendingPassword)
        co_await followWithCloudSignIn();
    // An empty token counts as due, which is how a restored session gets its first one.
    const bool dueSoon = m_idToken.isEmpty()
        || m_clock.now().addMillis(std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshAhead).count()) >= m_expiresAt;
    if (forceRefresh || dueSoon)
        co_await refresh();
    const QJsonObject claims = claimsOf(m_idToken);
    IdTokenResult result;
    result.token = m_idToken;
    result.issuedAt = Timestamp(claims.value(u"iat"_s).toInteger(), 0);
    result.expirationTime = Timestamp(claims.value(u"exp"_s).toInteger(), 0);
    const QJsonObject firebase = claims.value(u"firebase"_s).toObject();
    result.signInProvider = firebase.value(u"sign_in_provider"_s).toString();
    // Names set by the platform. Whatever else the token carries is passed on as the account's
    // additional claims.
    static const QStringList kStandard{u"iss"_s, u"aud"_s, u"auth_time"_s, u"user_id"_s, u"sub"_s, u"iat"_s,
                                       u"exp"_s, u"email"_s, u"email_verified"_s, u"firebase"_s, u"name"_s,
                                       u"picture"_s, u"phone_number"_s};
    for (auto it = claims.begin(); it != claims.end(); ++it) {
        if (!kStandard.contains(it.key()))
            result.claims.insert(it.key(), it.value().toVariant());
    }
    co_return result;
}

// Memory is cleared before the first suspension, so the account is gone even if the key store is
// slow or fails. The verifier stays, which lets the same address sign in offline afterwards.
QCoro::Task<void> FirebaseAuth::signOut()
{
    const bool wasSignedIn = m_user.has_value();
    m_user.reset();
    m_idToken.clear();
    m_refreshToken.clear();
    m_pendingPassword.reset();
    try {
        co_await m_keys.remove(m_options.sessionKey);
    } catch (const AppError &e) {
        qCWarning(lcFirebaseAuth) << "the stored session could not be removed:" << e.message();
    }
    // Signing out with nobody signed in emits no signal.
    if (wasSignedIn)
        Q_EMIT authStateChanged();
}

// The verifier and the session are read separately, so a failure on the first does not keep the
// second from being restored.
QCoro::Task<void> FirebaseAuth::restoreSession()
{
    try {
        const std::optional<QString> verifier = co_await m_keys.read(m_options.verifierKey);
        if (verifier) {
            const QJsonObject kept = QJsonDocument::fromJson(verifier->toUtf8()).object();
            Verifier read{kept.value(u"uid"_s).toString(), kept.value(u"email"_s).toString(),
                          kept.value(u"hash"_s).toString().toLatin1()};
            // An entry with a missing part is ignored as a whole; all three are needed to check a
            // password and name its account.
            if (!read.uid.isEmpty() && !read.email.isEmpty() && !read.hash.isEmpty())
                m_verifier = std::move(read);
        }
    } catch (const AppError &e) {
        qCWarning(lcFirebaseAuth) << "the last verified account could not be read:" << e.message();
    }
    std::optional<QString> stored;
    try {
        stored = co_await m_keys.read(m_options.sessionKey);
    } catch (const AppError &e) {
        qCWarning(lcFirebaseAuth) << "the stored session could not be read:" << e.message();
        co_return;
    }
    if (!stored)
        co_return;
    const QJsonObject session = QJsonDocument::fromJson(stored->toUtf8()).object();
    const QString uid = session.value(u"uid"_s).toString();
    const QString refreshToken = session.value(u"refreshToken"_s).toString();
    // Text that is not valid JSON ends here as well, because it reads as an empty object.
    if (uid.isEmpty() || refreshToken.isEmpty())
        co_return;
    m_user = CloudUser{uid, session.value(u"email"_s).toString(), session.value(u"anonymous"_s).toBool()};
    m_refreshToken = refreshToken;
    // No token is fetched here. The empty value makes the first getIdTokenResult() refresh, so a
    // start without a network still shows the account.
    m_idToken.clear();
    Q_EMIT authStateChanged();
}

} // namespace norvale
