#pragma once

#include "core/sync/sync_operation.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One queued cloud write: the durable outbox entry of an offline change.
struct SyncTransaction {
    QString id;                          // key in the queue box
    std::optional<QString> documentId;   // the cloud document; the id when absent
    QString operationName;               // as stored; kept even when it names no operation
    std::optional<SyncOperation> operation;  // nullopt when operationName matches no member
    QString collection;                  // below shops/{shopId}; may hold slashes
    QString shopId;
    QVariantMap data;                    // the document fields, value markers included
    qint64 timestamp = 0;                // queueing time, milliseconds since the epoch
    int retryCount = 0;
    std::optional<QString> batchId;

    // Unique per queued record, whatever its key: the idempotency marker of the write, so a later
    // write of the same document is never mistaken for this one.
    QString syncId;
    // Queueing order, from the queue's own counter: it never goes back when the clock does.
    qint64 sequence = 0;
    // Made by beginBatch for each batch it opens, so a batch id that a caller uses twice never
    // names two batches: the batch's marker in the cloud and its grouping here follow the token.
    // Records written before tokens existed fall back to the batch id.
    std::optional<QString> batchToken;
    // Set when the batch the record belongs to was committed; members of an open (or abandoned)
    // batch are never written.
    bool batchCommitted = false;
    // The queue's sequence at the batch's commit: a committed batch takes its place in the queue
    // there, as one unit. 0 when the commit gave none (the batch then stands at its first record).
    qint64 commitSequence = 0;
    // Writes of the record that got no answer in time, in a row.
    int unansweredCount = 0;
    // When the record came back from the dead letters, milliseconds since the epoch.
    std::optional<qint64> requeuedAt;
    // An update whose data keys are field paths ("shopFeatures.loyalty"): each changes that one
    // nested field of the stored document, never the map around it. Without it a key is one
    // field's name, dots and all.
    bool fieldPaths = false;

    QString targetDocumentId() const { return documentId.value_or(id); }
    // The batch the record belongs to as the engine groups it (the token, else the batch id).
    std::optional<QString> batchKey() const { return batchToken ? batchToken : batchId; }
    // "<shopId>/<collection>/<document>": records of one document replay in queue order.
    QString documentKey() const;
    qint64 nextRetryAt() const;  // 0 when the record is due at once

    // The stored form; `data` is kept as JSON text. Throws FormatError for data that JSON can't
    // hold (timestamps become {"@type": "Timestamp", "value": ISO text} markers).
    QVariantMap toMap() const;
    // toMap(), and in `encoded` the bytes the box codec writes for it (see BoxMapWriter).
    QVariantMap toStored(QByteArray &encoded) const;
    // Throws FormatError when a required key is missing or `data` is not JSON text.
    static SyncTransaction fromMap(const QVariantMap &map);

    // Encodes a data map as the queue keeps it (and decodes it back).
    static QString encodeData(const QVariantMap &data);
    static QVariantMap decodeData(const QString &json);

private:
    QVariantMap storedForm(QByteArray *encoded) const;
};

// Keys of retry bookkeeping that live inside `data` and never reach the cloud.
namespace sync_keys {
inline const QString nextRetryAt = QStringLiteral("nextRetryAt");
inline const QString lastFailureReason = QStringLiteral("lastFailureReason");
inline const QString requeuedAt = QStringLiteral("requeuedAt");
} // namespace sync_keys

} // namespace norvale
