/*
 * Answers questions that the merging of cloud documents into local boxes depends on: which
 * documents are ghosts, which ids still have changes waiting here, which records the cloud no
 * longer has, and which cloud documents could not be read. The functions keep no state between
 * calls; what must be remembered lives in boxes of the given local store. A std::exception from
 * the store is logged and becomes an empty, false or zero answer, so a caller cannot tell a failed
 * read from an empty box. The result of unsentDocumentIds() is what vanishedIds() takes as
 * `unsent`.
 */
#include "core/data/delta_stream_config.h"

#include "core/base/clock.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_queue.h"
#include "core/validators/data_validator.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDeltaConfig, "norvale.data.delta")

namespace norvale::delta_streams {

QList<DocumentSnapshot> filterGhostDocs(const QList<DocumentSnapshot> &docs, bool ghostFilter)
{
    QList<DocumentSnapshot> kept;
    kept.reserve(docs.size());
    for (const DocumentSnapshot &doc : docs) {
        // The null test comes first because data() is dereferenced to look for an empty map.
        if (!doc.data() || doc.data()->isEmpty())
            continue;
        if (ghostFilter && isGhostId(doc.id()))
            continue;
        kept.append(doc);
    }
    return kept;
}

bool isGhostId(const QString &id)
{
    return !id.isEmpty() && DataValidator::isUuidFormat(id);
}

QSet<QString> pendingDeleteIds(LocalStorageService &localStorage, const QString &collection)
{
    try {
        BoxStore *store = localStorage.store();
        if (!store)
            return {};
        std::shared_ptr<Box> box = store->openedBox(u"sync_queue"_s);
        if (!box)
            return {};
        // A read-only view of the queue: it never adds, so its clock is never read.
        const SyncQueue queue([box] { return box; }, Clock::system());
        return queue.pendingDeleteIds(collection);
    } catch (const std::exception &e) {
        qCWarning(lcDeltaConfig) << "pending deletes of" << collection << "unreadable:" << e.what();
        return {};
    }
}

namespace {

// The ids of `collection`'s documents among the records of the opened box `boxName`, added to
// `ids`; a box that can't be read adds none and is logged as `what`.
void addDocumentIds(LocalStorageService &localStorage, const QString &boxName, const QString &collection,
                    const char *what, QSet<QString> &ids)
{
    try {
        BoxStore *store = localStorage.store();
        std::shared_ptr<Box> box = store ? store->openedBox(boxName) : nullptr;
        if (!box)
            return;
        const auto &entries = box->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            // A value that is not a map converts to an empty one, which has neither collection nor
            // id, so such an entry adds nothing.
            const QVariantMap record = it.value().toMap();
            if (record.value(u"collection"_s).toString() != collection)
                continue;
            // "id" is used only when the key "documentId" is absent: a record with documentId ""
            // and id "a" gives "" and is skipped.
            const QString id = record.value(u"documentId"_s, record.value(u"id"_s)).toString();
            if (!id.isEmpty())
                ids.insert(id);
        }
    } catch (const std::exception &e) {
        qCWarning(lcDeltaConfig) << what << "of" << collection << "unreadable:" << e.what();
    }
}

} // namespace

QSet<QString> queuedDocumentIds(LocalStorageService &localStorage, const QString &collection)
{
    QSet<QString> ids;
    addDocumentIds(localStorage, u"sync_queue"_s, collection, "queued changes", ids);
    return ids;
}

QSet<QString> unsentDocumentIds(LocalStorageService &localStorage, const QString &collection)
{
    QSet<QString> ids = queuedDocumentIds(localStorage, collection);
    // Adds to the same set, so an id in both boxes appears once, and a failed read here leaves the
    // queued ids in place.
    addDocumentIds(localStorage, u"dead_letter"_s, collection, "dead letters", ids);
    return ids;
}

QStringList vanishedIds(const QStringList &local, const QSet<QString> &cloud, const QSet<QString> &unsent)
{
    QStringList gone;
    for (const QString &id : local) {
        // With local a, b, c, cloud holding a and unsent holding b, only c is returned. `cloud`
        // must list the whole collection: an id missing from a partial page would be taken for
        // deleted.
        if (!id.isEmpty() && !cloud.contains(id) && !unsent.contains(id))
            gone.append(id);
    }
    return gone;
}

namespace {

// Returns null while the store is not open, which callers must test for. Exceptions pass through,
// so each caller calls it inside its own try block.
std::shared_ptr<Box> unreadableBox(LocalStorageService &localStorage)
{
    if (!localStorage.store())
        return nullptr;
    return localStorage.box(QString::fromUtf16(kUnreadableDocumentsBox));
}

} // namespace

void noteUnreadableDocument(LocalStorageService &localStorage, const DocumentSnapshot &doc, const QString &reason)
{
    const QString path = doc.path().toString();
    try {
        const std::shared_ptr<Box> box = unreadableBox(localStorage);
        // A path already in the box returns before the warning, and the reason stored first stays.
        // Without a box nothing can be remembered, so the warning repeats at each call.
        if (box && box->containsKey(path))
            return;
        qCWarning(lcDeltaConfig) << "left out unreadable cloud document" << path << ":" << reason;
        if (box)
            box->put(path, reason);
    } catch (const std::exception &e) {
        qCWarning(lcDeltaConfig) << "unreadable cloud document" << path << "not remembered:" << e.what();
    }
}

void noteReadableDocuments(LocalStorageService &localStorage, const QList<DocumentSnapshot> &docs)
{
    try {
        const std::shared_ptr<Box> box = unreadableBox(localStorage);
        if (!box || box->isEmpty())
            return;
        // Paths are collected first and removed in one call. With p/1 and p/2 remembered and p/2
        // and p/3 now read, only p/2 is removed; p/1 stays until it is read itself.
        QStringList mended;
        for (const DocumentSnapshot &doc : docs) {
            if (const QString path = doc.path().toString(); box->containsKey(path))
                mended.append(path);
        }
        if (!mended.isEmpty())
            box->removeAll(mended);
    } catch (const std::exception &e) {
        qCWarning(lcDeltaConfig) << "mended cloud documents not forgotten:" << e.what();
    }
}

bool isRememberedUnreadable(LocalStorageService &localStorage, const QString &path)
{
    try {
        const std::shared_ptr<Box> box = unreadableBox(localStorage);
        return box && box->containsKey(path);
    } catch (const std::exception &e) {
        qCWarning(lcDeltaConfig) << "unreadable cloud documents not read:" << e.what();
        // False also covers a failed read, so it does not prove that the document was readable.
        return false;
    }
}

int unreadableDocumentCount(LocalStorageService &localStorage)
{
    try {
        const std::shared_ptr<Box> box = unreadableBox(localStorage);
        return box ? box->size() : 0;
    } catch (const std::exception &e) {
        qCWarning(lcDeltaConfig) << "unreadable cloud documents not counted:" << e.what();
        return 0;
    }
}

} // namespace norvale::delta_streams
