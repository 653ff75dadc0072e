#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What was done to a record; stored by its member name ("create", "update", "delete",
// "voidAction"). Only the void of a purchase order is written today.
enum class AuditAction { create, update, deleteAction, voidAction };
// The kind of record it was done to; stored by its member name ("product", "sale",
// "purchaseOrder").
enum class AuditEntityType { product, sale, purchaseOrder };

QString auditActionName(AuditAction action);
QString auditEntityTypeName(AuditEntityType type);
// The Arabic words the trail's lines show.
QString auditActionLabel(AuditAction action);
QString auditEntityTypeLabel(AuditEntityType type);

// One line of the shop's audit trail: who did what to which record, when and why. Kept in the
// box "audit_entries" (key <shopId>_<id>) and in shops/{shopId}/audit_trail/{id}. The time is the
// machine's clock and the user is whoever the caller names: the trail is a record, not a proof.
struct AuditEntry {
    QString id;
    QString shopId;
    AuditAction action = AuditAction::voidAction;
    AuditEntityType entityType = AuditEntityType::purchaseOrder;
    QString entityId;
    QString entityName;
    QString userId;
    std::optional<QString> userName;
    QString reason;
    QVariantMap metadata;
    Timestamp timestamp;

    // The UTC milliseconds, "_", the user id and "_" with `suffix`: two entries of one user in
    // the same millisecond stay two. A "/" of the user id becomes "_", so the id is always one
    // document id of the cloud path.
    static QString idFor(const Timestamp &at, const QString &userId, const QString &suffix);
    // Eight random hexadecimal digits.
    static QString randomSuffix();

    // The queued document's keys, in the order the cloud form lists them.
    static const QStringList &firestoreKeys();
    // "action", "entityType", "entityId", "entityName", "userId", "reason", "timestamp" (ISO-8601
    // text in UTC) and "details" (the metadata); no id, shop or user name.
    QVariantMap toFirestore() const;
    // The local entry: every field, the metadata under "metadata", the time as integer
    // milliseconds and "userName" null when there is none.
    QVariantMap toMap() const;
};

} // namespace norvale
