#pragma once

#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/audit/domain/audit_entry.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

namespace norvale {

class SagaScope;

// Writes the shop's audit trail: each entry stored here and queued as a "create" of
// shops/{shopId}/audit_trail/{id}. An audit entry never undoes what it records: every failure of
// writing one is logged and swallowed. A local copy that could not be saved still leaves the
// queued create, because the cloud copy is the trail the owner reads; a create that could not be
// queued leaves the local copy.
class AuditTrailService : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("audit_trail");
    static inline const QString kBox = QStringLiteral("audit_entries");

    using OfflineBaseRepository::OfflineBaseRepository;

    // Records `action` on the record `entityId` of `entityType`, under an id of the time now, the
    // user and a random part. In the caller's saga when one is given (written at its commit),
    // else stored through the local store and queued at once.
    virtual QCoro::Task<void> logAction(AuditAction action, AuditEntityType entityType, QString entityId,
                                        QString entityName, QVariantMap metadata, QString reason, QString shopId,
                                        QString userId, SagaScope *saga = nullptr) const;

protected:
    // The local copy, through the local store.
    virtual QCoro::Task<void> _saveLocalEntry(QString shopId, QVariantMap entry) const;
};

extern const Provider<AuditTrailService> auditTrailServiceProvider;

} // namespace norvale
