#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

namespace norvale {

// What was done to a record; stored by name.
enum class AuditAction { voidAction };
// The kind of record it was done to; stored by name.
enum class AuditEntityType { purchaseOrder };

QString auditActionName(AuditAction action);
QString auditEntityTypeName(AuditEntityType type);

// One line of the shop's audit trail: who did what to which record, when and why. Kept in the
// box "audit_entries" (key <shopId>_<id>) and in shops/{shopId}/audit_trail/{id}.
struct AuditEntry {
    // The UTC milliseconds of the action, "_", and the user's id.
    QString id;
    AuditAction action = AuditAction::voidAction;
    AuditEntityType entityType = AuditEntityType::purchaseOrder;
    QString entityId;
    QString entityName;
    QString userId;
    QString reason;
    Timestamp timestamp;
    QVariantMap details;

    static QString idFor(const Timestamp &at, const QString &userId);

    // "action", "entityType", "entityId", "entityName", "userId", "reason", "timestamp" (ISO-8601
    // UTC text) and "details": the queued document.
    QVariantMap toFirestore() const;
    // The same with its "id": the local entry.
    QVariantMap toMap() const;
};

} // namespace norvale
