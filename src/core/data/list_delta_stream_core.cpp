/*
 * Keeps a local box in step with a cloud query and has the box's list delivered to listeners.
 * start() queues a first read of the box and then a coroutine that decides whether documents must
 * be fetched, pages them in, and opens the live query. Live snapshots pass through a gate that
 * lets one merge run at a time. The fill and the merges share m_versions, so a document the fill
 * saved is not merged again at the same version. The coroutines can outlive the stream, so they
 * hold a QPointer and test it after a wait before touching members.
 */
#include "core/data/list_delta_stream_core.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/data/box_debouncer.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDeltaStream, "norvale.data.delta")

namespace norvale {

ListDeltaStreamCore::ListDeltaStreamCore(DeltaStreamContext context, DeltaStreamConfig config, bool singleListener)
    : DeltaStreamBase(singleListener), m_context(context), m_config(std::move(config))
{
    // These checks must precede the debouncer below, which is built from the dereferenced clock
    // and store.
    if (!m_context.database || !m_context.localStorage || !m_context.clock)
        throw AppError(u"a delta stream needs a cloud database, a local store and a clock"_s);
    // Later code dereferences m_config.query without testing it again, so a stream never exists
    // without one.
    if (!m_config.query)
        throw AppError(u"a delta stream needs a cloud query"_s);
    // Box changes are the one cause that passes compare as true, so only they can be delivered as
    // changes against the previous list; first emissions and new listeners get the list whole.
    m_box = std::make_unique<BoxDebouncer>(localStorage(), m_config.boxName, *m_context.clock,
                                           std::chrono::milliseconds(delta_streams::kLiveDebounceMs),
                                           [this] { emitLocalLogged("box change", true); }, this);
}

ListDeltaStreamCore::~ListDeltaStreamCore()
{
    // Both are released by hand because m_box is declared before m_deliveredOther, which its
    // callback uses: default member destruction would end that flag's life while the debouncer
    // still existed.
    m_live.reset();
    m_box.reset();
}

LocalStorageService &ListDeltaStreamCore::localStorage() const
{
    // A service named in the config wins over the context's, so box access has to go through here
    // to reach the same store as the watch.
    return m_config.localStorageService ? *m_config.localStorageService : *m_context.localStorage;
}

void ListDeltaStreamCore::removeBoxEntriesOf(const QStringList &ids,
                                             const std::function<std::optional<QString>(const QString &key)> &idOfKey)
{
    const std::shared_ptr<Box> box = localStorage().box(m_config.boxName);
    QStringList keys;
    if (idOfKey) {
        // With idOfKey the whole box is walked once, and the set keeps each key's lookup cheap
        // however many ids are gone.
        const QSet<QString> gone(ids.cbegin(), ids.cend());
        for (const QString &key : box->keys()) {
            if (const std::optional<QString> id = idOfKey(key); id && gone.contains(*id))
                keys.append(key);
        }
    } else {
        for (const QString &id : ids) {
            // For shop "s1" and id "42" the key "s1_42" is tried first and "42" only if that is
            // absent, so at most one key is removed per id. Without a shop id only the plain key
            // is tried.
            const QString shopKey = m_config.shopId + u'_' + id;
            if (!m_config.shopId.isEmpty() && box->containsKey(shopKey))
                keys.append(shopKey);
            else if (box->containsKey(id))
                keys.append(id);
        }
    }
    if (keys.isEmpty())
        return;
    qCInfo(lcDeltaStream) << m_config.label << "removes" << keys.size() << "records deleted in the cloud";
    box->removeAll(keys);
}

bool ListDeltaStreamCore::isWatchingBox() const
{
    return m_box && m_box->isWatching();
}

void ListDeltaStreamCore::start()
{
    // The watch starts before the queued first read, so a write that lands between the two is
    // already being listened for.
    m_box->start();
    // Both from the event loop: whoever listens right after creating the stream gets the first
    // list, and a cloud that answers at once can't deliver the fill before anyone listens.
    QMetaObject::invokeMethod(this, [this] { emitFirst(); }, Qt::QueuedConnection);
    // Queued after emitFirst(), and Qt runs events of equal priority in posting order, so the fill
    // finds the first read's count in m_localRead.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(fillAndListen(), u"delta stream fill "_s + m_config.label); },
        Qt::QueuedConnection);
}

void ListDeltaStreamCore::emitLocalLogged(const char *why, bool compare)
{
    if (isClosed())
        return;
    // Taken at every read of the box, so the keys always name what changed since the last one.
    std::optional<QSet<QString>> keys = m_box->takeChangedKeys();
    // The flag is consumed only when compare is true: a whole emission for a new listener leaves
    // it set, and the next box change is then still delivered whole.
    if (!compare || std::exchange(m_deliveredOther, false))
        keys.reset();
    try {
        emitLocal(keys);
    } catch (const std::exception &e) {
        qCWarning(lcDeltaStream) << m_config.label << "local read for" << why << "failed:" << e.what();
    }
}

quint64 ListDeltaStreamCore::changesBeforeRead() const
{
    return m_box->changesHeard();
}

void ListDeltaStreamCore::noteLocalRead(quint64 mark, int count)
{
    // The mark dates from before the read. If it was 5 and a write was heard during the read, the
    // watch stands at 6, the two no longer match, and fillAndListen() counts again.
    m_localRead = LocalRead{count, mark};
}

void ListDeltaStreamCore::emitFirst()
{
    emitLocalLogged("first emission");
    // Set even when the read failed, since the error is only logged. Until then a new listener
    // triggers no read of its own, because the queued first emission will serve it.
    m_firstEmissionDone = true;
}

void ListDeltaStreamCore::onFirstListener()
{
    const bool wasPaused = std::exchange(m_paused, false);
    if (wasPaused) {
        // A view that comes back must see later changes too, not only the list it gets now.
        m_box->start();
        // If the fill is still running, fillAndListen() starts the live query when it ends, as
        // m_paused is now false.
        if (m_fillDone)
            startLive();
    }
    if (m_firstEmissionDone)
        emitLocalLogged("new listener");
}

void ListDeltaStreamCore::onLastListenerLeft()
{
    m_paused = true;
    m_box->stop();
    // A stopped watch hears no writes, so an unchanged mark would no longer prove that the count
    // is current. A running fill is not stopped here; it finishes and then sees m_paused.
    m_localRead.reset();
    stopLive();
}

void ListDeltaStreamCore::onClose()
{
    m_box->stop();
    m_localRead.reset();
    stopLive();
    m_held.reset();
}

QCoro::Task<void> ListDeltaStreamCore::fillAndListen()
{
    QPointer<ListDeltaStreamCore> self(this);
    if (isClosed())
        co_return;
    int local = 0;
    qint64 held = 0;
    try {
        // The first emission has just read the box whole: while the watch has heard no write
        // since, that list's size is the count, and a long list is not decoded twice on opening.
        if (m_localRead && m_box->isWatching() && m_localRead->changesHeard == m_box->changesHeard())
            local = m_localRead->count;
        else
            local = localCount();
        held = heldCount();
    } catch (const std::exception &e) {
        // Without the local list there is nothing to merge into; the stream stays local-only.
        qCWarning(lcDeltaStream) << m_config.label << "local read before the fill failed:" << e.what();
        // m_fillDone stays false on this path, which also keeps onFirstListener() from starting
        // the live query later.
        co_return;
    }

    // An empty list alone does not force a fill: with 0 listed items but 3 held ones, such as
    // soft-deleted entries, it takes fillWhenListEmpty, or a higher cloud count below.
    bool fill = local == 0 && (held == 0 || m_config.fillWhenListEmpty);
    std::optional<qint64> remoteCount;
    if (!fill && m_config.fillWholeQuery) {
        try {
            const CloudQuery query = *m_config.query;
            const qint64 remote = co_await m_context.database->count(query);
            if (!self)
                co_return;
            // The box is counted again after the wait, since it may have changed meanwhile. With
            // 118 held and 120 in the cloud the fill runs, and the 120 goes along so that paging
            // can stop once the box has caught up.
            if (heldCount() < remote) {
                fill = true;
                remoteCount = remote;
            } else if (m_config.onWhole) {
                m_config.onWhole();
            }
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            qCInfo(lcDeltaStream) << m_config.label << "count failed; the box is taken as complete:" << e.what();
        }
    }

    if (fill) {
        try {
            // Whether the box was empty is fixed before the first page and holds for the whole
            // fill, although the box gains items with each page.
            co_await fillFromCloud(local == 0, remoteCount);
        } catch (const std::exception &e) {
            if (self)
                qCInfo(lcDeltaStream) << m_config.label << "fill from the cloud failed:" << e.what();
        }
        if (!self)
            co_return;
        try {
            if (!isClosed())
                fetchEnded();
        } catch (const std::exception &e) {
            if (self)
                qCInfo(lcDeltaStream) << m_config.label << "delivery of the fetched list failed:" << e.what();
        }
        if (!self)
            co_return;
    }
    // Set after a failed fill too, so the live query still starts. With no listener present the
    // flag is only recorded, and onFirstListener() acts on it.
    m_fillDone = true;
    if (!isClosed() && !m_paused)
        startLive();
}

bool ListDeltaStreamCore::isComplete(qint64 remoteCount)
{
    // At least, not exactly: the box can hold entries the cloud did not count.
    return heldCount() >= remoteCount;
}

qint64 ListDeltaStreamCore::heldCount()
{
    // The cloud counts every document, so the box is counted whole for the shop: the listing
    // leaves out soft-deleted entries, and comparing it would re-read the collection at every start.
    const std::shared_ptr<Box> box = localStorage().box(m_config.boxName);
    qint64 held = 0;
    if (m_config.shopId.isEmpty()) {
        held = box->size();
    } else {
        // The underscore is part of the prefix, so shop "s1" counts "s1_42" but not "s10_42".
        const QString prefix = m_config.shopId + u'_';
        for (const QString &key : box->keys())
            held += key.startsWith(prefix) ? 1 : 0;
    }
    const qint64 pending = m_config.collectionName.isEmpty()
                               ? 0
                               : delta_streams::pendingDeleteIds(localStorage(), m_config.collectionName).size();
    const qint64 skipped =
        localStorage().box(QString::fromUtf16(delta_streams::kSkippedDocumentsBox))->get(skippedKey()).toList().size();
    // With 40 entries, 2 pending deletes and 1 skipped document the result is 43, which matches a
    // cloud count of 43. Leaving out either extra term would make a full box look short and fill
    // it again.
    return held + pending + skipped;
}

QString ListDeltaStreamCore::skippedKey() const
{
    // The query's filters and limit are not in the key, so streams over the same box, shop and
    // collection share one list of skipped documents.
    return m_config.boxName + u'|' + m_config.shopId + u'|' + m_config.query->collectionPath().toString();
}

void ListDeltaStreamCore::rememberSkipped(const QList<DocumentSnapshot> &docs)
{
    // A document no reader understands is left out of the box as well, and counted as held.
    const QList<DocumentSnapshot> kept = delta_streams::filterGhostDocs(docs, m_config.ghostFilter);
    QSet<QString> keptPaths;
    for (const DocumentSnapshot &doc : kept) {
        const QString path = doc.path().toString();
        if (!delta_streams::isRememberedUnreadable(localStorage(), path))
            keptPaths.insert(path);
    }
    // A document that later got data leaves the list; one newly without data joins it.
    const std::shared_ptr<Box> box = localStorage().box(QString::fromUtf16(delta_streams::kSkippedDocumentsBox));
    // Only documents in this page change the list. With a and b stored, and a page holding a
    // readable b and a left-out c, the result is a and c: b leaves, c joins, and a stays because
    // the page says nothing about it.
    const QVariantList before = box->get(skippedKey()).toList();
    QStringList skipped;
    for (const QVariant &path : before) {
        if (!keptPaths.contains(path.toString()))
            skipped.append(path.toString());
    }
    for (const DocumentSnapshot &doc : docs) {
        const QString path = doc.path().toString();
        if (!keptPaths.contains(path) && !skipped.contains(path))
            skipped.append(path);
    }
    QVariantList stored;
    for (const QString &path : skipped)
        stored.append(path);
    // Surviving paths keep their order, so an unchanged list compares equal and costs no write.
    if (stored != before)
        box->put(skippedKey(), stored);
}

QCoro::Task<void> ListDeltaStreamCore::fillFromCloud(bool boxWasEmpty, std::optional<qint64> remoteCount)
{
    QPointer<ListDeltaStreamCore> self(this);
    const CloudQuery base = *m_config.query;
    // A limit of zero or less turns paging off: one request fetches the whole query.
    if (m_config.bootstrapLimit <= 0) {
        const QuerySnapshot all = co_await m_context.database->get(base);
        if (!self || isClosed())
            co_return;
        co_await saveFetchedPage(all.docs(), boxWasEmpty);
        if (self) {
            // Versions are noted only after the save. If the save throws, they stay unknown and
            // the live query can still bring the same documents in.
            rememberVersions(all.docs());
            rememberSkipped(all.docs());
            if (m_config.onWhole)
                m_config.onWhole();
        }
        co_return;
    }

    const std::optional<int> callerLimit = base.limitCount();
    qint64 fetched = 0;
    std::optional<DocumentSnapshot> last;
    int pageSize = m_config.bootstrapLimit;
    for (;;) {
        int want = pageSize;
        // A limit in the caller's own query caps the total. With a limit of 250, pages starting at
        // 100 and fillPageLimit 400, the requests ask for 100 and then 150, and the third round
        // wants 0 and ends.
        if (callerLimit)
            want = static_cast<int>(std::min<qint64>(want, *callerLimit - fetched));
        if (want <= 0) {
            if (m_config.onWhole)
                m_config.onWhole();
            break;
        }
        CloudQuery page = base.limit(want);
        // Each page is built afresh from base, so cursors do not pile up; the next page begins
        // after the last document of the previous one.
        if (last)
            page = page.startAfter(last->path(), last->data().value_or(QVariantMap()));
        const QuerySnapshot snapshot = co_await m_context.database->get(page);
        if (!self || isClosed())
            co_return;
        co_await saveFetchedPage(snapshot.docs(), boxWasEmpty);
        if (!self || isClosed())
            co_return;
        rememberVersions(snapshot.docs());
        rememberSkipped(snapshot.docs());
        fetched += snapshot.size();
        qCDebug(lcDeltaStream) << m_config.label << "filled" << fetched << "documents";
        // A page shorter than asked for is the last one. Since want is at least 1, an empty page
        // also counts as short, so last() below is never called on an empty list.
        const bool reachedEnd = snapshot.size() < want || (remoteCount && isComplete(*remoteCount));
        if (reachedEnd && m_config.onWhole)
            m_config.onWhole();
        // Without fillWholeQuery one page is all that is fetched, and onWhole is told only if that
        // page reached the end.
        if (reachedEnd || !m_config.fillWholeQuery)
            break;
        last = snapshot.docs().last();
        // Pages double up to fillPageLimit, for example 100, 200, 400, 400. The outer max keeps
        // the size from shrinking when fillPageLimit is below bootstrapLimit.
        pageSize = std::max(pageSize, std::min(pageSize * 2, m_config.fillPageLimit));
    }
}

void ListDeltaStreamCore::startLive()
{
    // Both the end of the fill and a returning listener may call this; the test keeps it to one
    // live query.
    if (m_live || isClosed())
        return;
    const CloudQuery query = *m_config.query;
    QPointer<ListDeltaStreamCore> self(this);
    // The callbacks hold a QPointer, not this, so one that fires after the stream is gone does
    // nothing.
    m_live = m_context.database->listen(
        query,
        [self](const QuerySnapshot &snapshot) {
            if (self)
                self->onLiveSnapshot(snapshot);
        },
        [self](const CloudError &error) {
            if (self)
                qCInfo(lcDeltaStream) << self->m_config.label << "live query error:" << error.what();
        });
}

void ListDeltaStreamCore::stopLive()
{
    if (!m_live)
        return;
    m_live->remove();
    m_live.reset();
}

void ListDeltaStreamCore::onLiveSnapshot(const QuerySnapshot &snapshot)
{
    // A cache answer without pending writes says nothing the box doesn't know already.
    if (snapshot.metadata().fromCache && !snapshot.metadata().hasPendingWrites)
        return;
    if (m_merging) {
        // Each snapshot is the query's whole current result: the newest replaces a waiting one.
        m_held = snapshot;
        return;
    }
    startDetached(runMerges(snapshot), u"delta stream merge "_s + m_config.label);
}

QCoro::Task<void> ListDeltaStreamCore::runMerges(QuerySnapshot snapshot)
{
    QPointer<ListDeltaStreamCore> self(this);
    // Set before the first wait, so a snapshot that arrives during a merge goes to m_held and does
    // not start a second merge over the same box.
    m_merging = true;
    m_held.reset();
    std::optional<QuerySnapshot> next = std::move(snapshot);
    // Until no snapshot waits: one that came during the last merge is the newest state and is
    // merged now, not left for a later snapshot that may never come.
    while (next && !isClosed()) {
        const QList<DocumentChange> changes = next->docChanges();
        const QList<DocumentSnapshot> changed = changedSinceLastMerge(changes);
        next.reset();
        try {
            const QList<DocumentSnapshot> deleted = co_await deletedSinceLastMerge(changes);
            if (!self)
                co_return;
            if (!deleted.isEmpty() && !isClosed()) {
                removeLocalDocuments(deleted);
                // The version is forgotten with the record; otherwise a document created again
                // with the same version would be taken as already merged.
                for (const DocumentSnapshot &doc : deleted)
                    m_versions.remove(doc.path().toString());
            }
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            qCWarning(lcDeltaStream) << m_config.label << "removal of deleted documents failed:" << e.what();
        }
        // Removal and merge have separate try blocks, so a failed removal does not hold back the
        // changed documents.
        if (!changed.isEmpty()) {
            try {
                co_await mergeLiveDocuments(changed);
                if (!self)
                    co_return;
                // Only a merge that succeeded records versions, so documents of a failed one are
                // not skipped when reported again.
                rememberVersions(changed);
            } catch (const std::exception &e) {
                if (!self)
                    co_return;
                qCWarning(lcDeltaStream) << m_config.label << "merge failed:" << e.what();
            }
        }
        next = std::exchange(m_held, std::nullopt);
    }
    m_merging = false;
}

QList<DocumentSnapshot> ListDeltaStreamCore::changedSinceLastMerge(const QList<DocumentChange> &changes) const
{
    // Only what the snapshot says changed is looked at, so one remote change costs the same in a
    // collection of any size. Removals are deletedSinceLastMerge's.
    QList<DocumentSnapshot> changed;
    for (const DocumentChange &change : changes) {
        if (change.type == DocumentChange::Type::Removed)
            continue;
        const DocumentSnapshot &doc = change.document;
        const QString version = doc.version();
        // A path saved at version 7 is skipped when reported with 7 and passed on with 8. An
        // unknown path yields an empty string, which differs from a real version, and a document
        // without a version is always passed on.
        if (version.isEmpty() || m_versions.value(doc.path().toString()) != version)
            changed.append(doc);
    }
    return changed;
}

QCoro::Task<QList<DocumentSnapshot>> ListDeltaStreamCore::deletedSinceLastMerge(QList<DocumentChange> changes)
{
    QList<DocumentSnapshot> deleted;
    QList<DocumentSnapshot> removed;
    for (const DocumentChange &change : changes) {
        if (change.type == DocumentChange::Type::Removed)
            removed.append(change.document);
    }
    if (removed.isEmpty())
        co_return deleted;
    QPointer<ListDeltaStreamCore> self(this);
    // A document with unsent local changes is kept even though the query dropped it. Without a
    // collection name nothing can be looked up, so none is held back.
    const QSet<QString> unsent = m_config.collectionName.isEmpty()
                                     ? QSet<QString>()
                                     : delta_streams::unsentDocumentIds(localStorage(), m_config.collectionName);
    CloudDatabase *database = m_context.database;
    for (const DocumentSnapshot &doc : removed) {
        if (unsent.contains(doc.id()))
            continue;
        // A document that only stopped matching the query (its filter field changed) is still
        // there: only one the cloud no longer holds was deleted.
        const CloudPath path = doc.path();
        // One request per removed document, made in turn. If one throws, the whole result is lost
        // and runMerges() removes nothing for this snapshot, so a failed lookup is not taken for a
        // deletion.
        const DocumentSnapshot now = co_await database->get(path);
        if (!self)
            co_return deleted;
        if (!now.exists())
            deleted.append(doc);
    }
    co_return deleted;
}

void ListDeltaStreamCore::rememberVersions(const QList<DocumentSnapshot> &docs)
{
    for (const DocumentSnapshot &doc : docs) {
        // Empty versions are not stored, as they could not tell a changed document from an
        // unchanged one.
        if (!doc.version().isEmpty())
            m_versions.insert(doc.path().toString(), doc.version());
    }
}

} // namespace norvale
