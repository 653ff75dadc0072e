// The controller of manual and bulk stock changes on the embedded backend: rows recorded under one
// batch id, suppliers settled only for rows that all went in, each supplier's charge and payment as
// one saga, and the single movement's refusals.

#include "features/inventory/bulk_till.h"

#include "core/cloud/cloud_query.h"
#include "core/cloud/field_value.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Fixture with short builders for stock rows and supplier entries. Tests use it to run a batch to
// its end and then compare the outcome with the till's products, suppliers, drawer payments and
// controller state.
class InventoryControllerTest : public InventoryRepositoryTest {
protected:
    // By default a row names no supplier, so its success or failure has no bearing on whether a
    // supplier is settled. The cost applies per unit.
    static BulkInventoryAdjustment row(const QString &productId, int delta, std::optional<QString> supplierId = {},
                                       std::optional<double> cost = 1000)
    {
        BulkInventoryAdjustment r;
        r.productId = productId;
        r.delta = delta;
        r.unitCostInPrimaryCurrency = cost;
        r.supplierId = std::move(supplierId);
        return r;
    }
    // The original paid amount repeats the paid one and the currency keeps its default, so payment
    // notes for these entries carry the batch id but no original amounts or rate.
    static SupplierAdjustment entry(const QString &supplierId, double charge, double paid)
    {
        SupplierAdjustment e;
        e.supplierId = supplierId;
        e.charge = charge;
        e.paid = paid;
        e.origPaid = paid;
        return e;
    }
    BulkAdjustBatchOutcome execute(BulkTill &till, QList<BulkInventoryAdjustment> rows, QList<SupplierAdjustment> entries)
    {
        return till.run(till.controller.executeBulkAdjustmentBatch(std::move(rows), std::move(entries)));
    }
    // A stocked product with one layer, and two suppliers, on an offline till with its drawer open.
    void stockedShop(BulkTill &till)
    {
        till.machine.setOnline(false);
        // p1 is saved with no stock and given its 10 units after layer L1 is written, so the
        // product's stock and its single layer agree.
        stockedProduct(till, u"p1"_s, 0, 1000);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 10, 1000, 1'700'000'000, u"L1"_s));
        Product p = *till.product(u"p1"_s);
        p.stock = 10;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
        stockedProduct(till, u"p2"_s, 4, 500);
        // s1 starts with a debt of 5,000 and s2 with none; the expected debts below build on
        // these.
        till.saveSupplier(u"s1"_s, 5000);
        till.saveSupplier(u"s2"_s);
        // A supplier payment is cash out of the drawer and is refused without an open session.
        till.openDrawer();
    }
};

TEST_F(InventoryControllerTest, RowsOfFiveZeroAndMinusTwoGiveTwoSuccessesOneFailureAndTheSupplierSettled)
{
    BulkTill till(cloud, kShop);
    stockedShop(till);
    // The zero row fails alone and the rows around it still go in. s1 is named by the first row,
    // which succeeds, so the failure of a row without a supplier does not hold back its
    // settlement.
    const BulkAdjustBatchOutcome outcome =
        execute(till, {row(u"p1"_s, 5, u"s1"_s), row(u"p2"_s, 0), row(u"p1"_s, -2)}, {entry(u"s1"_s, 30000, 10000)});

    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->successCount, 2);
    EXPECT_EQ(outcome.result->failureCount, 1);
    EXPECT_FALSE(outcome.result->rows[1].success);
    EXPECT_EQ(outcome.suppliersApplied, 1);
    EXPECT_EQ(outcome.suppliersFailed, 0);
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(QUuid::fromString(outcome.batchId).isNull());
    // 10 + 5 - 2 = 13, while p2 keeps its 4 because its row was the refused one.
    EXPECT_EQ(till.product(u"p1"_s)->stock, 13);
    EXPECT_EQ(till.product(u"p2"_s)->stock, 4);

    const Supplier s1 = till.supplier(u"s1"_s);
    EXPECT_DOUBLE_EQ(s1.debtInPrimaryCurrency, 25000);  // 5,000 + 30,000 - 10,000
    // Total debt counts charges and is not reduced by payments: 5,000 + 30,000.
    EXPECT_DOUBLE_EQ(s1.totalDebtInPrimaryCurrency, 35000);
    EXPECT_DOUBLE_EQ(s1.totalPaidInPrimaryCurrency, 10000);
    EXPECT_EQ(s1.lastPaymentDate, till.machine.clock.now());
    const QList<CashMovement> payments = till.purchasePayments();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments[0].amountIqd, 10000);
    EXPECT_DOUBLE_EQ(payments[0].amountInPrimaryCurrency, 10000);
    EXPECT_DOUBLE_EQ(payments[0].amountUsd, 0);
    EXPECT_EQ(payments[0].employeeId, kShop) << "the signed-in account took the cash";
    EXPECT_EQ(payments[0].relatedDocumentId, u"s1"_s);
    // The note is made of the supplier's name, the default payment note and the batch id, which
    // ties the cash movement to the stock rows of the same run.
    EXPECT_EQ(payments[0].reason,
              u"دفعة للمورد: مورد s1 - دفعة أثناء تعديل مخزون جماعي | batch="_s + outcome.batchId);
    // A failed row is reported in the result; the controller itself still ends in the data state
    // and not in error.
    EXPECT_EQ(till.controller.state().status, InventoryController::State::Status::data);
}

TEST_F(InventoryControllerTest, EveryMovementAndLayerOfOneRunCarriesItsBatchId)
{
    BulkTill till(cloud, kShop);
    stockedShop(till);
    // The row's default cost of 1000 differs from p2's own 500, so the check further down can tell
    // whether a found item changes the product's cost.
    BulkInventoryAdjustment found = row(u"p2"_s, 3);
    found.reasonCode = BulkAdjustReasonCode::stockFound;
    const BulkAdjustBatchOutcome outcome = execute(till, {row(u"p1"_s, 5), found, row(u"p1"_s, -1)}, {});
    ASSERT_EQ(outcome.result->successCount, 3);
    const QList<InventoryMovement> movements = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
    ASSERT_EQ(movements.size(), 3);
    for (const InventoryMovement &m : movements)
        EXPECT_EQ(m.relatedBulkAdjustmentId, outcome.batchId) << m.id->toStdString();
    int created = 0;
    for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)) {
        // L1 was there before the run and carries no batch id, so it is left out of the count.
        if (l.id == u"L1"_s)
            continue;
        ++created;
        EXPECT_EQ(l.purchaseOrderId, u"bulk_"_s + outcome.batchId);
    }
    // Three rows but two new layers: the two increases each create one, while the decrease takes
    // from existing stock.
    EXPECT_EQ(created, 2);
    // A found item brings a layer at its cost but leaves the product's cost alone.
    EXPECT_DOUBLE_EQ(till.product(u"p2"_s)->costPriceInPrimaryCurrency.value_or(-1), 500);

    // The next run has a batch id of its own.
    const BulkAdjustBatchOutcome next = execute(till, {row(u"p2"_s, 1)}, {});
    EXPECT_NE(next.batchId, outcome.batchId);
}

TEST_F(InventoryControllerTest, WhenNoRowSucceedsNoSupplierIsTouched)
{
    BulkTill till(cloud, kShop);
    stockedShop(till);
    // Taken after the setup, so an equal footprint at the end shows that the failed run left
    // nothing behind.
    const QString queueBefore = footprint(till);
    // Both rows name s1 and both fail, one on an unknown product and one on a zero change.
    const BulkAdjustBatchOutcome outcome =
        execute(till, {row(u"gone"_s, 5, u"s1"_s), row(u"p1"_s, 0, u"s1"_s)}, {entry(u"s1"_s, 30000, 10000)});
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->successCount, 0);
    EXPECT_EQ(outcome.result->failureCount, 2);
    EXPECT_EQ(outcome.suppliersApplied, 0);
    // With no successful row the supplier step is skipped altogether, so s1 counts neither as
    // applied nor as failed.
    EXPECT_EQ(outcome.suppliersFailed, 0);
    EXPECT_TRUE(outcome.failedSupplierIds.isEmpty());
    // The run still gets a batch id, unlike a run refused for want of a shop, which returns an
    // empty one.
    EXPECT_FALSE(outcome.batchId.isEmpty());
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 5000);
    EXPECT_TRUE(till.purchasePayments().isEmpty());
    EXPECT_EQ(footprint(till), queueBefore);
}

TEST_F(InventoryControllerTest, AnUnknownSupplierFailsAloneAndASupplierWithAFailedRowIsNotCharged)
{
    BulkTill till(cloud, kShop);
    stockedShop(till);
    // The supplier that does not exist is counted as failed and s1 is settled all the same: 5,000
    // + 1,000 = 6,000.
    const BulkAdjustBatchOutcome unknown =
        execute(till, {row(u"p1"_s, 5, u"s1"_s)}, {entry(u"s1"_s, 1000, 0), entry(u"nobody"_s, 2000, 0)});
    EXPECT_EQ(unknown.suppliersApplied, 1);
    EXPECT_EQ(unknown.suppliersFailed, 1);
    EXPECT_EQ(unknown.failedSupplierIds, QStringList{u"nobody"_s});
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 6000);

    // s2's second row names a product that is not there: s2 is left as it was, s1 is settled.
    const BulkAdjustBatchOutcome partial =
        execute(till, {row(u"p1"_s, 2, u"s1"_s), row(u"p2"_s, 3, u"s2"_s), row(u"gone"_s, 1, u"s2"_s)},
                {entry(u"s2"_s, 4000, 1000), entry(u"s1"_s, 500, 0)});
    // The successful p2 row stays in even though its supplier is not charged; a supplier's failure
    // does not undo stock changes.
    EXPECT_EQ(partial.result->successCount, 2);
    EXPECT_EQ(partial.suppliersApplied, 1);
    EXPECT_EQ(partial.failedSupplierIds, QStringList{u"s2"_s});
    EXPECT_DOUBLE_EQ(till.supplier(u"s2"_s).debtInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(till.supplier(u"s2"_s).totalPaidInPrimaryCurrency, 0);
    // s2's payment of 1,000 was not taken, and the entries for s1 pay 0, which records no cash
    // movement.
    EXPECT_TRUE(till.purchasePayments().isEmpty());
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 6500);
}

TEST_F(InventoryControllerTest, APaymentRefusedForWantOfASessionLeavesNoChargeBehind)
{
    BulkTill till(cloud, kShop);
    till.machine.setOnline(false);
    // No drawer session is opened in this test, which is what makes the payment fail.
    stockedProduct(till, u"p1"_s, 0);
    till.saveSupplier(u"s1"_s, 1000);
    const QString before = footprint(till);
    try {
        // Called directly, the method throws the refusal to its caller; through a whole batch, as
        // further down, the same refusal ends up in the list of failed suppliers.
        till.run(till.controller.applySupplierAdjustments({entry(u"s1"_s, 30000, 10000)}));
        FAIL() << "a payment without a session was recorded";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول"_s);
    }
    // The charge of 30,000 belongs to the same saga as the payment, so it must be gone once the
    // payment is refused. If it stayed, the supplier would be owed money for a settlement that was
    // reported as failed.
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 1000);
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).totalDebtInPrimaryCurrency, 1000);
    EXPECT_EQ(footprint(till), before);

    // The stock row goes in this time, so s1 is tried and listed as failed, with its debt still at
    // 1,000.
    const BulkAdjustBatchOutcome outcome = execute(till, {row(u"p1"_s, 1, u"s1"_s)}, {entry(u"s1"_s, 30000, 10000)});
    EXPECT_EQ(outcome.failedSupplierIds, QStringList{u"s1"_s});
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 1000);
}

TEST_F(InventoryControllerTest, ThePaymentNoteNamesTheBatchAndForDollarsTheOriginalAmountsAndRate)
{
    SupplierAdjustment usd;
    usd.supplierId = u"s1"_s;
    usd.currency = u"USD"_s;
    usd.origCharge = 100;
    usd.origPaid = 40;
    usd.rate = 1500;
    usd.batchId = u"abc"_s;
    // The parts follow the note in a fixed order, with amounts and rate written to two decimals.
    EXPECT_EQ(InventoryController::_stampCurrencyProvenance(usd, InventoryController::kDefaultPaymentNote),
              u"دفعة أثناء تعديل مخزون جماعي | batch=abc | origCharge=100.00 USD | origPaid=40.00 USD | rate=1500.00"_s);
    // The original amounts and the rate are still set on this copy, but for dinars they are left
    // out and the batch id alone is added.
    SupplierAdjustment iqd = usd;
    iqd.currency = u"IQD"_s;
    EXPECT_EQ(InventoryController::_stampCurrencyProvenance(iqd, InventoryController::kDefaultPaymentNote),
              u"دفعة أثناء تعديل مخزون جماعي | batch=abc"_s);
    // Each part that has no value is dropped: no batch id, no original charge and a paid amount of
    // 0. The rate stays and is rounded from 1466.666 to 1466.67.
    SupplierAdjustment bare = usd;
    bare.batchId.reset();
    bare.origCharge.reset();
    bare.origPaid = 0;
    bare.rate = 1466.666;
    EXPECT_EQ(InventoryController::_stampCurrencyProvenance(bare, u"فاتورة 7"_s), u"فاتورة 7 | rate=1466.67"_s);
}

TEST_F(InventoryControllerTest, TheSingleMovementRefusesWithoutAShopAZeroChangeAndAFailure)
{
    BulkTill till(cloud, kShop);
    till.machine.setOnline(false);
    stockedProduct(till, u"p1"_s, 5);
    using Status = InventoryController::State::Status;
    QList<InventoryController::State> seen;
    // The state is copied at each signal, so the list holds the exact sequence of changes and
    // would show a repeated or missing one.
    QObject::connect(&till.controller, &InventoryController::stateChanged,
                     [&] { seen.append(till.controller.state()); });

    EXPECT_TRUE(till.run(till.controller.recordMovement(u"تالف"_s, u"p1"_s, -2, InventoryMovementType::adjustmentOut,
                                                        std::nullopt, u"damage"_s)));
    // A successful movement passes through loading once and ends in data with no error text.
    EXPECT_EQ(seen, (QList<InventoryController::State>{{Status::loading, {}}, {Status::data, {}}}));
    const InventoryMovement m = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop).constFirst();
    EXPECT_EQ(m.userId, kShop);
    EXPECT_EQ(m.reasonCode, u"damage"_s);
    EXPECT_FALSE(m.variantId.has_value());

    // A zero change is refused with its own message, while an unknown product, below, gets the
    // general one.
    EXPECT_FALSE(till.run(till.controller.recordMovement(u"x"_s, u"p1"_s, 0, InventoryMovementType::adjustmentIn)));
    EXPECT_EQ(till.controller.state(),
              (InventoryController::State{Status::error, u"Quantity change cannot be zero for this movement type."_s}));
    EXPECT_FALSE(till.run(till.controller.recordMovement(u"x"_s, u"missing"_s, 3, InventoryMovementType::adjustmentIn)));
    EXPECT_EQ(till.controller.state(), (InventoryController::State{Status::error, u"صار خطأ — حاول مرة ثانية"_s}));
    // The shop is taken away while the till is in use, and the next call already refuses, so the
    // controller looks the shop up again for each call.
    till.shopId.reset();
    EXPECT_FALSE(till.run(till.controller.recordMovement(u"x"_s, u"p1"_s, 3, InventoryMovementType::adjustmentIn)));
    EXPECT_EQ(till.controller.state(),
              (InventoryController::State{Status::error, u"No shop selected for inventory movement."_s}));
    // The first movement took 5 down to 3; the three refused calls changed nothing.
    EXPECT_EQ(till.product(u"p1"_s)->stock, 3);

    // A batch without a shop is refused before it gets a batch id or a result, so callers must
    // look at the error before reading the result.
    const BulkAdjustBatchOutcome outcome = execute(till, {row(u"p1"_s, 1)}, {});
    EXPECT_EQ(outcome.error, u"No shop selected for bulk inventory movements."_s);
    EXPECT_TRUE(outcome.batchId.isEmpty());
    EXPECT_FALSE(outcome.result);
    // This call returns false and puts the same message in the controller's state, where the batch
    // call returns it in its outcome.
    EXPECT_FALSE(till.run(till.controller.recordBulkAdjustments({row(u"p1"_s, 1)})));
    EXPECT_EQ(till.controller.state().error, u"No shop selected for bulk inventory movements."_s);
}

TEST_F(InventoryControllerTest, ASecondStockChangeWhileOneRunsDoesNothing)
{
    BulkTill till(cloud, kShop);
    stockedProduct(till, u"p1"_s, 5);
    // The row's product is read from a slow cloud, so the run is still going.
    QVariantMap remote = sellable(u"بعيد"_s, 0).toFirestore();
    // The product is seeded in the cloud and not saved on the till, which forces the first run to
    // wait for a remote read.
    seedProduct(u"remote"_s, remote);
    till.machine.setOnline(true);
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(2000));
    // A QCoro task starts running when it is called, up to its first suspension, so the controller
    // is already busy on the next line although nothing has awaited the task yet.
    QCoro::Task<BulkAdjustBatchOutcome> first = till.controller.executeBulkAdjustmentBatch({row(u"remote"_s, 2)}, {});
    EXPECT_TRUE(till.controller.isBusy());
    // The movement and the second batch are turned away and not queued up behind the first run.
    EXPECT_FALSE(till.run(till.controller.recordMovement(u"x"_s, u"p1"_s, 1, InventoryMovementType::adjustmentIn)));
    EXPECT_EQ(till.run(till.controller.executeBulkAdjustmentBatch({row(u"p1"_s, 1)}, {})).error,
              InventoryController::kBusy);
    const BulkAdjustBatchOutcome done = till.run(std::move(first));
    EXPECT_EQ(done.result->successCount, 1);
    // p1 keeps its 5 units, so neither refused call took effect later, and the busy flag is
    // cleared once the first run is done.
    EXPECT_EQ(till.product(u"p1"_s)->stock, 5);
    EXPECT_FALSE(till.controller.isBusy());
}

TEST_F(InventoryControllerTest, ABulkRunOfflineReachesTheCloudOnceWithTheSuppliersDebtAndTheDrawersPayment)
{
    BulkTill till(cloud, kShop);
    // The shop's product and supplier, as an earlier sync left them on both sides.
    Product p = sellable(u"منتج p1"_s, 10);
    p.id = u"p1"_s;
    p.costPriceInPrimaryCurrency = 1000;
    QVariantMap cloudProduct = p.toFirestore();
    // Till and cloud have to start from the same figures, because the queued changes are
    // increments and the final sums depend on what they are added to.
    seedProduct(u"p1"_s, cloudProduct);
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    till.saveSupplier(u"s1"_s, 5000);
    Supplier s1 = till.supplier(u"s1"_s);
    s1.createdAt = Timestamp::fromMillis(1'700'000'000'000);
    s1.updatedAt = s1.createdAt;
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, u"s1"_s}),
                                         s1.toFirestore()));
    till.machine.setOnline(false);
    // The session is opened offline as well, so the cloud learns of it, its payment and its total
    // through the queue.
    const CashDrawerSession session = till.openDrawer();

    // Two rows name s1 but there is one entry for it, so the charge of 8,000 and the payment of
    // 3,000 are applied once and not once per row.
    const BulkAdjustBatchOutcome outcome =
        execute(till, {row(u"p1"_s, 5, u"s1"_s), row(u"p1"_s, 3, u"s1"_s), row(u"p1"_s, -2)},
                {entry(u"s1"_s, 8000, 3000)});
    ASSERT_EQ(outcome.result->successCount, 3);
    ASSERT_EQ(outcome.suppliersApplied, 1);
    // Meanwhile another till sold 1 in the cloud and paid the supplier 1,000.
    norvale::waitFor(cloud.trusted().update(productPath(u"p1"_s),
                                            {{u"stock"_s, FieldValue::increment(-1)}}));
    norvale::waitFor(cloud.trusted().update(
        CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, u"s1"_s}),
        {{u"debtInPrimaryCurrency"_s, FieldValue::increment(-1000.0)}}));

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    till.machine.settle();
    // A transaction the sync gave up on would show here instead of as a wrong figure below.
    EXPECT_TRUE(till.machine.deadLetters->deadLetters().isEmpty());

    EXPECT_EQ(cloudDoc(productPath(u"p1"_s))->value(u"stock"_s).toInt(), 15);  // 10 + 5 + 3 - 2 - 1
    const QuerySnapshot layers = norvale::waitFor(cloud.trusted().get(CloudQuery::collection(productPath(u"p1"_s, u"cost_layers"_s))));
    // One layer for each increase; the decrease of 2 creates none. A transaction applied twice
    // under a new id would raise this count or that of the movements.
    ASSERT_EQ(layers.docs().size(), 2);
    for (const DocumentSnapshot &l : layers.docs())
        EXPECT_EQ(l.data()->value(u"purchaseOrderId"_s).toString(), u"bulk_"_s + outcome.batchId);
    const QuerySnapshot movements =
        norvale::waitFor(cloud.trusted().get(CloudQuery::collection(productPath(u"p1"_s, u"inventoryMovements"_s))));
    EXPECT_EQ(movements.docs().size(), 3);

    const QVariantMap supplier = *cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, u"s1"_s}));
    EXPECT_DOUBLE_EQ(supplier.value(u"debtInPrimaryCurrency"_s).toDouble(), 9000);  // 5,000 + 8,000 - 3,000 - 1,000
    // The other till changed the debt field alone, so the total debt is 5,000 + 8,000 and the
    // total paid is just this run's 3,000.
    EXPECT_DOUBLE_EQ(supplier.value(u"totalDebtInPrimaryCurrency"_s).toDouble(), 13000);
    EXPECT_DOUBLE_EQ(supplier.value(u"totalPaidInPrimaryCurrency"_s).toDouble(), 3000);

    const CloudPath sessionPath = CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s, *session.id});
    const QuerySnapshot cash = norvale::waitFor(cloud.trusted().get(CloudQuery::collection(sessionPath.child(u"cashMovements"))));
    // Other kinds of cash movement may sit in the same session, so the count goes by type.
    int purchasePayments = 0;
    for (const DocumentSnapshot &m : cash.docs()) {
        if (m.data()->value(u"type"_s) == u"purchasePayment"_s) {
            ++purchasePayments;
            EXPECT_DOUBLE_EQ(m.data()->value(u"amountIqd"_s).toDouble(), 3000);
        }
    }
    EXPECT_EQ(purchasePayments, 1);
    // The session's running total must match its single payment, which shows that both reached the
    // cloud once.
    EXPECT_DOUBLE_EQ(cloudDoc(sessionPath)->value(u"totalPurchasePaymentsIqd"_s).toDouble(), 3000);
}

} // namespace
} // namespace norvale::test
