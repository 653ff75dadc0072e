#pragma once

#include "core/cloud/cloud_path.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace norvale {

// set() replaces a document; SetOptions::merge() keeps the fields the data does not name
// (nested maps merge field by field).
class SetOptions {
public:
    SetOptions() = default;
    static SetOptions merge() { SetOptions o; o.m_merge = true; return o; }
    bool isMerge() const { return m_merge; }

private:
    bool m_merge = false;
};

// What must hold of a document for a write to apply.
struct Precondition {
    enum class Kind {
        None,
        Exists,   // fails "not-found" (update)
        Missing,  // fails "already-exists" (create)
        Version,  // the document is as a transaction read it; fails "aborted"
    };
    Kind kind = Kind::None;
    QString version;  // for Version: as DocumentSnapshot::version() gave it; empty = was absent

    static Precondition none() { return {}; }
    static Precondition exists() { return {Kind::Exists, {}}; }
    static Precondition missing() { return {Kind::Missing, {}}; }
    static Precondition atVersion(QString version) { return {Kind::Version, std::move(version)}; }
};

// One write of a commit. Data is normalised when the write is made (see cloud_value).
struct CloudWrite {
    enum class Kind {
        Set,     // data replaces the document; with merge, data's fields are merged into it
        Update,  // data's keys are field paths; the document must exist
        Delete,  // removes the document; succeeds when it is absent
        Verify,  // writes nothing: the precondition only (a document a transaction read)
    };
    Kind kind = Kind::Set;
    CloudPath path;
    QVariantMap data;
    bool merge = false;
    Precondition precondition;
};

// Writes that commit together or not at all (CloudDatabase::commit). Each call checks its path
// (a document path) and data at once and throws CloudError "invalid-argument" on a fault.
class WriteBatch {
public:
    WriteBatch &set(const CloudPath &path, const QVariantMap &data, SetOptions options = {});
    // Keys are field paths ("settings.currency"); a key that lies inside another key's path is
    // refused.
    WriteBatch &update(const CloudPath &path, const QVariantMap &fields);
    WriteBatch &deleteDocument(const CloudPath &path);
    // The raw form, for a transaction's preconditions.
    WriteBatch &add(CloudWrite write);

    const QList<CloudWrite> &writes() const { return m_writes; }
    bool isEmpty() const { return m_writes.isEmpty(); }
    qsizetype size() const { return m_writes.size(); }

    static CloudWrite makeSet(const CloudPath &path, const QVariantMap &data, SetOptions options);
    static CloudWrite makeUpdate(const CloudPath &path, const QVariantMap &fields);
    static CloudWrite makeDelete(const CloudPath &path);

private:
    QList<CloudWrite> m_writes;
};

} // namespace norvale
