#pragma once

#include "core/cloud/cloud_database.h"
#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/write_batch.h"

#include <functional>

namespace norvale::test {

// Wraps a database and makes chosen commits fail: refused before they reach it, or lost after
// they were applied (the caller sees an error, the cloud holds the write), as a network that
// drops the answer would.
class FlakyDatabase final : public CloudDatabase {
public:
    enum class Fault { None, RefuseBefore, LoseAnswerAfter };

    explicit FlakyDatabase(CloudDatabase &inner) : m_inner(inner) {}

    // Decides the fault of each commit, in order.
    std::function<Fault()> nextFault = [] { return Fault::None; };
    int commits = 0;
    int faults = 0;

    using CloudDatabase::get;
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
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override
    {
        ++commits;
        const Fault fault = nextFault();
        if (fault == Fault::RefuseBefore) {
            ++faults;
            throw CloudError(cloud_codes::unavailable, QStringLiteral("injected: refused before the write"));
        }
        WriteBatch batch;
        for (const CloudWrite &w : writes)
            batch.add(w);
        co_await m_inner.commit(std::move(batch));
        if (fault == Fault::LoseAnswerAfter) {
            ++faults;
            throw CloudError(cloud_codes::unavailable, QStringLiteral("injected: the answer was lost after the write"));
        }
    }

private:
    CloudDatabase &m_inner;
};

} // namespace norvale::test
