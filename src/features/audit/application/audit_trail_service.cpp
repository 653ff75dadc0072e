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

AuditEntry makeEntry(AuditAction action, AuditEntityType entityType, const QString &entityId, const QString &entityName,
                     const QVariantMap &details, const QString &reason, const QString &userId, const Timestamp &now)
{
    AuditEntry entry;
    entry.id = AuditEntry::idFor(now, userId);
    entry.action = action;
    entry.entityType = entityType;
    entry.entityId = entityId;
    entry.entityName = entityName;
    entry.userId = userId;
    entry.reason = reason;
    entry.timestamp = now;
    entry.details = details;
    return entry;
}

} // namespace

QCoro::Task<void> AuditTrailService::logAction(AuditAction action, AuditEntityType entityType, QString entityId,
                                               QString entityName, QVariantMap details, QString reason, QString shopId,
                                               QString userId, SagaScope *saga) const
{
    try {
        const AuditEntry entry =
            makeEntry(action, entityType, entityId, entityName, details, reason, userId, clock().now());
        if (saga) {
            const std::shared_ptr<Box> box = localStorage().box(kBox);
            const QString key = shopId + u'_' + entry.id;
            const QVariantMap local = entry.toMap();
            saga->write(SyncOperation::create, shopId, kCollection, entry.id, entry.toFirestore(),
                        [box, key, local] { box->put(key, local); });
            co_return;
        }
        co_await localStorage().saveAuditEntry(shopId, entry.toMap());
        queueTransaction(SyncOperation::create, shopId, kCollection, entry.id, entry.toFirestore());
    } catch (const std::exception &e) {
        qCWarning(lcAudit) << "audit entry for" << entityId << "not written:" << e.what();
    }
}

const Provider<AuditTrailService> auditTrailServiceProvider{
    "auditTrailServiceProvider", [](ProviderContainer &c) {
        return std::make_shared<AuditTrailService>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider), nullptr,
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
