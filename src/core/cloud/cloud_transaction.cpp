/*
 * Buffers the writes of one transaction and remembers the version of each document it read, then
 * turns both into a list of conditional writes. Reads go straight to the database and must come
 * first; set, update and delete only append to the buffer. commitWrites() joins the two records by
 * path.
 */
#include "core/cloud/cloud_transaction.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"

#include <set>

using namespace Qt::StringLiterals;

namespace norvale {

QCoro::Task<DocumentSnapshot> CloudTransaction::get(CloudPath path)
{
    // The database knows nothing of the buffered writes, so a read after one would return the
    // state before it.
    if (!m_writes.isEmpty())
        throw CloudError(cloud_codes::invalidArgument, u"A transaction must do every read before its first write"_s);
    DocumentSnapshot snapshot = co_await m_database.get(path);
    // emplace() keeps the version of the first read, so a repeated read is checked against that
    // one.
    auto [it, inserted] = m_readVersions.emplace(path, snapshot.version());
    if (!inserted && it->second != snapshot.version())
        throw CloudError(cloud_codes::aborted, u"The document changed between two reads of one transaction"_s);
    co_return snapshot;
}

CloudTransaction &CloudTransaction::set(const CloudPath &path, const QVariantMap &data, SetOptions options)
{
    m_writes.append(WriteBatch::makeSet(path, data, options));
    return *this;
}

CloudTransaction &CloudTransaction::update(const CloudPath &path, const QVariantMap &fields)
{
    // An empty version marks a document read as absent. A path that was never read passes this
    // check and is buffered.
    auto it = m_readVersions.find(path);
    if (it != m_readVersions.end() && it->second.isEmpty())
        throw CloudError(cloud_codes::notFound, u"No document to update: "_s + path.toString());
    m_writes.append(WriteBatch::makeUpdate(path, fields));
    return *this;
}

CloudTransaction &CloudTransaction::deleteDocument(const CloudPath &path)
{
    m_writes.append(WriteBatch::makeDelete(path));
    return *this;
}

QList<CloudWrite> CloudTransaction::commitWrites() const
{
    QList<CloudWrite> writes;
    std::set<CloudPath> written;
    // Each write is copied, so the buffer stays as it was. After reading A and B, then set A,
    // update A, delete C, the list is: A with its read version, A, C, and a Verify of B.
    for (CloudWrite w : m_writes) {
        auto it = m_readVersions.find(w.path);
        // Only the first write of a document carries the read version: later writes of the
        // same document in this commit see the first one's result.
        if (it != m_readVersions.end() && written.insert(w.path).second)
            w.precondition = Precondition::atVersion(it->second);
        writes.append(std::move(w));
    }
    // The set holds only paths that were both read and written, which is enough to pick out the
    // reads that still need a check.
    for (const auto &[path, version] : m_readVersions) {
        if (written.count(path))
            continue;
        CloudWrite verify;
        verify.kind = CloudWrite::Kind::Verify;
        verify.path = path;
        verify.precondition = Precondition::atVersion(version);
        writes.append(std::move(verify));
    }
    return writes;
}

} // namespace norvale
