#pragma once

#include <QSettings>
#include <QString>
#include <QUrl>

namespace norvale {

// Where the sign-in's web half lives, read from the application's settings (group "auth"):
// "auth/webBaseUrl" (the web application; its "/auth" page serves the desktop sign-in),
// "auth/continueUrl" (where the password-reset page leads afterwards; default the web base) and
// "auth/callbackPort" (the loopback port of the desktop sign-in callback; default 8765).
struct AuthSettings {
    static inline const QString kWebBaseUrlKey = QStringLiteral("auth/webBaseUrl");
    static inline const QString kContinueUrlKey = QStringLiteral("auth/continueUrl");
    static inline const QString kCallbackPortKey = QStringLiteral("auth/callbackPort");
    static constexpr quint16 kDefaultCallbackPort = 8765;

    QUrl webBaseUrl;
    QString continueUrl;  // empty: the web base
    quint16 callbackPort = kDefaultCallbackPort;

    // The continue address in force.
    QString effectiveContinueUrl() const { return continueUrl.isEmpty() ? webBaseUrl.toString() : continueUrl; }
    // "http://127.0.0.1:<callbackPort>/auth-callback"
    QUrl callbackUrl() const;

    // `defaultWebBase` stands where the settings name no web application.
    static AuthSettings fromSettings(const QSettings &settings, const QUrl &defaultWebBase = {});
};

} // namespace norvale
