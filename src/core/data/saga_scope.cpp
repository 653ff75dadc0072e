#include "core/data/saga_scope.h"

#include "core/base/app_error.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaga, "norvale.data.saga")

namespace norvale {

SagaScope::SagaScope(RepositoryHandles handles, const QString &batchId)
    : m_handles(handles), m_batch(m_handles.sync.beginBatch(batchId))
{
}

SagaScope::SagaScope(SagaScope &&other) noexcept
    : m_handles(other.m_handles), m_batch(other.m_batch), m_steps(std::move(other.m_steps)), m_state(other.m_state)
{
    other.m_state = State::Discarded;  // the moved-from scope owns nothing
}

SagaScope::~SagaScope()
{
    if (m_state != State::Open)
        return;
    try {
        discard();
    } catch (const std::exception &e) {
        qCWarning(lcSaga) << "discarding batch" << m_batch.id << "failed:" << e.what();
    }
}

void SagaScope::write(SyncOperation operation, const QString &shopId, const QString &collection, const QString &docId,
                      const QVariantMap &data, std::function<void()> localWrite, const SyncService::QueueOptions &options)
{
    if (m_state != State::Open)
        throw AppError(u"the saga's batch is no longer open: "_s + m_batch.id);
    m_steps.append(Step{operation, shopId, collection, docId, data, std::move(localWrite), options});
}

void SagaScope::commit()
{
    if (m_state != State::Open)
        throw AppError(u"the saga's batch is no longer open: "_s + m_batch.id);
    BoxStore *store = m_handles.localStorage.store();
    try {
        if (!store)
            throw AppError(u"the local store is not open"_s);
        WriteGroup group(*store);
        for (const Step &step : std::as_const(m_steps)) {
            if (step.localWrite)
                step.localWrite();
            SyncService::QueueOptions options = step.options;
            options.batch = m_batch;
            // Committed in the same write as the records themselves: there is no moment on disk
            // where the saga's records exist and its batch is still open.
            options.batchCommitted = true;
            m_handles.sync.queueTransaction(step.operation, step.shopId, step.collection, step.docId, step.data, options);
        }
        group.commit();
    } catch (...) {
        m_state = State::Discarded;
        try {
            m_handles.sync.discardBatch(m_batch);
        } catch (const std::exception &e) {
            qCWarning(lcSaga) << "closing failed batch" << m_batch.id << "failed:" << e.what();
        }
        throw;
    }
    m_state = State::Committed;
    try {
        m_handles.sync.commitBatch(m_batch);
    } catch (const std::exception &e) {
        // The records are stored and committed; the next pass (timer, connectivity) sends them.
        qCWarning(lcSaga) << "closing batch" << m_batch.id << "after its commit failed:" << e.what();
    }
}

void SagaScope::discard()
{
    if (m_state != State::Open)
        return;
    m_state = State::Discarded;
    m_steps.clear();
    m_handles.sync.discardBatch(m_batch);
}

} // namespace norvale
