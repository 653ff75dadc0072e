#pragma once

#include "core/cloud/cloud_file_store.h"
#include "core/cloud/embedded/embedded_file_store_server.h"

#include <QPointer>

namespace norvale {

class EmbeddedBackendContext;
class EmbeddedDatabaseServer;

// One client's view of the embedded file store. Uploads, deletes and reads need a signed-in
// account that belongs to the shop the object path names (EmbeddedAccessRules); every call fails at
// once with "unavailable" while the client is offline. Download addresses carry their own token
// and are served over HTTP to whoever holds one.
class EmbeddedFileStore final : public CloudFileStore {
    Q_OBJECT
public:
    EmbeddedFileStore(EmbeddedBackendContext &context, EmbeddedFileStoreServer &server, EmbeddedDatabaseServer &documents,
                      QObject *parent = nullptr);

    QCoro::Task<CloudFileMetadata> putData(QString objectPath, QByteArray bytes, QString contentType) override;
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override;
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxSize) override;
    QCoro::Task<CloudFileMetadata> getMetadata(QString objectPath) override;
    QCoro::Task<void> deleteObject(QString objectPath) override;

private:
    // The server, once the client is online and the object path is well formed and the account's.
    EmbeddedFileStoreServer &serverFor(const QString &objectPath) const;

    EmbeddedBackendContext &m_context;
    QPointer<EmbeddedFileStoreServer> m_server;
    EmbeddedDatabaseServer &m_documents;
};

} // namespace norvale
