#pragma once

#include "core/storage/box_store.h"
#include "core/sync/sync_transaction.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <vector>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Clock;

// The durable outbox: SyncTransactions in the `sync_queue` box, keyed by their id. Every call is a
// synchronous write to the local store, so a caller can make it part of a WriteGroup with its own
// record.
class SyncQueue {
public:
    using BoxSource = std::function<std::shared_ptr<Box>()>;

    struct Listing {
        // In replay order: by sequence, with each committed batch as one unit at its commit.
        QList<SyncTransaction> records;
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

    // Sequences the queue must stay above although it does not hold them (those of records kept
    // as dead letters, which may come back).
    void setSequenceFloor(std::function<qint64()> floor) { m_floor = std::move(floor); }
    // The next value of the queue's counter.
    qint64 nextSequence();

    Listing list() const;
    // What list() answers, handed over whole: the queue keeps no copy of it. For a caller that
    // takes records out of its listing as it goes: with a copy kept here, its first change would
    // copy every record, and the kept copy would be freed in one go at the next listing.
    Listing takeListing();

    // A listing made on another thread, in three steps: listingSource() on the queue's thread
    // takes what the listing is made from without copying a record (the box's maps and the kept
    // decodings are shared, not copied), buildListing() makes the listing from it on any thread,
    // and adoptListing() back on the queue's thread keeps its decodings for later listings. A
    // long queue is listed that way on a worker: decoding every record of it the first time, and
    // ordering it, would otherwise hold the interface thread for as long.
    struct ListingSource {
        Box::Snapshot stored;
        const BoxValueCodec *codec = nullptr;  // the store's; the store outlives the listing
        QHash<QString, std::pair<QVariantMap, SyncTransaction>> decoded;
        quint64 revision = 0;
    };
    struct BuiltListing {
        Listing listing;
        // The source's kept decodings with those made for this listing: the queue's next kept
        // set, made here so that taking it back costs the queue's thread nothing.
        QHash<QString, std::pair<QVariantMap, SyncTransaction>> decoded;
        // The queue's revision the listing shows.
        quint64 revision = 0;
    };
    ListingSource listingSource() const;
    // Safe on any thread; touches nothing but `source`. Never throws for a record it can't read:
    // such a record is listed as undecodable.
    static BuiltListing buildListing(const ListingSource &source);
    // The listing, its decodings kept for the records still queued.
    Listing adoptListing(BuiltListing built) const;
    // The records of batches not committed, in queue order: read from their stored keys, so the
    // rest of a long queue is not decoded for them.
    QList<SyncTransaction> uncommittedBatchRecords() const;
    std::optional<SyncTransaction> find(const QString &id) const;
    bool containsKey(const QString &id) const;
    int size() const;

    // Retry bookkeeping: `retryCount` (and `unansweredCount`) at the top level, `nextRetryAt` and
    // `lastFailureReason` inside the data. Only while the stored record is this queued write (same
    // sync id): a newer record that took the key meanwhile keeps its own state. False otherwise.
    struct RetryState {
        std::optional<int> retryCount;
        std::optional<int> unansweredCount;
        std::optional<qint64> nextRetryAt;
        std::optional<QString> lastFailureReason;
    };
    bool updateRetryState(const SyncTransaction &transaction, const RetryState &state);

    // Removes the record only while the stored one is the same queued write (same sync id): a newer
    // record queued meanwhile under the same key stays. True when it was removed.
    bool removeIfUnchanged(const SyncTransaction &transaction);
    // The same for many records, in one durable commit; answers how many it removed.
    int removeIfUnchanged(const QList<SyncTransaction> &transactions);
    // The same for records the cloud has applied, in one commit that does not wait for the disk: a
    // power cut may bring them back, and their cloud markers then make a second send a no-op.
    int removeSent(const QList<SyncTransaction> &transactions);
    void remove(const QString &id);
    // Removes the uncommitted records carrying this batch id; a committed batch that used the same
    // id earlier still goes to the cloud.
    int removeByBatchId(const QString &batchId);
    // Removes every record of the batch with this token.
    int removeByBatchToken(const QString &token);
    // Marks every record of the batch not yet marked as committed at the queue's next sequence,
    // in one write.
    int markBatchCommitted(const QString &token);

    // Ids of pending deletes in exactly this collection.
    QSet<QString> pendingDeleteIds(const QString &collection) const;
    // Whether any record of the queue (due, backing off, or in a batch) writes the document
    // shops/{shopId}/{collection}/{documentId}. Answered from an index by document, made once from
    // the stored records and then kept in step with every change of the box, so a refresh that
    // asks for each document it merges never lists the queue.
    bool hasPendingForDocument(const QString &shopId, const QString &collection, const QString &documentId) const;
    // The document a stored record writes, as the index keys it: "<shopId>/<collection>/<document>".
    static QString storedDocumentKey(const QVariantMap &record);

    // The loyalty points still queued for shops/{shopId}/loyalty_accounts/{accountId}: the sums of
    // the positive (earned) and of the negative (redeemed, as a positive number) increments of its
    // `currentPoints`. Answered from a tally by account, made once from the stored records (only
    // the account records' data is decoded) and kept in step with every change of the box, so a
    // redemption's check never lists the queue.
    struct PendingPoints {
        qint64 earned = 0;
        qint64 redeemed = 0;
    };
    static inline const QString kLoyaltyAccountsCollection = QStringLiteral("loyalty_accounts");
    static inline const QString kPointsField = QStringLiteral("currentPoints");
    PendingPoints pendingPoints(const QString &shopId, const QString &accountId) const;

    // Grows with every change of the queue box, whoever writes it: a listing taken at one revision
    // is still the queue's content while the revision stays the same.
    quint64 revision() const;

private:
    // Records decoded by one thread at a time.
    static constexpr std::size_t kDecodeSlice = 256;
    int removeKeptWrites(const QList<SyncTransaction> &transactions, bool waitForDisk);

    std::shared_ptr<Box> box() const;
    static bool inOpenBatch(const QVariantMap &record);
    // Keys of the records of batches not committed.
    const QSet<QString> &openBatchKeys() const;

    // Which document each stored record writes, and how many records write each document.
    struct DocumentIndex {
        QHash<QString, QString> documentOfKey;
        QHash<QString, int> recordsOfDocument;
        void add(const QString &key, const QVariantMap &record);
        void drop(const QString &key);
    };
    const DocumentIndex &documentIndex() const;

    // The queued point changes of each loyalty account, by document key.
    struct PointsIndex {
        QHash<QString, std::pair<QString, PendingPoints>> ofKey;  // queue key -> account, its change
        QHash<QString, PendingPoints> ofAccount;
        void add(const QString &key, const QVariantMap &record);
        void drop(const QString &key);
    };
    const PointsIndex &pointsIndex() const;

    BoxSource m_box;
    Clock &m_clock;
    qint64 m_lastSequence = 0;
    std::function<qint64()> m_floor;
    // Decoded records by key, with the stored map they came from: a long queue is listed after
    // every record a pass sends, and an entry that did not change is not decoded again.
    mutable QHash<QString, std::pair<QVariantMap, SyncTransaction>> m_decoded;
    mutable std::optional<QSet<QString>> m_openBatchKeys;
    mutable std::optional<DocumentIndex> m_byDocument;
    mutable std::optional<PointsIndex> m_points;
    // The last listing and the revision it was taken at.
    mutable Listing m_listing;
    mutable std::optional<quint64> m_listedAt;
    mutable std::weak_ptr<Box> m_watched;
    mutable const Box *m_watchedAt = nullptr;
    mutable QMetaObject::Connection m_watch;
    std::shared_ptr<quint64> m_revision = std::make_shared<quint64>(0);
};

} // namespace norvale
