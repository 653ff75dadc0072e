#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_writer.h"

#include <QVariantMap>

#include <functional>

namespace norvale {

class CloudDatabase;
class CloudTransaction;

// Uploads of pictures queued under "local://" references; the engine hands those records here.
class SyncUploadHandler {
public:
    virtual ~SyncUploadHandler() = default;
    virtual QCoro::Task<WriteOutcome> upload(SyncTransaction transaction) = 0;
};

// Replays of queued shop creations. The shop feature brings its own, so the engine knows nothing
// of shop or employee records; `marker` is the idempotency marker to write at
// markerPath(shopId, syncId) in the same cloud transaction.
class SyncShopCreationHandler {
public:
    virtual ~SyncShopCreationHandler() = default;
    virtual QCoro::Task<WriteOutcome> createShop(SyncTransaction transaction, QVariantMap marker) = 0;
};

// Writes queued records to the cloud document database. Each record (or each committed batch)
// is written together with its idempotency marker in one cloud transaction, so a write retried
// after an unclear failure is applied exactly once; increments, array unions and field removals
// ({"@type": "FieldValue.delete"}) go out as the cloud's own operations, and a server time queued
// offline takes the time the change was made. A removal in a record that creates its document
// leaves the field out.
class CloudSyncWriter final : public SyncWriter {
public:
    using ChangeNotice = std::function<void(const QString &collection, const QString &shopId)>;

    CloudSyncWriter(CloudDatabase &database, Clock &clock, SyncUploadHandler *uploads = nullptr,
                    ChangeNotice onWritten = {});

    QCoro::Task<WriteOutcome> write(QList<SyncTransaction> group) override;
    // The cloud writes a committed batch of `records` queue records takes: each record's document
    // and its idempotency marker, and the batch's own marker. The platform caps one commit.
    static constexpr int writesOfBatch(int records) { return 2 * records + 1; }
    void setUploadHandler(SyncUploadHandler *uploads) { m_uploads = uploads; }
    void setShopCreationHandler(SyncShopCreationHandler *shopCreation) { m_shopCreation = shopCreation; }

    // Where a record's document lives: shops/{shopId}/{collection}/{documentId}, or the shop
    // document itself for the shop's own record.
    static CloudPath targetPath(const SyncTransaction &transaction);
    static CloudPath markerPath(const QString &shopId, const QString &key);
    static bool _isLocalFilePath(const QString &text);
    // True when every queued field (but the bookkeeping and stamp fields and value markers)
    // equals the existing document's field.
    static bool _looksLikeRetryOfSameWrite(const QVariantMap &existing, const QVariantMap &queued);
    static bool _deepEquals(const QVariant &a, const QVariant &b);

    // The outgoing document of a record: bookkeeping removed, stamps added, local paths kept out
    // and value markers turned into cloud values.
    QVariantMap prepare(const SyncTransaction &transaction, bool forBatch) const;
    // How a failed write counts: a refusal, no answer, parked for access, or a dead letter at once.
    static WriteOutcome classify(std::exception_ptr error);

private:
    QCoro::Task<WriteOutcome> writeSingle(SyncTransaction transaction);
    QCoro::Task<WriteOutcome> writeBatch(QList<SyncTransaction> group);
    QVariantMap marker() const;

    CloudDatabase &m_database;
    Clock &m_clock;
    SyncUploadHandler *m_uploads;
    SyncShopCreationHandler *m_shopCreation = nullptr;
    ChangeNotice m_onWritten;
};

// The engine's reports to the cloud, on the document database.
class CloudSyncReports final : public SyncCloudReports {
public:
    explicit CloudSyncReports(CloudDatabase &database) : m_database(database) {}
    QCoro::Task<void> enableNetwork() override;
    QCoro::Task<void> mirrorDeadLetter(QString shopId, QVariantMap deadLetter, bool collision) override;
    QCoro::Task<void> reportStaleQueue(QString shopId, int staleCount) override;

private:
    CloudDatabase &m_database;
};

} // namespace norvale
