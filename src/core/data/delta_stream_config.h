#pragma once

#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace norvale {

class Clock;
class CloudDatabase;
class LocalStorageService;

// The handles a delta stream works with; a repository hands in its own.
struct DeltaStreamContext {
    CloudDatabase *database = nullptr;
    LocalStorageService *localStorage = nullptr;
    Clock *clock = nullptr;
};

// The untyped settings of a list delta stream.
struct DeltaStreamConfig {
    // The stream's name in log lines, such as "products_<shopId>"; it changes no behaviour.
    QString label;
    // The local box whose changes re-emit the list.
    QString boxName;
    // The cloud query of the collection, with the caller's filters, order and limit.
    std::optional<CloudQuery> query;
    // The page size of the fill from the cloud; 0 or less reads the whole query at once.
    int bootstrapLimit = 50;
    // When larger than bootstrapLimit, the pages after the first double up to this size: the
    // first page shows at once, and a long fill asks the cloud fewer, larger pages (a server that
    // seeks its cursor afresh for every page answers a page of a thousand nearly as fast as one of
    // a hundred).
    int fillPageLimit = 0;
    // When set, the fill pages on until the box holds the whole query (and an incomplete box is
    // detected by the server's count); when not, it reads one page into an empty box and stops.
    bool fillWholeQuery = true;
    // When set, the fill runs whenever the caller's list is empty, whatever else the box holds: a
    // list that shows one kind of the box's records (one type of several) is filled even though
    // records of the other kinds are there.
    bool fillWhenListEmpty = false;
    // The queue's collection name whose pending deletes count as present in the completeness test.
    QString collectionName;
    // The shop whose entries of the box ("<shopId>_..." keys) the completeness test counts; empty
    // counts every entry of the box.
    QString shopId;
    // Whether a live merge hands saveLocal the current local items. A caller whose saveLocal does
    // not read them says so, and a merge then costs only the changed documents instead of a read
    // of the whole box.
    bool mergeReadsLocal = true;
    // Leave out documents and local items whose id has the UUID shape.
    bool ghostFilter = false;
    // Kept for callers that name their change-time field; no query of the list stream uses it.
    QString timestampField = QStringLiteral("updatedAt");
    // The local store to watch and to ask for pending deletes; the repository's when null.
    LocalStorageService *localStorageService = nullptr;
    // Called each time the box is known to hold the whole query: a fill paged to the query's end,
    // or the server's count found nothing missing. Never after a fill or count that failed, so a
    // caller can take the box as the whole collection from then on.
    std::function<void()> onWhole;
};

namespace delta_streams {

inline constexpr int kLiveDebounceMs = 150;

// Drops documents without data or with an empty map (orphans and phantoms), and with
// `ghostFilter` those whose id has the UUID shape; the order is kept.
QList<DocumentSnapshot> filterGhostDocs(const QList<DocumentSnapshot> &docs, bool ghostFilter);

// True when `id` is non-empty and has the UUID shape.
bool isGhostId(const QString &id);

// Where a stream remembers the cloud documents its fills left out of the box (no data, an empty
// map, or a ghost id), so that the completeness test counts them as held at the next start too.
inline constexpr const char16_t *kSkippedDocumentsBox = u"delta_stream_skipped";

// Ids of the documents of exactly this collection that this till has changes of the cloud hasn't
// taken: queued ones and dead letters. Such a record is never taken for deleted elsewhere because
// the cloud lacks it (its add may be what waits).
QSet<QString> unsentDocumentIds(LocalStorageService &localStorage, const QString &collection);

// The ids of `local` that a whole listing of the cloud's collection (`cloud`) no longer has and
// that this till has sent everything of: deleted on another till.
QStringList vanishedIds(const QStringList &local, const QSet<QString> &cloud, const QSet<QString> &unsent);

// Where readers remember the cloud documents they could not read as records (a field of the
// wrong kind, a required one missing): keyed by the document's path, so each is logged and
// counted once however often it is read again, and forgotten when a later read succeeds. The
// sync screen shows their number beside the local entries set aside.
inline constexpr const char16_t *kUnreadableDocumentsBox = u"unreadable_documents";

// Reads each document with `read`, leaving out (and remembering, as above) those it throws for:
// one document no reader understands never costs the rest of the page.
template<typename Item>
QList<Item> readDocuments(LocalStorageService &localStorage, const QList<DocumentSnapshot> &docs,
                          const std::function<Item(const DocumentSnapshot &)> &read);
// Remembers `doc` as unreadable for `reason`; logs only when it was not remembered yet.
void noteUnreadableDocument(LocalStorageService &localStorage, const DocumentSnapshot &doc, const QString &reason);
// Forgets the documents of `docs` that were remembered as unreadable.
void noteReadableDocuments(LocalStorageService &localStorage, const QList<DocumentSnapshot> &docs);
bool isRememberedUnreadable(LocalStorageService &localStorage, const QString &path);
// How many cloud documents are remembered as unreadable; 0 when the store is not open.
int unreadableDocumentCount(LocalStorageService &localStorage);

// Ids of the queued deletes of exactly this collection in the store's sync queue; empty when the
// queue can't be read.
QSet<QString> pendingDeleteIds(LocalStorageService &localStorage, const QString &collection);

// Ids of the documents of exactly this collection with any queued change (adds, updates and
// deletes alike); empty when the queue can't be read. A merge from the cloud must not write over
// them: the local copy is newer than what the cloud holds.
QSet<QString> queuedDocumentIds(LocalStorageService &localStorage, const QString &collection);

template<typename Item>
QList<Item> readDocuments(LocalStorageService &localStorage, const QList<DocumentSnapshot> &docs,
                          const std::function<Item(const DocumentSnapshot &)> &read)
{
    QList<Item> items;
    items.reserve(docs.size());
    QList<DocumentSnapshot> readable;
    readable.reserve(docs.size());
    for (const DocumentSnapshot &doc : docs) {
        try {
            items.append(read(doc));
            readable.append(doc);
        } catch (const std::exception &e) {
            noteUnreadableDocument(localStorage, doc, QString::fromUtf8(e.what()));
        }
    }
    noteReadableDocuments(localStorage, readable);
    return items;
}

} // namespace delta_streams

} // namespace norvale
