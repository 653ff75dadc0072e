#include "core/cloud/embedded/embedded_auth_server.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_services_sqlite.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtConcurrent>

#include <sodium.h>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcAuthServer, "norvale.embedded.auth.server")

using namespace Qt::StringLiterals;

namespace norvale {

using embedded_services::ServicesSqlite;

namespace {

constexpr int kMinPasswordLength = 6;

bool isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

QString normalizedEmail(const QString &email)
{
    return email.toLower();
}

QByteArray hashPassword(const QByteArray &password)
{
    QByteArray hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), password.constData(), quint64(password.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    hash.truncate(qsizetype(qstrlen(hash.constData())));
    return hash;
}

bool verifyPassword(const QByteArray &hash, const QByteArray &password)
{
    return crypto_pwhash_str_verify(hash.constData(), password.constData(), quint64(password.size())) == 0;
}

QString claimsText(const QVariantMap &claims)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(claims)).toJson(QJsonDocument::Compact));
}

QVariantMap claimsFromText(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}

void ensureOwnerOnlyFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

} // namespace

EmbeddedAuthServer::EmbeddedAuthServer(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    Q_ASSERT(m_options.clock);
    if (sodium_init() < 0)
        throw AppError(u"libsodium could not be initialised"_s);
    QDir().mkpath(m_options.dataFolder);
    const QString dbPath = QDir(m_options.dataFolder).filePath(u"auth.sqlite"_s);
    // The file holds password hashes: only its owner reads it (SQLite gives its journal the
    // same rights).
    ensureOwnerOnlyFile(dbPath);
    m_db = std::make_unique<ServicesSqlite>(dbPath);
    m_db->exec("CREATE TABLE IF NOT EXISTS accounts ("
               " uid TEXT PRIMARY KEY,"
               " email TEXT UNIQUE,"
               " password_hash TEXT,"
               " is_anonymous INTEGER NOT NULL DEFAULT 0,"
               " disabled INTEGER NOT NULL DEFAULT 0,"
               " custom_claims TEXT NOT NULL DEFAULT '{}',"
               " created_at INTEGER NOT NULL,"
               " last_sign_in_at INTEGER)");
    m_tokens = std::make_unique<EmbeddedAuthTokens>(QDir(m_options.dataFolder).filePath(u"auth_token_secret.key"_s),
                                                    *m_options.clock, m_options.projectId);
}

EmbeddedAuthServer::~EmbeddedAuthServer() = default;

QString EmbeddedAuthServer::newUid()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    uid.reserve(28);
    for (int i = 0; i < 28; ++i)
        uid.append(QLatin1Char(kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)]));
    return uid;
}

void EmbeddedAuthServer::insertAccount(const QString &uid, const QString &email, const QByteArray &hash, bool anonymous)
{
    try {
        m_db->run("INSERT INTO accounts (uid, email, password_hash, is_anonymous, created_at, last_sign_in_at)"
                  " VALUES (?, ?, ?, ?, ?, ?)",
                  {uid, email.isEmpty() ? QVariant() : QVariant(email),
                   hash.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(hash)), anonymous,
                   qint64(m_options.clock->now().toMicros()), qint64(m_options.clock->now().toMicros())});
    } catch (const AppError &) {
        // Two sign-ups of one address racing past the look-up meet here.
        if (m_db->lastErrorCode() == SQLITE_CONSTRAINT_UNIQUE)
            throw AuthError(auth_codes::emailAlreadyInUse, u"The email address is already in use by another account."_s);
        throw;
    }
}

void EmbeddedAuthServer::checkThrottle(const QString &emailKey)
{
    auto it = m_failures.find(emailKey);
    if (it == m_failures.end())
        return;
    const Timestamp cutoff = m_options.clock->now().addMillis(-m_options.throttleWindow.count());
    it->removeIf([&](const Timestamp &at) { return at <= cutoff; });
    if (it->isEmpty()) {
        m_failures.erase(it);
        return;
    }
    if (it->size() >= m_options.maxFailedAttempts) {
        qCInfo(lcAuthServer) << "sign-in throttled after" << it->size() << "failures";
        throw AuthError(auth_codes::tooManyRequests,
                        u"Access to this account has been temporarily disabled due to many failed login attempts."_s);
    }
}

void EmbeddedAuthServer::recordFailure(const QString &emailKey)
{
    m_failures[emailKey].append(m_options.clock->now());
}

QCoro::Task<EmbeddedAuthServer::Session> EmbeddedAuthServer::signUp(QString email, QString password)
{
    if (!isValidEmail(email))
        throw AuthError(auth_codes::invalidEmail, u"The email address is badly formatted."_s);
    if (password.size() < kMinPasswordLength)
        throw AuthError(auth_codes::weakPassword, u"Password should be at least 6 characters."_s);
    const QString key = normalizedEmail(email);
    {
        auto existing = m_db->query("SELECT uid FROM accounts WHERE email = ?", {key});
        if (existing.next())
            throw AuthError(auth_codes::emailAlreadyInUse, u"The email address is already in use by another account."_s);
    }
    // Argon2id takes a noticeable moment and much memory: never on the interface thread.
    const QByteArray hash = co_await QtConcurrent::run(hashPassword, password.toUtf8());
    if (hash.isEmpty())
        throw AppError(u"Password hashing failed (out of memory?)"_s);
    const QString uid = newUid();
    insertAccount(uid, key, hash, false);
    qCInfo(lcAuthServer) << "account created" << uid;
    co_return Session{uid, u"password"_s, {}};
}

QCoro::Task<EmbeddedAuthServer::Session> EmbeddedAuthServer::signInWithPassword(QString email, QString password)
{
    if (!isValidEmail(email))
        throw AuthError(auth_codes::invalidEmail, u"The email address is badly formatted."_s);
    const QString key = normalizedEmail(email);
    checkThrottle(key);

    QString uid;
    QByteArray hash;
    bool disabled = false;
    {
        auto row = m_db->query("SELECT uid, password_hash, disabled FROM accounts WHERE email = ?", {key});
        if (row.next()) {
            uid = row.text(0);
            hash = row.text(1).toLatin1();
            disabled = row.integer(2) != 0;
        }
    }
    if (uid.isEmpty()) {
        recordFailure(key);
        if (m_options.emailEnumerationProtection)
            throw AuthError(auth_codes::invalidCredential, u"The supplied auth credential is incorrect."_s);
        throw AuthError(auth_codes::userNotFound, u"There is no user record corresponding to this identifier."_s);
    }
    bool matches = false;
    if (!hash.isEmpty())
        matches = co_await QtConcurrent::run(verifyPassword, hash, password.toUtf8());
    if (!matches) {
        recordFailure(key);
        if (m_options.emailEnumerationProtection)
            throw AuthError(auth_codes::invalidCredential, u"The supplied auth credential is incorrect."_s);
        throw AuthError(auth_codes::wrongPassword, u"The password is invalid."_s);
    }
    if (disabled)
        throw AuthError(auth_codes::userDisabled, u"The user account has been disabled by an administrator."_s);
    m_failures.remove(key);
    m_db->run("UPDATE accounts SET last_sign_in_at = ? WHERE uid = ?", {qint64(m_options.clock->now().toMicros()), uid});
    co_return Session{uid, u"password"_s, {}};
}

EmbeddedAuthServer::Session EmbeddedAuthServer::signInAnonymously()
{
    const QString uid = newUid();
    insertAccount(uid, {}, {}, true);
    return Session{uid, u"anonymous"_s, {}};
}

EmbeddedAuthServer::Session EmbeddedAuthServer::signInWithCustomToken(const QString &token)
{
    const auto claims = m_tokens->verifyCustomToken(token);
    if (!claims)
        throw AuthError(auth_codes::invalidCustomToken, u"The custom token format is incorrect or it has expired."_s);
    const auto existing = account(claims->uid);
    if (!existing)
        insertAccount(claims->uid, {}, {}, false);
    else if (existing->disabled)
        throw AuthError(auth_codes::userDisabled, u"The user account has been disabled by an administrator."_s);
    return Session{claims->uid, u"custom"_s, claims->customClaims};
}

QStringList EmbeddedAuthServer::signInMethods(const QString &email)
{
    auto row = m_db->query("SELECT password_hash FROM accounts WHERE email = ?", {normalizedEmail(email)});
    if (row.next() && row.value(0).isValid())
        return {u"password"_s};
    return {};
}

std::optional<EmbeddedAuthServer::Account> EmbeddedAuthServer::account(const QString &uid)
{
    auto row = m_db->query("SELECT uid, email, is_anonymous, disabled, password_hash, custom_claims FROM accounts WHERE uid = ?",
                           {uid});
    if (!row.next())
        return std::nullopt;
    Account result;
    result.uid = row.text(0);
    result.email = row.text(1);
    result.isAnonymous = row.integer(2) != 0;
    result.disabled = row.integer(3) != 0;
    result.hasPassword = row.value(4).isValid();
    result.customClaims = claimsFromText(row.text(5));
    return result;
}

IdTokenResult EmbeddedAuthServer::mintIdToken(const Session &session)
{
    const auto found = account(session.uid);
    if (!found)
        throw AuthError(auth_codes::userTokenExpired, u"The user's credential is no longer valid. The user must sign in again."_s);
    if (found->disabled)
        throw AuthError(auth_codes::userDisabled, u"The user account has been disabled by an administrator."_s);
    EmbeddedAuthTokens::Claims claims;
    claims.uid = found->uid;
    claims.email = found->email;
    claims.isAnonymous = found->isAnonymous;
    claims.signInProvider = session.signInProvider;
    claims.customClaims = found->customClaims;
    for (auto it = session.sessionClaims.begin(); it != session.sessionClaims.end(); ++it)
        claims.customClaims.insert(it.key(), it.value());
    return m_tokens->mintIdToken(claims);
}

std::optional<EmbeddedAuthServer::VerifiedToken> EmbeddedAuthServer::verifyIdToken(QStringView token)
{
    const auto claims = m_tokens->verifyIdToken(token);
    if (!claims)
        return std::nullopt;
    const auto found = account(claims->uid);
    if (!found || found->disabled)
        return std::nullopt;
    return VerifiedToken{claims->uid, claims->email, claims->isAnonymous, claims->signInProvider, claims->customClaims};
}

QString EmbeddedAuthServer::createCustomToken(const QString &uid, const QVariantMap &claims)
{
    if (uid.isEmpty() || uid.size() > 128)
        throw AuthError(u"invalid-uid"_s, u"The uid must be a non-empty text of at most 128 characters."_s);
    return m_tokens->mintCustomToken(uid, claims);
}

void EmbeddedAuthServer::setCustomClaims(const QString &uid, const QVariantMap &claims)
{
    if (m_db->run("UPDATE accounts SET custom_claims = ? WHERE uid = ?", {claimsText(claims), uid}) == 0)
        throw AuthError(auth_codes::userNotFound, u"There is no user record corresponding to this identifier."_s);
}

void EmbeddedAuthServer::setDisabled(const QString &uid, bool disabled)
{
    if (m_db->run("UPDATE accounts SET disabled = ? WHERE uid = ?", {disabled, uid}) == 0)
        throw AuthError(auth_codes::userNotFound, u"There is no user record corresponding to this identifier."_s);
}

QCoro::Task<QString> EmbeddedAuthServer::createAdministrator(QString email, QString password)
{
    const Session session = co_await signUp(std::move(email), std::move(password));
    setCustomClaims(session.uid, {{u"admin"_s, true}});
    co_return session.uid;
}

} // namespace norvale
