#pragma once

#include "core/base/app_error.h"

#include <QString>

#include <exception>

namespace norvale {

// A sign-in or sign-up failure with the service's code and the repository's Arabic message.
class AuthException : public AuthError {
public:
    AuthException(QString code, QString message) : AuthError(std::move(code), std::move(message)) {}
};

// The address already signs in another way: `providerId` is that way, "google.com" (raised by
// the password sign-up) or "password" (raised by the Google sign-in).
class DuplicateProviderException : public AppError {
public:
    explicit DuplicateProviderException(QString providerId)
        : AppError(QStringLiteral("DuplicateProviderException(") + providerId + QLatin1Char(')'), Kind::Auth,
                   QStringLiteral("duplicate-provider")),
          m_providerId(std::move(providerId))
    {
    }
    const QString &providerId() const { return m_providerId; }
    // "DuplicateProviderException(google.com)"
    QString toString() const { return message(); }

private:
    QString m_providerId;
};

// The message a caught failure carries (an AppError's message, a standard exception's text);
// empty for anything else.
QString failureMessage(const std::exception_ptr &error);

// The Arabic text of a raw sign-in failure, as the login screen shows it: two lines, the first
// beginning with "❌ ".
QString translateFirebaseAuthException(const AuthError &exception);

} // namespace norvale
