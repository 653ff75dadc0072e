#pragma once

#include "core/base/clock.h"
#include "core/network/connectivity_monitor.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_transaction.h"
#include "core/sync/sync_writer.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace norvale {

class CloudAuth;
class DeadLetterStore;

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
// commitBatch. `id` is the caller's name for it; `token` is made by beginBatch and names this
// batch alone, however often the caller uses the name.
struct SyncBatch {
    QString id;
    QString token;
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
    int unanswered = 0; // records whose write got no answer in time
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
        // A queue of at least this many records is listed on the engine's worker thread; a shorter
        // one costs less to list here than to hand over.
        int listOnWorkerFrom = 512;
    };

    struct QueueOptions {
        std::optional<QString> firestoreDocumentId;
        std::optional<QString> queueIdOverride;
        std::optional<SyncBatch> batch;
        // With `batch`: the member is stored already committed. For a caller that queues a whole
        // batch inside one WriteGroup together with its local records and then calls commitBatch,
        // so a power cut can't leave the group on disk with the batch still uncommitted.
        bool batchCommitted = false;
        // The data's keys are field paths (SyncTransaction::fieldPaths); updates only.
        bool fieldPaths = false;
    };

    static constexpr int kMaxAttempts = 10;
    static constexpr std::chrono::seconds kRetryInterval{60};
    static constexpr std::chrono::seconds kStuckAfter{120};
    static constexpr std::chrono::seconds kWatchdog{600};
    static constexpr std::chrono::minutes kParkFor{30};
    // A write that has not answered by then counts as unanswered: its record backs off and the
    // pass goes on with other documents. Longer than the writer's own retries of transient errors.
    static constexpr std::chrono::seconds kWriteTimeout{90};
    // After this many unanswered writes in a row a record shows as not syncing.
    static constexpr int kUnansweredBound = 5;
    // How many sent records leave the queue in one commit during a long pass.
    static constexpr int kRemovalGroup = 64;
    static constexpr std::chrono::hours kStaleReportPeriod{24};
    // The saga dead letter of a batch that was still open when the previous run ended.
    static inline const QString kAbandonedBatchType = QStringLiteral("abandoned_batch");

    // True when the record's writes have gone unanswered so often that it counts as not syncing.
    static bool isNotSyncing(const SyncTransaction &t) { return t.unansweredCount >= kUnansweredBound; }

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

    // Whether the record stored under this queue id is still waiting to be sent.
    bool isQueued(const QString &queueId) const;
    // Takes back the record waiting under this queue id, answering whether it did. A record that
    // a pass is writing now is left to finish (the caller's follow-up must then cope with it), and
    // so is a member of a batch: a batch goes whole or not at all.
    bool withdrawTransaction(const QString &queueId);

    // Batches are named by their handle; several may be open at once (two sagas never share one).
    // A name may be used again once its batch is closed; the new batch gets a token of its own.
    SyncBatch beginBatch(const QString &batchId);
    void commitBatch(const SyncBatch &batch);
    // Removes every queued record of the batch; the batch is closed.
    int discardBatch(const SyncBatch &batch);
    // The same by the caller's name: closes an open batch of that name and removes every record of
    // that name not committed yet (a committed batch of the same name still goes to the cloud).
    int discardBatch(const QString &batchId);
    bool isBatchOpen(const QString &batchId) const;

    // Whether a write of the document shops/{shopId}/{collection}/{documentId} still waits in the
    // queue: a cloud copy read now is older than the device's. From the queue's index by document.
    bool hasPendingWrites(const QString &shopId, const QString &collection, const QString &documentId) const;
    // Whether a write of that document was given up and is kept as a dead letter: the cloud may
    // never have received the document at all.
    bool hasDeadLetter(const QString &shopId, const QString &collection, const QString &documentId) const;

    // Runs one pass and reports what it did.
    QCoro::Task<SyncPassReport> syncNow();
    // Runs a pass when some record is due.
    QCoro::Task<void> triggerRetryProcessing();
    QCoro::Task<void> checkStaleTransactions();

    // The shop signed in on this machine: only its records are sent, so a queue kept from the
    // previous account never goes out with the next account's rights. Nothing while no shop is
    // signed in. Until the first call every shop's records are sent (an engine built on its own).
    void setSignedInShop(std::optional<QString> shopId);

    // Drops every queued and dead-lettered record of the shop, for a shop deleted for good: no
    // later pass, retry or requeue may write any of it back. Answers how many records went.
    int dropShopRecords(const QString &shopId);

    // queued, success, failed, parked, processed, lastSyncAt (milliseconds or null).
    QVariantMap getMetrics() const;
    bool isSyncing() const { return m_busy; }
    // Whether a listing of the queue is being made on the engine's worker thread; workerIdle() is
    // emitted on this thread when the last one is back. Whoever must see the engine still (a test
    // that lets started passes run to their end) waits for that signal instead of polling.
    bool hasWorkOnWorker() const { return m_workerJobs > 0; }

    // The back-off before the retry after the n-th failure, in milliseconds.
    qint64 _calculateBackoffDelay(int retryCount);

Q_SIGNALS:
    // True when a pass starts, false when it ends; only changes are emitted.
    void syncingChanged(bool syncing);
    void passFinished(const norvale::SyncPassReport &report);
    void workerIdle();

private:
    // A listing of the queue and the queue's revision it shows.
    struct QueueListing {
        SyncQueue::Listing listing;
        quint64 revision = 0;
    };
    // Lists the queue: a long one on the worker, so its decoding never holds this thread. Nothing
    // when the engine went away meanwhile: the caller must not touch it then.
    QCoro::Task<std::optional<QueueListing>> listQueue();
    QCoro::Task<SyncPassReport> _syncPendingTransactions();
    QCoro::Task<void> _processRetryQueue();
    QCoro::Task<void> onConnectivityChanged(ConnectionKinds kinds);
    void startPassDetached(const char *trigger);
    void _schedulePersistentRetry();
    void _resetSyncState();
    void setBusy(bool busy);
    // Which shops' records a pass may send.
    struct ShopFilter {
        bool everyShop = true;
        std::optional<QString> shop;
        bool admits(const QString &shopId) const { return everyShop || (shop && *shop == shopId); }
    };
    ShopFilter shopFilter() const { return {!m_shopScoped, m_signedInShop}; }
    bool isEligible(const SyncTransaction &t, const ShopFilter &shop) const;
    // The next group a pass may send from the listing (one record, or a committed batch), with
    // the index of its first record; nothing when every record must wait.
    struct Choice {
        QList<SyncTransaction> group;
        qsizetype at = -1;
    };
    std::optional<Choice> chooseNext(const QList<SyncTransaction> &records, qint64 now, const ShopFilter &shop,
                                     const QSet<QString> &tried) const;
    // Members of batches left open when the previous run ended get a saga dead letter each, so
    // they show on the sync screen with a discard action instead of waiting unseen.
    void reportAbandonedBatches();
    // Records a pass may not send now: another shop's, an open batch's, behind a dead letter, or
    // being written by an earlier pass.
    int countHeld(const QList<SyncTransaction> &records, const ShopFilter &shop) const;

    // Set when a write finishes, answered or failed, even after the pass stopped waiting for it.
    struct WriteWatch {
        bool finished = false;
        std::function<void()> onFinish;
    };
    static QCoro::Task<WriteOutcome> watchWrite(QCoro::Task<WriteOutcome> write, std::shared_ptr<WriteWatch> watch);
    // A write given up at its time-out may still land: until it finishes (or the same record is
    // applied by a retry) no other record of its documents is sent, or the late write would land
    // over a newer one.
    void holdUntilFinished(const QList<SyncTransaction> &group, WriteWatch &watch);
    void settleApplied(const QList<SyncTransaction> &group);
    bool heldBySilentWrite(const SyncTransaction &t) const;

    void recordFailure(const QList<SyncTransaction> &group, const QString &reason, SyncPassReport &report);
    void park(const QList<SyncTransaction> &group, SyncPassReport &report);
    void recordUnanswered(const QList<SyncTransaction> &group, SyncPassReport &report);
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
    bool m_shopScoped = false;
    std::optional<QString> m_signedInShop;

    QHash<QString, QString> m_openBatches;  // token -> the caller's name
    std::optional<Timestamp> m_lastStaleReportAt;
    bool m_busy = false;
    // A pass start set and not yet run (see startPassDetached).
    bool m_passStartPending = false;
    std::optional<Timestamp> m_passStartedAt;
    quint64 m_generation = 0;  // a reset ends the running pass at its next step
    // False once the service is gone: a pass (or a trigger) suspended in a cloud call or a yield
    // may be resumed after that, and must then end without touching the service.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QSet<QString> m_inFlight;  // queue keys being written by a pass
    // Documents with a write that went silent at its time-out and is still out: the sync ids of
    // the silent group (only they may be sent again meanwhile) and the silent writes still out.
    struct Unsettled {
        QSet<QString> syncIds;
        QSet<quint64> writes;
    };
    QHash<QString, Unsettled> m_unsettled;  // by document key
    quint64 m_silentWrites = 0;
    TimerHandle m_watchdog;
    TimerHandle m_retryTimer;
    bool m_retryTimerRunning = false;

    qint64 m_success = 0, m_failed = 0, m_processed = 0, m_queuedCount = 0, m_parked = 0;
    std::optional<Timestamp> m_lastSyncAt;

    // One thread for the listings, waited for when the engine goes: a listing touches nothing of
    // the engine, only the queue's shared snapshot and the store's codec.
    QThreadPool m_worker;
    int m_workerJobs = 0;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::SyncPassReport)
