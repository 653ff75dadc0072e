/*
 * Wraps a CloudDatabase held by reference, which must outlive the wrapper and its running calls.
 * Reads, listeners and settings go straight through, while writes arrive in commitWrites and are
 * packed into a new batch by forward, leaving subclasses one place to step in.
 */
#pragma once

#include "core/cloud/cloud_database.h"
#include "core/cloud/write_batch.h"

namespace norvale::test {

// Hands every call to another database. Test doubles that record or fail some calls derive
// from it and override only those.
class ForwardingDatabase : public CloudDatabase {
public:
    explicit ForwardingDatabase(CloudDatabase &inner) : m_inner(inner) {}

    using CloudDatabase::get;
    // Arguments are taken by value, so they live in the coroutine's frame until the inner call has
    // finished.
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override { co_return co_await m_inner.get(path); }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override { co_return co_await m_inner.get(std::move(query)); }
    QCoro::Task<qint64> count(CloudQuery query) override { co_return co_await m_inner.count(std::move(query)); }
    std::unique_ptr<ListenerRegistration> listen(CloudPath path, DocumentCallback onSnapshot, ErrorCallback onError,
                                                 ListenOptions options) override
    {
        return m_inner.listen(path, std::move(onSnapshot), std::move(onError), options);
    }
    std::unique_ptr<ListenerRegistration> listen(CloudQuery query, QueryCallback onSnapshot, ErrorCallback onError,
                                                 ListenOptions options) override
    {
        return m_inner.listen(std::move(query), std::move(onSnapshot), std::move(onError), options);
    }
    QCoro::Task<void> enableNetwork() override { co_await m_inner.enableNetwork(); }
    QCoro::Task<void> applySettings(DatabaseSettings settings) override { co_await m_inner.applySettings(settings); }
    QCoro::Task<void> clearPersistence() override { co_await m_inner.clearPersistence(); }

protected:
    // The hook for subclasses that count, delay or fail commits: they override this and call
    // forward to let the writes through.
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override { co_await forward(std::move(writes)); }

    // Commits the writes on the inner database as one batch.
    QCoro::Task<void> forward(QList<CloudWrite> writes)
    {
        // The inner database is entered through its public commit, which takes a batch, so the
        // list is rebuilt in its original order.
        WriteBatch batch;
        for (const CloudWrite &w : writes)
            batch.add(w);
        co_await m_inner.commit(std::move(batch));
    }

    CloudDatabase &m_inner;
};

} // namespace norvale::test
