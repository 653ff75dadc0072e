#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/cloud_transaction.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/field_value.h"
#include "core/cloud/listener_registration.h"
#include "core/cloud/write_batch.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CloudError;

// Start-up settings of the platform's client. The embedded backend keeps no cache and accepts
// them as they are.
struct DatabaseSettings {
    bool persistenceEnabled = true;
    qint64 cacheSizeBytes = 104857600;
    bool sslEnabled = true;
};

// The cloud document database, whichever backend serves it. Every call is a task that can fail
// with CloudError (the platform's lower-case codes, cloud_error_codes.h) and none can hang: each
// is bounded by callTimeout() and fails "deadline-exceeded" past it. A caller that needs a
// shorter bound wraps the call in withDeadline (cloud_deadline.h).
class CloudDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTransactionAttempts = 5;
    static constexpr std::chrono::milliseconds kDefaultCallTimeout{30000};

    using DocumentCallback = std::function<void(const DocumentSnapshot &)>;
    using QueryCallback = std::function<void(const QuerySnapshot &)>;
    using ErrorCallback = std::function<void(const CloudError &)>;
    using TransactionBody = std::function<QCoro::Task<void>(CloudTransaction &)>;

    using QObject::QObject;
    ~CloudDatabase() override = default;

    // 20 letters and digits from the system's secure random source: the id add() gives, for a
    // caller that needs the id before it writes.
    static QString newDocumentId();

    // Reads. A document that does not exist gives a snapshot with exists() false.
    virtual QCoro::Task<DocumentSnapshot> get(CloudPath documentPath) = 0;
    virtual QCoro::Task<QuerySnapshot> get(CloudQuery query) = 0;
    // The number of documents the query matches (its limit counts).
    virtual QCoro::Task<qint64> count(CloudQuery query) = 0;

    // Writes.
    QCoro::Task<void> set(CloudPath documentPath, QVariantMap data, SetOptions options = {});
    // Fails "not-found" when the document does not exist. Keys are field paths.
    QCoro::Task<void> update(CloudPath documentPath, QVariantMap fields);
    // Succeeds when the document does not exist.
    QCoro::Task<void> deleteDocument(CloudPath documentPath);
    // Writes under a new automatic id and gives the new document's path.
    QCoro::Task<CloudPath> add(CloudPath collectionPath, QVariantMap data);
    // All of the batch or nothing.
    QCoro::Task<void> commit(WriteBatch batch);

    // Runs `body` and commits its writes on condition that nothing it read changed meanwhile;
    // on a conflict ("aborted") the body runs again, at most kMaxTransactionAttempts times in
    // all. Any other failure, of the body or the commit, ends the transaction at once.
    QCoro::Task<void> runTransaction(TransactionBody body);
    template<typename T>
    QCoro::Task<T> runTransaction(std::function<QCoro::Task<T>(CloudTransaction &)> body);

    // Listeners: the current state first, then after every change, until the registration is
    // removed. A failure (offline, refused) goes to onError and does not end the listener: it
    // delivers again when the state can be read.
    virtual std::unique_ptr<ListenerRegistration> listen(CloudPath documentPath, DocumentCallback onSnapshot,
                                                         ErrorCallback onError, ListenOptions options = {}) = 0;
    virtual std::unique_ptr<ListenerRegistration> listen(CloudQuery query, QueryCallback onSnapshot,
                                                         ErrorCallback onError, ListenOptions options = {}) = 0;

    // Start-up control calls of the platform's client.
    virtual QCoro::Task<void> enableNetwork() = 0;
    // Fails "failed-precondition" once the client has served a call, as the platform's does.
    virtual QCoro::Task<void> applySettings(DatabaseSettings settings) = 0;
    // Fails "failed-precondition" while the client is in use, as the platform's does.
    virtual QCoro::Task<void> clearPersistence() = 0;

    std::chrono::milliseconds callTimeout() const { return m_callTimeout; }
    void setCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }

protected:
    // The one write primitive: the writes in order, atomically, each on its precondition.
    virtual QCoro::Task<void> commitWrites(QList<CloudWrite> writes) = 0;

private:
    std::chrono::milliseconds m_callTimeout = kDefaultCallTimeout;
};

template<typename T>
QCoro::Task<T> CloudDatabase::runTransaction(std::function<QCoro::Task<T>(CloudTransaction &)> body)
{
    std::optional<T> result;
    co_await runTransaction([&result, &body](CloudTransaction &transaction) -> QCoro::Task<void> {
        result.emplace(co_await body(transaction));
    });
    co_return std::move(*result);
}

} // namespace norvale
