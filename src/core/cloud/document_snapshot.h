#pragma once

#include "core/cloud/cloud_path.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace norvale {

// Where a snapshot's content came from. A backend that keeps no local cache (the embedded one)
// serves only committed server state: both flags stay false. A listener that can't be told of
// changes and reads the state again at an interval says so: `polledEvery` is that interval
// (zero for a listener the backend tells of every change).
struct SnapshotMetadata {
    bool fromCache = false;
    bool hasPendingWrites = false;
    std::chrono::milliseconds polledEvery{0};

    friend bool operator==(const SnapshotMetadata &, const SnapshotMetadata &) = default;
};

// One document as read: absent (exists() false, data() nullopt) is told apart from a document
// with no fields (data() an empty map).
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(CloudPath path, std::optional<QVariantMap> data, SnapshotMetadata metadata = {},
                     QString version = {})
        : m_path(std::move(path)), m_data(std::move(data)), m_metadata(metadata), m_version(std::move(version)) {}

    const CloudPath &path() const { return m_path; }
    QString id() const { return m_path.id(); }
    bool exists() const { return m_data.has_value(); }
    const std::optional<QVariantMap> &data() const { return m_data; }
    // The value at a dotted field path; an invalid QVariant when the document or field is absent.
    QVariant get(QStringView fieldPath) const;
    const SnapshotMetadata &metadata() const { return m_metadata; }
    // The backend's opaque update version of the document as read, empty when it was absent.
    // Transactions send it back as the commit's precondition.
    const QString &version() const { return m_version; }

private:
    CloudPath m_path;
    std::optional<QVariantMap> m_data;
    SnapshotMetadata m_metadata;
    QString m_version;
};

} // namespace norvale

// Its members are Qt's implicitly shared types and plain values, none pointing into itself: a
// listener's kept result of many documents moves them as bytes when one is added or removed.
Q_DECLARE_TYPEINFO(norvale::DocumentSnapshot, Q_RELOCATABLE_TYPE);

namespace norvale {

// One change of a query's result since the listener's previous snapshot. `oldIndex` is the
// document's position in the previous snapshot (-1 for an added one), `newIndex` its position in
// this one (-1 for a removed one).
struct DocumentChange {
    enum class Type { Added, Modified, Removed };
    Type type = Type::Added;
    DocumentSnapshot document;
    int oldIndex = -1;
    int newIndex = -1;
};

// The result of a query, in the query's order.
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    // Without changes given, every document counts as added, as in a listener's first snapshot.
    QuerySnapshot(QList<DocumentSnapshot> docs, SnapshotMetadata metadata = {})
        : m_docs(std::move(docs)), m_metadata(metadata) {}
    QuerySnapshot(QList<DocumentSnapshot> docs, SnapshotMetadata metadata, QList<DocumentChange> changes)
        : m_docs(std::move(docs)), m_metadata(metadata), m_changes(std::move(changes)) {}

    const QList<DocumentSnapshot> &docs() const { return m_docs; }
    qsizetype size() const { return m_docs.size(); }
    bool isEmpty() const { return m_docs.isEmpty(); }
    const SnapshotMetadata &metadata() const { return m_metadata; }
    // What changed since the listener's previous snapshot, in the order of this snapshot (removed
    // documents first, in the previous order).
    const QList<DocumentChange> &docChanges() const;

    // The changes that turn `previous` into `current` (both in their query's order): documents
    // only in `current` are added, only in `previous` removed, in both with other data modified.
    static QList<DocumentChange> changesBetween(const QList<DocumentSnapshot> &previous,
                                                const QList<DocumentSnapshot> &current);

private:
    QList<DocumentSnapshot> m_docs;
    SnapshotMetadata m_metadata;
    // Built on first use when the snapshot was made without changes: most query results are
    // never asked for them.
    mutable std::optional<QList<DocumentChange>> m_changes;
};

} // namespace norvale
