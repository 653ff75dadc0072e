// Paying one purchase order out of the drawer: the drawer's payment, the supplier's account and
// the order's paid amount in one committed batch, or nothing at all.

#include "features/purchase_orders/purchase_till.h"

#include "core/base/app_error.h"
#include "features/suppliers/application/supplier_order_payment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One string serves as shop id, the shop's ownerId and both ids given to openSession, which is why
// a payment's employeeId is later compared with kShop.
const QString kShop = u"owner1"_s;

// Each test starts offline with supplier s1 owing 800 and order o1 worth 1000, of which 200 is
// paid. No drawer session is open yet, so a test that expects a payment to succeed has to open one
// first.
class SupplierOrderPaymentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<PurchaseTill>(cloud, kShop);
        // Offline, the queued records stay in the queue, where the tests can count them and read
        // their batch ids.
        till->machine.setOnline(false);
        till->saveSupplier(u"s1"_s, 800);
        // Ten pieces at 100 make 1000; with 200 already paid the order owes 800, the same as the
        // supplier's debt.
        PurchaseOrder order = orderFor(u"s1"_s, {{10, 0, 100}}, 200);
        order.id = u"o1"_s;
        order.orderNumber = u"PO-1"_s;
        QVariantMap entry = order.toFirestore();
        // The id goes into the map explicitly so that the local entry can be looked up as o1.
        entry.insert(u"id"_s, u"o1"_s);
        till->machine.local->savePurchaseOrder(kShop, entry);
        payment = std::make_unique<SupplierOrderPayment>(till->suppliers, till->orders);
    }
    // Dereferences the stored order unchecked, so it works just for orders that SetUp or the test
    // has saved.
    double paidOf(const QString &id) { return till->orders->storedOrder(kShop, id)->paidInPrimaryCurrency; }
    QList<CashMovement> payments()
    {
        QList<CashMovement> out;
        for (const CashMovement &m : CashDrawerLocalRecords(*till->machine.local).getAllCashMovements(kShop)) {
            if (m.type == CashMovementType::purchasePayment)
                out.append(m);
        }
        return out;
    }
    // Highest sequence number in the queue, or 0 when it is empty. Taken before an action, it
    // separates the records that the action adds from older ones.
    qint64 lastSequence()
    {
        qint64 last = 0;
        for (const SyncTransaction &t : till->queued())
            last = std::max(last, t.sequence);
        return last;
    }
    // Runs the task and returns the AppError's message, or an empty string when the task succeeds.
    // Comparing with a non-empty message therefore also proves that the call was refused; an
    // exception of another type escapes and fails the test.
    QString refusal(QCoro::Task<void> task)
    {
        try {
            till->run(std::move(task));
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    }

    // Declaration order matters: the cloud refers to the clock, the till to the cloud, and the
    // payment to the till's repositories. Destruction runs in reverse, so each goes before what it
    // uses.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<PurchaseTill> till;
    std::unique_ptr<SupplierOrderPayment> payment;
};

TEST_F(SupplierOrderPaymentTest, ThePaymentTheSupplierAndTheOrderMoveTogetherInOneCommittedBatch)
{
    till->run(till->cash.openSession(kShop, kShop, 0));
    // Read after the session is opened, so the session's own records are not counted as part of
    // the payment.
    const qint64 before = lastSequence();
    till->run(payment->pay(kShop, u"s1"_s, u"o1"_s, 300, u"طلب: PO-1 - دفعة"_s));

    const QList<CashMovement> paid = payments();
    ASSERT_EQ(paid.size(), 1);
    EXPECT_DOUBLE_EQ(paid[0].amountIqd, 300);
    EXPECT_EQ(paid[0].relatedDocumentId, u"s1"_s);
    EXPECT_EQ(paid[0].employeeId, kShop);
    // The supplier's debt goes from 800 to 500 while the order's paid amount goes from 200 to 500,
    // so both move by 300.
    EXPECT_DOUBLE_EQ(till->debtOf(u"s1"_s), 500);
    EXPECT_DOUBLE_EQ(till->supplier(u"s1"_s).totalPaidInPrimaryCurrency, 300);
    EXPECT_DOUBLE_EQ(paidOf(u"o1"_s), 500);
    EXPECT_TRUE(till->orders->storedOrder(kShop, u"o1"_s)->paymentDate.has_value());

    QSet<QString> batches;
    QSet<QString> collections;
    for (const SyncTransaction &t : till->queued()) {
        if (t.sequence <= before)
            continue;
        // A record without a batch is entered as an empty string. The set must then have one
        // member and that member must not be empty: a size of 1 alone would also hold if no record
        // had a batch.
        batches.insert(t.batchId.value_or(QString()));
        collections.insert(t.collection);
    }
    EXPECT_EQ(batches.size(), 1);
    EXPECT_FALSE(batches.contains(QString()));
    EXPECT_TRUE(collections.contains(u"suppliers"_s));
    EXPECT_TRUE(collections.contains(u"purchase_orders"_s));

    // What the order still owes is now 500: 600 is refused naming it, and nothing moves.
    EXPECT_EQ(refusal(payment->pay(kShop, u"s1"_s, u"o1"_s, 600, u"x"_s)),
              SupplierOrderPayment::kAboveDuePrefix + u"500 د.ع"_s);
    EXPECT_EQ(payments().size(), 1);
    EXPECT_DOUBLE_EQ(till->debtOf(u"s1"_s), 500);
    EXPECT_DOUBLE_EQ(paidOf(u"o1"_s), 500);
}

TEST_F(SupplierOrderPaymentTest, AFailureAtAnyStepLeavesNoMovementNoDebtChangeAndNoOrderChange)
{
    till->run(till->cash.openSession(kShop, kShop, 0));
    // The hook throws when it is called with the named step. If a step were never announced, the
    // payment would go through and the message would be empty, so the message check also proves
    // that the step was reached. The three passes share one fixture, and each relies on the
    // previous one having left nothing behind.
    for (const QString &failing : {u"supplier"_s, u"order"_s, u"commit"_s}) {
        SCOPED_TRACE(failing.toStdString());
        const qsizetype queued = till->queued().size();
        const QString message = refusal(payment->pay(kShop, u"s1"_s, u"o1"_s, 300, u"x"_s, [failing](const QString &step) {
            if (step == failing)
                throw AppError(u"injected"_s);
        }));
        EXPECT_EQ(message, u"injected"_s);
        EXPECT_TRUE(payments().isEmpty());
        EXPECT_DOUBLE_EQ(till->debtOf(u"s1"_s), 800);
        EXPECT_DOUBLE_EQ(paidOf(u"o1"_s), 200);
        EXPECT_EQ(till->queued().size(), queued);
    }
}

TEST_F(SupplierOrderPaymentTest, RefusalsComeBeforeAnythingIsWritten)
{
    // No session: the prompt's cue, with nothing written.
    EXPECT_EQ(refusal(payment->pay(kShop, u"s1"_s, u"o1"_s, 300, u"x"_s)), SupplierRepository::kNoSessionForPayment);
    till->run(till->cash.openSession(kShop, kShop, 0));
    // Infinity is greater than 0 and NaN fails every ordered comparison, so a plain test for
    // amount <= 0 would let both through.
    for (double amount : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(refusal(payment->pay(kShop, u"s1"_s, u"o1"_s, amount, u"x"_s)), SupplierRepository::kPaymentNotPositive);
    // Within the order's due but above the supplier's debt: the repository's refusal names the debt.
    till->saveSupplier(u"s1"_s, 100);
    // The order still owes 800, so 300 passes that limit and it is the debt, now 100, that stops
    // it.
    EXPECT_EQ(refusal(payment->pay(kShop, u"s1"_s, u"o1"_s, 300, u"x"_s)),
              SupplierRepository::kPaymentAboveDebtPrefix + u"100 د.ع"_s);
    EXPECT_TRUE(payments().isEmpty());
    EXPECT_DOUBLE_EQ(paidOf(u"o1"_s), 200);
}

} // namespace
} // namespace norvale::test
