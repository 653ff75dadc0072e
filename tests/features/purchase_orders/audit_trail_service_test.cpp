// The audit trail's writer: the entry's id, its local copy and its queued create.

#include "features/cash_drawer/cash_till.h"

#include "features/audit/application/audit_trail_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(AuditTrailServiceTest, AnEntryIsStoredAndQueuedUnderItsTimeAndUserAndAFailureIsSwallowed)
{
    FakeClock clock;
    SharedCloud cloud{clock};
    CashTill till(cloud, u"owner1"_s);
    till.machine.setOnline(false);
    AuditTrailService audit(till.machine.database, *till.machine.local, *till.machine.sync, nullptr,
                            RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
    const QVariantMap details{{u"newStatus"_s, u"cancelled"_s}};
    till.run(audit.logAction(AuditAction::voidAction, AuditEntityType::purchaseOrder, u"po1"_s, u"طلب شراء 1"_s, details,
                             u"سبب"_s, u"owner1"_s, u"u7"_s));
    const QString id = QString::number(till.machine.clock.now().toMillis()) + u"_u7"_s;
    const QVariant local = till.machine.local->box(u"audit_entries"_s)->get(u"owner1_"_s + id);
    ASSERT_TRUE(local.isValid());
    EXPECT_EQ(local.toMap().value(u"entityId"_s).toString(), u"po1"_s);
    const QList<SyncTransaction> queued = till.queued();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, SyncOperation::create);
    EXPECT_EQ(queued[0].collection, u"audit_trail"_s);
    EXPECT_EQ(queued[0].documentId.value_or(queued[0].id), id);
    const QVariantMap data = queued[0].data;
    EXPECT_EQ(data.value(u"action"_s).toString(), u"voidAction"_s);
    EXPECT_EQ(data.value(u"entityType"_s).toString(), u"purchaseOrder"_s);
    EXPECT_EQ(data.value(u"entityName"_s).toString(), u"طلب شراء 1"_s);
    EXPECT_EQ(data.value(u"userId"_s).toString(), u"u7"_s);
    EXPECT_EQ(data.value(u"reason"_s).toString(), u"سبب"_s);
    EXPECT_EQ(Timestamp::fromIso(data.value(u"timestamp"_s).toString()), till.machine.clock.now());
    EXPECT_TRUE(data.value(u"timestamp"_s).toString().endsWith(u'Z'));
    EXPECT_EQ(data.value(u"details"_s).toMap(), details);

    // A queue that can't be written to loses the entry's queue record, never the caller's work.
    till.machine.clock.advance(std::chrono::seconds(1));
    till.machine.local->store()->closeBox(u"sync_queue"_s);
    EXPECT_NO_THROW(till.run(audit.logAction(AuditAction::voidAction, AuditEntityType::purchaseOrder, u"po2"_s,
                                             u"x"_s, {}, u"r"_s, u"owner1"_s, u"u7"_s)));
}

} // namespace
} // namespace norvale::test
