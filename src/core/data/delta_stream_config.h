#pragma once

#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"

#include <QList>
#include <QSet>
#include <QString>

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

// Ids of the queued deletes of exactly this collection in the store's sync queue; empty when the
// queue can't be read.
QSet<QString> pendingDeleteIds(LocalStorageService &localStorage, const QString &collection);

// Ids of the documents of exactly this collection with any queued change (adds, updates and
// deletes alike); empty when the queue can't be read. A merge from the cloud must not write over
// them: the local copy is newer than what the cloud holds.
QSet<QString> queuedDocumentIds(LocalStorageService &localStorage, const QString &collection);

} // namespace delta_streams

} // namespace norvale
