#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

class QSettings;

namespace norvale {

// Where the Firebase backend finds its project. Nothing is built in: the project id and API key
// come from the settings file. An emulator host ("127.0.0.1:8080") replaces the platform's
// production host of that service and speaks plain HTTP.
struct FirebaseSettings {
    QString projectId;
    QString apiKey;
    QString firestoreEmulatorHost;
    QString authEmulatorHost;
    QString storageEmulatorHost;
    QString storageBucket;        // empty: "<projectId>.appspot.com"
    QString functionsRegion = QStringLiteral("us-central1");
    QUrl functionsBaseUrl;        // empty: https://REGION-PROJECT.cloudfunctions.net
    std::chrono::milliseconds listenerPollInterval{1000};

    // Keys under "firebase/": projectId, apiKey, firestoreEmulatorHost, authEmulatorHost,
    // storageEmulatorHost, storageBucket, functionsRegion, functionsUrl, listenerPollMs.
    static FirebaseSettings fromSettings(const QSettings &settings);
    // Throws AppError naming the first missing setting.
    void requireComplete() const;

    QUrl firestoreBase() const;  // ".../v1/"
    QUrl identityToolkitBase() const;  // ".../identitytoolkit.googleapis.com/v1/" or production
    QUrl secureTokenBase() const;
    QUrl storageBase() const;  // ".../v0/b/BUCKET/o"
    QUrl functionUrl(const QString &name) const;
    QString bucket() const;
    QString databaseName() const { return QStringLiteral("projects/%1/databases/(default)").arg(projectId); }
};

} // namespace norvale
