#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_deadline.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/data/repository_patterns.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <type_traits>

namespace norvale {

class CloudAuth;
class ConnectivityMonitor;
class LocalStorageService;
class SyncService;

// The shared services a repository waits on: the clock of its retries and time-outs and the
// connectivity service of its quick online test. Absent ones are the application's own.
struct RepositoryEnvironment {
    Clock *clock = nullptr;
    ConnectivityMonitor *connectivity = nullptr;
};

// The base of every offline-capable repository: the cloud database, the local store, the sync
// service and the optional sign-in, fixed at construction and owned by the providers that made
// the repository; the local-first writes and delta streams of RepositoryPatterns; a bounded retry
// for cloud reads; and the quick online test. The base holds no shop id: operations take it.
//
//     class NoteRepository : public OfflineBaseRepository {
//         void save(const QString &shopId, const Note &note) {
//             localFirstAdd(u"notes"_s, note.toFirestore(), note.id, [&] { m_box->put(...); }, shopId);
//         }
//     };
class OfflineBaseRepository : public BaseRepository, public NonBlockingConnectivity, public RepositoryPatterns {
public:
    static constexpr int kDefaultMaxRetries = 3;
    static constexpr std::chrono::milliseconds kDefaultRetryTimeout{10000};
    static constexpr std::chrono::milliseconds kRetryBaseDelay{200};

    OfflineBaseRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                          CloudAuth *auth = nullptr, RepositoryEnvironment environment = {});

    LocalStorageService &localStorage() const { return m_localStorage; }
    SyncService &syncService() const { return m_sync; }
    Clock &clock() const { return m_clock; }

    // Runs a cloud read with bounded retries: each attempt may take `timeout` (past it, the
    // attempt fails "deadline-exceeded" and whatever it later gives is dropped); after the n-th
    // failure the next attempt waits 200 ms x 2^n. The last attempt's error is rethrown as it was
    // raised. Every kind of failure is retried alike. With maxRetries <= 0 nothing runs and a plain
    // AppError "Failed after <maxRetries> retries" is thrown.
    template<typename R>
    QCoro::Task<R> executeWithRetry(std::function<QCoro::Task<R>()> operation, int maxRetries = kDefaultMaxRetries,
                                    std::chrono::milliseconds timeout = kDefaultRetryTimeout) const;

protected:
    RepositoryHandles repositoryHandles() const override
    {
        return RepositoryHandles{database(), m_localStorage, m_sync, m_clock};
    }

private:
    LocalStorageService &m_localStorage;
    SyncService &m_sync;
    Clock &m_clock;
};

template<typename R>
QCoro::Task<R> OfflineBaseRepository::executeWithRetry(std::function<QCoro::Task<R>()> operation, int maxRetries,
                                                       std::chrono::milliseconds timeout) const
{
    Clock &clock = m_clock;
    int failures = 0;
    while (failures < maxRetries) {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<R>) {
                co_await withDeadline<void>(clock, timeout, operation(), QStringLiteral("cloud read"));
                co_return;
            } else {
                co_return co_await withDeadline<R>(clock, timeout, operation(), QStringLiteral("cloud read"));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        ++failures;
        if (failures >= maxRetries)
            std::rethrow_exception(failure);
        co_await clock.sleep(kRetryBaseDelay * (1 << failures));
    }
    throw AppError(QStringLiteral("Failed after %1 retries").arg(maxRetries));
}

} // namespace norvale
