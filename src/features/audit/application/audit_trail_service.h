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
// shops/{shopId}/audit_trail/{id}. An audit entry never undoes what it records: every failure
// of writing one is logged and swallowed.
class AuditTrailService : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("audit_trail");
    static inline const QString kBox = QStringLiteral("audit_entries");

    using OfflineBaseRepository::OfflineBaseRepository;

    // Records `action` on the record `entityId` of `entityType`, with the entry's id made of the
    // time now in UTC milliseconds, "_" and the user id. In the caller's saga when one is given
    // (written at its commit), else stored through the local store and queued at once.
    virtual QCoro::Task<void> logAction(AuditAction action, AuditEntityType entityType, QString entityId,
                                        QString entityName, QVariantMap details, QString reason, QString shopId,
                                        QString userId, SagaScope *saga = nullptr) const;
};

extern const Provider<AuditTrailService> auditTrailServiceProvider;

} // namespace norvale
