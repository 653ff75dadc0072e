#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/document_snapshot.h"
#include "core/data/offline_base_repository.h"
#include "core/storage/box_store.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace norvale::test {

// The record of the example: a value with its local form (toMap/fromMap, id included) and its
// cloud form (toFirestore/fromFirestore, the id is the document's).
struct Note {
    QString id;
    QString title;
    QString body;
    bool pinned = false;
    Timestamp updatedAt;

    QVariantMap toMap() const;
    // Throws FormatError for a map without an id or a title.
    static Note fromMap(const QVariantMap &map);
    QVariantMap toFirestore() const;
    static Note fromFirestore(const DocumentSnapshot &snapshot);

    friend bool operator==(const Note &, const Note &) = default;
};

// How a feature repository is written on the base: every write is local first (the box and the
// queue in one commit), every listing is a delta stream over the box. Notes live in the box
// "notes" under "<shopId>_<noteId>" and in the cloud under shops/{shopId}/notes.
class NoteRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("notes");
    static inline const QString kBox = QStringLiteral("notes");

    NoteRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                   std::shared_ptr<Box> box, CloudAuth *auth = nullptr, RepositoryEnvironment environment = {});

    // A new note, or a whole note replaced.
    void save(const QString &shopId, const Note &note);
    // Changes the title only; the cloud gets just that field.
    void rename(const QString &shopId, const QString &noteId, const QString &title);
    void remove(const QString &shopId, const QString &noteId);

    std::optional<Note> find(const QString &shopId, const QString &noteId) const;
    // Pinned first, then by title.
    QList<Note> all(const QString &shopId) const;

    std::shared_ptr<ListDeltaStream<Note>> watchAll(const QString &shopId) const;
    std::shared_ptr<DocDeltaStream<Note>> watchOne(const QString &shopId, const QString &noteId) const;

private:
    static QString key(const QString &shopId, const QString &noteId) { return shopId + u'_' + noteId; }
    // Keeps a local note that changed after the remote copy (its change is still on its way up).
    void mergeRemote(const QString &shopId, const QList<Note> &remote, const QList<Note> &local) const;

    std::shared_ptr<Box> m_box;
};

} // namespace norvale::test
