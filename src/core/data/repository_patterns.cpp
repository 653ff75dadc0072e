/*
 * Turns a repository's write into one commit of a local change and its queue record. The add,
 * update and delete forms name their operation and go through localFirstWrite, where an exception
 * before the commit leaves the write group uncommitted. A delete outside a batch then also starts
 * a sync pass. The services come from repositoryHandles(), which is asked anew on each call.
 */
#include "core/data/repository_patterns.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRepository, "norvale.data.repository")

namespace norvale {

SyncTransaction RepositoryPatterns::queueTransaction(SyncOperation operation, const QString &shopId,
                                                     const QString &collection, const QString &docId,
                                                     const QVariantMap &data, const QueueOptions &options) const
{
    return repositoryHandles().sync.queueTransaction(operation, shopId, collection, docId, data, options);
}

SyncTransaction RepositoryPatterns::localFirstWrite(const QString &collection, const QVariantMap &data,
                                                    const QString &docId, SyncOperation operation,
                                                    const LocalWrite &localWrite, const QString &shopId,
                                                    const QueueOptions &options) const
{
    BoxStore *store = repositoryHandles().localStorage.store();
    // Tested before the group opens, so a store that isn't open fails the call before the local
    // write runs.
    if (!store)
        throw AppError(u"the local store is not open"_s);
    WriteGroup group(*store);
    if (localWrite)
        localWrite();
    SyncTransaction queued = queueTransaction(operation, shopId, collection, docId, data, options);
    group.commit();
    return queued;
}

SyncTransaction RepositoryPatterns::localFirstAdd(const QString &collection, const QVariantMap &data,
                                                  const QString &docId, const LocalWrite &localWrite,
                                                  const QString &shopId, const QueueOptions &options) const
{
    return localFirstWrite(collection, data, docId, SyncOperation::add, localWrite, shopId, options);
}

SyncTransaction RepositoryPatterns::localFirstUpdate(const QString &collection, const QVariantMap &data,
                                                     const QString &docId, const LocalWrite &localWrite,
                                                     const QString &shopId, const QueueOptions &options) const
{
    return localFirstWrite(collection, data, docId, SyncOperation::update, localWrite, shopId, options);
}

SyncTransaction RepositoryPatterns::localFirstDelete(const QString &collection, const QVariantMap &data,
                                                     const QString &docId, const LocalWrite &localWrite,
                                                     const QString &shopId, const QueueOptions &options) const
{
    SyncTransaction queued = localFirstWrite(collection, data, docId, SyncOperation::delete_, localWrite, shopId, options);
    // The delete is committed by now, so the outcome of the pass can't change the transaction
    // returned below.
    if (!options.batch) {
        SyncService &sync = repositoryHandles().sync;
        // The lambda captures nothing and takes the service as a parameter: the lambda object is
        // gone after this statement, while the parameter lives in the coroutine's frame. The
        // service itself must outlive the pass.
        startDetached(
            [](SyncService *service) -> QCoro::Task<void> {
                try {
                    co_await service->syncNow();
                } catch (const std::exception &e) {
                    qCDebug(lcRepository) << "pass after a delete failed:" << e.what();
                }
            }(&sync),
            u"sync after delete"_s);
    }
    return queued;
}

// The pointers lead to the services themselves, not to the local struct of handles, so they hold
// after the return for as long as the services live.
DeltaStreamContext RepositoryPatterns::streamContext() const
{
    const RepositoryHandles handles = repositoryHandles();
    return DeltaStreamContext{&handles.database, &handles.localStorage, &handles.clock};
}

} // namespace norvale
