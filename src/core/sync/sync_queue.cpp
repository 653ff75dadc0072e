#include "core/sync/sync_queue.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/parallel_slices.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSyncQueue, "norvale.sync.queue")

namespace norvale {

SyncQueue::SyncQueue(BoxSource box, Clock &clock) : m_box(std::move(box)), m_clock(clock) {}

SyncQueue::~SyncQueue()
{
    QObject::disconnect(m_watch);
}

std::shared_ptr<Box> SyncQueue::box() const
{
    auto b = m_box();
    if (!b)
        throw AppError(u"the sync queue box is not open"_s);
    if (m_watched.lock() != b) {
        // Another box (reopened, or the first use): nothing seen before says anything about it.
        QObject::disconnect(m_watch);
        m_watched = b;
        m_decoded.clear();
        ++*m_revision;
        m_watch = QObject::connect(b.get(), &Box::changed, [revision = m_revision](const BoxEvent &) { ++*revision; });
    }
    return b;
}

quint64 SyncQueue::revision() const
{
    box();
    return *m_revision;
}

qint64 SyncQueue::nextSequence()
{
    // Microseconds of the clock keep the order across restarts; the counter keeps it within one
    // microsecond and when the clock is set back.
    const qint64 now = m_clock.now().toMicros();
    if (m_lastSequence == 0) {
        const auto &entries = box()->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QVariantMap record = it.value().toMap();
            m_lastSequence = std::max({m_lastSequence, record.value(u"sequence"_s).toLongLong(),
                                       record.value(u"commitSequence"_s).toLongLong()});
        }
        if (m_floor)
            m_lastSequence = std::max(m_lastSequence, m_floor());
    }
    m_lastSequence = std::max(m_lastSequence + 1, now);
    return m_lastSequence;
}

void SyncQueue::add(SyncTransaction &transaction)
{
    if (transaction.syncId.isEmpty())
        transaction.syncId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (transaction.sequence == 0)
        transaction.sequence = nextSequence();
    box()->put(transaction.id, transaction.toMap());
}

SyncQueue::Listing SyncQueue::list() const
{
    Listing listing;
    const auto &entries = box()->entries();
    struct Entry {
        QMap<QString, QVariant>::const_iterator at;
        QVariantMap stored;
        std::optional<SyncTransaction> record;
        QString error;
    };
    std::vector<Entry> all;
    all.reserve(entries.size());
    std::vector<Entry *> fresh;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        Entry &entry = all.emplace_back(Entry{it, it.value().toMap(), std::nullopt, {}});
        // An unchanged entry shares its map with the cached copy, so this compare is immediate.
        if (const auto cached = m_decoded.constFind(it.key()); cached != m_decoded.cend() && cached->first == entry.stored)
            entry.record = cached->second;
        else
            fresh.push_back(&entry);
    }
    // The first listing of a long queue decodes every record: on several threads, so it costs the
    // interface a fraction of its length.
    auto decode = [](Entry *entry) {
        try {
            entry->record = SyncTransaction::fromMap(entry->stored);
        } catch (const AppError &e) {
            entry->error = e.message();
        }
    };
    forEachSlice(fresh.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            decode(fresh[i]);
    }, kDecodeSlice);

    QHash<QString, std::pair<QVariantMap, SyncTransaction>> decoded;
    decoded.reserve(all.size());
    listing.records.reserve(all.size());
    for (Entry &entry : all) {
        if (!entry.record) {
            qCWarning(lcSyncQueue) << "undecodable queue record" << entry.at.key() << entry.error;
            listing.undecodable.append({entry.at.key(), entry.at.value()});
            continue;
        }
        decoded.insert(entry.at.key(), {entry.stored, *entry.record});
        listing.records.append(std::move(*entry.record));
    }
    m_decoded = std::move(decoded);

    // A committed batch is one unit placed at its commit: whatever its members depend on was
    // queued before that, and two batches that touch the same documents in opposite orders still
    // have one order between them. Within the batch its members keep their own order.
    struct BatchPlace {
        qint64 committedAt = 0;
        qint64 firstRecord = std::numeric_limits<qint64>::max();
        qint64 at() const { return committedAt != 0 ? committedAt : firstRecord; }
    };
    QHash<QString, BatchPlace> batches;
    for (const SyncTransaction &t : std::as_const(listing.records)) {
        if (!t.batchCommitted || !t.batchKey())
            continue;
        BatchPlace &place = batches[*t.batchKey()];
        place.committedAt = std::max(place.committedAt, t.commitSequence);
        place.firstRecord = std::min(place.firstRecord, t.sequence);
    }
    auto position = [&batches](const SyncTransaction &t) {
        return t.batchCommitted && t.batchKey() ? batches.value(*t.batchKey()).at() : t.sequence;
    };
    std::stable_sort(listing.records.begin(), listing.records.end(), [&](const SyncTransaction &a, const SyncTransaction &b) {
        return std::pair(position(a), a.sequence) < std::pair(position(b), b.sequence);
    });
    return listing;
}

std::optional<SyncTransaction> SyncQueue::find(const QString &id) const
{
    const QVariant value = box()->get(id);
    if (!value.isValid())
        return std::nullopt;
    try {
        return SyncTransaction::fromMap(value.toMap());
    } catch (const AppError &) {
        return std::nullopt;
    }
}

bool SyncQueue::containsKey(const QString &id) const
{
    return box()->containsKey(id);
}

int SyncQueue::size() const
{
    return box()->size();
}

namespace {
std::optional<QString> storedSyncId(const QVariant &stored)
{
    if (!stored.isValid())
        return std::nullopt;
    const QString syncId = stored.toMap().value(u"syncId"_s).toString();
    if (!syncId.isEmpty())
        return syncId;
    try {
        return SyncTransaction::fromMap(stored.toMap()).syncId;
    } catch (const AppError &) {
        return std::nullopt;
    }
}
} // namespace

bool SyncQueue::updateRetryState(const SyncTransaction &transaction, const RetryState &state)
{
    auto b = box();
    const QVariant stored = b->get(transaction.id);
    if (storedSyncId(stored) != transaction.syncId)
        return false;
    QVariantMap record = stored.toMap();
    if (state.retryCount)
        record.insert(u"retryCount"_s, *state.retryCount);
    if (state.unansweredCount)
        record.insert(u"unansweredCount"_s, *state.unansweredCount);
    QVariantMap data = SyncTransaction::decodeData(record.value(u"data"_s).toString());
    if (state.nextRetryAt)
        data.insert(sync_keys::nextRetryAt, QVariant::fromValue<qint64>(*state.nextRetryAt));
    if (state.lastFailureReason)
        data.insert(sync_keys::lastFailureReason, *state.lastFailureReason);
    record.insert(u"data"_s, SyncTransaction::encodeData(data));
    b->put(transaction.id, record);
    return true;
}

bool SyncQueue::removeIfUnchanged(const SyncTransaction &transaction)
{
    auto b = box();
    if (storedSyncId(b->get(transaction.id)) != transaction.syncId)
        return false;
    b->remove(transaction.id);
    return true;
}

int SyncQueue::removeIfUnchanged(const QList<SyncTransaction> &transactions)
{
    auto b = box();
    QStringList keys;
    for (const SyncTransaction &t : transactions) {
        if (storedSyncId(b->get(t.id)) == t.syncId && !keys.contains(t.id))
            keys.append(t.id);
    }
    b->removeAll(keys);
    return static_cast<int>(keys.size());
}

void SyncQueue::remove(const QString &id)
{
    box()->remove(id);
}

int SyncQueue::removeByBatchId(const QString &batchId)
{
    auto b = box();
    QStringList keys;
    const auto &entries = b->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        if (record.value(u"batchId"_s).toString() == batchId && !record.value(u"batchCommitted"_s).toBool())
            keys.append(it.key());
    }
    b->removeAll(keys);
    return static_cast<int>(keys.size());
}

namespace {
QString storedBatchKey(const QVariantMap &record)
{
    const QString token = record.value(u"batchToken"_s).toString();
    return token.isEmpty() ? record.value(u"batchId"_s).toString() : token;
}
} // namespace

int SyncQueue::removeByBatchToken(const QString &token)
{
    auto b = box();
    QStringList keys;
    const auto &entries = b->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (storedBatchKey(it.value().toMap()) == token)
            keys.append(it.key());
    }
    b->removeAll(keys);
    return static_cast<int>(keys.size());
}

int SyncQueue::markBatchCommitted(const QString &token)
{
    auto b = box();
    const qint64 committedAt = nextSequence();
    QMap<QString, QVariant> updated;
    const auto &entries = b->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QVariantMap record = it.value().toMap();
        // Members written already committed (a saga's, in its own commit) were queued at the
        // commit itself: the batch stands at them, and rewriting every one would double the
        // saga's writes.
        if (storedBatchKey(record) == token && !record.value(u"batchCommitted"_s).toBool()) {
            record.insert(u"batchCommitted"_s, true);
            record.insert(u"commitSequence"_s, QVariant::fromValue<qint64>(committedAt));
            updated.insert(it.key(), record);
        }
    }
    b->putAll(updated);
    return static_cast<int>(updated.size());
}

QSet<QString> SyncQueue::pendingDeleteIds(const QString &collection) const
{
    QSet<QString> ids;
    try {
        const auto &entries = box()->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QVariantMap record = it.value().toMap();
            const QString id = record.value(u"id"_s).toString();
            if (!id.isEmpty() && record.value(u"operation"_s).toString() == u"delete"_s
                && record.value(u"collection"_s).toString() == collection)
                ids.insert(id);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSyncQueue) << "pending deletes unreadable:" << e.what();
    }
    return ids;
}

} // namespace norvale
