/*
 * Puts the client-side conditions in front of the file store server. Each operation goes through
 * serverFor, which throws unless the client is online, the server still exists, the path is well
 * formed and a signed-in account passes the access rules. The bodies contain no co_await, so the
 * server's work is done before the caller gets its task back.
 */
#include "core/cloud/embedded/embedded_file_store.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/embedded/embedded_access_rules.h"
#include "core/cloud/embedded/embedded_backend_context.h"

using namespace Qt::StringLiterals;

namespace norvale {

EmbeddedFileStore::EmbeddedFileStore(EmbeddedBackendContext &context, EmbeddedFileStoreServer &server,
                                     EmbeddedDatabaseServer &documents, QObject *parent)
    : CloudFileStore(parent), m_context(context), m_server(&server), m_documents(documents)
{
}

EmbeddedFileStoreServer &EmbeddedFileStore::serverFor(const QString &objectPath) const
{
    // The order of these checks decides which error a caller sees: being offline hides a malformed
    // path, and a malformed path hides a missing sign-in.
    m_context.ensureOnline();
    if (!m_server)
        throw CloudError(cloud_codes::unavailable, u"The file store has shut down."_s);
    checkObjectPath(objectPath);
    if (!m_context.account())
        throw CloudError(cloud_codes::unauthenticated, u"User is not authenticated, please authenticate and try again."_s);
    EmbeddedAccessRules(m_documents, m_context.account()).requireFile(objectPath);
    return *m_server;
}

QCoro::Task<CloudFileMetadata> EmbeddedFileStore::putData(QString objectPath, QByteArray bytes, QString contentType)
{
    co_return serverFor(objectPath).put(objectPath, bytes, contentType);
}

QCoro::Task<QUrl> EmbeddedFileStore::downloadUrl(QString objectPath)
{
    co_return serverFor(objectPath).downloadUrl(objectPath);
}

QCoro::Task<QByteArray> EmbeddedFileStore::getData(QString objectPath, qint64 maxSize)
{
    co_return serverFor(objectPath).read(objectPath, maxSize);
}

QCoro::Task<CloudFileMetadata> EmbeddedFileStore::getMetadata(QString objectPath)
{
    // The server reports a missing object here as an empty optional instead of throwing, so the
    // not-found error is raised on this side.
    const auto found = serverFor(objectPath).metadata(objectPath);
    if (!found)
        throw CloudError(cloud_codes::notFound, u"No object exists at "_s + objectPath);
    co_return *found;
}

QCoro::Task<void> EmbeddedFileStore::deleteObject(QString objectPath)
{
    serverFor(objectPath).remove(objectPath);
    co_return;
}

} // namespace norvale
