#pragma once

#include <QSettings>
#include <QString>
#include <QUrl>

namespace norvale {

// Where the two update mechanisms look, read from the application's settings (group "updates"),
// so a build or an installation points them at its own host and project.
struct UpdateSettings {
    static inline const QString kVersionFileUrlKey = QStringLiteral("updates/versionFileUrl");
    static inline const QString kConfigDocumentKey = QStringLiteral("updates/configDocument");
    static inline const QString kDefaultConfigDocument = QStringLiteral("config/migration");

    // The remote "version.json" of the update notice; empty: no notice check is made.
    QUrl versionFileUrl;
    // The cloud document whose "forceUpdate" map the forced update reads.
    QString configDocument = kDefaultConfigDocument;

    static UpdateSettings fromSettings(const QSettings &settings);
};

} // namespace norvale
