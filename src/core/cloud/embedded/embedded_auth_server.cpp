/*
 * Keeps the accounts of the embedded cloud in SQLite and turns each kind of sign-in into a
 * Session, which mintIdToken later exchanges for a signed ID token. Accounts, reset codes and
 * spent single-use tokens live in the database, while the wrong-password counts and the registered
 * Google tokens live in memory and end with the process. Password hashing runs on a worker thread
 * through co_await, so other calls can change the database in between; conditions checked before
 * the wait are settled again by a constraint or a conditional update after it. Signing and
 * signature checks are left to EmbeddedAuthTokens.
 */
#include "core/cloud/embedded/embedded_auth_server.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_services_sqlite.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>
#include <QtConcurrent>

#include <sodium.h>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcAuthServer, "norvale.embedded.auth.server")

using namespace Qt::StringLiterals;

namespace norvale {

using embedded_services::ServicesSqlite;

namespace {

// Counted in UTF-16 units, as QString::size() does. The messages of signUp and
// confirmPasswordReset spell the 6 out, so they have to change with it.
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

// Gives an empty array when libsodium can't compute the hash, which happens mostly for want of
// memory. Callers have to test for that before storing, since insertAccount would write an empty
// hash as NULL, an account without a password.
QByteArray hashPassword(const QByteArray &password)
{
    QByteArray hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), password.constData(), quint64(password.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    // The output is a zero-terminated text in a buffer of fixed size. Cutting it at the terminator
    // keeps the padding zeros out of the database. The text carries its own salt and cost
    // settings, so verifyPassword needs nothing else, and raised limits would leave old hashes
    // verifiable.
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

// Text that is not a JSON object gives an empty map, so an account with unreadable claims loads as
// one without claims.
QVariantMap claimsFromText(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}

// Reset codes are kept only as their hash: the table alone can't be used to reset a password.
QString codeHash(const QString &code)
{
    return QString::fromLatin1(QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString randomCode()
{
    // 24 random bytes make exactly 32 base64 characters. The URL alphabet has no "+", "/" or "=",
    // so the code can stand in the query of a link as it is.
    QByteArray bytes(24, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Creates the empty file before SQLite opens it, because SQLite would otherwise create it with the
// default rights of the process. SQLite takes an empty file for a new database. A file that
// already exists keeps its content and its rights.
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
    // The clock is borrowed: m_tokens keeps a reference to it and the methods here read it through
    // m_options, so it must outlive this object.
    Q_ASSERT(m_options.clock);
    // libsodium has to be initialised before its random and hashing functions are used. A repeated
    // call is harmless, so readOrCreateSecret can make it again.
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
    // Must follow the CREATE TABLE above: migrate() reads the columns of accounts and alters that
    // table, so it has to exist even in a fresh folder.
    migrate();
    m_tokens = std::make_unique<EmbeddedAuthTokens>(QDir(m_options.dataFolder).filePath(u"auth_token_secret.key"_s),
                                                    *m_options.clock, m_options.projectId);
}

EmbeddedAuthServer::~EmbeddedAuthServer() = default;

// Brings a database of any age to the present schema and can run at every start: columns are added
// only when missing, and the tables only if they don't exist. A new accounts column needs the same
// treatment, because CREATE TABLE IF NOT EXISTS leaves an existing table as it was.
void EmbeddedAuthServer::migrate()
{
    bool hasDisplayName = false;
    bool hasGoogle = false;
    {
        // Field 1 of each row is the column's name. The block ends the query before ALTER TABLE
        // runs on the same table.
        auto columns = m_db->query("PRAGMA table_info(accounts)");
        while (columns.next()) {
            hasDisplayName = hasDisplayName || columns.text(1) == u"display_name"_s;
            hasGoogle = hasGoogle || columns.text(1) == u"google_linked"_s;
        }
    }
    // Folders made before these columns existed keep their accounts.
    if (!hasDisplayName)
        m_db->exec("ALTER TABLE accounts ADD COLUMN display_name TEXT");
    // SQLite adds a NOT NULL column only with a default that isn't NULL. The default also fills
    // the rows already there, so older accounts count as not linked.
    if (!hasGoogle)
        m_db->exec("ALTER TABLE accounts ADD COLUMN google_linked INTEGER NOT NULL DEFAULT 0");
    m_db->exec("CREATE TABLE IF NOT EXISTS spent_custom_tokens (token_id TEXT PRIMARY KEY, expires_at INTEGER NOT NULL)");
    m_db->exec("CREATE TABLE IF NOT EXISTS reset_codes ("
               " code_hash TEXT PRIMARY KEY,"
               " uid TEXT NOT NULL,"
               " expires_at INTEGER NOT NULL,"
               " used INTEGER NOT NULL DEFAULT 0)");
}

QString EmbeddedAuthServer::newUid()
{
    // sizeof counts the closing zero of the literal, hence the minus one below: 62 characters,
    // indexes 0 to 61. randombytes_uniform picks among them without the bias a plain remainder
    // would give.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    uid.reserve(28);
    for (int i = 0; i < 28; ++i)
        uid.append(QLatin1Char(kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)]));
    return uid;
}

// The one place that adds an account row. It expects `email` already normalised, since it stores
// what it is given. An empty address or hash means that the account has none.
void EmbeddedAuthServer::insertAccount(const QString &uid, const QString &email, const QByteArray &hash, bool anonymous)
{
    try {
        // An empty address is stored as NULL, not as "". UNIQUE lets any number of rows hold NULL,
        // so anonymous and custom-token accounts can exist side by side, while a second "" would
        // be refused. A NULL hash is what signInMethods and account() read as "no password". Both
        // times are in microseconds.
        m_db->run("INSERT INTO accounts (uid, email, password_hash, is_anonymous, created_at, last_sign_in_at)"
                  " VALUES (?, ?, ?, ?, ?, ?)",
                  {uid, email.isEmpty() ? QVariant() : QVariant(email),
                   hash.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(hash)), anonymous,
                   qint64(m_options.clock->now().toMicros()), qint64(m_options.clock->now().toMicros())});
    } catch (const AppError &) {
        // Two sign-ups of one address racing past the look-up meet here.
        if (m_db->lastErrorCode() == SQLITE_CONSTRAINT_UNIQUE)
            throw AuthError(auth_codes::emailAlreadyInUse, u"The email address is already in use by another account."_s);
        // Other database errors go on unchanged. A clash of uid is among them: it breaks the
        // primary key, which has an error code of its own.
        throw;
    }
}

// Throws when the address has used up its wrong passwords. The window slides: with 5 failures
// allowed in 15 minutes and failures at minutes 0, 1, 2, 3 and 4, an attempt at minute 10 is
// refused, but at minute 15 the first failure drops out, 4 remain and the attempt goes through.
// Refused attempts are not recorded, so they don't lengthen the wait.
void EmbeddedAuthServer::checkThrottle(const QString &emailKey)
{
    auto it = m_failures.find(emailKey);
    if (it == m_failures.end())
        return;
    const Timestamp cutoff = m_options.clock->now().addMillis(-m_options.throttleWindow.count());
    it->removeIf([&](const Timestamp &at) { return at <= cutoff; });
    if (it->isEmpty()) {
        // Dropping the empty list keeps the map from holding on to an address whose failures have
        // all aged out.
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

// The parameters are taken by value because the coroutine suspends: references to a caller's
// strings could dangle by the time it resumes. An error reaches the caller when it awaits the
// task.
QCoro::Task<EmbeddedAuthServer::Session> EmbeddedAuthServer::signUp(QString email, QString password)
{
    if (!isValidEmail(email))
        throw AuthError(auth_codes::invalidEmail, u"The email address is badly formatted."_s);
    if (password.size() < kMinPasswordLength)
        throw AuthError(auth_codes::weakPassword, u"Password should be at least 6 characters."_s);
    const QString key = normalizedEmail(email);
    {
        // This look-up spares the cost of hashing for a known duplicate, but it doesn't settle the
        // matter: another sign-up may insert the address during the wait below, and then the
        // UNIQUE column decides in insertAccount. The block ends the query before the coroutine
        // suspends.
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
    // Runs after the row exists, so a hook can set claims on the account by its uid.
    signedIn(uid, key);
    co_return Session{uid, u"password"_s, {}};
}

// The order of the checks matters. The throttle comes first, so a blocked address costs no
// hashing, and the disabled state is reported only after the right password, so someone guessing
// doesn't learn of it.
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
        // The fields are copied into locals, so no query is open while the coroutine waits for the
        // password check.
        auto row = m_db->query("SELECT uid, password_hash, disabled FROM accounts WHERE email = ?", {key});
        if (row.next()) {
            uid = row.text(0);
            hash = row.text(1).toLatin1();
            disabled = row.integer(2) != 0;
        }
    }
    if (uid.isEmpty()) {
        // Unknown addresses are counted as well. With enumeration protection on they then run into
        // the throttle after as many attempts as real accounts, so the throttle doesn't tell them
        // apart.
        recordFailure(key);
        if (m_options.emailEnumerationProtection)
            throw AuthError(auth_codes::invalidCredential, u"The supplied auth credential is incorrect."_s);
        throw AuthError(auth_codes::userNotFound, u"There is no user record corresponding to this identifier."_s);
    }
    // Stays false when no hash is stored, as for an account made through Google, so such a sign-in
    // fails and is counted like a wrong password.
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
    // Only a complete success clears the count. A right password for a disabled account neither
    // adds to it nor resets it.
    m_failures.remove(key);
    m_db->run("UPDATE accounts SET last_sign_in_at = ? WHERE uid = ?", {qint64(m_options.clock->now().toMicros()), uid});
    signedIn(uid, key);
    co_return Session{uid, u"password"_s, {}};
}

EmbeddedAuthServer::Session EmbeddedAuthServer::signInAnonymously()
{
    // Each call makes a new account; a client returns to an earlier one by resuming its session.
    // The sign-in hook is not called on this path.
    const QString uid = newUid();
    insertAccount(uid, {}, {}, true);
    return Session{uid, u"anonymous"_s, {}};
}

// Signs in whatever uid the token names and creates an account without address or password when
// that uid is new. The token's claims go into the Session and are not written to the account, so
// they are gone at the next sign-in by other means.
EmbeddedAuthServer::Session EmbeddedAuthServer::signInWithCustomToken(const QString &token)
{
    const auto claims = m_tokens->verifyCustomToken(token);
    if (!claims)
        throw AuthError(auth_codes::invalidCustomToken, u"The custom token format is incorrect or it has expired."_s);
    // Spending comes before the account is looked at, so the token is used up even if the account
    // then turns out to be disabled.
    if (claims->singleUse)
        spendSingleUseToken(*claims);
    const auto existing = account(claims->uid);
    if (!existing)
        insertAccount(claims->uid, {}, {}, false);
    else if (existing->disabled)
        throw AuthError(auth_codes::userDisabled, u"The user account has been disabled by an administrator."_s);
    return Session{claims->uid, u"custom"_s, claims->customClaims};
}

// Records the token's id, and the primary key refuses the same id a second time. Because the
// insert itself is the test, two presentations can't both pass, as they could with a look-up
// followed by an insert.
void EmbeddedAuthServer::spendSingleUseToken(const EmbeddedAuthTokens::Claims &claims)
{
    const qint64 now = m_options.clock->now().seconds();
    // Keeps the table small without letting a token back in. A token expiring at second 1000 is
    // rejected by its signature check from 1000 on, and its row is removed from 1000 on; at 999
    // the row is still there. The two comparisons have to keep the same boundary.
    m_db->run("DELETE FROM spent_custom_tokens WHERE expires_at <= ?", {now});
    try {
        m_db->run("INSERT INTO spent_custom_tokens (token_id, expires_at) VALUES (?, ?)",
                  {claims.tokenId, qint64(claims.expirationTime.seconds())});
    } catch (const AppError &) {
        if (m_db->lastErrorCode() != SQLITE_CONSTRAINT_PRIMARYKEY && m_db->lastErrorCode() != SQLITE_CONSTRAINT_UNIQUE)
            throw;
        qCInfo(lcAuthServer) << "a single-use custom token was presented again";
        throw AuthError(auth_codes::invalidCustomToken, u"The custom token format is incorrect or it has expired."_s);
    }
}

// An unknown or malformed address gives an empty list, not an error. An account can give both
// methods, as a Google account does once a password reset has given it a password.
QStringList EmbeddedAuthServer::signInMethods(const QString &email)
{
    auto row = m_db->query("SELECT password_hash, google_linked FROM accounts WHERE email = ?", {normalizedEmail(email)});
    QStringList methods;
    if (row.next()) {
        // Tests for NULL, which is how insertAccount stores a missing password.
        if (row.value(0).isValid())
            methods.append(u"password"_s);
        if (row.integer(1) != 0)
            methods.append(u"google.com"_s);
    }
    return methods;
}

QString EmbeddedAuthServer::outboxPath() const
{
    return QDir(m_options.dataFolder).filePath(u"outbox.jsonl"_s);
}

// Stores only the hash of a fresh code, and the code itself goes out in the link. Earlier codes of
// the account are left alone, so several links can be open at once.
void EmbeddedAuthServer::sendPasswordResetEmail(const QString &email, const QString &continueUrl, const QString &sentBy,
                                                bool quietWhenUnknown)
{
    if (!isValidEmail(email))
        throw AuthError(auth_codes::invalidEmail, u"The email address is badly formatted."_s);
    const QString key = normalizedEmail(email);
    QString uid;
    {
        auto row = m_db->query("SELECT uid FROM accounts WHERE email = ?", {key});
        if (row.next())
            uid = row.text(0);
    }
    if (uid.isEmpty()) {
        if (quietWhenUnknown || m_options.emailEnumerationProtection) {
            qCInfo(lcAuthServer) << "no reset mail: no account has that address";
            return;
        }
        throw AuthError(auth_codes::userNotFound, u"There is no user record corresponding to this identifier."_s);
    }
    const QString code = randomCode();
    // In whole seconds, as everywhere in this table. A code made at second 1000 expires at 4600:
    // it works at 4599 and no longer at 4600.
    const qint64 expires = m_options.clock->now().seconds() + qint64(kResetCodeLifetime.count());
    m_db->run("INSERT INTO reset_codes (code_hash, uid, expires_at) VALUES (?, ?, ?)", {codeHash(code), uid, expires});

    QUrl link = m_actionBaseUrl;
    QUrlQuery query;
    query.addQueryItem(u"mode"_s, u"resetPassword"_s);
    query.addQueryItem(u"oobCode"_s, code);
    // Encoded beforehand because QUrlQuery takes its values as already encoded text. An "&" inside
    // the address becomes "%26"; left bare, it would end the parameter and cut the address short.
    if (!continueUrl.isEmpty())
        query.addQueryItem(u"continueUrl"_s, QString::fromLatin1(QUrl::toPercentEncoding(continueUrl)));
    link.setQuery(query);

    const QJsonObject line{{u"email"_s, key}, {u"link"_s, QString::fromUtf8(link.toEncoded())}, {u"sentBy"_s, sentBy}};
    QFile outbox(outboxPath());
    // The outbox stands for a mailbox: the links in it reset passwords, so only its owner reads it.
    if (!outbox.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || outbox.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n') < 0 || !outbox.flush())
        throw AppError(u"Could not write the mail outbox "_s + outboxPath() + u": "_s + outbox.errorString());
    qCInfo(lcAuthServer) << "password reset mail written to the outbox by" << sentBy;
}

// Only looks and spends nothing, so a page can show the address before the user submits. The join
// makes a code whose account is gone count as invalid.
std::optional<QString> EmbeddedAuthServer::checkPasswordResetCode(const QString &code)
{
    auto row = m_db->query("SELECT a.email FROM reset_codes r JOIN accounts a ON a.uid = r.uid"
                           " WHERE r.code_hash = ? AND r.used = 0 AND r.expires_at > ?",
                           {codeHash(code), qint64(m_options.clock->now().seconds())});
    if (!row.next())
        return std::nullopt;
    return row.text(0);
}

// Checks the code, hashes, then spends the code and stores the password. The first check refuses a
// bad code before the costly hashing, and a password that is too short or a hash that fails leaves
// the code usable for another try.
QCoro::Task<void> EmbeddedAuthServer::confirmPasswordReset(QString code, QString newPassword)
{
    if (!checkPasswordResetCode(code))
        throw AuthError(u"invalid-action-code"_s, u"The action code is invalid, expired or has already been used."_s);
    if (newPassword.size() < kMinPasswordLength)
        throw AuthError(auth_codes::weakPassword, u"Password should be at least 6 characters."_s);
    const QByteArray hash = co_await QtConcurrent::run(hashPassword, newPassword.toUtf8());
    if (hash.isEmpty())
        throw AppError(u"Password hashing failed (out of memory?)"_s);
    // Spent first, checked again: two submissions of one link racing past the check meet here.
    if (m_db->run("UPDATE reset_codes SET used = 1 WHERE code_hash = ? AND used = 0 AND expires_at > ?",
                  {codeHash(code), qint64(m_options.clock->now().seconds())})
        == 0)
        throw AuthError(u"invalid-action-code"_s, u"The action code is invalid, expired or has already been used."_s);
    auto row = m_db->query("SELECT uid FROM reset_codes WHERE code_hash = ?", {codeHash(code)});
    if (!row.next())
        throw AuthError(u"invalid-action-code"_s, u"The action code is invalid, expired or has already been used."_s);
    const QString uid = row.text(0);
    m_db->run("UPDATE accounts SET password_hash = ? WHERE uid = ?", {QString::fromLatin1(hash), uid});
    // A new password ends the wrong-password count of the address.
    if (const auto found = account(uid))
        m_failures.remove(found->email);
    qCInfo(lcAuthServer) << "password reset for" << uid;
}

// Reads the database at every call and caches nothing. The token methods rely on this to notice a
// disabled or deleted account at once.
std::optional<EmbeddedAuthServer::Account> EmbeddedAuthServer::account(const QString &uid)
{
    auto row = m_db->query("SELECT uid, email, is_anonymous, disabled, password_hash, custom_claims, google_linked,"
                           " display_name FROM accounts WHERE uid = ?",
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
    result.hasGoogle = row.integer(6) != 0;
    result.displayName = row.text(7);
    return result;
}

// Reloads the account instead of trusting the Session, which may be old, so changed claims and a
// disabled state show in the next token.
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
    // insert() replaces, so the session's claims win over the account's. With {admin: true, team:
    // 1} on the account and {team: 7} in the session, the token carries admin true and team 7.
    for (auto it = session.sessionClaims.begin(); it != session.sessionClaims.end(); ++it)
        claims.customClaims.insert(it.key(), it.value());
    return m_tokens->mintIdToken(claims);
}

// The signature and expiry come from the token, but the account's existence and disabled state
// come from the database. Disabling therefore works at once on tokens already handed out, while
// changed claims wait for the next token, because the claims returned here are the token's own.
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

// A session token is a reusable custom token with a long life. It carries the uid and the
// session's claims but not the sign-in provider, which the client has to keep and pass to
// resumeSession.
QString EmbeddedAuthServer::createSessionToken(const Session &session)
{
    return m_tokens->mintCustomToken(session.uid, session.sessionClaims, kSessionLifetime);
}

std::optional<EmbeddedAuthServer::Session> EmbeddedAuthServer::resumeSession(QStringView token,
                                                                            const QString &signInProvider)
{
    const auto claims = m_tokens->verifyCustomToken(token);
    // Single-use tokens are turned away here because this path doesn't record them as spent;
    // accepting one would let it work more than once. An unknown uid gives none, where
    // signInWithCustomToken would create the account.
    if (!claims || claims->singleUse)
        return std::nullopt;
    const auto found = account(claims->uid);
    if (!found || found->disabled)
        return std::nullopt;
    return Session{found->uid, signInProvider, claims->customClaims};
}

// The account need not exist yet: the first sign-in with the token creates it.
QString EmbeddedAuthServer::createCustomToken(const QString &uid, const QVariantMap &claims)
{
    if (uid.isEmpty() || uid.size() > 128)
        throw AuthError(u"invalid-uid"_s, u"The uid must be a non-empty text of at most 128 characters."_s);
    return m_tokens->mintCustomToken(uid, claims);
}

QString EmbeddedAuthServer::createHandoverToken(const QString &uid)
{
    if (uid.isEmpty() || uid.size() > 128)
        throw AuthError(u"invalid-uid"_s, u"The uid must be a non-empty text of at most 128 characters."_s);
    // The last argument marks the token for single use, which sends it through spendSingleUseToken
    // at sign-in.
    return m_tokens->mintCustomToken(uid, {}, kHandoverLifetime, true);
}

QString EmbeddedAuthServer::createGoogleAccount(const QString &email, const QString &displayName)
{
    if (!isValidEmail(email))
        throw AuthError(auth_codes::invalidEmail, u"The email address is badly formatted."_s);
    const QString uid = newUid();
    // Fails "email-already-in-use" when the address is taken, before anything is linked, so an
    // existing password account is not turned into a Google one.
    insertAccount(uid, normalizedEmail(email), {}, false);
    m_db->run("UPDATE accounts SET google_linked = 1, display_name = ? WHERE uid = ?",
              {displayName.isEmpty() ? QVariant() : QVariant(displayName), uid});
    return uid;
}

void EmbeddedAuthServer::acceptGoogleAccessToken(const QString &accessToken, const QString &email)
{
    if (!isValidEmail(email))
        throw AuthError(auth_codes::invalidEmail, u"The email address is badly formatted."_s);
    // Registering a token again replaces its address. Sign-in doesn't remove the entry, so a token
    // can be used repeatedly until the process ends.
    m_googleTokens.insert(accessToken, normalizedEmail(email));
}

EmbeddedAuthServer::Session EmbeddedAuthServer::signInWithGoogleAccessToken(const QString &accessToken, bool *created)
{
    const auto known = m_googleTokens.constFind(accessToken);
    if (accessToken.isEmpty() || known == m_googleTokens.cend())
        throw AuthError(auth_codes::operationNotAllowed,
                        u"Google sign-in is not available on the embedded backend: sign in with e-mail and password."_s);
    const QString email = known.value();
    QString uid;
    bool google = false;
    bool disabled = false;
    {
        auto row = m_db->query("SELECT uid, google_linked, disabled FROM accounts WHERE email = ?", {email});
        if (row.next()) {
            uid = row.text(0);
            google = row.integer(1) != 0;
            disabled = row.integer(2) != 0;
        }
    }
    if (created)
        *created = uid.isEmpty();
    if (uid.isEmpty())
        uid = createGoogleAccount(email, {});
    else if (!google)
        throw AuthError(auth_codes::accountExistsWithDifferentCredential,
                        u"An account already exists with the same email address but different sign-in credentials."_s);
    if (disabled)
        throw AuthError(auth_codes::userDisabled, u"The user account has been disabled by an administrator."_s);
    signedIn(uid, email);
    return Session{uid, u"google.com"_s, {}};
}

// Replaces the whole set: a claim missing from `claims` is removed from the account. To add one,
// start from account().customClaims. Tokens already issued keep the old claims.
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

void EmbeddedAuthServer::deleteAccount(const QString &uid)
{
    // The codes go first, so a failure between the two statements leaves an account without codes,
    // not codes without an account.
    m_db->run("DELETE FROM reset_codes WHERE uid = ?", {uid});
    m_db->run("DELETE FROM accounts WHERE uid = ?", {uid});
    qCInfo(lcAuthServer) << "account removed" << uid;
}

QCoro::Task<QString> EmbeddedAuthServer::createAdministrator(QString email, QString password)
{
    // Fails as signUp does for a bad address, a short password or a taken address, and then no
    // claims are set. The sign-in hook has already run when the next line replaces the account's
    // claims.
    const Session session = co_await signUp(std::move(email), std::move(password));
    setCustomClaims(session.uid, {{u"admin"_s, true}});
    co_return session.uid;
}

} // namespace norvale
