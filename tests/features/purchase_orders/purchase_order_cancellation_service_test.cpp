// Cancelling an open order: the cancelled copy and the debt's reduction in one commit, the audit
// entry after it, and nothing written when any part fails.

#include "features/purchase_orders/purchase_till.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// An audit trail whose every write fails.
class FailingAudit : public AuditTrailService {
public:
    using AuditTrailService::AuditTrailService;
    QCoro::Task<void> logAction(AuditAction, AuditEntityType, QString, QString, QVariantMap, QString, QString, QString,
                                SagaScope *) const override
    {
        throw AppError(u"audit store refused"_s);
        co_return;
    }
};

class PurchaseOrderCancellationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<PurchaseTill>(cloud, kShop);
        till->machine.setOnline(false);
    }
    // Stores the order as the shop's (its charge included) and answers its id.
    QString add(const PurchaseOrder &order) { return till->run(till->orders->addPurchaseOrder(kShop, order)); }
    bool cancel(const QString &id, bool adjust)
    {
        return till->run(till->cancellation.cancelPurchaseOrder(adjust, id, u"المورد ما وصل"_s, kShop, kShop));
    }
    QList<QVariantMap> auditEntries()
    {
        QList<QVariantMap> out;
        const std::shared_ptr<Box> box = till->machine.local->box(u"audit_entries"_s);
        for (const QString &key : box->keys())
            out.append(box->get(key).toMap());
        return out;
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<PurchaseTill> till;
};

TEST_F(PurchaseOrderCancellationServiceTest, TheDebtComesDownByWhatIsUnpaidOfTheGoodsThatNeverCame)
{
    struct Row {
        const char *name;
        PurchaseOrder order;
        bool adjust;
        double debtDown;
        double recorded;
        QString originalStatus;
    };
    const Row rows[] = {
        {"pending, 200 of 600 paid", orderFor(u"s1"_s, {{6, 0, 100}}, 200), true, 400, 400, u"PurchaseOrderStatus.pending"_s},
        {"the same, the flag off", orderFor(u"s1"_s, {{6, 0, 100}}, 200), false, 0, 400, u"PurchaseOrderStatus.pending"_s},
        {"paid in full", orderFor(u"s1"_s, {{6, 0, 100}}, 600), true, 0, 0, u"PurchaseOrderStatus.pending"_s},
        {"overpaid", orderFor(u"s1"_s, {{6, 0, 100}}, 900), true, 0, 0, u"PurchaseOrderStatus.pending"_s},
        {"partly received, nothing paid", orderFor(u"s1"_s, {{10, 4, 100}, {5, 0, 200}}, 0, PurchaseOrderStatus::partial),
         true, 1600, 1600, u"PurchaseOrderStatus.partial"_s},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        till->machine.clock.advance(std::chrono::seconds(1));  // an audit entry's id is its millisecond
        const QString supplier = u"s"_s + QString::number(++n);
        till->saveSupplier(supplier, 0);
        PurchaseOrder order = row.order;
        order.supplierId = supplier;
        order.orderNumber = u"PO-"_s + QString::number(n);
        const QString id = add(order);
        const double charged = till->debtOf(supplier);
        const int entriesBefore = static_cast<int>(auditEntries().size());

        EXPECT_TRUE(cancel(id, row.adjust));
        const PurchaseOrder cancelled = *till->orders->storedOrder(kShop, id);
        EXPECT_EQ(cancelled.status, PurchaseOrderStatus::cancelled);
        EXPECT_TRUE(cancelled.notes->startsWith(u"\n[CANCELLED] المورد ما وصل - by owner1 at "_s))
            << cancelled.notes->toStdString();
        EXPECT_DOUBLE_EQ(till->debtOf(supplier), charged - row.debtDown);

        const QList<QVariantMap> entries = auditEntries();
        ASSERT_EQ(entries.size(), entriesBefore + 1);
        QVariantMap entry;
        for (const QVariantMap &e : entries) {
            if (e.value(u"entityId"_s) == id)
                entry = e;
        }
        EXPECT_EQ(entry.value(u"entityName"_s).toString(), u"طلب شراء PO-"_s + QString::number(n));
        EXPECT_EQ(entry.value(u"action"_s).toString(), u"voidAction"_s);
        EXPECT_EQ(entry.value(u"entityType"_s).toString(), u"purchaseOrder"_s);
        const QVariantMap details = entry.value(u"metadata"_s).toMap();
        EXPECT_EQ(details.value(u"originalStatus"_s).toString(), row.originalStatus);
        EXPECT_EQ(details.value(u"newStatus"_s).toString(), u"cancelled"_s);
        EXPECT_EQ(details.value(u"adjustSupplierDebt"_s).toBool(), row.adjust);
        EXPECT_DOUBLE_EQ(details.value(u"supplierDebtAdjustment"_s).toDouble(), row.recorded);
    }
}

TEST_F(PurchaseOrderCancellationServiceTest, TheEntryHoldsTheFourDetailsAndReachesTheCloudInItsCloudForm)
{
    till->saveSupplier(u"s1"_s, 0);
    PurchaseOrder order = orderFor(u"s1"_s, {{6, 0, 100}}, 200);
    order.orderNumber = u"PO-9"_s;
    const QString id = add(order);
    ASSERT_TRUE(cancel(id, true));
    const QList<QVariantMap> entries = auditEntries();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap metadata = entries[0].value(u"metadata"_s).toMap();
    EXPECT_EQ(metadata.keys(), (QStringList{u"adjustSupplierDebt"_s, u"newStatus"_s, u"originalStatus"_s,
                                            u"supplierDebtAdjustment"_s}));
    EXPECT_EQ(metadata.value(u"newStatus"_s).toString(), u"cancelled"_s);
    const QString entryId = entries[0].value(u"id"_s).toString();

    std::optional<SyncTransaction> create;
    for (const SyncTransaction &t : till->machine.queue->list().records)
        if (t.collection == u"audit_trail"_s)
            create = t;
    ASSERT_TRUE(create);
    EXPECT_EQ(create->documentId.value_or(create->id), entryId);
    QStringList expected = AuditEntry::firestoreKeys();
    expected.sort();
    EXPECT_EQ(create->data.keys(), expected);
    EXPECT_EQ(create->data.value(u"details"_s).toMap(), metadata);

    // After a sync the cloud holds the cloud form alone: no id, shop or user name.
    till->machine.setOnline(true);
    till->machine.sync->setSignedInShop(kShop);
    till->run(till->machine.sync->syncNow());
    till->machine.settle();
    EXPECT_EQ(till->machine.queue->size(), 0);
    const std::optional<QVariantMap> cloudEntry =
        norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"audit_trail"_s, entryId})))
            .data();
    ASSERT_TRUE(cloudEntry);
    for (const QString &key : expected)
        EXPECT_TRUE(cloudEntry->contains(key)) << key.toStdString();
    for (const QString &absent : {u"id"_s, u"shopId"_s, u"userName"_s, u"metadata"_s})
        EXPECT_FALSE(cloudEntry->contains(absent)) << absent.toStdString();
    EXPECT_EQ(cloudEntry->value(u"details"_s).toMap().value(u"newStatus"_s).toString(), u"cancelled"_s);
    EXPECT_TRUE(cloudEntry->value(u"timestamp"_s).toString().endsWith(u'Z'));
}

TEST_F(PurchaseOrderCancellationServiceTest, ReceivedAndCancelledOrdersStayAndNothingIsWritten)
{
    till->saveSupplier(u"s1"_s, 0);
    const QString received = add(orderFor(u"s1"_s, {{2, 2, 100}}, 0, PurchaseOrderStatus::received));
    const QString open = add(orderFor(u"s1"_s, {{2, 0, 100}}));
    ASSERT_TRUE(cancel(open, true));
    const qsizetype queued = till->queued().size();
    const double debt = till->debtOf(u"s1"_s);
    EXPECT_FALSE(cancel(received, true));
    EXPECT_FALSE(cancel(open, true)) << "already cancelled";
    EXPECT_FALSE(cancel(u"nowhere"_s, true));
    EXPECT_EQ(till->queued().size(), queued);
    EXPECT_DOUBLE_EQ(till->debtOf(u"s1"_s), debt);
    EXPECT_EQ(till->orders->storedOrder(kShop, received)->status, PurchaseOrderStatus::received);
}

TEST_F(PurchaseOrderCancellationServiceTest, AFailureAtTheDebtOrTheCommitLeavesTheOrderOpenAndNothingQueued)
{
    till->saveSupplier(u"s1"_s, 0);
    const QString id = add(orderFor(u"s1"_s, {{6, 0, 100}}, 200));
    till->machine.local->deleteSupplier(kShop, u"s1"_s);  // the supplier is gone from this till
    const qsizetype queued = till->queued().size();
    EXPECT_FALSE(cancel(id, true));
    EXPECT_EQ(till->orders->storedOrder(kShop, id)->status, PurchaseOrderStatus::pending);
    EXPECT_EQ(till->queued().size(), queued);
    EXPECT_TRUE(auditEntries().isEmpty());

    till->saveSupplier(u"s1"_s, 600);
    till->machine.local->store()->closeBox(u"sync_queue"_s);
    EXPECT_FALSE(cancel(id, true));
    (void)till->machine.local->box(u"sync_queue"_s);
    EXPECT_EQ(till->orders->storedOrder(kShop, id)->status, PurchaseOrderStatus::pending);
    EXPECT_DOUBLE_EQ(till->debtOf(u"s1"_s), 600);
    EXPECT_TRUE(auditEntries().isEmpty());
}

TEST_F(PurchaseOrderCancellationServiceTest, AFailingAuditWriteLeavesTheCancellationStanding)
{
    auto failing = std::make_shared<FailingAudit>(till->machine.database, *till->machine.local, *till->machine.sync,
                                                  nullptr, till->environment());
    PurchaseOrderCancellationService service(till->orders, till->suppliers, failing, till->machine.clock);
    till->saveSupplier(u"s1"_s, 0);
    const QString id = add(orderFor(u"s1"_s, {{6, 0, 100}}, 200));
    EXPECT_TRUE(till->run(service.cancelPurchaseOrder(true, id, u"سبب"_s, kShop, kShop)));
    EXPECT_EQ(till->orders->storedOrder(kShop, id)->status, PurchaseOrderStatus::cancelled);
    EXPECT_DOUBLE_EQ(till->debtOf(u"s1"_s), 200);
}

TEST_F(PurchaseOrderCancellationServiceTest, TheNoteLineIsInIraqTimeWithMicrosecondsOnlyWhenThereAreSome)
{
    const Timestamp at = Timestamp::fromMicros(1'740'837'909'123'456);  // 2025-03-01T14:05:09.123456Z
    EXPECT_EQ(PurchaseOrderCancellationService::cancellationNoteLine(u"r"_s, u"u1"_s, at),
              u"\n[CANCELLED] r - by u1 at 2025-03-01 17:05:09.123456"_s);
    EXPECT_EQ(PurchaseOrderCancellationService::cancellationNoteLine(u"r"_s, u"u1"_s, Timestamp::fromMillis(1'740'837'909'120)),
              u"\n[CANCELLED] r - by u1 at 2025-03-01 17:05:09.120"_s);
}

} // namespace
} // namespace norvale::test
