/*
 * Records an audit entry in two places, a local box and a queue for the cloud, without letting a
 * standard exception reach the caller. logAction builds the entry, then either hands both writes
 * to the caller's saga and returns, or saves locally and queues on its own. The two copies share
 * an id but differ in form: toMap for the box, toFirestore for the queue.
 */
#include "features/audit/application/audit_trail_service.h"

#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAudit, "norvale.audit.trail")

namespace norvale {

namespace {

// One time value serves both the id and the timestamp, so the two agree. The user name is left
// unset.
AuditEntry makeEntry(AuditAction action, AuditEntityType entityType, const QString &entityId, const QString &entityName,
                     const QVariantMap &metadata, const QString &reason, const QString &shopId, const QString &userId,
                     const Timestamp &now)
{
    AuditEntry entry;
    entry.id = AuditEntry::idFor(now, userId, AuditEntry::randomSuffix());
    entry.shopId = shopId;
    entry.action = action;
    entry.entityType = entityType;
    entry.entityId = entityId;
    entry.entityName = entityName;
    entry.userId = userId;
    entry.reason = reason;
    entry.metadata = metadata;
    entry.timestamp = now;
    return entry;
}

} // namespace

// Takes its arguments by value, so the coroutine holds them for as long as the save is suspended.
QCoro::Task<void> AuditTrailService::_saveLocalEntry(QString shopId, QVariantMap entry) const
{
    co_await localStorage().saveAuditEntry(shopId, entry);
}

QCoro::Task<void> AuditTrailService::logAction(AuditAction action, AuditEntityType entityType, QString entityId,
                                               QString entityName, QVariantMap metadata, QString reason, QString shopId,
                                               QString userId, SagaScope *saga) const
{
    // Declared outside the try blocks because the later steps and their log lines need the same
    // entry.
    AuditEntry entry;
    try {
        entry = makeEntry(action, entityType, entityId, entityName, metadata, reason, shopId, userId, clock().now());
        if (saga) {
            const std::shared_ptr<Box> box = localStorage().box(kBox);
            const QString key = shopId + u'_' + entry.id;
            const QVariantMap local = entry.toMap();
            // The local write runs later, from the saga, so the callback owns what it needs: a
            // shared pointer to the box and copies of the key and the map.
            saga->write(SyncOperation::create, shopId, kCollection, entry.id, entry.toFirestore(),
                        [box, key, local] { box->put(key, local); });
            // Leaves before the direct save and queue below, which would otherwise write the entry
            // a second time.
            co_return;
        }
    } catch (const std::exception &e) {
        // Names the audited record rather than the entry, since building the entry may be what
        // failed.
        qCWarning(lcAudit) << "audit entry for" << entityId << "not written:" << e.what();
        co_return;
    }
    // Has its own try block, so a failed save still goes on to the queue step.
    try {
        co_await _saveLocalEntry(shopId, entry.toMap());
    } catch (const std::exception &e) {
        qCWarning(lcAudit) << "audit entry" << entry.id << "not saved on this machine, queued all the same:" << e.what();
    }
    try {
        queueTransaction(SyncOperation::create, shopId, kCollection, entry.id, entry.toFirestore());
    } catch (const std::exception &e) {
        qCWarning(lcAudit) << "Audit Firestore queue failed (non-blocking):" << e.what();
        // Returning here keeps the line below for entries that were queued.
        co_return;
    }
    qCDebug(lcAudit) << "Audit entry logged:" << auditActionLabel(action) << auditEntityTypeLabel(entityType) << entityId;
}

// The clock and the connectivity monitor go in as raw pointers, which keep nothing alive, so both
// must outlast the service.
const Provider<AuditTrailService> auditTrailServiceProvider{
    "auditTrailServiceProvider", [](ProviderContainer &c) {
        return std::make_shared<AuditTrailService>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider), nullptr,
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
