/*
 * Turns audit entries into the words, ids and maps that are stored or shown. The two map forms
 * take their action and entity words from the same name functions, so both copies agree; the label
 * functions give display text that neither map contains.
 */
#include "features/audit/domain/audit_entry.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace norvale {

// These words are stored, so changing one would split new entries from old ones. The member is
// deleteAction because "delete" is reserved in C++, yet the stored word is "delete".
QString auditActionName(AuditAction action)
{
    switch (action) {
    case AuditAction::create:
        return u"create"_s;
    case AuditAction::update:
        return u"update"_s;
    case AuditAction::deleteAction:
        return u"delete"_s;
    case AuditAction::voidAction:
        return u"voidAction"_s;
    }
    // Reached just by a value outside the enum, such as a bad cast. The switch has no default, so
    // a compiler can warn when a new member is not handled.
    return u"voidAction"_s;
}

QString auditEntityTypeName(AuditEntityType type)
{
    switch (type) {
    case AuditEntityType::product:
        return u"product"_s;
    case AuditEntityType::sale:
        return u"sale"_s;
    case AuditEntityType::purchaseOrder:
        return u"purchaseOrder"_s;
    }
    return u"purchaseOrder"_s;
}

QString auditActionLabel(AuditAction action)
{
    switch (action) {
    case AuditAction::create:
        return u"إنشاء"_s;
    case AuditAction::update:
        return u"تعديل"_s;
    case AuditAction::deleteAction:
        return u"حذف"_s;
    case AuditAction::voidAction:
        return u"إلغاء"_s;
    }
    return u"إلغاء"_s;
}

// Display text, free to differ from the stored name: a sale is shown with the Arabic word for an
// invoice.
QString auditEntityTypeLabel(AuditEntityType type)
{
    switch (type) {
    case AuditEntityType::product:
        return u"منتج"_s;
    case AuditEntityType::sale:
        return u"فاتورة"_s;
    case AuditEntityType::purchaseOrder:
        return u"طلب شراء"_s;
    }
    return u"طلب شراء"_s;
}

// At 1700000000000 ms, user "a/b" and suffix "0000002a" give "1700000000000_a_b_0000002a". User
// "a_b" would give the same middle part, which leaves the suffix to tell the two apart.
QString AuditEntry::idFor(const Timestamp &at, const QString &userId, const QString &suffix)
{
    QString user = userId;
    user.replace(u'/', u'_');
    return QString::number(at.toMillis()) + u'_' + user + u'_' + suffix;
}

QString AuditEntry::randomSuffix()
{
    // Pads a 32-bit number with zeros to a fixed width: 42 becomes "0000002a".
    return u"%1"_s.arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
}

// A QVariantMap sorts its keys, so the order has to be kept here. A key added to toFirestore must
// be added to this list by hand.
const QStringList &AuditEntry::firestoreKeys()
{
    static const QStringList keys{u"action"_s, u"entityType"_s, u"entityId"_s, u"entityName"_s,
                                  u"userId"_s, u"reason"_s,     u"timestamp"_s, u"details"_s};
    return keys;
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
            {u"details"_s, metadata}};
}

// The "userName" key stays in the map even without a name, holding an invalid QVariant.
QVariantMap AuditEntry::toMap() const
{
    return {{u"id"_s, id},
            {u"shopId"_s, shopId},
            {u"action"_s, auditActionName(action)},
            {u"entityType"_s, auditEntityTypeName(entityType)},
            {u"entityId"_s, entityId},
            {u"entityName"_s, entityName},
            {u"userId"_s, userId},
            {u"userName"_s, userName ? QVariant(*userName) : QVariant()},
            {u"reason"_s, reason},
            {u"metadata"_s, metadata},
            {u"timestamp"_s, QVariant::fromValue<qint64>(timestamp.toMillis())}};
}

} // namespace norvale
