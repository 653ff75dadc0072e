#include "core/sync/sync_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcSync, "norvale.sync")

namespace norvale {

namespace {
// Lets the interface breathe between two records of a long pass.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { QTimer::singleShot(0, [handle] { handle.resume(); }); }
    void await_resume() const noexcept {}
};

// A batch is written as one group, so it may go only when it holds the oldest queued record of
// every document it touches: a member queued after another record of that document (a new
// client's add made while the sale was open) would otherwise reach the cloud first, and the add
// would then find the member's partial document in its place. Records queued between two members
// of one document can't keep their place either way; they follow the batch.
bool batchHoldsOldestRecords(const QList<SyncTransaction> &records, const QString &batchId)
{
    QSet<QString> touched;
    for (const SyncTransaction &t : records) {
        if (t.batchId == batchId)
            touched.insert(t.documentKey());
    }
    QSet<QString> seen;
    for (const SyncTransaction &t : records) {
        const QString key = t.documentKey();
        if (!touched.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        if (t.batchId != batchId)
            return false;
    }
    return true;
}

QString isoNow(Clock &clock)
{
    return clock.now().toIso();
}
} // namespace

SyncService::SyncService(SyncQueue &queue, DeadLetterStore &deadLetters, SyncWriter &writer, SyncCloudReports &reports,
                         CloudAuth &auth, ConnectivityMonitor &connectivity, Clock &clock, Options options, QObject *parent)
    : QObject(parent), m_queue(queue), m_deadLetters(deadLetters), m_writer(writer), m_reports(reports), m_auth(auth),
      m_connectivity(connectivity), m_clock(clock), m_options(std::move(options)),
      m_random(m_options.randomSeed ? *m_options.randomSeed : std::random_device{}())
{
    connect(&m_connectivity, &ConnectivityMonitor::changed, this, [this](const ConnectionKinds &kinds) {
        startDetached(onConnectivityChanged(kinds), u"sync on connectivity change"_s);
    });
    // The current state comes at once; only a signed-in state starts a pass.
    m_auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        if (user)
            startPassDetached("sign-in");
    });
}

SyncService::~SyncService()
{
    *m_alive = false;
    ++m_generation;
    m_watchdog.cancel();
    m_retryTimer.cancel();
}

SyncTransaction SyncService::queueTransaction(SyncOperation operation, const QString &shopId, const QString &collection,
                                              const QString &docId, const QVariantMap &data, const QueueOptions &options)
{
    if (options.batch && !m_openBatches.contains(options.batch->id))
        throw AppError(u"records can only be queued into an open batch: "_s + options.batch->id);
    SyncTransaction t;
    t.id = options.queueIdOverride ? *options.queueIdOverride
           : isUpdateFamily(operation) ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                       : docId;
    t.documentId = options.firestoreDocumentId ? *options.firestoreDocumentId : docId;
    t.operation = operation;
    t.operationName = syncOperationName(operation);
    t.collection = collection;
    t.shopId = shopId;
    t.data = data;
    t.timestamp = m_clock.now().toMillis();
    t.retryCount = 0;
    if (options.batch) {
        t.batchId = options.batch->id;
        t.batchCommitted = options.batchCommitted;
    }
    m_queue.add(t);
    if (!options.batch)
        startPassDetached("enqueue");
    return t;
}

SyncBatch SyncService::beginBatch(const QString &batchId)
{
    if (m_openBatches.contains(batchId))
        throw AppError(u"a sync batch with this id is already open: "_s + batchId);
    m_openBatches.insert(batchId);
    return SyncBatch{batchId};
}

void SyncService::commitBatch(const SyncBatch &batch)
{
    if (!m_openBatches.remove(batch.id))
        throw AppError(u"no open sync batch: "_s + batch.id);
    m_queue.markBatchCommitted(batch.id);
    startPassDetached("batch commit");
}

int SyncService::discardBatch(const QString &batchId)
{
    m_openBatches.remove(batchId);
    return m_queue.removeByBatchId(batchId);
}

void SyncService::startPassDetached(const char *trigger)
{
    // From the event loop, not from inside the caller: a record queued inside a WriteGroup is in
    // the box only once the group commits, and the group ends before control returns there.
    QTimer::singleShot(0, this, [this, why = QString::fromUtf8(trigger)] {
        startDetached([](SyncService *self, QString reason) -> QCoro::Task<void> {
            const auto report = co_await self->_syncPendingTransactions();
            qCDebug(lcSync) << "pass after" << reason << "applied" << report.applied << "remaining" << report.remaining;
        }(this, why), u"sync pass"_s);
    });
}

QCoro::Task<void> SyncService::onConnectivityChanged(ConnectionKinds kinds)
{
    const bool usable = std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) {
        return k == ConnectionKind::Mobile || k == ConnectionKind::Wifi || k == ConnectionKind::Ethernet
               || k == ConnectionKind::Vpn;
    });
    if (!usable)
        co_return;
    const std::shared_ptr<const bool> alive = m_alive;
    if (!co_await m_connectivity.lookupHost(m_options.reachabilityHost, 2s) || !*alive)
        co_return;
    co_await _syncPendingTransactions();
}

QCoro::Task<SyncPassReport> SyncService::syncNow()
{
    co_return co_await _syncPendingTransactions();
}

QCoro::Task<void> SyncService::triggerRetryProcessing()
{
    co_await _processRetryQueue();
}

QCoro::Task<void> SyncService::_processRetryQueue()
{
    const qint64 now = m_clock.now().toMillis();
    const auto listing = m_queue.list();
    const bool anyDue = std::any_of(listing.records.begin(), listing.records.end(),
                                    [now](const SyncTransaction &t) { return t.nextRetryAt() < now || t.nextRetryAt() == 0; });
    if (anyDue || !listing.undecodable.isEmpty())
        co_await _syncPendingTransactions();
}

void SyncService::_schedulePersistentRetry()
{
    if (m_retryTimerRunning)
        return;
    m_retryTimerRunning = true;
    // A periodic tick built from one-shot calls, so the fake clock drives it in tests.
    std::function<void()> tick;
    auto schedule = std::make_shared<std::function<void()>>();
    *schedule = [this, schedule] {
        m_retryTimer = m_clock.callAfter(kRetryInterval, this, [this, schedule] {
            startDetached([](SyncService *self) -> QCoro::Task<void> {
                try {
                    co_await self->_processRetryQueue();
                } catch (const std::exception &e) {
                    qCWarning(lcSync) << "retry tick failed:" << e.what();
                }
            }(this), u"sync retry tick"_s);
            (*schedule)();
        });
    };
    (*schedule)();
}

void SyncService::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT syncingChanged(busy);
}

void SyncService::_resetSyncState()
{
    setBusy(false);
    m_passStartedAt.reset();
    m_watchdog.cancel();
    // m_inFlight is left alone: a superseded pass still owns the records it is writing.
    ++m_generation;
    startDetached(checkStaleTransactions(), u"stale queue check"_s);
}

int SyncService::countHeld(const QList<SyncTransaction> &records, const std::optional<QString> &shop) const
{
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const SyncTransaction &t) {
        return !isEligible(t, shop) || m_deadLetters.blocks(t) || m_inFlight.contains(t.id);
    }));
}

bool SyncService::isEligible(const SyncTransaction &t, const std::optional<QString> &shop) const
{
    if (shop && t.shopId != *shop)
        return false;
    if (t.batchId && !t.batchCommitted)
        return false;
    return true;
}

qint64 SyncService::_calculateBackoffDelay(int retryCount)
{
    constexpr double kMin = 2000.0, kMax = 1'800'000.0;
    const double base = std::min(2000.0 * std::pow(2.0, retryCount - 1), kMax);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double delay = base + (uniform(m_random) - 0.5) * 0.5 * base;
    return std::llround(std::clamp(delay, kMin, kMax));
}

QCoro::Task<SyncPassReport> SyncService::_syncPendingTransactions()
{
    SyncPassReport report;
    const std::shared_ptr<const bool> alive = m_alive;
    try {
        co_await m_reports.enableNetwork();
    } catch (const std::exception &e) {
        qCDebug(lcSync) << "enable network failed:" << e.what();
    }
    if (!*alive)
        co_return report;
    if (!m_auth.currentUser()) {
        report.status = SyncPassReport::Status::SignedOut;
        co_return report;
    }
    try {
        co_await m_auth.getIdToken(true);
    } catch (const std::exception &e) {
        qCInfo(lcSync) << "token refresh failed:" << e.what();
    }
    if (!*alive)
        co_return report;
    if (!m_auth.currentUser()) {
        report.status = SyncPassReport::Status::SignedOut;
        co_return report;
    }
    if (m_busy) {
        if (!m_passStartedAt || m_clock.now().millisSince(*m_passStartedAt) <= std::chrono::milliseconds(kStuckAfter).count()) {
            report.status = SyncPassReport::Status::AlreadyRunning;
            co_return report;
        }
        qCWarning(lcSync) << "the running pass looks stuck; starting a new one";
        _resetSyncState();
    }

    setBusy(true);
    const quint64 generation = ++m_generation;
    m_passStartedAt = m_clock.now();
    m_watchdog = m_clock.callAfter(kWatchdog, this, [this, generation] {
        if (m_generation == generation) {
            qCWarning(lcSync) << "sync pass watchdog fired";
            _resetSyncState();
        }
    });

    const auto shop = m_shopScope ? m_shopScope() : std::optional<QString>();
    // Records the pass has already tried without success wait for a later pass.
    QSet<QString> triedThisPass;
    // The listing is kept from one record to the next while nothing but this pass's own removals
    // changed the queue: listing a long queue again after every record would make a replay of n
    // records cost n squared.
    SyncQueue::Listing listing;
    std::optional<quint64> listedAt;
    try {
        for (;;) {
            if (generation != m_generation)
                co_return report;  // superseded: the new pass owns the queue now
            if (!listedAt || *listedAt != m_queue.revision()) {
                listing = m_queue.list();
                for (const auto &[key, raw] : listing.undecodable) {
                    m_deadLetters.moveUndecodable(key, raw);
                    ++report.deadLettered;
                }
                listing.undecodable.clear();
                listedAt = m_queue.revision();
            }
            m_queuedCount = listing.records.size();
            report.remaining = static_cast<int>(listing.records.size());
            if (listing.records.isEmpty())
                break;

            const qint64 now = m_clock.now().toMillis();
            QSet<QString> earlierDocuments;  // documents with an earlier record still queued
            QSet<QString> heldBatches;
            const SyncTransaction *chosen = nullptr;
            qsizetype chosenAt = -1;
            // The choice depends only on the records before it, so the scan stops there.
            for (qsizetype i = 0; i < listing.records.size() && !chosen; ++i) {
                const SyncTransaction &t = listing.records.at(i);
                const QString docKey = t.documentKey();
                const bool behindEarlier = earlierDocuments.contains(docKey) || (t.batchId && heldBatches.contains(*t.batchId));
                const bool eligible = isEligible(t, shop) && !m_deadLetters.blocks(t) && !m_inFlight.contains(t.id);
                if (eligible && !behindEarlier && !triedThisPass.contains(t.syncId)
                    && (t.nextRetryAt() == 0 || now >= t.nextRetryAt())
                    && (!t.batchId || batchHoldsOldestRecords(listing.records, *t.batchId))) {
                    chosen = &t;
                    chosenAt = i;
                }
                earlierDocuments.insert(docKey);
                if (t.batchId && !chosen)
                    heldBatches.insert(*t.batchId);
            }
            if (!chosen) {
                report.heldBack = countHeld(listing.records, shop);
                _schedulePersistentRetry();
                break;
            }

            QList<SyncTransaction> group;
            if (chosen->batchId) {
                for (const SyncTransaction &t : listing.records) {
                    if (t.batchId == chosen->batchId)
                        group.append(t);
                }
            } else {
                group.append(*chosen);
            }
            if (!chosen->operation) {
                deadLetter(group, DeadLetterStore::kUnknownOperation, report);
                continue;
            }

            for (const auto &t : group)
                m_inFlight.insert(t.id);
            WriteOutcome outcome;
            try {
                outcome = co_await m_writer.write(group);
            } catch (const std::exception &e) {
                outcome = WriteOutcome::unexpected(QString::fromUtf8(e.what()));
            }
            if (!*alive)
                co_return report;  // the service went away during the write
            for (const auto &t : group)
                m_inFlight.remove(t.id);
            if (generation != m_generation)
                co_return report;  // the state was reset meanwhile: the new pass owns the queue

            switch (outcome.kind) {
            case WriteOutcome::Kind::Applied: {
                // Nobody else wrote the queue during the write: the listing stays true once the
                // group is taken out of it too.
                const bool listingCurrent = m_queue.revision() == *listedAt;
                for (const SyncTransaction &t : group)
                    m_queue.removeIfUnchanged(t);
                if (listingCurrent) {
                    if (chosen->batchId) {
                        const QString batchId = *chosen->batchId;
                        listing.records.removeIf([&](const SyncTransaction &t) { return t.batchId == batchId; });
                    } else {
                        listing.records.removeAt(chosenAt);
                    }
                    listedAt = m_queue.revision();
                }
                m_success += group.size();
                m_processed += group.size();
                report.applied += static_cast<int>(group.size());
                m_lastSyncAt = m_clock.now();
                break;
            }
            case WriteOutcome::Kind::Failed:
                recordFailure(group, outcome.reason, report);
                for (const auto &t : group)
                    triedThisPass.insert(t.syncId);
                break;
            case WriteOutcome::Kind::NoAnswer:
                // No answer from the cloud: not an attempt. The rest waits for the network.
                qCInfo(lcSync) << "no answer from the cloud:" << outcome.reason;
                report.status = SyncPassReport::Status::Offline;
                report.heldBack = countHeld(listing.records, shop);
                _schedulePersistentRetry();
                goto endOfPass;
            case WriteOutcome::Kind::PermissionDenied:
                park(group, report);
                break;
            case WriteOutcome::Kind::Collision:
                deadLetter(group, DeadLetterStore::kCollision, report, outcome.existingData);
                break;
            case WriteOutcome::Kind::Unexpected:
                qCWarning(lcSync) << "unexpected sync error:" << outcome.reason;
                for (SyncTransaction t : group) {
                    t.retryCount = kMaxAttempts;
                    deadLetter({t}, DeadLetterStore::kRetriesExhausted, report);
                }
                m_failed += group.size();
                report.failed += static_cast<int>(group.size());
                break;
            }
            YieldToEventLoop breather;
            co_await breather;
            if (!*alive)
                co_return report;
        }
    endOfPass:;
    } catch (const std::exception &e) {
        qCWarning(lcSync) << "sync pass ended by an error:" << e.what();
    }
    if (generation == m_generation) {
        report.remaining = m_queue.size();
        _resetSyncState();
    }
    Q_EMIT passFinished(report);
    co_return report;
}

void SyncService::recordFailure(const QList<SyncTransaction> &group, const QString &reason, SyncPassReport &report)
{
    const qint64 now = m_clock.now().toMillis();
    for (SyncTransaction t : group) {
        t.retryCount += 1;
        ++m_failed;
        ++report.failed;
        if (t.retryCount >= kMaxAttempts) {
            deadLetter({t}, DeadLetterStore::kRetriesExhausted, report);
            continue;
        }
        const qint64 delay = _calculateBackoffDelay(t.retryCount);
        m_queue.updateRetryState(t.id, t.retryCount, now + delay,
                                 u"Sync failed at "_s + isoNow(m_clock) + (reason.isEmpty() ? QString() : u": "_s + reason));
    }
}

void SyncService::park(const QList<SyncTransaction> &group, SyncPassReport &report)
{
    const qint64 until = m_clock.now().toMillis() + std::chrono::milliseconds(kParkFor).count();
    for (const SyncTransaction &t : group) {
        m_queue.updateRetryState(t.id, std::nullopt, until,
                                 u"Parked (permission-denied) at "_s + isoNow(m_clock) + u" — awaiting access restore"_s);
    }
    m_parked += group.size();
    report.parked += static_cast<int>(group.size());
}

void SyncService::deadLetter(const QList<SyncTransaction> &group, const QString &reason, SyncPassReport &report,
                             const std::optional<QVariantMap> &existing)
{
    for (const SyncTransaction &t : group) {
        const QVariantMap stored = m_deadLetters.moveToDeadLetters(t, reason, existing);
        ++report.deadLettered;
        if (!t.shopId.isEmpty()) {
            startDetached([](SyncCloudReports &reports, QString shopId, QVariantMap record, bool collision) -> QCoro::Task<void> {
                try {
                    co_await reports.mirrorDeadLetter(shopId, record, collision);
                } catch (const std::exception &e) {
                    qCInfo(lcSync) << "dead-letter mirror failed:" << e.what();
                }
            }(m_reports, t.shopId, stored, reason == DeadLetterStore::kCollision), u"dead-letter mirror"_s);
        }
    }
}

QCoro::Task<void> SyncService::checkStaleTransactions()
{
    try {
        const auto listing = m_queue.list();
        if (listing.records.isEmpty())
            co_return;
        const qint64 now = m_clock.now().toMillis();
        int stale = 0;
        for (const SyncTransaction &t : listing.records) {
            if ((now - t.timestamp) / 3'600'000 > 23)
                ++stale;
        }
        const QString shopId = listing.records.first().shopId;
        if (stale > 0 && !shopId.isEmpty())
            co_await m_reports.reportStaleQueue(shopId, stale);
    } catch (const std::exception &e) {
        qCDebug(lcSync) << "stale check failed:" << e.what();
    }
}

QVariantMap SyncService::getMetrics() const
{
    return {
        {u"queued"_s, QVariant::fromValue<qint64>(m_queuedCount)},
        {u"success"_s, QVariant::fromValue<qint64>(m_success)},
        {u"failed"_s, QVariant::fromValue<qint64>(m_failed)},
        {u"parked"_s, QVariant::fromValue<qint64>(m_parked)},
        {u"processed"_s, QVariant::fromValue<qint64>(m_processed)},
        {u"lastSyncAt"_s, m_lastSyncAt ? QVariant::fromValue<qint64>(m_lastSyncAt->toMillis()) : QVariant::fromValue(nullptr)},
    };
}

} // namespace norvale
