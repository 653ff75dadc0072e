#pragma once

#include "core/cloud/cloud_file_store.h"
#include "core/cloud/embedded/embedded_file_store_server.h"

#include <QPointer>

namespace norvale {

class EmbeddedBackendContext;

// One client's view of the embedded file store. Writes need a signed-in account, as the
// platform's default rules ask; every call fails at once with "unavailable" while the client is
// offline.
class EmbeddedFileStore final : public CloudFileStore {
    Q_OBJECT
public:
    EmbeddedFileStore(EmbeddedBackendContext &context, EmbeddedFileStoreServer &server, QObject *parent = nullptr);

    QCoro::Task<CloudFileMetadata> putData(QString objectPath, QByteArray bytes, QString contentType) override;
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override;
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxSize) override;
    QCoro::Task<CloudFileMetadata> getMetadata(QString objectPath) override;
    QCoro::Task<void> deleteObject(QString objectPath) override;

private:
    EmbeddedFileStoreServer &server() const;
    void ensureSignedIn() const;

    EmbeddedBackendContext &m_context;
    QPointer<EmbeddedFileStoreServer> m_server;
};

} // namespace norvale
