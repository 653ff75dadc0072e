#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Box;
class BoxStore;
class Clock;
class SyncQueue;
struct SyncTransaction;

// Writes that could not be applied, kept for review instead of dropped, and the failures of the
// sale saga's compensation steps.
class DeadLetterStore {
public:
    using BoxSource = std::function<std::shared_ptr<Box>()>;

    static inline const QString kRetriesExhausted = QStringLiteral("Exceeded maximum retry attempts (10)");
    static inline const QString kCollision = QStringLiteral("IDEMPOTENCY_COLLISION: document already exists with different data");
    static inline const QString kUnknownOperation = QStringLiteral("UNKNOWN_OPERATION: the queued operation names no known write");
    static inline const QString kUndecodable = QStringLiteral("UNDECODABLE: the queued record could not be read");

    DeadLetterStore(BoxStore &store, BoxSource deadLetters, BoxSource sagaDeadLetters, SyncQueue &queue, Clock &clock);

    // Stores the dead letter and removes the queue record in one commit: a record leaves the queue
    // only together with its dead letter. Returns the stored dead letter. Throws when the store fails
    // (the record then stays queued).
    QVariantMap moveToDeadLetters(const SyncTransaction &transaction, const QString &reason,
                                  std::optional<QVariantMap> existingDataSnapshot = std::nullopt);
    // The same for a queue entry that can't be decoded: its raw stored value is kept.
    void moveUndecodable(const QString &key, const QVariant &rawValue);

    // Newest first by movedToDeadLetterAt (absent counts as 0); each with `id` set to its key.
    QList<QVariantMap> deadLetters() const;
    void removeDeadLetter(const QString &id);
    // Puts the record (with the other dead members of its batch) back into the queue with a retry
    // count of 0 and removes the dead letters, in one commit. Nothing when it does not exist.
    void requeueFromDeadLetter(const QString &id);
    // True when a dead letter holds a write of this document or of this batch: later records of
    // either wait until the dead letter is dealt with.
    bool blocks(const SyncTransaction &transaction) const;
    // Whether a dead letter holds a write of the document shops/{shopId}/{collection}/{documentId}
    // (read from the stored fields alone: dead letters are few, and none is decoded for it).
    bool holdsDocument(const QString &shopId, const QString &collection, const QString &documentId) const;

    // Saga dead letters.
    QString saveSagaDeadLetter(const QVariantMap &record);
    QList<QVariantMap> sagaDeadLetters() const;
    void removeSagaDeadLetter(const QString &key);
    void requeueSagaDeadLetter(const QString &key);
    void resolveSagaDeadLetter(const QString &key);

private:
    BoxStore &m_store;
    BoxSource m_deadLetters;
    BoxSource m_sagaDeadLetters;
    SyncQueue &m_queue;
    Clock &m_clock;
};

} // namespace norvale
