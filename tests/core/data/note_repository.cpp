/*
 * Keeps notes in a local box, hands the matching cloud change to the base class, and turns stored
 * maps and cloud documents back into notes. Local writes pass a callback that changes the box,
 * while the base class deals with the queue. The watch methods work the other way: remote notes
 * from the stream go to mergeRemote(), which writes the box directly and queues nothing. Both ways
 * build the same key, so they meet on the same entries.
 */
#include "note_repository.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale::test {

QVariantMap Note::toMap() const
{
    return {{u"id"_s, id},
            {u"title"_s, title},
            {u"body"_s, body},
            {u"pinned"_s, pinned},
            {u"updatedAt"_s, QVariant::fromValue(updatedAt)}};
}

// An empty title is accepted; a missing title key is not. A missing body, pinned or updatedAt
// becomes an empty string, false or a default Timestamp.
Note Note::fromMap(const QVariantMap &map)
{
    if (map.value(u"id"_s).toString().isEmpty() || !map.contains(u"title"_s))
        throw FormatError(u"a note needs an id and a title"_s);
    Note note;
    note.id = map.value(u"id"_s).toString();
    note.title = map.value(u"title"_s).toString();
    note.body = map.value(u"body"_s).toString();
    note.pinned = map.value(u"pinned"_s).toBool();
    note.updatedAt = map.value(u"updatedAt"_s).value<Timestamp>();
    return note;
}

QVariantMap Note::toFirestore() const
{
    QVariantMap map = toMap();
    map.remove(u"id"_s);
    return map;
}

Note Note::fromFirestore(const DocumentSnapshot &snapshot)
{
    // A document without data leaves a map holding just the id, so fromMap() rejects it for the
    // missing title.
    QVariantMap map = snapshot.data().value_or(QVariantMap());
    map.insert(u"id"_s, snapshot.id());
    return fromMap(map);
}

NoteRepository::NoteRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                               std::shared_ptr<Box> box, CloudAuth *auth, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_box(std::move(box))
{
}

void NoteRepository::save(const QString &shopId, const Note &note)
{
    localFirstAdd(kCollection, note.toFirestore(), note.id, [&] { m_box->put(key(shopId, note.id), note.toMap()); }, shopId);
}

void NoteRepository::rename(const QString &shopId, const QString &noteId, const QString &title)
{
    // The box entry is replaced as a whole, so the full note is needed even though the title alone
    // is new. The fresh updatedAt is what lets mergeRemote() hold this change against an older
    // remote copy.
    std::optional<Note> note = find(shopId, noteId);
    if (!note)
        throw AppError(u"لا توجد ملاحظة بهذا المعرف"_s);
    note->title = title;
    note->updatedAt = clock().now();
    const QVariantMap change{{u"title"_s, title}, {u"updatedAt"_s, QVariant::fromValue(note->updatedAt)}};
    localFirstUpdate(kCollection, change, noteId, [&] { m_box->put(key(shopId, noteId), note->toMap()); }, shopId);
}

void NoteRepository::remove(const QString &shopId, const QString &noteId)
{
    const QVariantMap data{{u"id"_s, noteId}};
    localFirstDelete(kCollection, data, noteId, [&] { m_box->remove(key(shopId, noteId)); }, shopId);
}

std::optional<Note> NoteRepository::find(const QString &shopId, const QString &noteId) const
{
    // Unlike in all(), a damaged entry is not skipped here: fromMap() throws to the caller.
    const QVariant stored = m_box->get(key(shopId, noteId));
    if (!stored.isValid())
        return std::nullopt;
    return Note::fromMap(stored.toMap());
}

QList<Note> NoteRepository::all(const QString &shopId) const
{
    QList<Note> notes;
    const QString prefix = shopId + u'_';
    const auto &entries = m_box->entries();
    // Keys are sorted, so the entries with this prefix lie together and the loop can stop at the
    // first key without it. The underscore keeps owner1 from also matching owner10_n1.
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        try {
            notes.append(Note::fromMap(it.value().toMap()));
        } catch (const AppError &) {
            continue;  // a damaged entry is left out of the listing, not fatal to it
        }
    }
    // A pinned "Z" comes before an unpinned "A"; notes with equal pinning and title stay in key
    // order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) {
        return a.pinned != b.pinned ? a.pinned : a.title < b.title;
    });
    return notes;
}

void NoteRepository::mergeRemote(const QString &shopId, const QList<Note> &remote, const QList<Note> &local) const
{
    QHash<QString, Note> byId;
    for (const Note &note : local)
        byId.insert(note.id, note);
    QMap<QString, QVariant> writes;
    for (const Note &note : remote) {
        const auto mine = byId.constFind(note.id);
        // With a local change at 10:05, a remote copy from 10:00 is skipped. On equal times with
        // different content the remote copy is written.
        if (mine != byId.cend() && (*mine == note || note.updatedAt < mine->updatedAt))
            continue;
        writes.insert(key(shopId, note.id), note.toMap());
    }
    if (!writes.isEmpty())
        m_box->putAll(writes);
}

std::shared_ptr<ListDeltaStream<Note>> NoteRepository::watchAll(const QString &shopId) const
{
    DeltaStreamArgs<Note> args;
    args.label = kCollection + u'_' + shopId;
    args.boxName = kBox;
    args.query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}));
    args.collectionName = kCollection;
    args.fromDoc = &Note::fromFirestore;
    // The callbacks keep a raw this, so the repository must outlive the stream; shopId is copied.
    args.loadLocal = [this, shopId] { return all(shopId); };
    args.saveLocal = [this, shopId](QList<Note> remote, QList<Note> local) -> QCoro::Task<void> {
        mergeRemote(shopId, remote, local);
        co_return;
    };
    args.idOf = [](const Note &note) { return note.id; };
    return deltaStream(std::move(args));
}

std::shared_ptr<DocDeltaStream<Note>> NoteRepository::watchOne(const QString &shopId, const QString &noteId) const
{
    DocDeltaStreamArgs<Note> args;
    args.documentPath = CloudPath::fromSegments({u"shops"_s, shopId, kCollection, noteId});
    args.boxName = kBox;
    args.fromDoc = &Note::fromFirestore;
    args.loadLocal = [this, shopId, noteId] { return find(shopId, noteId); };
    args.saveLocal = [this, shopId](Note remote, std::optional<Note> local) -> QCoro::Task<void> {
        // With no local note this list stays empty, and the remote note is then written whatever
        // its time.
        QList<Note> locals;
        if (local)
            locals.append(*local);
        const QList<Note> remotes{remote};
        mergeRemote(shopId, remotes, locals);
        co_return;
    };
    return docDeltaStream(std::move(args));
}

} // namespace norvale::test
