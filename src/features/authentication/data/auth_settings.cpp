/*
 * Turns the stored entries into sign-in settings, replacing absent or unusable ones, and builds
 * the loopback address to which the browser returns.
 */
#include "features/authentication/data/auth_settings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthSettings, "norvale.auth.settings")

using namespace Qt::StringLiterals;

namespace norvale {

QUrl AuthSettings::callbackUrl() const
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(callbackPort);
    url.setPath(u"/auth-callback"_s);
    return url;
}

AuthSettings AuthSettings::fromSettings(const QSettings &settings, const QUrl &defaultWebBase)
{
    AuthSettings s;
    const QString webBase = settings.value(kWebBaseUrlKey).toString().trimmed();
    // The default stands in only for an absent or blank entry; StrictMode turns a malformed one
    // into an invalid address instead of repairing it.
    s.webBaseUrl = webBase.isEmpty() ? defaultWebBase : QUrl(webBase, QUrl::StrictMode);
    s.continueUrl = settings.value(kContinueUrlKey).toString().trimmed();
    if (settings.contains(kCallbackPortKey)) {
        bool ok = false;
        const uint port = settings.value(kCallbackPortKey).toUInt(&ok);
        // Port 0 is refused because callbackUrl() has to name a definite port; 70000 or "abc"
        // likewise leaves 8765.
        if (ok && port >= 1 && port <= 65535)
            s.callbackPort = quint16(port);
        else
            qCWarning(lcAuthSettings) << "ignoring an unusable" << kCallbackPortKey << "- using" << kDefaultCallbackPort;
    }
    return s;
}

} // namespace norvale
