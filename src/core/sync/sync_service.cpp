#include "core/sync/sync_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/secure_random.h"
#include "core/base/timeout.h"
#include "core/cloud/cloud_auth.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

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
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(u"sync listing"_s);
    connect(&m_connectivity, &ConnectivityMonitor::changed, this, [this](const ConnectionKinds &kinds) {
        startDetached(onConnectivityChanged(kinds), u"sync on connectivity change"_s);
    });
    // The current state comes at once; only a signed-in state starts a pass.
    m_auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        if (user)
            startPassDetached("sign-in");
    });
    reportAbandonedBatches();
}

SyncService::~SyncService()
{
    *m_alive = false;
    ++m_generation;
    m_watchdog.cancel();
    m_retryTimer.cancel();
    // A listing still out finishes on its own data; the pass waiting for it sees the engine gone.
    m_worker.waitForDone();
}

QCoro::Task<std::optional<SyncService::QueueListing>> SyncService::listQueue()
{
    std::optional<QueueListing> out;
    if (m_queue.size() < m_options.listOnWorkerFrom) {
        // Taken, not shared with the queue: a pass takes each sent group out of it, and a shared
        // listing would be copied whole at the first of them.
        const quint64 revision = m_queue.revision();
        out = QueueListing{m_queue.takeListing(), revision};
        co_return out;
    }
    const std::shared_ptr<const bool> alive = m_alive;
    ++m_workerJobs;
    // The result is handed over through its own holder, not the future: a future's result is a
    // copy sharing the records with the one it keeps, and the first change of the listing here
    // would then copy it whole. For the same reason the worker lets go of the box's snapshot
    // before it reports: the box's next write here would otherwise copy the box's mirror.
    const auto built = std::make_shared<SyncQueue::BuiltListing>();
    QFuture<void> building = QtConcurrent::run(&m_worker, [source = m_queue.listingSource(), built]() mutable {
        const SyncQueue::ListingSource taken = std::move(source);
        *built = SyncQueue::buildListing(taken);
    });
    co_await building;
    if (!*alive)
        co_return out;
    const quint64 revision = built->revision;
    out = QueueListing{m_queue.adoptListing(std::move(*built)), revision};
    if (--m_workerJobs == 0)
        Q_EMIT workerIdle();
    co_return out;
}

SyncTransaction SyncService::queueTransaction(SyncOperation operation, const QString &shopId, const QString &collection,
                                              const QString &docId, const QVariantMap &data, const QueueOptions &options)
{
    if (options.batch && !m_openBatches.contains(options.batch->token))
        throw AppError(u"records can only be queued into an open batch: "_s + options.batch->id);
    SyncTransaction t;
    t.id = options.queueIdOverride ? *options.queueIdOverride : isUpdateFamily(operation) ? randomUuidText() : docId;
    t.documentId = options.firestoreDocumentId ? *options.firestoreDocumentId : docId;
    t.operation = operation;
    t.operationName = syncOperationName(operation);
    t.collection = collection;
    t.shopId = shopId;
    t.data = data;
    t.timestamp = m_clock.now().toMillis();
    t.retryCount = 0;
    t.fieldPaths = options.fieldPaths && operation == SyncOperation::update;
    if (options.batch) {
        t.batchId = options.batch->id;
        t.batchToken = options.batch->token;
        t.batchCommitted = options.batchCommitted;
    }
    m_queue.add(t);
    if (!options.batch)
        startPassDetached("enqueue");
    return t;
}

bool SyncService::isQueued(const QString &queueId) const
{
    return m_queue.containsKey(queueId);
}

bool SyncService::withdrawTransaction(const QString &queueId)
{
    if (m_inFlight.contains(queueId))
        return false;
    const std::optional<SyncTransaction> waiting = m_queue.find(queueId);
    if (!waiting || waiting->batchKey())
        return false;
    m_queue.remove(queueId);
    return true;
}

SyncBatch SyncService::beginBatch(const QString &batchId)
{
    if (isBatchOpen(batchId))
        throw AppError(u"a sync batch with this id is already open: "_s + batchId);
    SyncBatch batch{batchId, randomUuidText()};
    m_openBatches.insert(batch.token, batch.id);
    return batch;
}

bool SyncService::isBatchOpen(const QString &batchId) const
{
    return std::find(m_openBatches.cbegin(), m_openBatches.cend(), batchId) != m_openBatches.cend();
}

bool SyncService::hasPendingWrites(const QString &shopId, const QString &collection, const QString &documentId) const
{
    return m_queue.hasPendingForDocument(shopId, collection, documentId);
}

bool SyncService::hasDeadLetter(const QString &shopId, const QString &collection, const QString &documentId) const
{
    return m_deadLetters.holdsDocument(shopId, collection, documentId);
}

void SyncService::commitBatch(const SyncBatch &batch)
{
    if (!m_openBatches.remove(batch.token))
        throw AppError(u"no open sync batch: "_s + batch.id);
    m_queue.markBatchCommitted(batch.token);
    startPassDetached("batch commit");
}

int SyncService::discardBatch(const SyncBatch &batch)
{
    m_openBatches.remove(batch.token);
    return m_queue.removeByBatchToken(batch.token);
}

int SyncService::discardBatch(const QString &batchId)
{
    m_openBatches.removeIf([&batchId](const auto &open) { return open.value() == batchId; });
    return m_queue.removeByBatchId(batchId);
}

void SyncService::reportAbandonedBatches()
{
    try {
        struct Abandoned {
            SyncTransaction first;
            int members = 0;
        };
        QMap<QString, Abandoned> abandoned;
        for (const SyncTransaction &t : m_queue.uncommittedBatchRecords()) {
            if (!t.batchKey() || t.batchCommitted)
                continue;
            Abandoned &a = abandoned[*t.batchKey()];
            if (a.members++ == 0)
                a.first = t;
        }
        if (abandoned.isEmpty())
            return;
        QSet<QString> reported;
        for (const QVariantMap &entry : m_deadLetters.sagaDeadLetters()) {
            if (entry.value(u"type"_s).toString() == kAbandonedBatchType)
                reported.insert(entry.value(u"batchToken"_s).toString());
        }
        for (auto it = abandoned.cbegin(); it != abandoned.cend(); ++it) {
            if (reported.contains(it.key()))
                continue;
            const SyncTransaction &first = it->first;
            const QString name = first.batchId.value_or(it.key());
            qCWarning(lcSync) << "batch" << name << "was left open by the previous run with" << it->members << "records";
            m_deadLetters.saveSagaDeadLetter({
                {u"type"_s, kAbandonedBatchType},
                {u"saleId"_s, name},
                {u"batchId"_s, name},
                {u"batchToken"_s, it.key()},
                {u"shopId"_s, first.shopId},
                {u"members"_s, it->members},
                {u"error"_s, u"الدفعة بقت مفتوحة لما انسد البرنامج — سجلاتها ما راح تنرسل"_s},
            });
        }
    } catch (const std::exception &e) {
        qCWarning(lcSync) << "looking for batches left open failed:" << e.what();
    }
}

void SyncService::startPassDetached(const char *trigger)
{
    // From the event loop, not from inside the caller: a record queued inside a WriteGroup is in
    // the box only once the group commits, and the group ends before control returns there.
    // One start waits at a time: a write group of a thousand records queued one by one would
    // otherwise set a thousand timers, all but the first finding the pass running. The start is
    // taken before its pass lists the queue, so a record queued after that sets a start of its own.
    if (m_passStartPending)
        return;
    m_passStartPending = true;
    QTimer::singleShot(0, this, [this, why = QString::fromUtf8(trigger)] {
        m_passStartPending = false;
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
    // Only a record a pass could send starts one: records held behind a dead letter, in a batch
    // left open or of another shop would start a pass every minute for nothing.
    const std::optional<QueueListing> listed = co_await listQueue();
    if (!listed)
        co_return;  // the engine went away meanwhile
    const SyncQueue::Listing &listing = listed->listing;
    const ShopFilter shop = shopFilter();
    if (!listing.undecodable.isEmpty() || chooseNext(listing.records, m_clock.now().toMillis(), shop, {}))
        co_await _syncPendingTransactions();
    else
        co_await checkStaleTransactions();  // a queue that waits still gets its report, once a period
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

int SyncService::countHeld(const QList<SyncTransaction> &records, const ShopFilter &shop) const
{
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const SyncTransaction &t) {
        return !isEligible(t, shop) || m_deadLetters.blocks(t) || m_inFlight.contains(t.id) || heldBySilentWrite(t);
    }));
}

void SyncService::setSignedInShop(std::optional<QString> shopId)
{
    const bool changed = !m_shopScoped || m_signedInShop != shopId;
    m_shopScoped = true;
    m_signedInShop = std::move(shopId);
    if (changed && m_signedInShop)
        startPassDetached("shop change");
}

bool SyncService::isEligible(const SyncTransaction &t, const ShopFilter &shop) const
{
    if (!shop.admits(t.shopId))
        return false;
    if (t.batchKey() && !t.batchCommitted)
        return false;
    return true;
}

std::optional<SyncService::Choice> SyncService::chooseNext(const QList<SyncTransaction> &records, qint64 now,
                                                           const ShopFilter &shop, const QSet<QString> &tried) const
{
    // The listing is in replay order, a committed batch as one run of records at its commit. A
    // group may go when no earlier record of any of its documents is still queued, so the records
    // of one document reach the cloud in their order; as the order is one line, the earliest
    // group can always go and the queue drains.
    auto canGo = [&](const SyncTransaction &t) {
        return isEligible(t, shop) && !m_deadLetters.blocks(t) && !m_inFlight.contains(t.id) && !tried.contains(t.syncId)
               && !heldBySilentWrite(t);
    };
    auto due = [now](const SyncTransaction &t) { return t.nextRetryAt() == 0 || now >= t.nextRetryAt(); };
    QSet<QString> earlierDocuments;
    for (qsizetype i = 0; i < records.size();) {
        const SyncTransaction &t = records.at(i);
        // A batch still open (or left open by a crash) takes its place only at its commit: until
        // then it holds nothing back.
        if (t.batchKey() && !t.batchCommitted) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (t.batchKey()) {
            while (end < records.size() && records.at(end).batchKey() == t.batchKey())
                ++end;
        }
        bool ok = true, anyDue = false;
        for (qsizetype k = i; k < end; ++k) {
            const SyncTransaction &member = records.at(k);
            ok = ok && canGo(member) && !earlierDocuments.contains(member.documentKey());
            anyDue = anyDue || due(member);
        }
        if (ok && anyDue)
            return Choice{records.mid(i, end - i), i};
        for (qsizetype k = i; k < end; ++k)
            earlierDocuments.insert(records.at(k).documentKey());
        i = end;
    }
    return std::nullopt;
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

    const ShopFilter shop = shopFilter();
    // Records the pass has already tried without success wait for a later pass.
    QSet<QString> triedThisPass;
    // The listing is kept from one record to the next while nothing but this pass's own removals
    // changed the queue: listing a long queue again after every record would make a replay of n
    // records cost n squared.
    SyncQueue::Listing listing;
    std::optional<quint64> listedAt;
    int unansweredInARow = 0;
    // Records whose write was applied (and its marker stored) that are still in the queue box:
    // they leave it together, in one durable commit per group instead of one per record. Should
    // the program stop before that, they are sent again and their markers make that a no-op.
    QList<SyncTransaction> sent;
    auto removeSent = [this, &sent] {
        if (sent.isEmpty())
            return;
        const QList<SyncTransaction> leaving = std::exchange(sent, {});
        try {
            m_queue.removeSent(leaving);
        } catch (const std::exception &e) {
            qCWarning(lcSync) << "removing" << leaving.size() << "sent records failed:" << e.what();
        }
    };
    try {
        for (;;) {
            if (generation != m_generation) {
                removeSent();
                co_return report;  // superseded: the new pass owns the queue now
            }
            if (!listedAt || *listedAt != m_queue.revision()) {
                // Someone else changed the queue: the sent records leave it first, so the new
                // listing does not offer them again.
                removeSent();
                // The first listing of a long queue decodes every record, on the worker: the
                // interface goes on meanwhile. A change made meanwhile is seen by the revision.
                std::optional<QueueListing> listed = co_await listQueue();
                if (!listed || !*alive)
                    co_return report;  // the service went away meanwhile
                if (generation != m_generation)
                    co_return report;  // superseded by a new pass
                // The queue changed while the worker listed it: the listing may offer a record
                // taken back or replaced since, so it is made again.
                if (listed->revision != m_queue.revision())
                    continue;
                listing = std::move(listed->listing);
                listedAt = listed->revision;
                // Moving the unreadable records aside changes nothing the listing holds.
                const bool current = *listedAt == m_queue.revision();
                for (const auto &[key, raw] : listing.undecodable) {
                    m_deadLetters.moveUndecodable(key, raw);
                    ++report.deadLettered;
                }
                listing.undecodable.clear();
                if (current)
                    listedAt = m_queue.revision();
            }
            m_queuedCount = listing.records.size();
            report.remaining = static_cast<int>(listing.records.size());
            if (listing.records.isEmpty())
                break;

            const auto choice = chooseNext(listing.records, m_clock.now().toMillis(), shop, triedThisPass);
            if (!choice) {
                report.heldBack = countHeld(listing.records, shop);
                _schedulePersistentRetry();
                break;
            }
            const QList<SyncTransaction> group = choice->group;
            const SyncTransaction *chosen = &group.first();
            if (!chosen->operation) {
                deadLetter(group, DeadLetterStore::kUnknownOperation, report);
                continue;
            }

            for (const auto &t : group)
                m_inFlight.insert(t.id);
            WriteOutcome outcome;
            const auto watch = std::make_shared<WriteWatch>();
            try {
                outcome = co_await withTimeout<WriteOutcome>(watchWrite(m_writer.write(group), watch), m_clock,
                                                             kWriteTimeout, u"the cloud gave no answer in time"_s);
            } catch (const TimeoutError &e) {
                outcome = WriteOutcome::timedOut(e.message());
            } catch (const std::exception &e) {
                outcome = WriteOutcome::unexpected(QString::fromUtf8(e.what()));
            }
            if (!*alive)
                co_return report;  // the service went away during the write
            // A write given up at its time-out may still land later: its marker makes the next
            // attempt of the same record a no-op then, but a newer record of its documents waits.
            if (outcome.kind == WriteOutcome::Kind::TimedOut && !watch->finished)
                holdUntilFinished(group, *watch);
            else if (outcome.kind == WriteOutcome::Kind::Applied)
                settleApplied(group);
            for (const auto &t : group)
                m_inFlight.remove(t.id);
            if (generation != m_generation) {
                if (outcome.kind == WriteOutcome::Kind::Applied)
                    sent.append(group);
                removeSent();
                co_return report;  // the state was reset meanwhile: the new pass owns the queue
            }

            if (outcome.kind != WriteOutcome::Kind::TimedOut)
                unansweredInARow = 0;
            switch (outcome.kind) {
            case WriteOutcome::Kind::Applied: {
                // Nobody else wrote the queue during the write: the listing stays true once the
                // group is taken out of it too.
                if (m_queue.revision() == *listedAt)
                    listing.records.remove(choice->at, group.size());
                sent.append(group);
                if (sent.size() >= kRemovalGroup) {
                    const bool listingCurrent = m_queue.revision() == *listedAt;
                    removeSent();
                    if (listingCurrent)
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
            case WriteOutcome::Kind::TimedOut:
                // This record backs off; other documents go on while the cloud answers them. Two
                // silent writes in a row say the cloud answers nobody: the rest waits.
                qCInfo(lcSync) << "no answer in time for" << chosen->documentKey() << ":" << outcome.reason;
                recordUnanswered(group, report);
                for (const auto &t : group)
                    triedThisPass.insert(t.syncId);
                if (++unansweredInARow >= 2) {
                    report.status = SyncPassReport::Status::Offline;
                    report.heldBack = countHeld(listing.records, shop);
                    _schedulePersistentRetry();
                    goto endOfPass;
                }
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
    removeSent();
    if (generation == m_generation) {
        report.remaining = m_queue.size();
        _resetSyncState();
    }
    Q_EMIT passFinished(report);
    co_return report;
}

QCoro::Task<WriteOutcome> SyncService::watchWrite(QCoro::Task<WriteOutcome> write, std::shared_ptr<WriteWatch> watch)
{
    std::optional<WriteOutcome> outcome;
    std::exception_ptr error;
    try {
        outcome = co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    watch->finished = true;
    if (auto onFinish = std::exchange(watch->onFinish, nullptr))
        onFinish();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*outcome);
}

void SyncService::holdUntilFinished(const QList<SyncTransaction> &group, WriteWatch &watch)
{
    const quint64 write = ++m_silentWrites;
    QStringList documents;
    for (const SyncTransaction &t : group) {
        Unsettled &unsettled = m_unsettled[t.documentKey()];
        unsettled.syncIds.insert(t.syncId);
        unsettled.writes.insert(write);
        documents << t.documentKey();
    }
    watch.onFinish = [this, alive = std::weak_ptr<bool>(m_alive), write, documents] {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        bool released = false;
        for (const QString &document : documents) {
            const auto it = m_unsettled.find(document);
            if (it == m_unsettled.end() || !it->writes.remove(write))
                continue;
            if (it->writes.isEmpty()) {
                m_unsettled.erase(it);
                released = true;
            }
        }
        // What waited behind the silent write goes now, not at the next timer tick.
        if (released)
            startPassDetached("silent write finished");
    };
}

void SyncService::settleApplied(const QList<SyncTransaction> &group)
{
    // The silent record itself landed: should its earlier write land too, its marker makes that
    // a no-op, so newer records of the document may go.
    for (const SyncTransaction &t : group) {
        const auto it = m_unsettled.constFind(t.documentKey());
        if (it != m_unsettled.cend() && it->syncIds.contains(t.syncId))
            m_unsettled.erase(it);
    }
}

bool SyncService::heldBySilentWrite(const SyncTransaction &t) const
{
    const auto it = m_unsettled.constFind(t.documentKey());
    return it != m_unsettled.cend() && !it->syncIds.contains(t.syncId);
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
        m_queue.updateRetryState(t, {.retryCount = t.retryCount,
                                     .unansweredCount = 0,
                                     .nextRetryAt = now + delay,
                                     .lastFailureReason = u"Sync failed at "_s + isoNow(m_clock)
                                                          + (reason.isEmpty() ? QString() : u": "_s + reason)});
    }
}

void SyncService::park(const QList<SyncTransaction> &group, SyncPassReport &report)
{
    const qint64 until = m_clock.now().toMillis() + std::chrono::milliseconds(kParkFor).count();
    for (const SyncTransaction &t : group) {
        m_queue.updateRetryState(t, {.nextRetryAt = until,
                                     .lastFailureReason = u"Parked (permission-denied) at "_s + isoNow(m_clock)
                                                          + u" — awaiting access restore"_s});
    }
    m_parked += group.size();
    report.parked += static_cast<int>(group.size());
}

void SyncService::recordUnanswered(const QList<SyncTransaction> &group, SyncPassReport &report)
{
    // Not a failed attempt (the write may have landed), so it never becomes a dead letter; it
    // backs off like one, and after kUnansweredBound in a row the sync screen shows it.
    const qint64 now = m_clock.now().toMillis();
    for (const SyncTransaction &t : group) {
        const int count = t.unansweredCount + 1;
        m_queue.updateRetryState(t, {.unansweredCount = count,
                                     .nextRetryAt = now + _calculateBackoffDelay(count),
                                     .lastFailureReason = u"No answer at "_s + isoNow(m_clock)});
        if (count == kUnansweredBound)
            qCWarning(lcSync) << "record" << t.id << "of" << t.collection << "is not syncing: no answer" << count << "times";
    }
    report.unanswered += static_cast<int>(group.size());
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
        const std::shared_ptr<const bool> alive = m_alive;
        const std::optional<QueueListing> listed = co_await listQueue();
        if (!listed || !*alive)
            co_return;  // the engine went away meanwhile
        const SyncQueue::Listing &listing = listed->listing;
        if (listing.records.isEmpty())
            co_return;
        const qint64 now = m_clock.now().toMillis();
        int stale = 0;
        for (const SyncTransaction &t : listing.records) {
            if ((now - t.timestamp) / 3'600'000 > 23)
                ++stale;
        }
        const QString shopId = listing.records.first().shopId;
        if (stale == 0 || shopId.isEmpty())
            co_return;
        // One report per period is enough for the operators; one per pass would flood them.
        const Timestamp checkedAt = m_clock.now();
        if (m_lastStaleReportAt && checkedAt.millisSince(*m_lastStaleReportAt) >= 0
            && checkedAt.millisSince(*m_lastStaleReportAt) < std::chrono::milliseconds(kStaleReportPeriod).count())
            co_return;
        m_lastStaleReportAt = checkedAt;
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

int SyncService::dropShopRecords(const QString &shopId)
{
    if (shopId.isEmpty())
        return 0;
    QList<SyncTransaction> mine;
    for (const SyncTransaction &t : m_queue.list().records) {
        if (t.shopId == shopId)
            mine.append(t);
    }
    int dropped = m_queue.removeIfUnchanged(mine);
    for (const QVariantMap &letter : m_deadLetters.deadLetters()) {
        if (letter.value(u"shopId"_s).toString() == shopId) {
            m_deadLetters.removeDeadLetter(letter.value(u"id"_s).toString());
            ++dropped;
        }
    }
    qCInfo(lcSync) << "dropped" << dropped << "records of the deleted shop" << shopId;
    return dropped;
}

} // namespace norvale
