// The installment repository on the embedded backend: reads from the device first and from the
// cloud for what the device lacks, writes queued under their ids, and damaged records left out.

#include "features/installments/installment_till.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

class InstallmentRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<InstallmentTill>(cloud, kShop);
        till->machine.setOnline(false);
    }

    CloudPath planPath(const QString &id) const
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, u"installment_plans"_s, id});
    }
    // A plan made on another machine: in the cloud only.
    void cloudPlan(const InstallmentPlan &plan)
    {
        norvale::waitFor(cloud.trusted().set(planPath(*plan.id), plan.toFirestore()));
    }
    void cloudPayment(const CloudPath &path, const QString &planId, double amount, const Timestamp &at)
    {
        InstallmentPayment p{.planId = planId, .shopId = kShop, .amount = amount, .paymentDate = at, .createdAt = at};
        norvale::waitFor(cloud.trusted().set(path, p.toFirestore()));
    }
    void localPayment(const QString &id, double amount, const Timestamp &at)
    {
        InstallmentPayment p{.id = id, .planId = u"p1"_s, .shopId = kShop, .amount = amount, .paymentDate = at,
                             .createdAt = at};
        till->machine.local->saveInstallmentPayment(kShop, id, p.toMap());
    }
    static QStringList idsOf(const QList<InstallmentPlan> &plans)
    {
        QStringList ids;
        for (const InstallmentPlan &p : plans)
            ids.append(p.id.value_or(u"?"_s));
        return ids;
    }
    static QStringList idsOf(const QList<InstallmentPayment> &payments)
    {
        QStringList ids;
        for (const InstallmentPayment &p : payments)
            ids.append(p.id.value_or(u"?"_s));
        return ids;
    }
    // Plans created `minutes` apart, so their order is known.
    InstallmentPlan made(const QString &id, const QString &clientId, int minutes = 1)
    {
        clock.advance(std::chrono::minutes(minutes));
        return planOf(kShop, id, clientId, 1200, 200, 3, clock);
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<InstallmentTill> till;
};

TEST_F(InstallmentRepositoryTest, GetPlansAsksTheCloudWhenTheDeviceHoldsNoPlanOfThatClientAndKeepsTheAnswer)
{
    // Made on another machine: two of c1's, one of c2's.
    const InstallmentPlan a1 = made(u"a1"_s, u"c1"_s), a2 = made(u"a2"_s, u"c1"_s), b1 = made(u"b1"_s, u"c2"_s);
    for (const InstallmentPlan &p : {a1, a2, b1})
        cloudPlan(p);

    // Offline the device answers what it has: nothing, and no failure.
    EXPECT_TRUE(till->run(till->plans.getPlans(u"c1"_s, kShop)).isEmpty());

    till->machine.setOnline(true);
    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c1"_s, kShop))), (QStringList{u"a2"_s, u"a1"_s}));
    EXPECT_TRUE(till->localPlan(u"a1"_s) && till->localPlan(u"a2"_s));
    EXPECT_FALSE(till->localPlan(u"b1"_s)) << "only the asked client's plans are fetched";

    // The device now holds plans of the shop, but none of c2: the cloud is asked again.
    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c2"_s, kShop))), (QStringList{u"b1"_s}));
    EXPECT_TRUE(till->localPlan(u"b1"_s));

    // What the device holds now answers offline.
    till->machine.setOnline(false);
    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c1"_s, kShop))), (QStringList{u"a2"_s, u"a1"_s}));

    // A cloud that fails while the device believes it is online: the failure reaches the caller.
    till->cloudDown();
    EXPECT_ANY_THROW(till->run(till->plans.getPlans(u"c3"_s, kShop)));
}

TEST_F(InstallmentRepositoryTest, AStatusKeepsOnlyPlansOfThatStatus)
{
    InstallmentPlan running = made(u"p1"_s, u"c1"_s), late = made(u"p2"_s, u"c1"_s), done = made(u"p3"_s, u"c1"_s);
    late.status = InstallmentStatus::overdue;
    done.status = InstallmentStatus::completed;
    for (const InstallmentPlan &p : {running, late, done})
        till->plans.createPlan(p, kShop);
    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c1"_s, kShop, InstallmentStatus::active))), QStringList{u"p1"_s});
    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c1"_s, kShop, InstallmentStatus::overdue))), QStringList{u"p2"_s});
    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c1"_s, kShop))), (QStringList{u"p3"_s, u"p2"_s, u"p1"_s}));
}

TEST_F(InstallmentRepositoryTest, ADamagedStoredPlanIsLeftOutOfTheListsAndTheStream)
{
    till->plans.createPlan(made(u"p1"_s, u"c1"_s), kShop);
    till->plans.createPlan(made(u"p3"_s, u"c1"_s), kShop);
    QVariantMap damaged = made(u"p2"_s, u"c1"_s).toMap();
    damaged.insert(u"remainingAmount"_s, u"ألف"_s);  // text in a money field
    till->machine.local->saveInstallmentPlan(kShop, u"p2"_s, damaged);

    EXPECT_EQ(idsOf(till->run(till->plans.getPlans(u"c1"_s, kShop))), (QStringList{u"p3"_s, u"p1"_s}));
    EXPECT_EQ(till->plans._loadLocalPlans(kShop).size(), 2);

    QObject context;
    std::optional<QList<InstallmentPlan>> last;
    const std::shared_ptr<InstallmentRepository::PlansStream> stream = till->plans.watchPlansStream(kShop);
    DeltaSubscription subscription = stream->listen(&context, [&](const QList<InstallmentPlan> &plans) { last = plans; });
    till->idle();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), 2);
}

TEST_F(InstallmentRepositoryTest, TheStreamFillsAnEmptyBoxFromTheCloudAndADamagedDocumentSpoilsNothing)
{
    cloudPlan(made(u"p1"_s, u"c1"_s));
    cloudPlan(made(u"p2"_s, u"c2"_s));
    QVariantMap damaged = made(u"p3"_s, u"c1"_s).toFirestore();
    damaged.insert(u"paidAmount"_s, u"نص"_s);
    norvale::waitFor(cloud.trusted().set(planPath(u"p3"_s), damaged));

    till->machine.setOnline(true);
    QObject context;
    QList<QList<InstallmentPlan>> lists;
    const std::shared_ptr<InstallmentRepository::PlansStream> stream = till->plans.watchPlansStream(kShop);
    DeltaSubscription subscription = stream->listen(&context, [&](const QList<InstallmentPlan> &plans) { lists.append(plans); });
    till->idle();
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_TRUE(lists.first().isEmpty()) << "the device's list first";
    QStringList ids = idsOf(lists.last());
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_TRUE(till->localPlan(u"p1"_s) && till->localPlan(u"p2"_s));
    EXPECT_FALSE(till->machine.local->getInstallmentPlan(kShop, u"p3"_s));

    // A plan written on the device reaches the stream through the box.
    till->plans.createPlan(made(u"p4"_s, u"c3"_s), kShop);
    till->idle();
    EXPECT_EQ(lists.last().size(), 3);
}

TEST_F(InstallmentRepositoryTest, GetPlanReadsTheDeviceThenTheCloudAndKeepsWhatTheCloudGave)
{
    till->plans.createPlan(made(u"local"_s, u"c1"_s), kShop);
    cloudPlan(made(u"remote"_s, u"c2"_s));
    EXPECT_EQ(till->run(till->plans.getPlan(u"local"_s, kShop))->clientId, u"c1"_s);
    EXPECT_ANY_THROW(till->run(till->plans.getPlan(u"remote"_s, kShop))) << "offline the cloud read fails";
    till->machine.setOnline(true);
    EXPECT_EQ(till->run(till->plans.getPlan(u"remote"_s, kShop))->clientId, u"c2"_s);
    EXPECT_TRUE(till->localPlan(u"remote"_s));
    EXPECT_FALSE(till->run(till->plans.getPlan(u"absent"_s, kShop)));
}

TEST_F(InstallmentRepositoryTest, WritesAreStoredAndQueuedUnderTheirIds)
{
    // A plan with an id keeps it; one without gets a version-4 UUID.
    const InstallmentPlan kept = till->plans.createPlan(made(u"p1"_s, u"c1"_s), kShop);
    EXPECT_EQ(kept.id, u"p1"_s);
    InstallmentPlan bare = made(u"x"_s, u"c1"_s);
    bare.id.reset();
    const InstallmentPlan given = till->plans.createPlan(bare, kShop);
    ASSERT_TRUE(given.id);
    EXPECT_EQ(QUuid::fromString(*given.id).version(), QUuid::Random);
    EXPECT_EQ(till->machine.local->getInstallmentPlan(kShop, *given.id)->value(u"id"_s), *given.id);

    const std::optional<SyncTransaction> add = till->queuedById(u"p1"_s);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->operation, SyncOperation::add);
    EXPECT_EQ(add->collection, u"installment_plans"_s);
    EXPECT_EQ(add->targetDocumentId(), u"p1"_s);
    EXPECT_FALSE(add->data.contains(u"id"_s));

    // A payment: the payment stored and queued under its id, the plan updated whole.
    const int queued = till->machine.queue->size();
    const InstallmentPayment payment = till->run(till->plans.recordPayment(u"p1"_s, kShop, 334));
    ASSERT_TRUE(payment.id);
    EXPECT_EQ(payment.notes, u"دفعة قسط"_s);
    EXPECT_EQ(payment.paymentMethod, u"cash"_s);
    const std::optional<SyncTransaction> paid = till->queuedById(*payment.id);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->collection, u"installment_plans/p1/payments"_s);
    EXPECT_EQ(paid->data.value(u"amount"_s).toDouble(), 334);
    EXPECT_EQ(till->machine.queue->size(), queued + 2);
    const InstallmentPlan after = *till->localPlan(u"p1"_s);
    EXPECT_EQ(after.paidInstallments, 1);
    EXPECT_EQ(after.remainingAmount, 666);
    // The cloud's plan moves by the payment's increments, under a queue id of the payment's own;
    // the amounts and counts this copy holds never travel.
    const std::optional<SyncTransaction> update = till->queuedById(*payment.id + u"_plan_pay"_s);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->operation, SyncOperation::update);
    EXPECT_EQ(update->targetDocumentId(), u"p1"_s);
    EXPECT_EQ(update->data.value(u"paidAmount"_s).toMap().value(u"value"_s).toDouble(), 334);
    EXPECT_EQ(update->data.value(u"remainingAmount"_s).toMap().value(u"value"_s).toDouble(), -334);
    EXPECT_EQ(update->data.value(u"paidAmount"_s).toMap().value(u"@type"_s), u"FieldValue.increment"_s);
    for (const QString &field : {u"status"_s, u"paidInstallments"_s, u"totalAmount"_s})
        EXPECT_FALSE(update->data.contains(field)) << field.toStdString();

    // A status change carries the status and the time alone.
    till->run(till->plans.updatePlanStatus(u"p1"_s, kShop, InstallmentStatus::defaulted));
    EXPECT_EQ(till->localPlan(u"p1"_s)->status, InstallmentStatus::defaulted);
    const QVariantMap status = till->queued().last().data;
    EXPECT_EQ(status.value(u"status"_s), u"defaulted"_s);
    EXPECT_EQ(QStringList(status.keys()), (QStringList{u"status"_s, u"updatedAt"_s}));
}

// A payment staged in a saga that waits before it commits lands on the plan as stored then: a
// payment or a status change recorded meanwhile stays.
TEST_F(InstallmentRepositoryTest, AStagedPaymentLandsOnThePlanAsStoredWhenTheSagaCommits)
{
    struct Row {
        const char *name;
        QString planId;
        std::function<void(const QString &planId)> meanwhile;
        int paidInstallments;
        double remaining;
        InstallmentStatus status;
    };
    const Row rows[] = {
        {"another payment recorded", u"p1"_s,
         [&](const QString &planId) { till->run(till->plans.recordPayment(planId, kShop, 200)); }, 1, 500,
         InstallmentStatus::active},
        {"the plan marked defaulted", u"p2"_s,
         [&](const QString &planId) {
             till->run(till->plans.updatePlanStatus(planId, kShop, InstallmentStatus::defaulted));
         },
         0, 700, InstallmentStatus::defaulted},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        till->plans.createPlan(made(row.planId, u"c1"_s), kShop);
        SagaScope saga = till->plans.beginSaga(u"payment_"_s + row.planId);
        till->run(till->plans.recordPayment(row.planId, kShop, 300, &saga));
        row.meanwhile(row.planId);
        saga.commit();
        const InstallmentPlan stored = *till->localPlan(row.planId);
        EXPECT_EQ(stored.paidInstallments, row.paidInstallments);
        EXPECT_EQ(stored.remainingAmount, row.remaining);
        EXPECT_EQ(stored.status, row.status);
    }
}

TEST_F(InstallmentRepositoryTest, AWriteOnAPlanFoundNowhereFailsAndWritesNothing)
{
    till->machine.setOnline(true);
    for (int op = 0; op < 2; ++op) {
        try {
            if (op == 0)
                till->run(till->plans.recordPayment(u"absent"_s, kShop, 100));
            else
                till->run(till->plans.updatePlanStatus(u"absent"_s, kShop, InstallmentStatus::cancelled));
            ADD_FAILURE() << "a write on a missing plan went through";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), u"Installment plan not found"_s);
        }
    }
    EXPECT_EQ(till->machine.queue->size(), 0);
    EXPECT_EQ(till->localPayments(), 0);

    // A plan only the cloud holds is stored on the device before its payment is recorded.
    cloudPlan(made(u"remote"_s, u"c1"_s));
    till->run(till->plans.recordPayment(u"remote"_s, kShop, 500));
    EXPECT_EQ(till->localPlan(u"remote"_s)->paidAmount, 500);
    EXPECT_EQ(till->localPayments(), 1);
}

TEST_F(InstallmentRepositoryTest, TheRangeHoldsBothBoundsAndMergesTheCloudsPlanPaymentsOnly)
{
    const Timestamp start = Timestamp::fromMillis(1'770'000'000'000);
    const Timestamp end = start.addSeconds(7 * 24 * 3600);
    localPayment(u"at-start"_s, 100, start);
    localPayment(u"at-end"_s, 200, end);
    localPayment(u"before"_s, 300, start.addMillis(-1));
    localPayment(u"after"_s, 400, end.addMillis(1));
    QVariantMap damaged = InstallmentPayment{.id = u"bad"_s, .planId = u"p1"_s, .shopId = kShop,
                                             .paymentDate = start.addSeconds(60), .createdAt = start}
                              .toMap();
    damaged.insert(u"amount"_s, u"مية"_s);
    till->machine.local->saveInstallmentPayment(kShop, u"bad"_s, damaged);

    // Offline: the device's, in range, oldest first.
    EXPECT_EQ(idsOf(till->run(till->plans.getPaymentsForDateRange(kShop, start, end))),
              (QStringList{u"at-start"_s, u"at-end"_s}));

    // Another machine's payment of a plan, and a client's payment document with the same keys.
    cloudPayment(CloudPath::fromSegments({u"shops"_s, kShop, u"installment_plans"_s, u"p9"_s, u"payments"_s, u"remote"_s}),
                 u"p9"_s, 500, start.addSeconds(3600));
    cloudPayment(CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, u"c1"_s, u"payments"_s, u"client-pay"_s}),
                 u"p9"_s, 600, start.addSeconds(7200));
    cloudPayment(CloudPath::fromSegments({u"shops"_s, kShop, u"installment_plans"_s, u"p9"_s, u"payments"_s, u"late"_s}),
                 u"p9"_s, 700, end.addSeconds(1));
    till->machine.setOnline(true);
    EXPECT_EQ(idsOf(till->run(till->plans.getPaymentsForDateRange(kShop, start, end))),
              (QStringList{u"at-start"_s, u"remote"_s, u"at-end"_s}));

    // A cloud that fails: the device's payments answer; with none of the range, the failure.
    till->cloudDown();
    EXPECT_EQ(idsOf(till->run(till->plans.getPaymentsForDateRange(kShop, start, end))),
              (QStringList{u"at-start"_s, u"at-end"_s}));
    EXPECT_ANY_THROW(till->run(till->plans.getPaymentsForDateRange(kShop, end.addSeconds(100), end.addSeconds(200))));
}

} // namespace
} // namespace norvale::test
