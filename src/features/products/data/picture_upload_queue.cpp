/*
 * Replaces or withdraws a picture's queued upload through SyncService, keeping no state of its
 * own.
 */
#include "features/products/data/picture_upload_queue.h"

#include "core/sync/sync_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString againId(const QString &queueId)
{
    // A fixed suffix ("p1" gives "p1_again") lets withdrawPictureUpload rebuild the second id from
    // the first.
    return queueId + u"_again"_s;
}

} // namespace

QString queuePictureUpload(SyncService &sync, SyncOperation operation, const QString &shopId, const QString &collection,
                           const QString &documentId, const QVariantMap &data, const QString &queueId)
{
    QString id = queueId;
    // The second id is used only when the first is queued and can't be withdrawn.
    if (sync.isQueued(id) && !sync.withdrawTransaction(id)) {
        id = againId(queueId);
        if (sync.isQueued(id))
            sync.withdrawTransaction(id);
    }
    SyncService::QueueOptions options;
    options.queueIdOverride = id;
    sync.queueTransaction(operation, shopId, collection, documentId, data, options);
    return id;
}

void withdrawPictureUpload(SyncService &sync, const QString &queueId)
{
    sync.withdrawTransaction(queueId);
    sync.withdrawTransaction(againId(queueId));
}

} // namespace norvale
