#pragma once

#include "core/sync/sync_operation.h"

#include <QString>
#include <QVariantMap>

namespace norvale {

class SyncService;

// Queues the upload of one picture under its own queue id, behind the record the caller has just
// queued. A waiting upload of the same picture is taken out and queued again under the same id,
// so it stays one upload and goes after that record (sent before it, its address would be written
// over by the list the record carries, which still names the picture by its reference). One being
// sent can't be taken out and its id stays its own until it is done: the new upload follows under
// an id of its own and puts the address in place of the reference the record wrote back.
// Answers the queue id used; throws when the record can't be stored.
QString queuePictureUpload(SyncService &sync, SyncOperation operation, const QString &shopId, const QString &collection,
                           const QString &documentId, const QVariantMap &data, const QString &queueId);

// Takes back the waiting upload of a picture a record no longer holds, under either of its ids.
void withdrawPictureUpload(SyncService &sync, const QString &queueId);

} // namespace norvale
