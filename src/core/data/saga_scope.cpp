/*
 * Gathers the writes of a multi-step change in memory, lets later steps read what was staged, and
 * then stores them with their queue records in one commit or drops them. commit() replays the
 * steps in order inside one write group and then closes the queue batch; discard(), a failed
 * commit or the destruction of an open scope drops the batch. Once closed, a scope takes no more
 * writes. A process-wide list of open scopes tells whether one of them has staged a given entry,
 * and the lock guards a scope keeps are released when it closes.
 */
#include "core/data/saga_scope.h"

#include "core/base/app_error.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaga, "norvale.data.saga")

namespace norvale {

namespace {
// The open sagas of the process; every saga runs on the interface thread.
QList<const SagaScope *> &openSagas()
{
    // Holds plain addresses, so a scope must take itself out when it closes, is moved from or is
    // destroyed.
    static QList<const SagaScope *> sagas;
    return sagas;
}
} // namespace

SagaScope::SagaScope(RepositoryHandles handles, const QString &batchId)
    : m_handles(handles), m_batch(m_handles.sync.beginBatch(batchId))
{
    // Comes after the batch has begun: if that throws, no address of an unfinished scope is left
    // in the list.
    openSagas().append(this);
}

// The list knows scopes by address, so a move swaps the old address for the new one. Marking the
// source as discarded keeps its destructor from dropping the batch this scope has taken over.
SagaScope::SagaScope(SagaScope &&other) noexcept
    : m_handles(other.m_handles), m_batch(other.m_batch), m_steps(std::move(other.m_steps)),
      m_staged(std::move(other.m_staged)), m_groups(std::move(other.m_groups)), m_guards(std::move(other.m_guards)),
      m_onDiscardFailure(std::move(other.m_onDiscardFailure)), m_state(other.m_state)
{
    other.m_guards.clear();
    other.m_staged.clear();
    other.m_groups.clear();
    openSagas().removeAll(&other);
    if (m_state == State::Open)
        openSagas().append(this);
    other.m_state = State::Discarded;  // the moved-from scope owns nothing
}

// A scope that is still open here was left by an early return or an exception, so its batch is
// dropped.
SagaScope::~SagaScope()
{
    openSagas().removeAll(this);
    if (m_state != State::Open)
        return;
    try {
        discard();
    } catch (const std::exception &) {
        // Logged and reported by dropBatch; a destructor lets nothing out.
    }
}

// The local write waits for commit(). This form stages nothing, so read() doesn't show its effect.
void SagaScope::write(SyncOperation operation, const QString &shopId, const QString &collection, const QString &docId,
                      const QVariantMap &data, std::function<void()> localWrite, const SyncService::QueueOptions &options)
{
    if (m_state != State::Open)
        throw AppError(u"the saga's batch is no longer open: "_s + m_batch.id);
    m_steps.append(Step{operation, shopId, collection, docId, data, std::move(localWrite), options, {}, std::nullopt});
}

void SagaScope::write(SyncOperation operation, const QString &shopId, const QString &collection, const QString &docId,
                      const QVariantMap &data, std::function<void()> localWrite, const SyncService::QueueOptions &options,
                      const QList<StagedEntry> &staged)
{
    // Throws on a closed scope, so last() below is the step just added.
    write(operation, shopId, collection, docId, data, std::move(localWrite), options);
    m_steps.last().staged = staged;
    stage(staged);
}

// The change is applied here to the staged or stored record, for the saga's own reads, and again
// in commit() to the record as it is then, so it must have no effect beyond its result. A change
// that adds 1 stages 6 over a stored 5, but saves 8 if the box holds 7 by the commit.
void SagaScope::writeChange(SyncOperation operation, const QString &shopId, const QString &collection,
                            const QString &docId, const QVariantMap &data, RecordChange change,
                            const SyncService::QueueOptions &options)
{
    if (m_state != State::Open)
        throw AppError(u"the saga's batch is no longer open: "_s + m_batch.id);
    const QVariant changed = change.apply(read(change.box, change.key));
    QList<StagedEntry> staged;
    // An invalid result means there is nothing to store, yet the step is still added and its queue
    // record still goes out with the commit.
    if (changed.isValid()) {
        staged.append({change.box, change.key, changed, change.group});
        for (const QString &copy : std::as_const(change.copies))
            staged.append({change.box, copy, changed, {}});
    }
    m_steps.append(Step{operation, shopId, collection, docId, data, {}, options, {}, std::move(change)});
    stage(staged);
}

// A later entry for the same key replaces the earlier one. Each key put in a group also has its
// entry in m_staged, which stagedGroup() relies on.
void SagaScope::stage(const QList<StagedEntry> &staged)
{
    for (const StagedEntry &entry : staged) {
        m_staged[entry.box].insert(entry.key, entry.value);
        if (!entry.group.isEmpty())
            m_groups[entry.box][entry.group].insert(entry.key);
    }
}

QVariant SagaScope::read(const QString &box, const QString &key) const
{
    const auto staged = m_staged.constFind(box);
    if (staged != m_staged.cend()) {
        const auto entry = staged->constFind(key);
        // An entry without a value reads as invalid and doesn't fall through to the box, which may
        // still hold the old record.
        if (entry != staged->cend())
            return entry->value_or(QVariant());
    }
    BoxStore *store = m_handles.localStorage.store();
    const std::shared_ptr<Box> opened = store ? store->openedBox(box) : nullptr;
    return opened ? opened->get(key) : QVariant();
}

QMap<QString, std::optional<QVariant>> SagaScope::stagedEntries(const QString &box, const QString &keyPrefix) const
{
    QMap<QString, std::optional<QVariant>> out;
    const auto staged = m_staged.constFind(box);
    if (staged == m_staged.cend())
        return out;
    // The keys are sorted, so the scan can stop at the first one without the prefix: "a/" among
    // "a/1", "a/2" and "b/1" gives two entries.
    for (auto it = staged->lowerBound(keyPrefix); it != staged->cend() && it.key().startsWith(keyPrefix); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QMap<QString, std::optional<QVariant>> SagaScope::stagedGroup(const QString &box, const QString &group) const
{
    QMap<QString, std::optional<QVariant>> out;
    const auto groups = m_groups.constFind(box);
    if (groups == m_groups.cend())
        return out;
    const auto keys = groups->constFind(group);
    if (keys == groups->cend())
        return out;
    const auto staged = m_staged.constFind(box);
    for (const QString &key : *keys)
        out.insert(key, staged->value(key));
    return out;
}

bool SagaScope::isStaged(const QString &box, const QString &key) const
{
    const auto staged = m_staged.constFind(box);
    return staged != m_staged.cend() && staged->contains(key);
}

bool SagaScope::isStagedAnywhere(const QString &box, const QString &key)
{
    for (const SagaScope *saga : std::as_const(openSagas())) {
        if (saga->isOpen() && saga->isStaged(box, key))
            return true;
    }
    return false;
}

void SagaScope::keep(KeyedLock::Guard guard)
{
    if (m_state != State::Open)
        throw AppError(u"the saga's batch is no longer open: "_s + m_batch.id);
    m_guards.push_back(std::move(guard));
}

bool SagaScope::holds(const KeyedLock &lock, const QString &key) const
{
    return std::any_of(m_guards.cbegin(), m_guards.cend(),
                       [&](const KeyedLock::Guard &guard) { return guard.holds(lock, key); });
}

// Sorting gives every caller the same order, so two sagas that each take their keys of one lock in
// a single call can't wait for each other: b, a, b becomes a, then b. The saga and the lock are
// used after each wait, so both must outlive this coroutine.
QCoro::Task<void> holdKeysInOrder(SagaScope &saga, KeyedLock &lock, QStringList keys)
{
    keys.sort();
    keys.removeDuplicates();
    for (const QString &key : std::as_const(keys)) {
        if (saga.holds(lock, key))
            continue;
        KeyedLock::Guard guard = co_await lock.acquire(key);
        // Throws if the saga was closed during the wait, which ends the loop.
        saga.keep(std::move(guard));
    }
}

void SagaScope::close(State state)
{
    m_state = state;
    m_steps.clear();
    m_staged.clear();
    m_groups.clear();
    openSagas().removeAll(this);
    // Released last: a waiter that runs next finds the saga's records written (or dropped).
    std::vector<KeyedLock::Guard> guards = std::move(m_guards);
    // The guards have left the scope before the first release, so code that a release sets running
    // finds it already empty.
    m_guards.clear();
    for (KeyedLock::Guard &guard : guards)
        guard.release();
}

void SagaScope::commit()
{
    if (m_state != State::Open)
        throw AppError(u"the saga's batch is no longer open: "_s + m_batch.id);
    BoxStore *store = m_handles.localStorage.store();
    try {
        if (!store)
            throw AppError(u"the local store is not open"_s);
        // Lives inside the try block, so after a failure the group has ended uncommitted before
        // the handler drops the batch.
        WriteGroup group(*store);
        // The entries this commit has written so far: the box shows them only once the group commits.
        QHash<QString, QHash<QString, QVariant>> written;
        // A local write must not add steps to this scope, as that would change the list being
        // walked.
        for (const Step &step : std::as_const(m_steps)) {
            if (step.change) {
                const RecordChange &change = *step.change;
                const QHash<QString, QVariant> &ofBox = written[change.box];
                QVariant record;
                // Changes to one record build on each other: with 5 in the box and two changes
                // that add 1, the first saves 6 and the second starts from that 6.
                if (const auto earlier = ofBox.constFind(change.key); earlier != ofBox.cend()) {
                    record = *earlier;
                } else {
                    // A box closed since the staging can't be opened inside the write group: the
                    // commit fails rather than take the record for absent.
                    const std::shared_ptr<Box> opened = store->openedBox(change.box);
                    if (!opened)
                        throw AppError(u"the box of a staged change is not open: "_s + change.box);
                    record = opened->get(change.key);
                }
                const QVariant changed = change.apply(record);
                if (changed.isValid()) {
                    change.save(changed);
                    written[change.box].insert(change.key, changed);
                }
            } else if (step.localWrite) {
                step.localWrite();
            }
            // An entry without a value is noted as invalid, so a later change finds the record
            // absent.
            for (const StagedEntry &entry : step.staged)
                written[entry.box].insert(entry.key, entry.value.value_or(QVariant()));
            SyncService::QueueOptions options = step.options;
            options.batch = m_batch;
            // Committed in the same write as the records themselves: there is no moment on disk
            // where the saga's records exist and its batch is still open.
            options.batchCommitted = true;
            m_handles.sync.queueTransaction(step.operation, step.shopId, step.collection, step.docId, step.data, options);
        }
        group.commit();
    } catch (...) {
        // Closed before the drop, so the destructor won't drop the batch a second time.
        close(State::Discarded);
        try {
            dropBatch();
        } catch (const std::exception &) {
            // Logged and reported by dropBatch; the commit's own failure is what the caller gets.
        }
        throw;
    }
    // The records are stored, so a failure from here on is logged rather than thrown, and the
    // caller doesn't take the saga for undone.
    close(State::Committed);
    try {
        m_handles.sync.commitBatch(m_batch);
    } catch (const std::exception &e) {
        // The records are stored and committed; the next pass (timer, connectivity) sends them.
        qCWarning(lcSaga) << "closing batch" << m_batch.id << "after its commit failed:" << e.what();
    }
}

// Throws when the sync service fails to drop the batch, but the scope is closed by then and a
// second call does nothing.
void SagaScope::discard()
{
    if (m_state != State::Open)
        return;
    close(State::Discarded);
    dropBatch();
}

void SagaScope::onDiscardFailure(std::function<void(const QString &error)> handler)
{
    m_onDiscardFailure = std::move(handler);
}

// An exception from the failure handler is only logged, so the caller still gets the sync
// service's own error from the final throw.
void SagaScope::dropBatch()
{
    try {
        m_handles.sync.discardBatch(m_batch);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        qCWarning(lcSaga) << "discarding batch" << m_batch.id << "failed:" << error;
        if (m_onDiscardFailure) {
            try {
                m_onDiscardFailure(error);
            } catch (const std::exception &reportFailure) {
                qCWarning(lcSaga) << "reporting the failed discard of" << m_batch.id << "failed:" << reportFailure.what();
            }
        }
        throw;
    }
}

} // namespace norvale
