#pragma once

#include "core/data/doc_delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/repository_handles.h"
#include "core/data/saga_scope.h"
#include "core/data/single_delta_stream.h"
#include "core/sync/sync_operation.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_transaction.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace norvale {

// How every repository writes and reads shop data; a repository calls these on itself.
//
// Writes are local first: the local change and the queue record that carries it to the cloud
// are one commit of the box store, so the change succeeds offline and a power cut never leaves a
// saved record without its queue record, nor the reverse. The sync engine replays the queue when
// the network is there.
//
// Reads are delta streams: the local box's content at once, then again after each change of the
// box, with the cloud's changes merged into the box.
class RepositoryPatterns {
public:
    using QueueOptions = SyncService::QueueOptions;
    using LocalWrite = std::function<void()>;

    virtual ~RepositoryPatterns() = default;

    // Hands the record to the sync service as it is: the service chooses the queue id (the
    // override, else a fresh UUID for update-kind operations, else the document id) and starts a
    // pass when no batch is named. Failures reach the caller unchanged.
    SyncTransaction queueTransaction(SyncOperation operation, const QString &shopId, const QString &collection,
                                     const QString &docId, const QVariantMap &data, const QueueOptions &options = {}) const;

    // Runs `localWrite` (a synchronous local-store change; it may do nothing) and queues the
    // record, in one write group. When the local write throws, nothing is written or queued and
    // its error reaches the caller; when queuing or the commit fails, the local change is undone
    // with it and that error reaches the caller. `localWrite` must not open a box: boxes open
    // only outside a write group.
    SyncTransaction localFirstWrite(const QString &collection, const QVariantMap &data, const QString &docId,
                                    SyncOperation operation, const LocalWrite &localWrite, const QString &shopId,
                                    const QueueOptions &options = {}) const;
    SyncTransaction localFirstAdd(const QString &collection, const QVariantMap &data, const QString &docId,
                                  const LocalWrite &localWrite, const QString &shopId, const QueueOptions &options = {}) const;
    SyncTransaction localFirstUpdate(const QString &collection, const QVariantMap &data, const QString &docId,
                                     const LocalWrite &localWrite, const QString &shopId,
                                     const QueueOptions &options = {}) const;
    // Also starts a pass at once (its outcome is never reported here), unless the delete belongs
    // to a batch: a batch's members wait for its commit.
    SyncTransaction localFirstDelete(const QString &collection, const QVariantMap &data, const QString &docId,
                                     const LocalWrite &localWrite, const QString &shopId,
                                     const QueueOptions &options = {}) const;

    // A saga's batch whose local writes and queue records commit together; see SagaScope.
    SagaScope beginSaga(const QString &batchId) const { return SagaScope(repositoryHandles(), batchId); }

    template<typename Item>
    std::shared_ptr<ListDeltaStream<Item>> deltaStream(DeltaStreamArgs<Item> args) const
    {
        return ListDeltaStream<Item>::create(streamContext(), std::move(args));
    }
    template<typename Item>
    std::shared_ptr<SingleDeltaStream<Item>> singleDeltaStream(DeltaStreamArgs<Item> args) const
    {
        return SingleDeltaStream<Item>::create(streamContext(), std::move(args));
    }
    template<typename Item>
    std::shared_ptr<DocDeltaStream<Item>> docDeltaStream(DocDeltaStreamArgs<Item> args) const
    {
        return DocDeltaStream<Item>::create(streamContext(), std::move(args));
    }

protected:
    virtual RepositoryHandles repositoryHandles() const = 0;
    DeltaStreamContext streamContext() const;
};

} // namespace norvale
