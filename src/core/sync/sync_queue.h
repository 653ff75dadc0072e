#pragma once

#include "core/sync/sync_transaction.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Box;
class Clock;

// The durable outbox: SyncTransactions in the `sync_queue` box, keyed by their id. Every call is a
// synchronous write to the local store, so a caller can make it part of a WriteGroup with its own
// record.
class SyncQueue {
public:
    using BoxSource = std::function<std::shared_ptr<Box>()>;

    struct Listing {
        QList<SyncTransaction> records;  // oldest first: timestamp, then sequence
        // Entries that could not be decoded, with their raw stored value.
        QList<std::pair<QString, QVariant>> undecodable;
    };

    SyncQueue(BoxSource box, Clock &clock);
    ~SyncQueue();
    SyncQueue(const SyncQueue &) = delete;
    SyncQueue &operator=(const SyncQueue &) = delete;

    // Stores the record under its id (a record with the same id is replaced). Gives it a sync id
    // and a sequence number when it has none. Throws FormatError for data JSON can't keep.
    void add(SyncTransaction &transaction);

    Listing list() const;
    std::optional<SyncTransaction> find(const QString &id) const;
    int size() const;

    // Retry bookkeeping: `retryCount` at the top level, `nextRetryAt` and `lastFailureReason`
    // inside the data. Nothing for an absent id.
    void updateRetryState(const QString &id, std::optional<int> retryCount, std::optional<qint64> nextRetryAt,
                          std::optional<QString> lastFailureReason);

    // Removes the record only while the stored one is the same queued write (same sync id): a newer
    // record queued meanwhile under the same key stays. True when it was removed.
    bool removeIfUnchanged(const SyncTransaction &transaction);
    void remove(const QString &id);
    int removeByBatchId(const QString &batchId);
    // Marks every record of the batch as committed, in one write.
    int markBatchCommitted(const QString &batchId);

    // Ids of pending deletes in exactly this collection.
    QSet<QString> pendingDeleteIds(const QString &collection) const;

    // Grows with every change of the queue box, whoever writes it: a listing taken at one revision
    // is still the queue's content while the revision stays the same.
    quint64 revision() const;

private:
    std::shared_ptr<Box> box() const;

    BoxSource m_box;
    Clock &m_clock;
    qint64 m_lastSequence = 0;
    // Decoded records by key, with the stored map they came from: a long queue is listed after
    // every record a pass sends, and an entry that did not change is not decoded again.
    mutable QHash<QString, std::pair<QVariantMap, SyncTransaction>> m_decoded;
    mutable std::weak_ptr<Box> m_watched;
    mutable QMetaObject::Connection m_watch;
    std::shared_ptr<quint64> m_revision = std::make_shared<quint64>(0);
};

} // namespace norvale
