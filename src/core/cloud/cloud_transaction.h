#pragma once

#include "core/cloud/document_snapshot.h"
#include "core/cloud/write_batch.h"

#include <QCoroTask>

#include <map>

namespace norvale {

class CloudDatabase;

// The body's view of a running transaction (CloudDatabase::runTransaction). Every read comes
// before the first write; the writes are buffered and commit together, on condition that each
// document read is still as it was read.
class CloudTransaction {
public:
    explicit CloudTransaction(CloudDatabase &database) : m_database(database) {}

    // Throws "invalid-argument" after a write has been buffered.
    QCoro::Task<DocumentSnapshot> get(CloudPath path);

    CloudTransaction &set(const CloudPath &path, const QVariantMap &data, SetOptions options = {});
    // Throws "not-found" at once for a document this transaction read as absent.
    CloudTransaction &update(const CloudPath &path, const QVariantMap &fields);
    CloudTransaction &deleteDocument(const CloudPath &path);

    // The writes to commit: each written document carries its read version as precondition; a
    // document read and not written is verified.
    QList<CloudWrite> commitWrites() const;

private:
    CloudDatabase &m_database;
    std::map<CloudPath, QString> m_readVersions;
    QList<CloudWrite> m_writes;
};

} // namespace norvale
