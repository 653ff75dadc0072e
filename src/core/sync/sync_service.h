#pragma once

#include "core/base/clock.h"
#include "core/network/connectivity_monitor.h"
#include "core/sync/sync_transaction.h"
#include "core/sync/sync_writer.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace norvale {

class CloudAuth;
class DeadLetterStore;
class SyncQueue;

// What the engine reports to the cloud beside the writes themselves: the operators' copy of a dead
// letter, the stale-queue report, and the database's network switch. Every call may fail; the
// engine swallows those failures.
class SyncCloudReports {
public:
    virtual ~SyncCloudReports() = default;
    virtual QCoro::Task<void> enableNetwork() = 0;
    virtual QCoro::Task<void> mirrorDeadLetter(QString shopId, QVariantMap deadLetter, bool collision) = 0;
    virtual QCoro::Task<void> reportStaleQueue(QString shopId, int staleCount) = 0;
};

// A handle on an open sync batch: records queued with it are written together, and only after
// commitBatch.
struct SyncBatch {
    QString id;
};

// The result of one pass, for the screens that ask for one ("sync now").
struct SyncPassReport {
    enum class Status { Completed, SignedOut, AlreadyRunning, Offline };
    Status status = Status::Completed;
    int applied = 0;
    int failed = 0;
    int parked = 0;
    int deadLettered = 0;
    int remaining = 0;  // records still queued when the pass ended
    int heldBack = 0;   // records waiting behind a dead letter, an open batch or another shop
};

// Replays the sync queue against the cloud: oldest first, one record or one committed batch at a
// time, with back-off after failures, parking after a permission error and dead letters after ten
// failed attempts. Passes start on connectivity changes, on sign-in, after an enqueue outside a
// batch, after a commit, on a 60-second timer and on request; only one runs at a time.
class SyncService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString reachabilityHost = QStringLiteral("localhost");
        std::optional<unsigned> randomSeed;  // for the back-off jitter; random when absent
    };

    struct QueueOptions {
        std::optional<QString> firestoreDocumentId;
        std::optional<QString> queueIdOverride;
        std::optional<SyncBatch> batch;
        // With `batch`: the member is stored already committed. For a caller that queues a whole
        // batch inside one WriteGroup together with its local records and then calls commitBatch,
        // so a power cut can't leave the group on disk with the batch still uncommitted.
        bool batchCommitted = false;
    };

    static constexpr int kMaxAttempts = 10;
    static constexpr std::chrono::seconds kRetryInterval{60};
    static constexpr std::chrono::seconds kStuckAfter{120};
    static constexpr std::chrono::seconds kWatchdog{600};
    static constexpr std::chrono::minutes kParkFor{30};

    SyncService(SyncQueue &queue, DeadLetterStore &deadLetters, SyncWriter &writer, SyncCloudReports &reports,
                CloudAuth &auth, ConnectivityMonitor &connectivity, Clock &clock, Options options, QObject *parent = nullptr);
    ~SyncService() override;

    // Stores the record (synchronously, so a caller can make it part of its own WriteGroup) and,
    // outside a batch, starts a pass without waiting for it. Throws when the record can't be stored.
    SyncTransaction queueTransaction(SyncOperation operation, const QString &shopId, const QString &collection,
                                     const QString &docId, const QVariantMap &data, const QueueOptions &options);
    SyncTransaction queueTransaction(SyncOperation operation, const QString &shopId, const QString &collection,
                                     const QString &docId, const QVariantMap &data)
    {
        return queueTransaction(operation, shopId, collection, docId, data, QueueOptions());
    }

    // Batches are named by their handle; several may be open at once (two sagas never share one).
    SyncBatch beginBatch(const QString &batchId);
    void commitBatch(const SyncBatch &batch);
    // Removes every queued record of the batch; the batch is closed.
    int discardBatch(const QString &batchId);
    bool isBatchOpen(const QString &batchId) const { return m_openBatches.contains(batchId); }

    // Runs one pass and reports what it did.
    QCoro::Task<SyncPassReport> syncNow();
    // Runs a pass when some record is due.
    QCoro::Task<void> triggerRetryProcessing();
    QCoro::Task<void> checkStaleTransactions();

    // The shops whose records this machine may send now (the signed-in shop); unset means every
    // shop's records are sent.
    void setShopScope(std::function<std::optional<QString>()> scope) { m_shopScope = std::move(scope); }

    // queued, success, failed, parked, processed, lastSyncAt (milliseconds or null).
    QVariantMap getMetrics() const;
    bool isSyncing() const { return m_busy; }

    // The back-off before the retry after the n-th failure, in milliseconds.
    qint64 _calculateBackoffDelay(int retryCount);

Q_SIGNALS:
    // True when a pass starts, false when it ends; only changes are emitted.
    void syncingChanged(bool syncing);
    void passFinished(const norvale::SyncPassReport &report);

private:
    QCoro::Task<SyncPassReport> _syncPendingTransactions();
    QCoro::Task<void> _processRetryQueue();
    QCoro::Task<void> onConnectivityChanged(ConnectionKinds kinds);
    void startPassDetached(const char *trigger);
    void _schedulePersistentRetry();
    void _resetSyncState();
    void setBusy(bool busy);
    bool isEligible(const SyncTransaction &t, const std::optional<QString> &shop) const;
    // Records a pass may not send now: another shop's, an open batch's, behind a dead letter, or
    // being written by an earlier pass.
    int countHeld(const QList<SyncTransaction> &records, const std::optional<QString> &shop) const;

    void recordFailure(const QList<SyncTransaction> &group, const QString &reason, SyncPassReport &report);
    void park(const QList<SyncTransaction> &group, SyncPassReport &report);
    void deadLetter(const QList<SyncTransaction> &group, const QString &reason, SyncPassReport &report,
                    const std::optional<QVariantMap> &existing = std::nullopt);

    SyncQueue &m_queue;
    DeadLetterStore &m_deadLetters;
    SyncWriter &m_writer;
    SyncCloudReports &m_reports;
    CloudAuth &m_auth;
    ConnectivityMonitor &m_connectivity;
    Clock &m_clock;
    Options m_options;
    std::mt19937 m_random;
    std::function<std::optional<QString>()> m_shopScope;

    QSet<QString> m_openBatches;
    bool m_busy = false;
    std::optional<Timestamp> m_passStartedAt;
    quint64 m_generation = 0;  // a reset ends the running pass at its next step
    // False once the service is gone: a pass (or a trigger) suspended in a cloud call or a yield
    // may be resumed after that, and must then end without touching the service.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QSet<QString> m_inFlight;  // queue keys being written by a pass
    TimerHandle m_watchdog;
    TimerHandle m_retryTimer;
    bool m_retryTimerRunning = false;

    qint64 m_success = 0, m_failed = 0, m_processed = 0, m_queuedCount = 0, m_parked = 0;
    std::optional<Timestamp> m_lastSyncAt;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::SyncPassReport)
