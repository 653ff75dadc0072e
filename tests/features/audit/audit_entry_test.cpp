// The audit entry's two forms and the names it is stored by.

#include "features/audit/domain/audit_entry.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QRegularExpression>

using namespace norvale;
using namespace Qt::StringLiterals;

namespace {

// The action, the entity type and the user name are left as a new entry has them, so the tests
// below also pin those defaults: voidAction, purchaseOrder and null. The random part of the id is
// passed in, which makes the whole id predictable.
AuditEntry sample()
{
    AuditEntry entry;
    entry.timestamp = Timestamp::fromMillis(1'765'000'000'123);
    entry.id = AuditEntry::idFor(entry.timestamp, u"u7"_s, u"0a1b2c3d"_s);
    entry.shopId = u"shop1"_s;
    entry.entityId = u"po1"_s;
    entry.entityName = u"طلب شراء 12"_s;
    entry.userId = u"u7"_s;
    entry.reason = u"البضاعة ما وصلت"_s;
    entry.metadata = {{u"newStatus"_s, u"cancelled"_s}, {u"supplierDebtAdjustment"_s, 2500.0}};
    return entry;
}

TEST(AuditEntryTest, TheLocalMapHoldsElevenKeysWithAnIntegerTimeAndANullUserName)
{
    const QVariantMap local = sample().toMap();
    // QVariantMap keeps its keys sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(local.keys(), (QStringList{u"action"_s, u"entityId"_s, u"entityName"_s, u"entityType"_s, u"id"_s,
                                         u"metadata"_s, u"reason"_s, u"shopId"_s, u"timestamp"_s, u"userId"_s,
                                         u"userName"_s}));
    EXPECT_EQ(local.value(u"timestamp"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(local.value(u"timestamp"_s).toLongLong(), 1'765'000'000'123);
    // The key must be there even without a name: a missing key would also read as null, so both
    // are checked.
    EXPECT_TRUE(local.contains(u"userName"_s));
    EXPECT_TRUE(local.value(u"userName"_s).isNull());
    EXPECT_EQ(local.value(u"id"_s).toString(), u"1765000000123_u7_0a1b2c3d"_s);
    EXPECT_EQ(local.value(u"shopId"_s).toString(), u"shop1"_s);
    EXPECT_EQ(local.value(u"metadata"_s).toMap(), sample().metadata);
    EXPECT_EQ(local.value(u"action"_s).toString(), u"voidAction"_s);
}

TEST(AuditEntryTest, TheCloudFormHasItsEightKeysWithDetailsAndIsoTimeAndNoIdShopOrName)
{
    const QVariantMap cloud = sample().toFirestore();
    EXPECT_EQ(AuditEntry::firestoreKeys(), (QStringList{u"action"_s, u"entityType"_s, u"entityId"_s, u"entityName"_s,
                                                        u"userId"_s, u"reason"_s, u"timestamp"_s, u"details"_s}));
    // firestoreKeys() has an order of its own while the map's keys come sorted, so a sorted copy
    // is compared.
    QStringList keys = AuditEntry::firestoreKeys();
    keys.sort();
    EXPECT_EQ(cloud.keys(), keys);
    EXPECT_EQ(cloud.value(u"details"_s).toMap(), sample().metadata);
    EXPECT_EQ(cloud.value(u"timestamp"_s).typeId(), QMetaType::QString);
    // The time is written in UTC with six decimals, so the 123 milliseconds become .123000.
    EXPECT_EQ(cloud.value(u"timestamp"_s).toString(), u"2025-12-06T05:46:40.123000Z"_s);
    EXPECT_EQ(cloud.value(u"entityType"_s).toString(), u"purchaseOrder"_s);
}

struct NameCase {
    AuditAction action;
    const char *name;
    const char *label;
};

TEST(AuditEntryTest, ActionsAreStoredByMemberNameAndShownInArabic)
{
    // The stored name follows the member except for deleteAction, which is stored as "delete", a
    // word C++ does not allow as a member name.
    const NameCase cases[] = {{AuditAction::create, "create", "إنشاء"},
                              {AuditAction::update, "update", "تعديل"},
                              {AuditAction::deleteAction, "delete", "حذف"},
                              {AuditAction::voidAction, "voidAction", "إلغاء"}};
    for (const NameCase &c : cases) {
        EXPECT_EQ(auditActionName(c.action), QString::fromUtf8(c.name));
        EXPECT_EQ(auditActionLabel(c.action), QString::fromUtf8(c.label));
    }
    // The positions are pinned as well as the names, so a member inserted ahead of these fails
    // here.
    EXPECT_EQ(static_cast<int>(AuditAction::voidAction), 3) << "the fourth member";
    EXPECT_EQ(static_cast<int>(AuditEntityType::purchaseOrder), 2) << "the third member";
    const std::pair<AuditEntityType, std::pair<const char *, const char *>> types[] = {
        {AuditEntityType::product, {"product", "منتج"}},
        {AuditEntityType::sale, {"sale", "فاتورة"}},
        {AuditEntityType::purchaseOrder, {"purchaseOrder", "طلب شراء"}}};
    for (const auto &[type, texts] : types) {
        EXPECT_EQ(auditEntityTypeName(type), QString::fromUtf8(texts.first));
        EXPECT_EQ(auditEntityTypeLabel(type), QString::fromUtf8(texts.second));
    }
}

TEST(AuditEntryTest, TheIdIsOneDocumentIdWithARandomPart)
{
    const Timestamp at = Timestamp::fromMillis(42);
    // A slash separates path segments in Firestore and cannot be part of a document id, so those
    // in the user id become underscores.
    EXPECT_EQ(AuditEntry::idFor(at, u"a/b/c"_s, u"ffffffff"_s), u"42_a_b_c_ffffffff"_s);
    const QRegularExpression hex(u"^[0-9a-f]{8}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString suffix = AuditEntry::randomSuffix();
        EXPECT_TRUE(hex.match(suffix).hasMatch()) << suffix.toStdString();
        seen.insert(suffix);
    }
    // Repeats are tolerated up to a point, so the check cannot fail by a rare chance, yet a fixed
    // or barely changing suffix does not pass.
    EXPECT_GT(seen.size(), 45);
}

} // namespace
