#include "features/audit/domain/audit_entry.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString auditActionName(AuditAction action)
{
    switch (action) {
    case AuditAction::voidAction:
        return u"voidAction"_s;
    }
    return u"voidAction"_s;
}

QString auditEntityTypeName(AuditEntityType type)
{
    switch (type) {
    case AuditEntityType::purchaseOrder:
        return u"purchaseOrder"_s;
    }
    return u"purchaseOrder"_s;
}

QString AuditEntry::idFor(const Timestamp &at, const QString &userId)
{
    return QString::number(at.toMillis()) + u'_' + userId;
}

QVariantMap AuditEntry::toFirestore() const
{
    return {{u"action"_s, auditActionName(action)},
            {u"entityType"_s, auditEntityTypeName(entityType)},
            {u"entityId"_s, entityId},
            {u"entityName"_s, entityName},
            {u"userId"_s, userId},
            {u"reason"_s, reason},
            {u"timestamp"_s, timestamp.toIso()},
            {u"details"_s, details}};
}

QVariantMap AuditEntry::toMap() const
{
    QVariantMap m = toFirestore();
    m.insert(u"id"_s, id);
    return m;
}

} // namespace norvale
