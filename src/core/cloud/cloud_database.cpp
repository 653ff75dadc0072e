/*
 * Builds the document database's write calls and transactions on one primitive, commitWrites,
 * which the backend supplies. The single-document calls each wrap one write in a list, while
 * commit hands over a whole batch. A transaction gathers its writes while the body runs and
 * commits them afterwards. Errors reach the caller as thrown, except a conflict inside a
 * transaction, which is retried.
 */
#include "core/cloud/cloud_database.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcCloudDatabase, "norvale.cloud.database")

using namespace Qt::StringLiterals;

namespace norvale {

QString CloudDatabase::newDocumentId()
{
    constexpr QStringView kAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // bounded(62) gives 0 to 61, so the index stays inside the alphabet; the assertion keeps the
    // two in step.
    constexpr int kAlphabetSize = 62;
    static_assert(kAlphabet.size() == kAlphabetSize);
    QString id(20, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (QChar &c : id)
        c = kAlphabet[random->bounded(kAlphabetSize)];
    return id;
}

QCoro::Task<void> CloudDatabase::set(CloudPath documentPath, QVariantMap data, SetOptions options)
{
    // GCC 12 rejects a braced list of a non-trivial type inside a coroutine: append instead.
    QList<CloudWrite> writes;
    writes.append(WriteBatch::makeSet(documentPath, data, options));
    co_await commitWrites(std::move(writes));
}

QCoro::Task<void> CloudDatabase::update(CloudPath documentPath, QVariantMap fields)
{
    QList<CloudWrite> writes;
    writes.append(WriteBatch::makeUpdate(documentPath, fields));
    co_await commitWrites(std::move(writes));
}

QCoro::Task<void> CloudDatabase::deleteDocument(CloudPath documentPath)
{
    QList<CloudWrite> writes;
    writes.append(WriteBatch::makeDelete(documentPath));
    co_await commitWrites(std::move(writes));
}

QCoro::Task<CloudPath> CloudDatabase::add(CloudPath collectionPath, QVariantMap data)
{
    // child() checks only the form of the segments, so the wrong kind of path has to be refused
    // here.
    if (!collectionPath.isCollection())
        throw CloudError(cloud_codes::invalidArgument, u"\""_s + collectionPath.toString() + u"\" is not a collection path"_s);
    const CloudPath path = collectionPath.child(newDocumentId());
    CloudWrite write = WriteBatch::makeSet(path, data, {});
    // Makes the write conditional, so that an id already taken is not silently overwritten.
    write.precondition = Precondition::missing();
    QList<CloudWrite> writes;
    writes.append(std::move(write));
    co_await commitWrites(std::move(writes));
    co_return path;
}

QCoro::Task<void> CloudDatabase::commit(WriteBatch batch)
{
    if (batch.isEmpty())
        co_return;
    co_await commitWrites(batch.writes());
}

QCoro::Task<void> CloudDatabase::runTransaction(TransactionBody body)
{
    for (int attempt = 1;; ++attempt) {
        // Each attempt gets a new transaction, so reads and writes of a failed one don't carry
        // over. Whatever else the body changed does, so it must bear being run again.
        CloudTransaction transaction(*this);
        try {
            co_await body(transaction);
            const QList<CloudWrite> writes = transaction.commitWrites();
            if (!writes.isEmpty())
                co_await commitWrites(writes);
            co_return;
        } catch (const CloudError &e) {
            // With a limit of 5, a conflict on attempts 1 to 4 loops at once, without a pause, and
            // one on attempt 5 is rethrown. The body can cause a retry too, by throwing this code
            // itself.
            if (e.code() != cloud_codes::aborted || attempt >= kMaxTransactionAttempts)
                throw;
            qCDebug(lcCloudDatabase) << "transaction conflict, attempt" << attempt << "of" << kMaxTransactionAttempts;
        }
    }
}

} // namespace norvale
