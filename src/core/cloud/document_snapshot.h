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

// The result of a query, in the query's order.
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    QuerySnapshot(QList<DocumentSnapshot> docs, SnapshotMetadata metadata = {})
        : m_docs(std::move(docs)), m_metadata(metadata) {}

    const QList<DocumentSnapshot> &docs() const { return m_docs; }
    qsizetype size() const { return m_docs.size(); }
    bool isEmpty() const { return m_docs.isEmpty(); }
    const SnapshotMetadata &metadata() const { return m_metadata; }

private:
    QList<DocumentSnapshot> m_docs;
    SnapshotMetadata m_metadata;
};

} // namespace norvale
