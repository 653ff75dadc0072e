#pragma once

#include "core/base/keyed_lock.h"
#include "core/data/repository_handles.h"
#include "core/sync/sync_operation.h"
#include "core/sync/sync_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace norvale {

// A multi-step write (a saga) as one sync batch whose local records and queue records are
// written together: the steps are collected while the saga runs (it may wait on the cloud
// between them), and commit() writes every local change and every queue record in one write
// group, already committed as a batch. A power cut leaves all of it or none; nothing is written
// before commit(), so a saga that fails half-way has nothing to undo locally.
//
//     SagaScope saga(handles, u"sale_"_s + saleId);
//     saga.write(SyncOperation::add, shopId, u"sales"_s, saleId, saleMap, [&] { SaleLocalRecords(store).saveSale(shopId, sale); });
//     saga.write(SyncOperation::update, shopId, u"products"_s, productId, stockChange, [&] { ... });
//     saga.commit();
//
// A local write reads the box as it was before the saga. A step that declares the box entries
// it writes (StagedEntry) makes them visible through read() and stagedEntries() to the later
// steps of the same saga, and through isStagedAnywhere() to every reader that must not write over
// them while the saga runs (a cloud refresh of the same records).
// The KeyedLock guards handed to keep() are held until the saga commits or is discarded.
// A scope destroyed without commit() discards the batch.
class SagaScope {
public:
    // One box entry a step writes: the new value, or none for a removal. A group (a product's
    // key, say) lets later steps find the entries of one group without walking every staged one.
    struct StagedEntry {
        QString box;
        QString key;
        std::optional<QVariant> value;
        QString group;
    };

    // A step's change of one stored record, as opposed to a record written whole: `apply` answers
    // the record with the change made (its fields set, its counters raised) from the record as
    // given, an invalid QVariant when the record is absent. At staging it is given the record as
    // the saga reads it, and its answer is staged under `key` and each of `copies` (other entries
    // of `box` holding the same record) for the saga's later steps and other readers. At commit it is given the record as stored then, after
    // the saga's earlier steps, and `save` stores its answer: a change made meanwhile by another
    // writer of the record stays. An invalid answer at commit (the record was removed meanwhile)
    // saves nothing.
    struct RecordChange {
        QString box;
        QString key;
        std::function<QVariant(const QVariant &record)> apply;
        std::function<void(const QVariant &changed)> save;
        QStringList copies;
        QString group;
    };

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
    // The same, declaring the entries `localWrite` will write at commit.
    void write(SyncOperation operation, const QString &shopId, const QString &collection, const QString &docId,
               const QVariantMap &data, std::function<void()> localWrite, const SyncService::QueueOptions &options,
               const QList<StagedEntry> &staged);

    // The same, for a step that changes one stored record (see RecordChange). A record absent as
    // the saga reads it stages nothing.
    void writeChange(SyncOperation operation, const QString &shopId, const QString &collection, const QString &docId,
                     const QVariantMap &data, RecordChange change, const SyncService::QueueOptions &options = {});

    // The entry as this saga will leave it: the latest staged value (an invalid QVariant for a
    // staged removal), else what the box holds now (invalid when absent or the box is closed).
    QVariant read(const QString &box, const QString &key) const;
    // Every staged entry of `box` whose key begins with `keyPrefix`, latest value per key (none
    // for a removal).
    QMap<QString, std::optional<QVariant>> stagedEntries(const QString &box, const QString &keyPrefix = {}) const;
    // The staged entries of `box` declared in `group`, latest value per key.
    QMap<QString, std::optional<QVariant>> stagedGroup(const QString &box, const QString &group) const;
    bool isStaged(const QString &box, const QString &key) const;
    // True while any open saga of this process has staged the entry.
    static bool isStagedAnywhere(const QString &box, const QString &key);

    // Holds the guard until commit() or discard() (or the scope's end).
    void keep(KeyedLock::Guard guard);
    int heldGuardCount() const { return static_cast<int>(m_guards.size()); }
    // Whether the saga already holds `key` of `lock`: work running inside the saga then must not
    // take it again, or it would wait on itself.
    bool holds(const KeyedLock &lock, const QString &key) const;

    // Writes every step in one commit and closes the batch, which starts a pass. When a local
    // write or the commit fails, nothing is written, the batch is discarded and the error reaches
    // the caller unchanged.
    void commit();
    // Drops the collected steps and the batch. A failure to drop the batch is reported (see
    // onDiscardFailure) and reaches the caller.
    void discard();

    // Called with the failure's text whenever the batch could not be dropped: by discard(), by
    // a failed commit, or by a scope destroyed without commit. The failure is logged either way;
    // without a handler that is all that happens, and only discard() lets it reach its caller.
    // The handler runs once per failure and must not throw.
    void onDiscardFailure(std::function<void(const QString &error)> handler);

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
        // What the step declared it writes, so a later change of the same record in this commit
        // starts from it rather than from the box, which shows the group's writes only after it.
        QList<StagedEntry> staged;
        std::optional<RecordChange> change;
    };

    void stage(const QList<StagedEntry> &staged);

    void close(State state);
    // Drops the batch from the queue; a failure is logged and reported, then rethrown.
    void dropBatch();

    RepositoryHandles m_handles;
    SyncBatch m_batch;
    QList<Step> m_steps;
    // box -> key -> latest staged value; kept apart from the steps for the read-through view.
    QHash<QString, QMap<QString, std::optional<QVariant>>> m_staged;
    // box -> group -> the keys staged in it.
    QHash<QString, QHash<QString, QSet<QString>>> m_groups;
    std::vector<KeyedLock::Guard> m_guards;
    std::function<void(const QString &)> m_onDiscardFailure;
    State m_state = State::Open;
};

// Takes the keys the saga does not hold yet, in sorted order, and hands their guards to the saga.
// A saga takes every key it needs this way before its first read: two sagas that each need the
// same keys then never wait on each other in a circle.
QCoro::Task<void> holdKeysInOrder(SagaScope &saga, KeyedLock &lock, QStringList keys);

} // namespace norvale
