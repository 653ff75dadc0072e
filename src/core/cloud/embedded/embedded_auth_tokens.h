#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace norvale {

// Signs and checks the embedded backend's tokens: HMAC-SHA-256 over a JWT-shaped text, with a
// secret made at random for each data folder and kept in a file only its owner can read. ID
// tokens and custom tokens carry different audiences, so one can never stand for the other.
class EmbeddedAuthTokens {
public:
    static constexpr std::chrono::seconds kLifetime{3600};

    struct Claims {
        QString uid;
        QString email;
        bool isAnonymous = false;
        QString signInProvider;
        QVariantMap customClaims;
        Timestamp issuedAt;
        Timestamp expirationTime;
        QString tokenId;         // the token's own random id
        bool singleUse = false;  // a custom token that may sign in only once
    };

    // Loads the secret from `secretFile`, creating it when absent. Throws AppError when the file
    // can't be read or made, or holds no usable secret.
    EmbeddedAuthTokens(const QString &secretFile, Clock &clock, QString projectId);

    IdTokenResult mintIdToken(const Claims &claims) const;
    // The claims of a well-signed, unexpired ID token of this backend; none otherwise.
    std::optional<Claims> verifyIdToken(QStringView token) const;

    QString mintCustomToken(const QString &uid, const QVariantMap &claims,
                            std::chrono::seconds lifetime = kLifetime, bool singleUse = false) const;
    // uid and claims of a well-signed, unexpired custom token; none otherwise.
    std::optional<Claims> verifyCustomToken(QStringView token) const;

private:
    QString sign(const QByteArray &payload) const;
    std::optional<QJsonObject> verify(QStringView token, const QString &audience) const;
    QString idAudience() const { return m_projectId; }
    QString customAudience() const;

    Clock &m_clock;
    QString m_projectId;
    QByteArray m_secret;
};

} // namespace norvale
