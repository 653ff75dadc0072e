/*
 * Moves queued records that could not be written into a dead-letter box, and back into the queue
 * when they are to be tried again. Each move between box and queue runs in one WriteGroup, so the
 * put on one side and the removal on the other commit together. While a dead letter stays in the
 * box, it can hold back later records of its document or batch. Saga failures live in a second box
 * and are only marked there, without touching the queue. Boxes are fetched at each use: lookups
 * treat a missing box as empty, changes throw.
 */
#include "core/sync/dead_letter_store.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_transaction.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDeadLetters, "norvale.sync.deadletters")

namespace norvale {

namespace {
QList<QVariantMap> newestFirst(const std::shared_ptr<Box> &box)
{
    QList<QVariantMap> list;
    if (!box)
        return list;
    const auto &entries = box->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QVariantMap record = it.value().toMap();
        // The key replaces any `id` stored in the record, because the remove and requeue calls
        // look records up by box key. Only this copy changes, not the stored record.
        record.insert(u"id"_s, it.key());
        list.append(record);
    }
    // Entries moved in the same millisecond compare as equal, and the stable sort leaves them in
    // the box's own order.
    std::stable_sort(list.begin(), list.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"movedToDeadLetterAt"_s).toLongLong() > b.value(u"movedToDeadLetterAt"_s).toLongLong();
    });
    return list;
}

std::shared_ptr<Box> required(const DeadLetterStore::BoxSource &source, const char *what)
{
    // Callers that open a WriteGroup call this first, so a closed box throws before anything has
    // been changed.
    auto box = source();
    if (!box)
        throw AppError(QString::fromUtf8(what) + u" box is not open"_s);
    return box;
}
} // namespace

DeadLetterStore::DeadLetterStore(BoxStore &store, BoxSource deadLetters, BoxSource sagaDeadLetters, SyncQueue &queue,
                                 Clock &clock)
    : m_store(store), m_deadLetters(std::move(deadLetters)), m_sagaDeadLetters(std::move(sagaDeadLetters)),
      m_queue(queue), m_clock(clock)
{
    // A dead letter may come back with its own sequence: the queue's counter stays above it, or a
    // record queued after a restart with the clock set back would sort before it.
    m_queue.setSequenceFloor([this] {
        // Dead letters with sequences 7 and 12 give a floor of 12; a closed box, or records
        // without a sequence, give 0. The lambda holds `this`, so the queue must not ask for the
        // floor once this store is gone.
        qint64 highest = 0;
        if (auto box = m_deadLetters()) {
            const auto &entries = box->entries();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                highest = std::max(highest, it.value().toMap().value(u"sequence"_s).toLongLong());
        }
        return highest;
    });
}

QVariantMap DeadLetterStore::moveToDeadLetters(const SyncTransaction &transaction, const QString &reason,
                                               std::optional<QVariantMap> existingDataSnapshot)
{
    QVariantMap record = transaction.toMap();
    record.insert(u"movedToDeadLetterAt"_s, QVariant::fromValue<qint64>(m_clock.now().toMillis()));
    record.insert(u"failureReason"_s, reason);
    record.insert(u"requiresManualIntervention"_s, true);
    if (existingDataSnapshot)
        record.insert(u"existingDataSnapshot"_s, *existingDataSnapshot);

    auto box = required(m_deadLetters, "dead-letter");
    WriteGroup group(m_store);
    box->put(transaction.id, record);
    m_queue.removeIfUnchanged(transaction);
    group.commit();
    return record;
}

void DeadLetterStore::moveUndecodable(const QString &key, const QVariant &rawValue)
{
    QVariantMap record;
    record.insert(u"rawRecord"_s, rawValue);
    // A raw value that is not a map turns into an empty map here: no field is copied below, but
    // `rawRecord` still keeps the value.
    const QVariantMap raw = rawValue.toMap();
    // These fields are lifted to the top level so that holdsDocument can match the entry without
    // decoding it. A field missing from the raw value stays missing instead of being stored empty.
    for (const QString &field : {u"shopId"_s, u"collection"_s, u"operation"_s, u"documentId"_s, u"batchId"_s}) {
        if (raw.contains(field))
            record.insert(field, raw.value(field));
    }
    record.insert(u"movedToDeadLetterAt"_s, QVariant::fromValue<qint64>(m_clock.now().toMillis()));
    record.insert(u"failureReason"_s, kUndecodable);
    record.insert(u"requiresManualIntervention"_s, true);
    auto box = required(m_deadLetters, "dead-letter");
    WriteGroup group(m_store);
    box->put(key, record);
    m_queue.remove(key);
    group.commit();
}

QList<QVariantMap> DeadLetterStore::deadLetters() const
{
    // A read failure is logged and answered with an empty list, so to the caller it looks the same
    // as having no dead letters.
    try {
        return newestFirst(m_deadLetters());
    } catch (const std::exception &e) {
        qCWarning(lcDeadLetters) << "dead letters unreadable:" << e.what();
        return {};
    }
}

void DeadLetterStore::removeDeadLetter(const QString &id)
{
    required(m_deadLetters, "dead-letter")->remove(id);
}

void DeadLetterStore::requeueFromDeadLetter(const QString &id)
{
    auto box = required(m_deadLetters, "dead-letter");
    const QVariant stored = box->get(id);
    if (!stored.isValid())
        return;
    if (stored.toMap().contains(u"rawRecord"_s)) {
        // An undecodable record can only be looked at, not replayed.
        throw AppError(u"هذا السجل تالف وما ينعاد إرساله — تقدر تحذفه بس"_s);
    }
    // A batch fails as a whole, so its members come back as a whole: one member sent alone would
    // leave the batch's marker behind, and the others would then be skipped as written.
    QStringList keys{id};
    if (const auto batch = SyncTransaction::fromMap(stored.toMap()).batchKey()) {
        // Keys are gathered before anything is moved, since this loop walks the box's own entries
        // and the moves below remove from them. With dead members A, B and C of one batch,
        // requeuing B gives B, A, C.
        const auto &entries = box->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it.key() == id || it.value().toMap().contains(u"rawRecord"_s))
                continue;
            // A record that can't be decoded has no batch to compare, so it is passed over and
            // stays in the box.
            try {
                if (SyncTransaction::fromMap(it.value().toMap()).batchKey() == batch)
                    keys.append(it.key());
            } catch (const AppError &) {
            }
        }
    }
    WriteGroup group(m_store);
    for (const QString &key : std::as_const(keys)) {
        QVariantMap record = box->get(key).toMap();
        record.remove(u"movedToDeadLetterAt"_s);
        record.remove(u"failureReason"_s);
        record.remove(u"requiresManualIntervention"_s);
        // Without the reset, a record that died at the retry limit would come back with its
        // attempts already used up.
        record.insert(u"retryCount"_s, 0);
        record.insert(u"requeuedAt"_s, QVariant::fromValue<qint64>(m_clock.now().toMillis()));
        SyncTransaction transaction = SyncTransaction::fromMap(record);
        // The record is due again at once.
        transaction.data.remove(sync_keys::nextRetryAt);
        transaction.unansweredCount = 0;
        // A later record of the document may hold the key now (a delete queued after the failed
        // add): the record comes back beside it under a key of its own, never over it, and keeps
        // its sequence, so it still goes before that later record.
        if (m_queue.containsKey(transaction.id)) {
            // documentId is fixed before the key changes, so the renamed record still names the
            // document it was queued for. With id p1 and syncId s9, the new key is p1~s9.
            transaction.documentId = transaction.targetDocumentId();
            transaction.id = transaction.id + u"~"_s + transaction.syncId;
        }
        m_queue.add(transaction);
        // Removed under the old box key, as transaction.id may have gained a suffix above.
        box->remove(key);
    }
    group.commit();
}

bool DeadLetterStore::blocks(const SyncTransaction &transaction) const
{
    auto box = m_deadLetters();
    if (!box)
        return false;
    const QString key = transaction.documentKey();
    const auto &entries = box->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        // Skipped before decoding: an undecodable entry does not hold records back here, though
        // holdsDocument does not skip it.
        if (record.value(u"failureReason"_s).toString() == kUndecodable)
            continue;
        try {
            const SyncTransaction dead = SyncTransaction::fromMap(record);
            // The first test matters: two records without a batch both have an empty batch key,
            // and those would compare equal, so one dead letter would block every unbatched
            // record. A batch member is held even when the dead letter is for another document.
            if (transaction.batchKey() && dead.batchKey() == transaction.batchKey())
                return true;
            if (dead.documentKey() == key)
                return true;
        } catch (const AppError &) {
            // A dead letter that no longer reads as a record holds nothing back.
        }
    }
    return false;
}

bool DeadLetterStore::holdsDocument(const QString &shopId, const QString &collection, const QString &documentId) const
{
    auto box = m_deadLetters();
    if (!box)
        return false;
    // The layout has to match what SyncQueue::storedDocumentKey builds, for example
    // s1/products/p7.
    const QString key = shopId + u'/' + collection + u'/' + documentId;
    const auto &entries = box->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (SyncQueue::storedDocumentKey(it.value().toMap()) == key)
            return true;
    }
    return false;
}

QString DeadLetterStore::saveSagaDeadLetter(const QVariantMap &record)
{
    const QString saleId = record.value(u"saleId"_s).toString().isEmpty() ? u"unknown"_s : record.value(u"saleId"_s).toString();
    const QString type = record.value(u"type"_s).toString().isEmpty() ? u"saga"_s : record.value(u"type"_s).toString();
    auto box = required(m_sagaDeadLetters, "saga dead-letter");
    const qint64 now = m_clock.now().toMillis();
    // A record for sale S1 with no type, saved at 1000, gets the key S1_saga_1000; a second one in
    // that millisecond gets S1_saga_1000_2, the next S1_saga_1000_3.
    QString key = saleId + u'_' + type + u'_' + QString::number(now);
    // Two failures of one sale and step within one millisecond keep both entries.
    for (int n = 2; box->containsKey(key); ++n)
        key = saleId + u'_' + type + u'_' + QString::number(now) + u'_' + QString::number(n);
    QVariantMap stored = record;
    stored.insert(u"movedToDeadLetterAt"_s, QVariant::fromValue<qint64>(now));
    stored.insert(u"requiresManualIntervention"_s, true);
    stored.insert(u"resolved"_s, false);
    box->put(key, stored);
    return key;
}

QList<QVariantMap> DeadLetterStore::sagaDeadLetters() const
{
    try {
        return newestFirst(m_sagaDeadLetters());
    } catch (const std::exception &e) {
        qCWarning(lcDeadLetters) << "saga dead letters unreadable:" << e.what();
        return {};
    }
}

void DeadLetterStore::removeSagaDeadLetter(const QString &key)
{
    required(m_sagaDeadLetters, "saga dead-letter")->remove(key);
}

void DeadLetterStore::requeueSagaDeadLetter(const QString &key)
{
    auto box = required(m_sagaDeadLetters, "saga dead-letter");
    const QVariant stored = box->get(key);
    if (!stored.isValid())
        return;
    QVariantMap record = stored.toMap();
    // Unlike requeueFromDeadLetter, this counts up instead of resetting, and a missing count
    // becomes 1. The record stays in its box under the same key, and keeps its movedToDeadLetterAt
    // and so its place in the list.
    record.insert(u"retryCount"_s, record.value(u"retryCount"_s).toInt() + 1);
    record.insert(u"requeuedAt"_s, QVariant::fromValue<qint64>(m_clock.now().toMillis()));
    record.insert(u"resolved"_s, false);
    box->put(key, record);
}

void DeadLetterStore::resolveSagaDeadLetter(const QString &key)
{
    auto box = required(m_sagaDeadLetters, "saga dead-letter");
    const QVariant stored = box->get(key);
    if (!stored.isValid())
        return;
    // The entry is kept as a record of the failure, marked as settled; only removeSagaDeadLetter
    // deletes it.
    QVariantMap record = stored.toMap();
    record.insert(u"resolved"_s, true);
    record.insert(u"resolvedAt"_s, QVariant::fromValue<qint64>(m_clock.now().toMillis()));
    record.insert(u"requiresManualIntervention"_s, false);
    box->put(key, record);
}

} // namespace norvale
