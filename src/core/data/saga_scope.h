#pragma once

#include "core/data/repository_handles.h"
#include "core/sync/sync_operation.h"
#include "core/sync/sync_service.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace norvale {

// A multi-step write (a saga) as one sync batch whose local records and queue records are
// written together: the steps are collected while the saga runs (it may wait on the cloud
// between them), and commit() writes every local change and every queue record in one write
// group, already committed as a batch. A power cut leaves all of it or none; nothing is written
// before commit(), so a saga that fails half-way has nothing to undo locally.
//
//     SagaScope saga(handles, u"sale_"_s + saleId);
//     saga.write(SyncOperation::add, shopId, u"sales"_s, saleId, saleMap, [&] { store.saveSale(shopId, sale); });
//     saga.write(SyncOperation::update, shopId, u"products"_s, productId, stockChange, [&] { ... });
//     saga.commit();
//
// A local write reads the box as it was before the saga: earlier steps are not visible to it.
// A scope destroyed without commit() discards the batch.
class SagaScope {
public:
    // Opens the batch; throws AppError when a batch with this id is already open.
    SagaScope(RepositoryHandles handles, const QString &batchId);
    SagaScope(SagaScope &&other) noexcept;
    SagaScope(const SagaScope &) = delete;
    SagaScope &operator=(const SagaScope &) = delete;
    SagaScope &operator=(SagaScope &&) = delete;
    ~SagaScope();

    const SyncBatch &batch() const { return m_batch; }
    int stepCount() const { return static_cast<int>(m_steps.size()); }
    bool isOpen() const { return m_state == State::Open; }

    // Collects one step: the local change (may be empty, when the local side is kept elsewhere)
    // and the queue record that describes it for the cloud.
    void write(SyncOperation operation, const QString &shopId, const QString &collection, const QString &docId,
               const QVariantMap &data, std::function<void()> localWrite, const SyncService::QueueOptions &options = {});

    // Writes every step in one commit and closes the batch, which starts a pass. When a local
    // write or the commit fails, nothing is written, the batch is discarded and the error reaches
    // the caller unchanged.
    void commit();
    // Drops the collected steps and the batch.
    void discard();

private:
    enum class State { Open, Committed, Discarded };
    struct Step {
        SyncOperation operation;
        QString shopId;
        QString collection;
        QString docId;
        QVariantMap data;
        std::function<void()> localWrite;
        SyncService::QueueOptions options;
    };

    RepositoryHandles m_handles;
    SyncBatch m_batch;
    QList<Step> m_steps;
    State m_state = State::Open;
};

} // namespace norvale
