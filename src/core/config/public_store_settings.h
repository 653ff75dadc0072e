#pragma once

#include <QSettings>
#include <QString>

namespace norvale {

// Where shops' public store pages live, read from the application's settings ("store/publicHost"),
// so a deployment points the shared links at its own web host.
struct PublicStoreSettings {
    static inline const QString kHostKey = QStringLiteral("store/publicHost");
    static inline const QString kDefaultHost = QStringLiteral("norvale.app");

    // A host name with an optional port; never a path, a scheme or anything else.
    QString host = kDefaultHost;

    // The store's web address, always https ("https://norvale.app" by default): shops' pages
    // live under its "/shop/".
    QString baseAddress() const { return QStringLiteral("https://") + host; }

    // A value that is not a plain host (empty, or with a scheme, a path or a query) leaves the
    // default in place, so a mistyped setting can't send a shared link elsewhere than a store host.
    static PublicStoreSettings fromSettings(const QSettings &settings);
    static bool isPlainHost(const QString &text);
};

} // namespace norvale
