#pragma once

#include "core/sync/sync_transaction.h"

#include <QList>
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

private:
    std::shared_ptr<Box> box() const;

    BoxSource m_box;
    Clock &m_clock;
    qint64 m_lastSequence = 0;
};

} // namespace norvale
