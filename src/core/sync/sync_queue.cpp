#include "core/sync/sync_queue.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/parallel_slices.h"
#include "core/base/secure_random.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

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

bool SyncQueue::inOpenBatch(const QVariantMap &record)
{
    const bool inBatch =
        !record.value(u"batchToken"_s).toString().isEmpty() || !record.value(u"batchId"_s).toString().isEmpty();
    return inBatch && !record.value(u"batchCommitted"_s).toBool();
}

const QSet<QString> &SyncQueue::openBatchKeys() const
{
    const auto b = box();
    if (!m_openBatchKeys) {
        // Found once; the box's changes keep it true from then on.
        QSet<QString> keys;
        const auto &entries = b->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (inOpenBatch(it.value().toMap()))
                keys.insert(it.key());
        }
        m_openBatchKeys = std::move(keys);
    }
    return *m_openBatchKeys;
}

std::shared_ptr<Box> SyncQueue::box() const
{
    auto b = m_box();
    if (!b)
        throw AppError(u"the sync queue box is not open"_s);
    // The same address and a watched box still alive is the same box; checked without taking a
    // reference to it, which every record queued would pay for.
    if (m_watchedAt != b.get() || m_watched.expired()) {
        // Another box (reopened, or the first use): nothing seen before says anything about it.
        QObject::disconnect(m_watch);
        m_watched = b;
        m_watchedAt = b.get();
        m_decoded.clear();
        m_openBatchKeys.reset();
        m_byDocument.reset();
        m_points.reset();
        ++*m_revision;
        // A decoding kept for a record that changed or left is dropped at once, so the kept ones
        // never outgrow the queue and no listing has to look for the gone ones.
        m_watch = QObject::connect(b.get(), &Box::changed, [this](const BoxEvent &event) {
            ++*m_revision;
            m_decoded.remove(event.key);
            if (m_openBatchKeys) {
                if (!event.deleted && inOpenBatch(event.value.toMap()))
                    m_openBatchKeys->insert(event.key);
                else
                    m_openBatchKeys->remove(event.key);
            }
            if (m_byDocument) {
                // A put replaces the key's record, which may write another document.
                m_byDocument->drop(event.key);
                if (!event.deleted)
                    m_byDocument->add(event.key, event.value.toMap());
            }
            if (m_points) {
                m_points->drop(event.key);
                if (!event.deleted)
                    m_points->add(event.key, event.value.toMap());
            }
        });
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
        transaction.syncId = randomUuidText();
    if (transaction.sequence == 0)
        transaction.sequence = nextSequence();
    QByteArray encoded;
    const QVariantMap stored = transaction.toStored(encoded);
    box()->putEncoded(transaction.id, stored, encoded);
}

SyncQueue::Listing SyncQueue::list() const
{
    box();
    // Nothing changed since the last listing: it still holds, and copying it costs nothing.
    if (m_listedAt == *m_revision)
        return m_listing;
    Listing listing = adoptListing(buildListing(listingSource()));
    m_listing = listing;
    m_listedAt = *m_revision;
    return listing;
}

SyncQueue::ListingSource SyncQueue::listingSource() const
{
    const auto b = box();
    return ListingSource{b->snapshot(), &b->codec(), m_decoded, *m_revision};
}

SyncQueue::BuiltListing SyncQueue::buildListing(const ListingSource &source)
{
    BuiltListing built;
    built.revision = source.revision;
    const auto &entries = source.stored.entries;
    const auto &undecoded = source.stored.undecoded;
    struct Entry {
        const QString *key = nullptr;
        QVariant raw;        // as stored, for a record that can't be read
        QByteArray encoded;  // stored bytes not read yet (decoded below)
        QVariantMap stored;
        // The kept decoding, or the fresh one below; sorted and copied out once at the end.
        const SyncTransaction *record = nullptr;
        std::optional<SyncTransaction> fresh;
        QString error;
    };
    std::vector<Entry> all;
    all.reserve(static_cast<std::size_t>(entries.size() + undecoded.size()));
    // Both maps are in key order and never share a key: merged, the listing walks the keys in order.
    auto a = entries.cbegin();
    auto b = undecoded.cbegin();
    while (a != entries.cend() || b != undecoded.cend()) {
        Entry &entry = all.emplace_back();
        if (b == undecoded.cend() || (a != entries.cend() && a.key() < b.key())) {
            entry.key = &a.key();
            entry.raw = a.value();
            entry.stored = a.value().toMap();
            ++a;
        } else {
            entry.key = &b.key();
            entry.encoded = b.value();
            ++b;
        }
    }
    std::vector<Entry *> fresh;
    for (Entry &entry : all) {
        // A value read before shares its map with the kept decoding, so this compare is immediate.
        if (!entry.encoded.isNull())
            fresh.push_back(&entry);
        else if (const auto cached = source.decoded.constFind(*entry.key);
                 cached != source.decoded.cend() && cached->first == entry.stored)
            entry.record = &cached->second;
        else
            fresh.push_back(&entry);
    }
    // Records not decoded before are decoded on several threads.
    forEachSlice(fresh.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Entry &entry = *fresh[i];
            try {
                if (!entry.encoded.isNull()) {
                    entry.raw = entry.encoded;
                    const QVariant value = source.codec->decode(entry.encoded);
                    entry.raw = value;
                    entry.stored = value.toMap();
                    if (const auto cached = source.decoded.constFind(*entry.key);
                        cached != source.decoded.cend() && cached->first == entry.stored) {
                        entry.record = &cached->second;
                        continue;
                    }
                }
                entry.fresh = SyncTransaction::fromMap(entry.stored);
            } catch (const std::exception &e) {
                entry.error = QString::fromUtf8(e.what());
            }
        }
    }, kDecodeSlice);

    Listing &listing = built.listing;
    std::vector<Entry *> ordered;
    ordered.reserve(all.size());
    for (Entry &entry : all) {
        if (entry.fresh)
            entry.record = &*entry.fresh;
        if (!entry.record) {
            qCWarning(lcSyncQueue) << "undecodable queue record" << *entry.key << entry.error;
            listing.undecodable.append({*entry.key, entry.raw});
            continue;
        }
        ordered.push_back(&entry);
    }

    // A committed batch is one unit placed at its commit: whatever its members depend on was
    // queued before that, and two batches that touch the same documents in opposite orders still
    // have one order between them. Within the batch its members keep their own order.
    struct BatchPlace {
        qint64 committedAt = 0;
        qint64 firstRecord = std::numeric_limits<qint64>::max();
        qint64 at() const { return committedAt != 0 ? committedAt : firstRecord; }
    };
    QHash<QString, BatchPlace> batches;
    for (const Entry *entry : ordered) {
        const SyncTransaction &t = *entry->record;
        if (!t.batchCommitted || !t.batchKey())
            continue;
        BatchPlace &place = batches[*t.batchKey()];
        place.committedAt = std::max(place.committedAt, t.commitSequence);
        place.firstRecord = std::min(place.firstRecord, t.sequence);
    }
    // Sorted as pointers with their places worked out once: the records themselves are large.
    std::vector<std::pair<std::pair<qint64, qint64>, Entry *>> places;
    places.reserve(ordered.size());
    for (Entry *entry : ordered) {
        const SyncTransaction &t = *entry->record;
        const qint64 position = t.batchCommitted && t.batchKey() ? batches.value(*t.batchKey()).at() : t.sequence;
        places.push_back({{position, t.sequence}, entry});
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    listing.records.reserve(static_cast<qsizetype>(places.size()));
    for (const auto &[place, entry] : places)
        listing.records.append(*entry->record);

    built.decoded = source.decoded;
    for (Entry *entry : fresh) {
        if (entry->fresh)
            built.decoded.insert(*entry->key, {std::move(entry->stored), std::move(*entry->fresh)});
    }
    return built;
}

SyncQueue::Listing SyncQueue::adoptListing(BuiltListing built) const
{
    const auto b = box();
    // After changes made while the listing was built, the decodings of records gone since are
    // dropped. One whose record changed since is kept but never used: it no longer matches its
    // stored map, and is replaced at the next listing.
    if (built.revision != *m_revision)
        built.decoded.removeIf([&b](const auto &entry) { return !b->containsKey(entry.key()); });
    m_decoded = std::move(built.decoded);
    return std::move(built.listing);
}

SyncQueue::Listing SyncQueue::takeListing()
{
    Listing listing = list();
    m_listing = {};
    m_listedAt.reset();
    return listing;
}

QList<SyncTransaction> SyncQueue::uncommittedBatchRecords() const
{
    QList<SyncTransaction> found;
    const auto b = box();
    for (const QString &key : openBatchKeys()) {
        try {
            found.append(SyncTransaction::fromMap(b->get(key).toMap()));
        } catch (const AppError &) {
            // An undecodable record is moved aside by the next listing.
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const SyncTransaction &x, const SyncTransaction &y) {
        return std::pair(x.sequence, x.id) < std::pair(y.sequence, y.id);
    });
    return found;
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
    return removeKeptWrites(transactions, true);
}

int SyncQueue::removeSent(const QList<SyncTransaction> &transactions)
{
    return removeKeptWrites(transactions, false);
}

int SyncQueue::removeKeptWrites(const QList<SyncTransaction> &transactions, bool waitForDisk)
{
    auto b = box();
    QStringList keys;
    for (const SyncTransaction &t : transactions) {
        if (storedSyncId(b->get(t.id)) == t.syncId && !keys.contains(t.id))
            keys.append(t.id);
    }
    if (waitForDisk)
        b->removeAll(keys);
    else
        b->removeAllLazily(keys);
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
    // Only records of batches still open can need it: a saga's members are written committed
    // already, and a long queue is not walked at every sale's commit for them.
    for (const QString &key : openBatchKeys()) {
        QVariantMap record = b->get(key).toMap();
        if (storedBatchKey(record) == token) {
            record.insert(u"batchCommitted"_s, true);
            record.insert(u"commitSequence"_s, QVariant::fromValue<qint64>(committedAt));
            updated.insert(key, record);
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

QString SyncQueue::storedDocumentKey(const QVariantMap &record)
{
    const QString documentId = record.value(u"documentId"_s).toString();
    return record.value(u"shopId"_s).toString() + u'/' + record.value(u"collection"_s).toString() + u'/'
           + (documentId.isEmpty() ? record.value(u"id"_s).toString() : documentId);
}

void SyncQueue::DocumentIndex::add(const QString &key, const QVariantMap &record)
{
    const QString document = storedDocumentKey(record);
    documentOfKey.insert(key, document);
    ++recordsOfDocument[document];
}

void SyncQueue::DocumentIndex::drop(const QString &key)
{
    const auto held = documentOfKey.constFind(key);
    if (held == documentOfKey.cend())
        return;
    const auto count = recordsOfDocument.find(*held);
    if (count != recordsOfDocument.end() && --*count <= 0)
        recordsOfDocument.erase(count);
    documentOfKey.erase(held);
}

const SyncQueue::DocumentIndex &SyncQueue::documentIndex() const
{
    const auto b = box();
    if (!m_byDocument) {
        // Made once from the top-level fields, without decoding any record's data; the box's
        // changes keep it true from then on.
        DocumentIndex index;
        const auto &entries = b->entries();
        index.documentOfKey.reserve(entries.size());
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            index.add(it.key(), it.value().toMap());
        m_byDocument = std::move(index);
    }
    return *m_byDocument;
}

bool SyncQueue::hasPendingForDocument(const QString &shopId, const QString &collection, const QString &documentId) const
{
    return documentIndex().recordsOfDocument.contains(shopId + u'/' + collection + u'/' + documentId);
}

void SyncQueue::PointsIndex::add(const QString &key, const QVariantMap &record)
{
    if (record.value(u"collection"_s).toString() != kLoyaltyAccountsCollection)
        return;
    QVariantMap data;
    try {
        data = SyncTransaction::decodeData(record.value(u"data"_s).toString());
    } catch (const std::exception &e) {
        qCWarning(lcSyncQueue) << "loyalty record" << key << "unreadable:" << e.what();
        return;
    }
    const QVariantMap marker = data.value(kPointsField).toMap();
    if (marker.value(u"@type"_s).toString() != u"FieldValue.increment"_s)
        return;
    const qint64 by = qRound64(marker.value(u"value"_s).toDouble());
    if (by == 0)
        return;
    const PendingPoints change = by > 0 ? PendingPoints{by, 0} : PendingPoints{0, -by};
    const QString account = storedDocumentKey(record);
    ofKey.insert(key, {account, change});
    PendingPoints &sum = ofAccount[account];
    sum.earned += change.earned;
    sum.redeemed += change.redeemed;
}

void SyncQueue::PointsIndex::drop(const QString &key)
{
    const auto held = ofKey.constFind(key);
    if (held == ofKey.cend())
        return;
    const auto sum = ofAccount.find(held->first);
    if (sum != ofAccount.end()) {
        sum->earned -= held->second.earned;
        sum->redeemed -= held->second.redeemed;
        if (sum->earned == 0 && sum->redeemed == 0)
            ofAccount.erase(sum);
    }
    ofKey.erase(held);
}

const SyncQueue::PointsIndex &SyncQueue::pointsIndex() const
{
    const auto b = box();
    if (!m_points) {
        PointsIndex index;
        const auto &entries = b->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            index.add(it.key(), it.value().toMap());
        m_points = std::move(index);
    }
    return *m_points;
}

SyncQueue::PendingPoints SyncQueue::pendingPoints(const QString &shopId, const QString &accountId) const
{
    return pointsIndex().ofAccount.value(shopId + u'/' + kLoyaltyAccountsCollection + u'/' + accountId);
}

} // namespace norvale
