/*
 * Makes and checks the signed tokens of the embedded sign-in: JWTs with an HMAC-SHA256 signature
 * under a secret kept in a file. ID tokens and custom tokens share one path out, sign(), and one
 * path in, verify(), and each kind is checked against its own audience. The methods keep no record
 * of the tokens they issue, so revoking one or enforcing its single use is up to the caller. The
 * secret must survive restarts, because tokens signed with another secret no longer verify.
 */
#include "core/cloud/embedded/embedded_auth_tokens.h"

#include "core/base/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcTokens, "norvale.embedded.auth.tokens")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// In raw bytes; the file holds them as 44 characters of base64.
constexpr qsizetype kSecretSize = 32;
// The encoding JWT prescribes: the URL alphabet without "=" padding.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes;
}

// Gives the folder's secret and makes it on first use. Creating is tried first and reading is the
// fallback, so no gap opens between a test for the file and its creation.
QByteArray readOrCreateSecret(const QString &path)
{
    if (sodium_init() < 0)
        throw AppError(u"libsodium could not be initialised"_s);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // NewOnly: two clients starting at once must not each write a secret of their own.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        const QByteArray secret = randomBytes(kSecretSize);
        const QByteArray text = secret.toBase64();
        if (file.write(text) != text.size() || !file.flush()) {
            // A partly written file is removed; otherwise the next start would find it, take the
            // reading path and fail there as damaged.
            file.close();
            file.remove();
            throw AppError(u"Could not write the token secret "_s + path);
        }
        file.close();
        qCInfo(lcTokens) << "made a new token secret for this data folder";
        return secret;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(u"Could not read the token secret "_s + path + u": "_s + file.errorString());
    const QByteArray secret = QByteArray::fromBase64(file.readAll().trimmed());
    // Base64 decoding skips characters it doesn't know instead of failing, so the length is the
    // test for damage. An empty file gives 0 bytes and one cut to 20 characters gives 15, both
    // below 32.
    if (secret.size() < kSecretSize)
        throw AppError(u"The token secret "_s + path + u" is damaged"_s);
    // The User bits are let through because Qt reports the rights of the current user beside those
    // of the owner. Any other bit, such as group or world reading, brings the file back to owner
    // only.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        qCWarning(lcTokens) << "the token secret was readable by others; restricting it to its owner";
        file.setPermissions(kOwnerOnly);
    }
    return secret;
}

} // namespace

// Keeps a reference to the clock, so the clock must outlive this object. Throws AppError when the
// secret can't be read or made.
EmbeddedAuthTokens::EmbeddedAuthTokens(const QString &secretFile, Clock &clock, QString projectId)
    : m_clock(clock), m_projectId(std::move(projectId)), m_secret(readOrCreateSecret(secretFile))
{
}

// For the project "norvale-embedded" this is "norvale-embedded/custom-token". Minting and
// verifying both use it, so changing it would make kept session tokens invalid.
QString EmbeddedAuthTokens::customAudience() const
{
    return m_projectId + u"/custom-token"_s;
}

// Gives header.payload.signature. The signature covers the two encoded parts with the dot between
// them, so verify() can check the text as received without building the JSON again.
QString EmbeddedAuthTokens::sign(const QByteArray &payload) const
{
    static const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kBase64Url);
    const QByteArray signingInput = header + '.' + payload.toBase64(kBase64Url);
    const QByteArray mac = QMessageAuthenticationCode::hash(signingInput, m_secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + mac.toBase64(kBase64Url));
}

// Gives the payload only when signature, audience and expiry all hold, and none otherwise, without
// saying which check failed. The signature comes first, so the payload is decoded and parsed only
// for text signed with this secret. The header's "alg" is not read: the check is HMAC-SHA256
// whatever the header names.
std::optional<QJsonObject> EmbeddedAuthTokens::verify(QStringView token, const QString &audience) const
{
    const QByteArray text = token.toLatin1();
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 3 || token.size() > 16384)
        return std::nullopt;
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256);
    const auto given = QByteArray::fromBase64Encoding(parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // sodium_memcmp takes one length for both buffers, so the sizes must be compared first or a
    // short signature would be read past its end. It runs in constant time, so the duration
    // doesn't show how many bytes matched.
    if (!given || given.decoded.size() != expected.size()
        || sodium_memcmp(given.decoded.constData(), expected.constData(), size_t(expected.size())) != 0)
        return std::nullopt;
    const auto payload = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.decoded);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject claims = doc.object();
    if (claims.value(u"aud"_s).toString() != audience)
        return std::nullopt;
    // A missing or non-numeric "exp" reads as 0 and so counts as expired. The limit itself is
    // excluded: with exp 5000 a token holds at 4999 and fails at 5000.
    const qint64 expires = claims.value(u"exp"_s).toInteger();
    if (m_clock.now().seconds() >= expires)
        return std::nullopt;
    return claims;
}

namespace {
Timestamp fromSeconds(qint64 seconds)
{
    return Timestamp(seconds, 0);
}

// Missing fields take empty or false values. Custom tokens rely on that: they carry no "email",
// "provider" or "anonymous", and "once" only when they are for single use.
EmbeddedAuthTokens::Claims claimsFrom(const QJsonObject &json)
{
    EmbeddedAuthTokens::Claims claims;
    claims.uid = json.value(u"sub"_s).toString();
    claims.email = json.value(u"email"_s).toString();
    claims.isAnonymous = json.value(u"anonymous"_s).toBool();
    claims.signInProvider = json.value(u"provider"_s).toString();
    claims.customClaims = json.value(u"claims"_s).toObject().toVariantMap();
    claims.issuedAt = fromSeconds(json.value(u"iat"_s).toInteger());
    claims.expirationTime = fromSeconds(json.value(u"exp"_s).toInteger());
    claims.tokenId = json.value(u"jti"_s).toString();
    claims.singleUse = json.value(u"once"_s).toBool();
    return claims;
}
} // namespace

// Custom claims are nested under "claims", so one named "sub" or "exp" can't replace the token's
// own field. The times in the result are the whole seconds written into the token, so both agree
// exactly.
IdTokenResult EmbeddedAuthTokens::mintIdToken(const Claims &claims) const
{
    const qint64 now = qint64(m_clock.now().seconds());
    const qint64 expires = now + qint64(kLifetime.count());
    QJsonObject payload{
        {u"iss"_s, QString(u"norvale-embedded/"_s + m_projectId)},
        {u"aud"_s, idAudience()},
        {u"sub"_s, claims.uid},
        {u"iat"_s, now},
        {u"exp"_s, expires},
        {u"provider"_s, claims.signInProvider},
        {u"anonymous"_s, claims.isAnonymous},
        {u"claims"_s, QJsonObject::fromVariantMap(claims.customClaims)},
        // A token id of its own: a forced refresh within the same second still gives a new token.
        {u"jti"_s, QString::fromLatin1(randomBytes(12).toBase64(kBase64Url))},
    };
    if (!claims.email.isEmpty())
        payload.insert(u"email"_s, claims.email);
    IdTokenResult result;
    result.token = sign(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    result.issuedAt = fromSeconds(now);
    result.expirationTime = fromSeconds(expires);
    result.signInProvider = claims.signInProvider;
    result.claims = claims.customClaims;
    return result;
}

std::optional<EmbeddedAuthTokens::Claims> EmbeddedAuthTokens::verifyIdToken(QStringView token) const
{
    const auto json = verify(token, idAudience());
    if (!json)
        return std::nullopt;
    return claimsFrom(*json);
}

// With a lifetime of 120 seconds a token made at second 1000 expires at 1120. The uid is not
// checked here, but verifyCustomToken refuses a token with an empty one.
QString EmbeddedAuthTokens::mintCustomToken(const QString &uid, const QVariantMap &claims, std::chrono::seconds lifetime,
                                            bool singleUse) const
{
    const qint64 now = qint64(m_clock.now().seconds());
    QJsonObject payload{
        {u"iss"_s, QString(u"norvale-embedded/"_s + m_projectId)},
        {u"aud"_s, customAudience()},
        {u"sub"_s, uid},
        {u"iat"_s, now},
        {u"exp"_s, now + qint64(lifetime.count())},
        {u"claims"_s, QJsonObject::fromVariantMap(claims)},
        {u"jti"_s, QString::fromLatin1(randomBytes(16).toBase64(kBase64Url))},
    };
    if (singleUse)
        payload.insert(u"once"_s, true);
    return sign(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// Doesn't enforce single use: it reports `singleUse` and `tokenId`, and the caller has to record
// the token or refuse it.
std::optional<EmbeddedAuthTokens::Claims> EmbeddedAuthTokens::verifyCustomToken(QStringView token) const
{
    const auto json = verify(token, customAudience());
    if (!json || json->value(u"sub"_s).toString().isEmpty())
        return std::nullopt;
    return claimsFrom(*json);
}

} // namespace norvale
