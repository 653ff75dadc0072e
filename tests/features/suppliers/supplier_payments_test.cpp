// A supplier's debt and payments: counters that travel as increments, the payment taken from the
// drawer first, and the refusals before anything is written.

#include "features/cash_drawer/cash_till.h"

#include "core/base/app_error.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/utils/repository_date_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// The form an increment has in a queued record. Comparing with the whole map proves that the
// change itself was queued and not the resulting balance.
QVariantMap increment(double value)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, value}};
}

// Each test starts offline with one supplier who owes 5000 and has paid nothing. The supplier is
// written straight to the local store, which queues nothing, so the records in the queue come from
// the calls under test.
class SupplierRepositoryPaymentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        till->machine.setOnline(false);
        // The aliasing constructor with an empty owner gives a pointer that never deletes: the
        // drawer belongs to the till. The till must therefore outlive both this pointer and the
        // repository that receives it.
        cash = std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till->cash);
        suppliers = std::make_unique<SupplierRepository>(till->machine.database, *till->machine.local, *till->machine.sync,
                                                         till->ids, cash,
                                                         RepositoryEnvironment{&till->machine.clock, &till->machine.connectivity},
                                                         &till->machine.auth);
        Supplier s;
        s.id = u"s1"_s;
        s.name = u"شركة الرافدين"_s;
        s.debtInPrimaryCurrency = 5000;
        s.totalDebtInPrimaryCurrency = 5000;
        till->machine.local->saveSupplier(kShop, s.toMap());
    }
    // Reads the local store directly, past the repository under test, and needs s1 to be there
    // because the result is dereferenced unchecked.
    Supplier stored() { return Supplier::fromMap(*till->machine.local->getSupplier(kShop, u"s1"_s), u"s1"_s); }
    // Keeps just the queue's supplier records, so those of the drawer's session and movements
    // don't disturb the counts.
    QList<SyncTransaction> supplierUpdates()
    {
        QList<SyncTransaction> out;
        for (const SyncTransaction &t : till->queued()) {
            if (t.collection == u"suppliers"_s)
                out.append(t);
        }
        return out;
    }
    // Fails the test if the task succeeds, and compares the message if it throws an AppError. Both
    // failures are non-fatal, so the caller's later checks still run.
    void expectRefused(QCoro::Task<void> task, const QString &message)
    {
        try {
            till->run(std::move(task));
            ADD_FAILURE() << "accepted";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    // Declared after the cloud and before the repository, so the till is destroyed after the
    // repository that points into it and before the cloud it works with.
    std::unique_ptr<CashTill> till;
    std::shared_ptr<CashDrawerRepository> cash;
    std::unique_ptr<SupplierRepository> suppliers;
};

TEST_F(SupplierRepositoryPaymentsTest, ADebtChargeRaisesBothDebtsHereAndTravelsAsIncrements)
{
    till->run(suppliers->adjustSupplierDebt(kShop, u"s1"_s, 30000));
    const Supplier s = stored();
    // 5000 + 30000 = 35000 on both counters, while the queue carries 30000 for each. Had it
    // carried 35000, a charge made on another machine would be overwritten.
    EXPECT_DOUBLE_EQ(s.debtInPrimaryCurrency, 35000);
    EXPECT_DOUBLE_EQ(s.totalDebtInPrimaryCurrency, 35000);
    EXPECT_EQ(s.updatedAt, till->machine.clock.now());
    const QList<SyncTransaction> updates = supplierUpdates();
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].operation, SyncOperation::update);
    EXPECT_EQ(updates[0].documentId, u"s1"_s);
    EXPECT_EQ(updates[0].data.value(u"debtInPrimaryCurrency"_s), increment(30000));
    EXPECT_EQ(updates[0].data.value(u"totalDebtInPrimaryCurrency"_s), increment(30000));
    // The record holds changed fields and not the whole supplier, so a charge can't undo a rename
    // made elsewhere.
    EXPECT_FALSE(updates[0].data.contains(u"name"_s));

    expectRefused(suppliers->adjustSupplierDebt(kShop, u"nobody"_s, 1), u"لم يتم العثور على المورد: nobody"_s);
}

TEST_F(SupplierRepositoryPaymentsTest, APaymentOfTheWholeDebtIsTakenFromTheDrawerAndLeavesTheDebtAtZero)
{
    const CashDrawerSession session = till->run(till->cash.openSession(kShop, kShop, 100000));
    // Marks where the session's opening ends in the queue, so that the batch check below sees the
    // payment's records alone.
    qint64 openedUpTo = 0;
    for (const SyncTransaction &t : till->queued())
        openedUpTo = std::max(openedUpTo, t.sequence);
    // The note comes first, before the shop, the supplier and the amount; the first three are all
    // strings, so swapping them would still compile.
    till->run(suppliers->recordPayment(u"فاتورة 9"_s, kShop, u"s1"_s, 5000));
    const Supplier s = stored();
    EXPECT_DOUBLE_EQ(s.debtInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(s.totalPaidInPrimaryCurrency, 5000);
    // The total debt counts what was ever charged and a payment leaves it at 5000; the open debt
    // falls to 0 and the total paid rises to 5000.
    EXPECT_DOUBLE_EQ(s.totalDebtInPrimaryCurrency, 5000);
    EXPECT_EQ(s.lastPaymentDate, till->machine.clock.now());

    const QList<SyncTransaction> updates = supplierUpdates();
    ASSERT_EQ(updates.size(), 1);
    // The cloud's debt falls by what it fell here, so another machine's charge meanwhile stays.
    EXPECT_EQ(updates[0].data.value(u"debtInPrimaryCurrency"_s), increment(-5000));
    EXPECT_EQ(updates[0].data.value(u"totalPaidInPrimaryCurrency"_s), increment(5000));
    // The queued date is parsed before it is compared, so the check doesn't depend on the form in
    // which the queue holds it.
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(updates[0].data.value(u"lastPaymentDate"_s)),
              till->machine.clock.now());

    const QList<CashMovement> movements = till->cash.getSessionCashMovements(*session.id, kShop);
    QList<CashMovement> payments;
    for (const CashMovement &m : movements) {
        if (m.type == CashMovementType::purchasePayment)
            payments.append(m);
    }
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].reason, u"دفعة للمورد: شركة الرافدين - فاتورة 9"_s);
    EXPECT_DOUBLE_EQ(payments[0].amountIqd, 5000);
    EXPECT_EQ(payments[0].relatedDocumentId, u"s1"_s);
    EXPECT_EQ(payments[0].employeeId, kShop) << "the signed-in account took the cash";
    // The payment also has to show in the session's running total, which is a stored figure of its
    // own beside the movement.
    EXPECT_DOUBLE_EQ(till->session(*session.id).totalPurchasePaymentsIqd, 5000);
    // The movement, the session's totals and the supplier went as one batch.
    QSet<QString> batches;
    int records = 0;
    for (const SyncTransaction &t : till->queued()) {
        if (t.sequence > openedUpTo) {
            batches.insert(t.batchId.value_or(QString()));
            ++records;
        }
    }
    // Exactly three records, so neither a missing nor an extra write passes. With one batch id
    // that isn't empty, they can't be sent as separate changes.
    EXPECT_EQ(records, 3);
    EXPECT_EQ(batches.size(), 1);
    EXPECT_FALSE(batches.contains(QString()));
}

TEST_F(SupplierRepositoryPaymentsTest, WithoutAnOpenSessionOrASupplierNothingIsWritten)
{
    const qsizetype queued = till->queued().size();
    // 1000 is within the debt of 5000, which leaves the missing session as the reason for the
    // refusal.
    expectRefused(suppliers->recordPayment(u"x"_s, kShop, u"s1"_s, 1000), u"ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول"_s);
    EXPECT_EQ(till->queued().size(), queued);
    EXPECT_DOUBLE_EQ(stored().debtInPrimaryCurrency, 5000);
    EXPECT_DOUBLE_EQ(stored().totalPaidInPrimaryCurrency, 0);

    till->run(till->cash.openSession(kShop, kShop, 0));
    // Counted again because opening the session has queued records of its own.
    const qsizetype opened = till->queued().size();
    // With a session open, the unknown supplier is what stops the payment. An unchanged queue
    // shows that no drawer movement was left behind for a supplier who doesn't exist.
    expectRefused(suppliers->recordPayment(u"x"_s, kShop, u"nobody"_s, 1000), u"لم يتم العثور على المورد: nobody"_s);
    EXPECT_EQ(till->queued().size(), opened);
}

} // namespace
} // namespace norvale::test
