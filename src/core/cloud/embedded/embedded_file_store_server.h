#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_file_store.h"
#include "core/cloud/embedded/embedded_http_server.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace norvale {

namespace embedded_services {
class ServicesSqlite;
}

// The server side of the embedded file store, shared by every client of one embedded cloud. The
// bytes live under the data folder in files named by a hash of the object path (so no object
// path ever becomes a file path); contents type and download token live in a SQLite table. The
// objects are served over the loopback HTTP server at addresses of the platform's shape:
//   http://127.0.0.1:PORT/v0/b/<bucket>/o/<percent-encoded path>?alt=media&token=<token>
// A GET with a wrong token answers 403.
class EmbeddedFileStoreServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dataFolder;
        Clock *clock = nullptr;
        QString bucket = QStringLiteral("norvale-embedded.appspot.com");
    };

    // Opens "storage/storage.sqlite" in the data folder and adds its route to `http`.
    EmbeddedFileStoreServer(Options options, EmbeddedHttpServer &http, QObject *parent = nullptr);
    ~EmbeddedFileStoreServer() override;

    const QString &bucket() const { return m_options.bucket; }

    // All of these check the object path first (CloudFileStore::checkObjectPath).
    CloudFileMetadata put(const QString &objectPath, const QByteArray &bytes, const QString &contentType);
    std::optional<CloudFileMetadata> metadata(const QString &objectPath);
    QUrl downloadUrl(const QString &objectPath);  // throws "not-found"
    QByteArray read(const QString &objectPath, qint64 maxSize);  // throws "not-found", "resource-exhausted"
    void remove(const QString &objectPath);  // throws "not-found"
    // The paths of the objects whose path starts with `prefix`, for the backend's own functions.
    QStringList objectsUnder(const QString &prefix);

private:
    struct Stored {
        CloudFileMetadata metadata;
        QString token;
        QString file;
    };
    std::optional<Stored> lookup(const QString &objectPath);
    QString fileFor(const QString &objectPath) const;
    QCoro::Task<EmbeddedHttpResponse> serve(EmbeddedHttpRequest request);

    Options m_options;
    EmbeddedHttpServer &m_http;
    QString m_objectsFolder;
    std::unique_ptr<embedded_services::ServicesSqlite> m_db;
};

} // namespace norvale
