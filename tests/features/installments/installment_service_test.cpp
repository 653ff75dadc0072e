// The installment service on the embedded backend: a plan per sale, payments and cancellations as
// one commit with the client's debt, the effective remaining amounts and who may write debt off.

#include "features/installments/installment_till.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Checks that sale plans, payments, cancellations and defaulting keep the client's debt, the plan,
// the cash drawer and the sync queue in step. One table test feeds plans and clients straight to a
// static calculation; the rest drive a till whose device starts offline over a shared fake cloud.
// A typical flow gives the device a client with a debt, creates the sale's plan, opens a drawer if
// cash is to be taken, then acts and compares the stored state. Failure cases take a footprint
// before the action and expect the same one after it. Tests that loop over rows call SetUp again
// for a new till, because the helper that creates the plan reuses one sale id.
const QString kShop = u"owner1"_s;

// Builds the map a queued record carries for a server-side increment. Tests compare it with the
// whole stored map, so both the marker and the signed value must match: a debt lowered by 800 is
// increment(-800), and neither the new balance nor a positive 800 would pass.
QVariantMap increment(double value)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, value}};
}

// A plan built in memory with just the four values the effective-remaining table varies. Nothing
// is stored or queued, and the other fields keep their defaults, so this suits the static
// calculation but not the flow tests, which need a plan on the device.
InstallmentPlan planWith(const QString &id, const QString &clientId, double remaining,
                         InstallmentStatus status = InstallmentStatus::active)
{
    InstallmentPlan p;
    p.id = id;
    p.clientId = clientId;
    p.remainingAmount = remaining;
    p.status = status;
    return p;
}

// The expected figures split the client's debt over the active plans in proportion to their
// remaining amounts, and cap each share at its own plan. With 600 owed on plans of 400 and 800,
// the first gets 600 * 400 / 1200 = 200 and the second 400. With 5000 owed, the first share would
// be about 1667, so the cap gives 400.
TEST(InstallmentServiceTest, TheEffectiveRemainingAmountFollowsTheClientsDebt)
{
    struct Row {
        const char *name;
        std::optional<double> debt;  // none: the client is unknown
        // The client's active plans, among which the debt is shared. The plan being asked about is
        // passed separately and may be absent here: the overdue row leaves this list empty and
        // still expects min(300, 500) = 300.
        QList<InstallmentPlan> active;
        InstallmentPlan plan;
        double expected;
    };
    const auto a = [](double r) { return planWith(u"a"_s, u"c"_s, r); };
    const auto b = [](double r) { return planWith(u"b"_s, u"c"_s, r); };
    const Row rows[] = {
        {"debt below the plan", 300, {a(500)}, a(500), 300},
        {"debt above the plan", 800, {a(500)}, a(500), 500},
        {"two plans share the debt (first)", 600, {a(400), b(800)}, a(400), 200},
        {"two plans share the debt (second)", 600, {a(400), b(800)}, b(800), 400},
        {"a share never above the plan", 5000, {a(400), b(800)}, a(400), 400},
        {"no debt", 0, {a(500)}, a(500), 0},
        {"a credit", -200, {a(500)}, a(500), 0},
        {"a late plan counts", 300, {}, planWith(u"a"_s, u"c"_s, 500, InstallmentStatus::overdue), 300},
        {"completed", 800, {a(500)}, planWith(u"a"_s, u"c"_s, 500, InstallmentStatus::completed), 0},
        {"cancelled", 800, {a(500)}, planWith(u"a"_s, u"c"_s, 500, InstallmentStatus::cancelled), 0},
        {"defaulted", 800, {a(500)}, planWith(u"a"_s, u"c"_s, 500, InstallmentStatus::defaulted), 0},
        {"unknown client keeps the whole remainder", std::nullopt, {a(500)}, a(500), 500},
        {"plans summing to nothing", 600, {a(0), b(0)}, a(0), 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // An unknown client is modelled by leaving its key out of the hash, not by storing an
        // empty optional under it. That differs from a known client with a debt of 0: the first
        // keeps the plan's whole 500, the second gives 0.
        QHash<QString, std::optional<Client>> clients;
        if (row.debt) {
            Client client(kShop, u"زبون"_s);
            client.id = u"c"_s;
            client.debtInPrimaryCurrency = *row.debt;
            clients.insert(u"c"_s, client);
        }
        const QHash<QString, double> map =
            InstallmentService::computeEffectiveRemainingMap({{u"c"_s, row.active}}, clients, {row.plan});
        ASSERT_TRUE(map.contains(*row.plan.id));
        // The comparison tolerates a few units of floating-point rounding, since a proportional
        // share comes out of a multiplication and a division.
        EXPECT_DOUBLE_EQ(map.value(*row.plan.id), row.expected);
    }

    // A plan without id is passed over; a later plan of the same id replaces the earlier one.
    Client client(kShop, u"زبون"_s);
    // No id is assigned to this client; the hash key "c" is what links it to the plans. The debt
    // of 1000 is well above the plan's 300, so the active version of plan "a" would give 300 and
    // the completed version after it gives 0.
    client.debtInPrimaryCurrency = 1000;
    InstallmentPlan anonymous = planWith(u"x"_s, u"c"_s, 100);
    anonymous.id.reset();
    const QHash<QString, double> map = InstallmentService::computeEffectiveRemainingMap(
        {{u"c"_s, {planWith(u"a"_s, u"c"_s, 300)}}}, {{u"c"_s, client}},
        {anonymous, planWith(u"a"_s, u"c"_s, 300), planWith(u"a"_s, u"c"_s, 300, InstallmentStatus::completed)});
    // The size has to be checked as well as the value, because QHash::value also returns 0 for a
    // missing key. One entry means the plan without an id added nothing and the two plans called
    // "a" share a single key.
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(u"a"_s), 0);
}

// Shared ground for the flow tests: a cloud holding the shop, one till working on it, and helpers
// that prepare clients, sales and drawers. The footprint helper is what turns "nothing was
// written" into a single comparison.
class InstallmentServiceFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop document naming its owner is written with trusted access before the till
        // exists, so the till starts against a shop that is already there. Row loops call this
        // method again to replace the till; the cloud and the clock carry on from row to row.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<InstallmentServiceTill>(cloud, kShop);
        till->machine.setOnline(false);
    }

    void holdClient(const QString &id, double debt)
    {
        // Writes the client straight into the device's records, bypassing the client repository.
        // Nothing is queued, so tests can count queue records without subtracting the client, and
        // a second call with the same id sets the debt afresh.
        ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, id, u"أحمد"_s, debt));
    }
    // Returns the new session's id, which the session totals are looked up by. The service refuses
    // an installment payment while no drawer session is open, so a test that expects a payment to
    // go through calls this first.
    QString openDrawer() { return *till->run(till->cash.openSession(kShop, kShop, 0)).id; }
    InstallmentSaleTerms sale(const QString &saleId, const QString &clientId, double total, double down, int count)
    {
        // The two product names reappear, joined by a comma, in the reason of the cash movement a
        // payment creates. Changing them here means changing the reason expected in the payment
        // test.
        return {.clientId = clientId, .clientName = u"أحمد"_s, .saleId = saleId, .shopId = kShop,
                .totalAmount = total, .downPayment = down, .numberOfInstallments = count, .dayOfMonth = 1,
                .productNames = {u"ثلاجة"_s, u"مكيف"_s}, .notes = std::nullopt};
    }
    // The plan of a sale made now: client c1 owing `debt`, the plan over `total - down`.
    QString planned(double debt, double total = 1200, double down = 200, int count = 3)
    {
        holdClient(u"c1"_s, debt);
        // The sale id is fixed, and the service answers a repeated sale with the plan it already
        // has. A second call on the same till would therefore return the first plan whatever
        // amounts are passed; call SetUp in between to get a plan with new terms.
        return *till->service.createInstallmentFromSale(sale(u"sale-1"_s, u"c1"_s, total, down, count)).id;
    }
    // Runs the action and returns the message of the AppError it throws, or an empty string if it
    // throws nothing. Other exception types are not caught and fail the test. The permission test
    // relies on the empty result to mean that the action was allowed.
    QString refusal(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const AppError &e) {
            return e.message();
        }
        return {};
    }

    // Everything an installment payment or a cancellation can leave behind.
    struct Footprint {
        int queued = 0;
        int movements = 0;
        int payments = 0;
        double debt = 0;
        double sessionPayments = 0;
        double planPaid = 0;
        QString planStatus;
        // The defaulted comparison covers every member, so a field added here is checked by the
        // existing before-and-after tests without further edits. The doubles are compared exactly,
        // which suits state that must not have been touched.
        friend bool operator==(const Footprint &, const Footprint &) = default;
    };
    Footprint footprint(const QString &planId, const std::optional<QString> &sessionId)
    {
        // The plan must already be on the device, since the optional is dereferenced unchecked.
        // The debt read is that of client c1, so the footprint fits plans made by the planned
        // helper. The values below follow the member order of the struct, and without a session id
        // the drawer total counts as 0.
        const InstallmentPlan plan = *till->localPlan(planId);
        return {till->machine.queue->size(),
                till->machine.local->box(u"cash_movements"_s)->size(),
                till->localPayments(),
                till->debt(u"c1"_s),
                sessionId ? till->session(*sessionId).totalClientPaymentsIqd : 0,
                plan.paidAmount,
                installmentStatusName(plan.status)};
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<InstallmentServiceTill> till;
};

// The plan's id is a name-based UUID computed from shop and sale, so the same sale leads to the
// same plan while another sale or another shop leads elsewhere. That makes creation repeatable: a
// retry finds the earlier plan instead of adding a second one.
TEST_F(InstallmentServiceFlowTest, OneSaleHasOnePlanUnderAnIdDerivedFromTheSale)
{
    holdClient(u"c1"_s, 1000);
    const InstallmentPlan first = till->service.createInstallmentFromSale(sale(u"sale-1"_s, u"c1"_s, 1200, 200, 3));
    ASSERT_TRUE(first.id);
    EXPECT_EQ(QUuid::fromString(*first.id).version(), QUuid::Sha1);
    EXPECT_EQ(*first.id, InstallmentService::planIdForSale(kShop, u"sale-1"_s));
    EXPECT_NE(*first.id, InstallmentService::planIdForSale(kShop, u"sale-2"_s));
    EXPECT_NE(*first.id, InstallmentService::planIdForSale(u"shop2"_s, u"sale-1"_s));
    EXPECT_EQ(first.remainingAmount, 1000);
    EXPECT_EQ(first.status, InstallmentStatus::active);
    EXPECT_EQ(till->debt(u"c1"_s), 1000) << "the sale raised the debt; the plan leaves it";
    // One record, the plan itself: the client was put on the device without queueing. This count
    // is the baseline for the repeat below and for the saga, which may add just one more.
    const int queued = till->machine.queue->size();
    EXPECT_EQ(queued, 1);

    // Again for the same sale, even with other terms: the same plan, nothing written.
    clock.advance(std::chrono::minutes(5));
    const InstallmentPlan again = till->service.createInstallmentFromSale(sale(u"sale-1"_s, u"c1"_s, 900, 0, 6));
    // The clock has moved and the terms differ (900 in six parts instead of 1200 less 200 in
    // three), so a plan built anew could not equal the first. Equality shows that the stored plan
    // was returned untouched.
    EXPECT_EQ(again, first);
    EXPECT_EQ(till->machine.queue->size(), queued);

    // In the sale's own saga: nothing lands before its commit, a repeat inside it answers the
    // staged plan, and the commit lands it once.
    {
        SagaScope saga = till->plans.beginSaga(u"sale_sale-2"_s);
        const InstallmentPlan staged = till->service.createInstallmentFromSale(sale(u"sale-2"_s, u"c1"_s, 600, 0, 2), &saga);
        EXPECT_FALSE(till->localPlan(*staged.id));
        // The device does not have the plan yet, so this repeat can find it only through the saga
        // passed in. Dropping that argument would take the lookup away from the staged write.
        EXPECT_EQ(till->service.createInstallmentFromSale(sale(u"sale-2"_s, u"c1"_s, 600, 0, 2), &saga), staged);
        saga.commit();
        EXPECT_TRUE(till->localPlan(*staged.id));
    }
    EXPECT_EQ(till->machine.queue->size(), queued + 1);
    EXPECT_FALSE(till->run(till->service.clientHasActiveInstallments(u"c2"_s, kShop)));
    EXPECT_EQ(till->run(till->service.getClientInstallments(u"c1"_s, kShop)).size(), 2);
}

// A payment of 334 against a debt and a plan of 1000 leaves 666 on both. The plan is split in
// three parts of about 333.33, so 334 covers one part and the paid count becomes 1.
TEST_F(InstallmentServiceFlowTest, APaymentMovesTheCashTheDebtAndThePlanTogether)
{
    const QString planId = planned(1000);
    const QString session = openDrawer();
    till->run(till->service.recordInstallmentPayment(planId, kShop, 334));

    EXPECT_EQ(till->debt(u"c1"_s), 666);
    const InstallmentPlan plan = *till->localPlan(planId);
    EXPECT_EQ(plan.paidAmount, 334);
    EXPECT_EQ(plan.paidInstallments, 1);
    EXPECT_EQ(plan.remainingAmount, 666);
    QList<CashMovement> movements = till->cash.getSessionCashMovements(session, kShop);
    // Keeps the installment payments alone, so that other kinds of movement in the session cannot
    // upset the count or the index used below.
    movements.removeIf([](const CashMovement &m) { return m.type != CashMovementType::installmentPayment; });
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements[0].amountIqd, 334);
    EXPECT_EQ(movements[0].reason, u"دفعة قسط - ثلاجة, مكيف"_s);
    EXPECT_EQ(till->session(session).totalClientPaymentsIqd, 334);
    EXPECT_EQ(till->localPayments(), 1);
}

// The client owes 800; 900 handed over pays the 800 and 100 goes back as change: the drawer, the
// device, the cloud and the plan all take 800.
TEST_F(InstallmentServiceFlowTest, APaymentAboveTheDebtTakesTheDebtAndCompletesThePlan)
{
    const QString planId = planned(800, 1000, 200, 2);
    const QString session = openDrawer();
    till->run(till->service.recordInstallmentPayment(planId, kShop, 900));
    const InstallmentPlan plan = *till->localPlan(planId);
    EXPECT_EQ(plan.status, InstallmentStatus::completed);
    EXPECT_EQ(plan.remainingAmount, 0);
    EXPECT_EQ(plan.paidAmount, 800);
    EXPECT_EQ(till->debt(u"c1"_s), 0);
    EXPECT_EQ(till->session(session).totalClientPaymentsIqd, 800);
    // The check inside the loop runs only if a debt record is found. The flag makes the test fail
    // when there is none, instead of passing without having compared anything.
    bool decremented = false;
    for (const SyncTransaction &t : till->queued()) {
        if (t.id.endsWith(u"_debt_pay"_s)) {
            EXPECT_EQ(t.data.value(u"debtInPrimaryCurrency"_s).toMap(), increment(-800));
            decremented = true;
        }
    }
    EXPECT_TRUE(decremented);
}

// Tries the refusals one after another on the same plan: no drawer, a zero amount, an unknown
// client and an unknown plan. Each must be raised before anything is stored or queued, including
// on the client and the drawer.
TEST_F(InstallmentServiceFlowTest, ARefusedPaymentLeavesEverythingAsItWas)
{
    const QString planId = planned(1000);
    const Footprint before = footprint(planId, std::nullopt);
    // No drawer session: the message the payment prompt recognises.
    EXPECT_TRUE(refusal([&] { till->run(till->service.recordInstallmentPayment(planId, kShop, 300)); })
                    .contains(u"جلسة درج"_s));
    EXPECT_EQ(footprint(planId, std::nullopt), before);
    const QString session = openDrawer();
    // A second baseline, taken with the session id, so that opening the drawer is not mistaken for
    // a trace of the refused payments and the session's total is compared too.
    const Footprint opened = footprint(planId, session);
    EXPECT_EQ(refusal([&] { till->run(till->service.recordInstallmentPayment(planId, kShop, 0)); }),
              u"Payment amount must be positive."_s);
    ClientLocalRecords(*till->machine.local).deleteClient(kShop, u"c1"_s);
    EXPECT_EQ(refusal([&] { till->run(till->service.recordInstallmentPayment(planId, kShop, 300)); }),
              u"Client not found: c1"_s);
    // The client has to be back with the same debt before the comparison, because the footprint
    // reads that debt. Both the removal and the return go straight to the device's records, so
    // they leave the queue count alone.
    holdClient(u"c1"_s, 1000);
    EXPECT_EQ(footprint(planId, session), opened);
    // A plan neither the device nor the cloud holds (offline the cloud can't say).
    till->machine.setOnline(true);
    EXPECT_EQ(refusal([&] { till->run(till->service.recordInstallmentPayment(u"absent"_s, kShop, 300)); }),
              u"خطة الأقساط ما موجودة"_s);
    EXPECT_EQ(till->localPayments(), 0);
}

// A payment touches six boxes, and a failure in one must undo what the commit had already put in
// the others. Closing them one at a time moves the failure to different points of the commit, and
// the unchanged footprint shows that no part of the payment survived.
TEST_F(InstallmentServiceFlowTest, AFailureAtAnyStepOfAPaymentLeavesNothingWritten)
{
    const QString planId = planned(1000);
    const QString session = openDrawer();
    const Footprint before = footprint(planId, session);

    // In the service's own saga: the queue refuses the records at the commit.
    const std::shared_ptr<Box> queueBox = till->machine.queueBox;
    till->machine.queueBox.reset();
    EXPECT_ANY_THROW(till->run(till->service.recordInstallmentPayment(planId, kShop, 334)));
    // The box is put back before the footprint is taken, since the footprint counts the queue's
    // records. The same box object returns, so its earlier contents are still there to compare.
    till->machine.queueBox = queueBox;
    EXPECT_EQ(footprint(planId, session), before);

    // In a caller's saga: each box the payment writes fails in turn at the commit.
    for (const QString &failing : {u"cash_movements"_s, u"cash_drawer_sessions"_s, u"clients"_s,
                                   u"installment_payments"_s, u"installment_plans"_s, u"sync_queue"_s}) {
        SCOPED_TRACE(failing.toStdString());
        {
            SagaScope saga = till->plans.beginSaga(u"pay-"_s + failing);
            // Staging must succeed here: with a saga passed in, the service leaves the commit to
            // the caller. The box is broken after this call, so the exception expected further
            // down comes from the commit and not from the preparation.
            till->run(till->service.recordInstallmentPayment(planId, kShop, 334, &saga));
            EXPECT_EQ(footprint(planId, session), before) << "nothing lands before the commit";
            if (failing == u"sync_queue"_s)
                till->machine.queueBox.reset();
            else
                till->machine.local->store()->closeBox(failing);
            EXPECT_ANY_THROW(saga.commit());
            till->machine.queueBox = queueBox;
        }
        EXPECT_EQ(footprint(planId, session), before);
    }

    // The plan step failing after the client payment was staged: the plan can't be found.
    till->machine.local->box(InstallmentRepository::kPlansBox);  // reopened for the next reads
    {
        // This saga is never committed. The client payment of 100 is staged, the plan step throws,
        // and the scope ends; the footprint after it shows that the staged part was dropped with
        // the saga.
        SagaScope saga = till->plans.beginSaga(u"pay-plan-step"_s);
        ClientRepository::PaymentRequest request{.clientId = u"c1"_s, .shopId = kShop, .amount = 100};
        till->run(till->clients.recordPayment(request, &saga));
        EXPECT_ANY_THROW(till->run(till->plans.recordPayment(u"absent"_s, kShop, 100, &saga)));
    }
    EXPECT_EQ(footprint(planId, session), before);

    // Nothing failing, the payment lands whole: movement, debt, payment, plan and five records.
    till->run(till->service.recordInstallmentPayment(planId, kShop, 334));
    const Footprint after = footprint(planId, session);
    EXPECT_EQ(after.debt, 666);
    EXPECT_EQ(after.movements, before.movements + 1);
    EXPECT_EQ(after.payments, 1);
    EXPECT_EQ(after.planPaid, 334);
    EXPECT_EQ(after.sessionPayments, 334);
    EXPECT_GT(after.queued, before.queued);
}

// The amount written off is the smaller of the client's present debt and the plan's remaining
// amount. After 700 paid outside the plan, min(300, 1000) = 300 is written off; with 1500 owed,
// min(1500, 1000) = 1000 goes and 500 stays. When the result is 0, no debt record is made and the
// status alone changes.
TEST_F(InstallmentServiceFlowTest, CancellingWritesOffWhatTheClientStillOwesOnThePlan)
{
    struct Row {
        const char *name;
        double debt;
        double outsidePayment;  // paid outside the plan before the cancellation
        InstallmentStatus status;
        double writtenOff;      // 0: no client payment written
        double debtAfter;
        double planRemaining = 1000;
    };
    const Row rows[] = {
        {"the whole remainder", 1000, 0, InstallmentStatus::active, 1000, 0},
        {"after a payment outside the plan", 1000, 700, InstallmentStatus::active, 300, 0},
        {"a debt larger than the plan", 1500, 0, InstallmentStatus::active, 1000, 500},
        {"a defaulted plan is still owed", 1000, 0, InstallmentStatus::defaulted, 1000, 0},
        {"nothing owed any more", 1000, 1000, InstallmentStatus::active, 0, 0},
        {"a plan with nothing remaining", 500, 0, InstallmentStatus::active, 0, 500, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // The down payment is worked backwards from the remainder the row wants: 1200 - 1000 = 200
        // for most rows, and 1200 - 0 = 1200 for the plan with nothing left to pay.
        const QString planId = planned(row.debt, 1200, 1200 - row.planRemaining);
        // This payment lowers the client's debt but not the plan, which is how the two come apart.
        // It records no cash movement, so it needs no open drawer and leaves the movement box
        // empty for the check at the end of the row.
        if (row.outsidePayment > 0)
            till->run(till->clients.recordPayment({.clientId = u"c1"_s, .shopId = kShop, .amount = row.outsidePayment,
                                                   .recordCashMovement = false}));
        if (row.status != InstallmentStatus::active)
            till->run(till->plans.updatePlanStatus(planId, kShop, row.status));
        // Taken after the row's preparation, so the outside payment and the status change are not
        // counted as part of the cancellation. Cutting the later list at this length works because
        // the till is offline: nothing is sent, and new records come after the old ones.
        const QList<SyncTransaction> before = till->queued();
        till->run(till->service.cancelPlan(planId, kShop));

        const InstallmentPlan plan = *till->localPlan(planId);
        EXPECT_EQ(plan.status, InstallmentStatus::cancelled);
        EXPECT_EQ(plan.remainingAmount, row.planRemaining) << "the amounts stay";
        EXPECT_EQ(till->debt(u"c1"_s), row.debtAfter);
        QList<SyncTransaction> added = till->queued().mid(before.size());
        std::optional<SyncTransaction> decrement;
        for (const SyncTransaction &t : added) {
            if (t.id.endsWith(u"_debt_pay"_s))
                decrement = t;
        }
        if (row.writtenOff > 0) {
            ASSERT_TRUE(decrement);
            EXPECT_EQ(decrement->data.value(u"debtInPrimaryCurrency"_s).toMap(), increment(-row.writtenOff));
        } else {
            EXPECT_FALSE(decrement);
            EXPECT_EQ(added.size(), 1) << "only the status";
        }
        EXPECT_EQ(till->machine.local->box(u"cash_movements"_s)->size(), 0) << "a write-off moves no cash";
    }
}

// The status is set directly in the repository, so even the completed plan still has 1000
// remaining and the client still owes 1000. The status alone must stop the write-off; a
// cancellation that looked just at the amounts would clear the debt here.
TEST_F(InstallmentServiceFlowTest, ACancelledOrCompletedPlanStaysAsItIs)
{
    for (const InstallmentStatus status : {InstallmentStatus::cancelled, InstallmentStatus::completed}) {
        SCOPED_TRACE(installmentStatusName(status).toStdString());
        SetUp();
        const QString planId = planned(1000);
        till->run(till->plans.updatePlanStatus(planId, kShop, status));
        const Footprint before = footprint(planId, std::nullopt);
        EXPECT_NO_THROW(till->run(till->service.cancelPlan(planId, kShop)));
        EXPECT_EQ(footprint(planId, std::nullopt), before);
    }
    till->machine.setOnline(true);
    EXPECT_EQ(refusal([&] { till->run(till->service.cancelPlan(u"absent"_s, kShop)); }), u"خطة الأقساط ما موجودة"_s);
}

// The counterpart of the payment failure test. No drawer is opened and no cash box is in the list,
// because a write-off moves no cash; the debt, the plan and the queue must still change together
// or not at all.
TEST_F(InstallmentServiceFlowTest, AFailureAtAnyStepOfACancellationLeavesNothingWritten)
{
    const QString planId = planned(1000);
    const Footprint before = footprint(planId, std::nullopt);
    const std::shared_ptr<Box> queueBox = till->machine.queueBox;
    till->machine.queueBox.reset();
    EXPECT_ANY_THROW(till->run(till->service.cancelPlan(planId, kShop)));
    till->machine.queueBox = queueBox;
    EXPECT_EQ(footprint(planId, std::nullopt), before);

    for (const QString &failing : {u"clients"_s, u"installment_plans"_s, u"sync_queue"_s}) {
        SCOPED_TRACE(failing.toStdString());
        {
            SagaScope saga = till->plans.beginSaga(u"cancel-"_s + failing);
            till->run(till->service.cancelPlan(planId, kShop, &saga));
            EXPECT_EQ(footprint(planId, std::nullopt), before);
            if (failing == u"sync_queue"_s)
                till->machine.queueBox.reset();
            else
                till->machine.local->store()->closeBox(failing);
            EXPECT_ANY_THROW(saga.commit());
            till->machine.queueBox = queueBox;
        }
        EXPECT_EQ(footprint(planId, std::nullopt), before);
    }
}

// Both actions need an owner or manager of the shop the plan belongs to. A role that is loading or
// failed to load counts as no permission, so the check refuses when in doubt. The plan is made
// before the role is changed, because creating it is not what is tested.
TEST_F(InstallmentServiceFlowTest, OnlyOwnersAndManagersCancelOrMarkDefaulted)
{
    enum class Who { owner, manager, cashier, loading, failed, signedOut, otherShop };
    struct Row {
        const char *name;
        Who who;
        bool allowed;
    };
    const Row rows[] = {
        {"the owner without a record", Who::owner, true},
        {"a manager", Who::manager, true},
        {"a cashier", Who::cashier, false},
        {"a role still loading", Who::loading, false},
        {"a role that failed to load", Who::failed, false},
        {"nobody signed in", Who::signedOut, false},
        {"the role of another shop", Who::otherShop, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const QString planId = planned(1000);
        switch (row.who) {
        // The new till already acts for the shop's owner with no employee role set, so there is
        // nothing to change for this case.
        case Who::owner: break;
        case Who::manager: till->employee.setEmployeeState(EmployeeState::withRole(u"manager"_s)); break;
        case Who::cashier: till->employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s)); break;
        case Who::loading: till->employee.setEmployeeState(EmployeeState::loading()); break;
        case Who::failed: till->employee.setEmployeeState(EmployeeState::failed()); break;
        case Who::signedOut: till->account.reset(); break;
        // The current shop becomes another one while the calls still name the first, so rights
        // held in one shop must not carry over to a plan of another.
        case Who::otherShop: till->shopSource.setShopState(ShopState::of(ShopAccess{u"shop2"_s, kShop, {}, u"IQD"_s})); break;
        }
        const Footprint before = footprint(planId, std::nullopt);
        // Defaulting comes before cancelling so that one plan serves both checks: a defaulted plan
        // can still be cancelled, whereas a cancelled plan would make the second step prove
        // little.
        const QString defaulted = refusal([&] { till->run(till->service.markPlanDefaulted(planId, kShop)); });
        if (row.allowed) {
            EXPECT_EQ(defaulted, QString());
            EXPECT_EQ(till->localPlan(planId)->status, InstallmentStatus::defaulted);
            EXPECT_EQ(refusal([&] { till->run(till->service.cancelPlan(planId, kShop)); }), QString());
            EXPECT_EQ(till->localPlan(planId)->status, InstallmentStatus::cancelled);
        } else {
            EXPECT_EQ(defaulted, InstallmentService::kNotAllowed);
            EXPECT_EQ(refusal([&] { till->run(till->service.cancelPlan(planId, kShop)); }), InstallmentService::kNotAllowed);
            EXPECT_EQ(footprint(planId, std::nullopt), before);
        }
    }
}

// Paying the full 1000 completes the plan, and marking it defaulted afterwards still replaces that
// status. The paid and remaining amounts and the client's debt must stay, since defaulting neither
// collects nor forgives money.
TEST_F(InstallmentServiceFlowTest, DefaultingChangesOnlyTheStatusOfAnyPlan)
{
    const QString planId = planned(1000);
    openDrawer();
    till->run(till->service.recordInstallmentPayment(planId, kShop, 1000));
    ASSERT_EQ(till->localPlan(planId)->status, InstallmentStatus::completed);
    const InstallmentPlan completed = *till->localPlan(planId);
    till->run(till->service.markPlanDefaulted(planId, kShop));
    const InstallmentPlan defaulted = *till->localPlan(planId);
    EXPECT_EQ(defaulted.status, InstallmentStatus::defaulted);
    EXPECT_EQ(defaulted.paidAmount, completed.paidAmount);
    EXPECT_EQ(defaulted.remainingAmount, completed.remainingAmount);
    EXPECT_EQ(till->debt(u"c1"_s), 0);
    till->machine.setOnline(true);
    // The message is the repository's own for a status change on a missing plan. Payment and
    // cancellation answer with the service's Arabic text instead, so a caller matching on messages
    // has to know both.
    EXPECT_EQ(refusal([&] { till->run(till->service.markPlanDefaulted(u"absent"_s, kShop)); }),
              u"Installment plan not found"_s);
}

// Client c1 owes 600 on plans of 400 and 800, which gives 200 and 400. Client c2 owes 300 on a
// plan of 500 and gets 300. The last plan's client is not on the device, so its whole 700 is kept,
// and an empty batch gives an empty map.
TEST_F(InstallmentServiceFlowTest, TheBatchReadsEachClientsDebtAndActivePlansFromTheDevice)
{
    holdClient(u"c1"_s, 600);
    holdClient(u"c2"_s, 300);
    const InstallmentPlan a = till->service.createInstallmentFromSale(sale(u"s1"_s, u"c1"_s, 400, 0, 2));
    const InstallmentPlan b = till->service.createInstallmentFromSale(sale(u"s2"_s, u"c1"_s, 800, 0, 2));
    const InstallmentPlan c = till->service.createInstallmentFromSale(sale(u"s3"_s, u"c2"_s, 500, 0, 2));
    InstallmentPlan stranger = planOf(kShop, u"p-x"_s, u"nobody"_s, 700, 0, 1, clock);
    const QHash<QString, double> map = till->run(till->service.effectiveRemainingBatch({a, b, c, stranger}, kShop));
    EXPECT_DOUBLE_EQ(map.value(*a.id), 200);
    EXPECT_DOUBLE_EQ(map.value(*b.id), 400);
    EXPECT_DOUBLE_EQ(map.value(*c.id), 300);
    EXPECT_DOUBLE_EQ(map.value(u"p-x"_s), 700);
    EXPECT_TRUE(till->run(till->service.effectiveRemainingBatch({}, kShop)).isEmpty());
}

TEST_F(InstallmentServiceFlowTest, OfflineThenOnlineTheCloudGetsThePlanThePaymentAndTheDecrementOnce)
{
    till->machine.setOnline(true);
    // The client goes through the repository here, not straight into the device's records, because
    // the cloud needs a client document for the later debt increment to act on. Client and drawer
    // are synced before the till goes offline.
    till->clients.addClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 1000));
    ASSERT_TRUE(till->synced());
    openDrawer();
    ASSERT_TRUE(till->synced());

    till->machine.setOnline(false);
    const QString planId = *till->service.createInstallmentFromSale(sale(u"sale-1"_s, u"c1"_s, 1200, 200, 3)).id;
    till->run(till->service.recordInstallmentPayment(planId, kShop, 334));
    // The records are copied while they still wait in the queue, ids included, so that exactly the
    // same ones can be queued again after the first sync has delivered them.
    const QList<SyncTransaction> records = till->queued();

    till->machine.setOnline(true);
    ASSERT_TRUE(till->synced());
    const auto doc = [&](const QStringList &segments) {
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments(segments)));
    };
    const DocumentSnapshot plan = doc({u"shops"_s, kShop, u"installment_plans"_s, planId});
    ASSERT_TRUE(plan.exists());
    EXPECT_EQ(plan.data()->value(u"paidAmount"_s).toDouble(), 334);
    EXPECT_EQ(plan.data()->value(u"remainingAmount"_s).toDouble(), 666);
    const QuerySnapshot payments = norvale::waitFor(cloud.trusted().get(
        CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, kShop, u"installment_plans"_s, planId, u"payments"_s}))));
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.docs()[0].data()->value(u"amount"_s).toDouble(), 334);
    const auto cloudDebt = [&] {
        return doc({u"shops"_s, kShop, u"clients"_s, u"c1"_s}).data()->value(u"debtInPrimaryCurrency"_s).toDouble();
    };
    EXPECT_EQ(cloudDebt(), 666);

    // The same records sent again (a replay after a lost answer) change nothing.
    for (SyncTransaction t : records)
        till->machine.queue->add(t);
    till->run(till->machine.sync->syncNow());
    ASSERT_TRUE(till->synced());
    // Increments are not repeatable by themselves: applied twice, the debt would fall to 332 and
    // the paid amount would rise to 668. The unchanged figures show that a record already applied
    // is recognised when it arrives again.
    EXPECT_EQ(cloudDebt(), 666);
    EXPECT_EQ(norvale::waitFor(cloud.trusted().get(CloudQuery::collection(CloudPath::fromSegments(
                  {u"shops"_s, kShop, u"installment_plans"_s, planId, u"payments"_s}))))
                  .size(),
              1);
    EXPECT_EQ(doc({u"shops"_s, kShop, u"installment_plans"_s, planId}).data()->value(u"paidAmount"_s).toDouble(), 334);
}

// Two tills each take 250 on one plan of 1000 while offline: the cloud's plan counts both. Then a
// till that has not heard of the plan's cancellation takes a payment: the plan stays cancelled.
TEST_F(InstallmentServiceFlowTest, PaymentsFromTwoTillsBothCountAndAStaleTillLeavesACancelledPlanCancelled)
{
    InstallmentServiceTill other(cloud, kShop);
    till->machine.setOnline(true);
    other.machine.setOnline(true);
    till->clients.addClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 1000));
    const QString planId = *till->service.createInstallmentFromSale(sale(u"sale-1"_s, u"c1"_s, 1000, 0, 4)).id;
    openDrawer();
    ASSERT_TRUE(till->synced());
    (void)other.clients.getClient(kShop, u"c1"_s);
    // Lets the client read started above finish. The second till must have the client and the plan
    // on its device and a drawer of its own before it goes offline, or its payment would be
    // refused.
    other.idle();
    ASSERT_TRUE(other.run(other.plans.getPlan(planId, kShop)));
    other.run(other.cash.openSession(kShop, kShop, 0));
    ASSERT_TRUE(other.synced());

    const auto cloudPlan = [&] {
        // Reading through the plan's own conversion matters: payments send increments of the
        // amounts but no count and no completed status, so those two are worked out from the
        // amounts when the document is read.
        return InstallmentPlan::fromFirestore(norvale::waitFor(cloud.trusted().get(
            CloudPath::fromSegments({u"shops"_s, kShop, u"installment_plans"_s, planId}))));
    };
    const auto cloudDebt = [&] {
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, u"c1"_s})))
            .data()
            ->value(u"debtInPrimaryCurrency"_s)
            .toDouble();
    };

    till->machine.setOnline(false);
    other.machine.setOnline(false);
    till->run(till->service.recordInstallmentPayment(planId, kShop, 250));
    other.run(other.service.recordInstallmentPayment(planId, kShop, 250));
    till->machine.setOnline(true);
    other.machine.setOnline(true);
    ASSERT_TRUE(till->synced());
    ASSERT_TRUE(other.synced());
    InstallmentPlan plan = cloudPlan();
    // Each till believes 750 remains after its own payment. Sent as totals, the later write would
    // hide the earlier one; sent as increments, they add up to 1000 - 250 - 250 = 500. The count
    // of 2 follows from 500 paid in parts of 250.
    EXPECT_EQ(plan.paidAmount, 500);
    EXPECT_EQ(plan.remainingAmount, 500);
    EXPECT_EQ(plan.paidInstallments, 2);
    EXPECT_EQ(plan.status, InstallmentStatus::active);
    EXPECT_EQ(cloudDebt(), 500);

    // The other till goes offline still seeing the plan running; the plan is cancelled meanwhile.
    other.machine.setOnline(false);
    till->run(till->service.cancelPlan(planId, kShop));
    ASSERT_TRUE(till->synced());
    ASSERT_EQ(cloudPlan().status, InstallmentStatus::cancelled);
    other.run(other.service.recordInstallmentPayment(planId, kShop, 250));
    other.machine.setOnline(true);
    ASSERT_TRUE(other.synced());
    plan = cloudPlan();
    EXPECT_EQ(plan.status, InstallmentStatus::cancelled);
    // The cancellation left the amounts at 500 and 500, so the late payment still moves them to
    // 750 and 250. It changes the money without bringing the plan back to life.
    EXPECT_EQ(plan.paidAmount, 750);
    EXPECT_EQ(plan.remainingAmount, 250);

    // The last 250 settles the amounts: a completed plan follows from them where it is read, and
    // a cancelled one stays cancelled.
    const QVariantMap settled = InstallmentRepository::paymentChange(250, std::nullopt);
    EXPECT_EQ(settled.value(u"paidAmount"_s).toMap(), increment(250));
    EXPECT_EQ(settled.value(u"remainingAmount"_s).toMap(), increment(-250));
    // A payment's change must not carry a status. If it did, a till with an old copy of the plan
    // could overwrite a cancellation made elsewhere.
    EXPECT_FALSE(settled.contains(u"status"_s));
    EXPECT_FALSE(settled.contains(u"paidInstallments"_s));
    InstallmentPlan running = plan;
    running.status = InstallmentStatus::active;
    running.paidAmount = 1000;
    // A remainder of 0.3 stands for the small residue that arithmetic on amounts can leave.
    // Reading the plan treats it as settled: the status becomes completed, the remainder 0 and the
    // paid count all 4 parts.
    running.remainingAmount = 0.3;
    const InstallmentPlan read = InstallmentPlan::fromMap(running.toFirestore(), planId);
    EXPECT_EQ(read.status, InstallmentStatus::completed);
    EXPECT_EQ(read.remainingAmount, 0);
    EXPECT_EQ(read.paidInstallments, 4);
    // The stored plan was still active, so the end date is taken from its last update, the nearest
    // time known for the settling payment.
    EXPECT_EQ(read.endDate, running.updatedAt);
    running.status = InstallmentStatus::cancelled;
    // The amounts are the same as in the running plan just read as completed, so the stored status
    // makes the difference: settled amounts complete an active plan but do not override a
    // cancelled one.
    EXPECT_EQ(InstallmentPlan::fromMap(running.toFirestore(), planId).status, InstallmentStatus::cancelled);
}

} // namespace
} // namespace norvale::test
