// A sale from the counter to the cloud: recorded offline as one committed batch, sent online as one
// cloud transaction, and two tills selling one product on one cloud.

#include "features/sales/sale_fixture.h"

#include "core/cloud/cloud_query.h"
#include "core/sync/cloud_sync_writer.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/installments/data/installment_repository.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Runs sales through a till and compares what the till stored with what the cloud ends up holding.
// The usual path is to create records on the till, copy them to the cloud with mirror(), sell
// while offline, go online, wait for synced() and read the cloud back. The helpers read and write
// the cloud directly instead of through a till's queue, so an expectation on a cloud document does
// not lean on the till's own copy.
class SalesControllerSyncTest : public SaleFixture {
protected:
    // Empty when the document has no data, which lets a test check bare existence or dereference
    // the result to read fields.
    std::optional<QVariantMap> cloudDoc(const QStringList &below)
    {
        return norvale::waitFor(cloud.trusted().get(shopPath(below))).data();
    }
    QList<DocumentSnapshot> cloudDocs(const QStringList &below)
    {
        return norvale::waitFor(cloud.trusted().get(CloudQuery::collection(shopPath(below)))).docs();
    }
    // The till's products, variants, layers and clients as the cloud holds them too.
    void mirror(SaleTill &till)
    {
        auto &local = *till.machine.local;
        // Variants live below their product, so they are fetched product by product. Cost layers
        // are listed for the whole shop further down and find their place through their own
        // productId.
        for (const Product &p : ProductLocalRecords(local).getAllProducts(kShop)) {
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, *p.id}), p.toFirestore()));
            for (const QVariantMap &v : local.getProductVariants(kShop, *p.id))
                norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, *p.id, u"variants"_s, v.value(u"id"_s).toString()}),
                                                     ProductVariant::fromMap(v).toFirestore()));
        }
        for (const CostLayer &l : InventoryLocalRecords(local).getAllCostLayers(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, l.productId, u"cost_layers"_s, *l.id}), l.toFirestore()));
        for (const Client &c : ClientLocalRecords(local).getAllClients(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"clients"_s, *c.id}), c.toFirestore()));
    }
};

// Follows one mixed sale through both halves. Offline, the stock, cost audit, drawer movement,
// client debt, installment plan and queued loyalty award must all be there under a single batch
// key. Online, the same effects must appear in the cloud with that key as the marker, and another
// sync must leave the documents as they were.
TEST_F(SalesControllerSyncTest, AWholeSaleIsOneCommittedBatchOfflineAndOneCloudTransactionOnline)
{
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 10, 1000);
    productWithVariants(till, u"shirt"_s, {4, 4});
    product(till, u"cup"_s, 10, 300);
    product(till, u"sugar"_s, 10, 200);
    client(till, u"c1"_s, 0);
    mirror(till);
    norvale::waitFor(cloud.trusted().set(shopPath({u"settings"_s, u"loyalty_program"_s}),
                                         {{u"shopId"_s, kShop}, {u"isActive"_s, true}, {u"pointsPerDinar"_s, 1}}));
    norvale::waitFor(cloud.trusted().set(shopPath({LoyaltyAccount::kCollection, u"acc1"_s}),
                                         {{u"shopId"_s, kShop}, {u"clientId"_s, u"c1"_s}, {u"clientName"_s, u"زبون"_s},
                                          {u"currentPoints"_s, 5}, {u"lifetimePoints"_s, 5}, {u"redeemedPoints"_s, 0},
                                          {u"currentTier"_s, u"base"_s}}));
    till.machine.setOnline(true);
    ASSERT_TRUE(till.run(till.loyalty->getClientAccount(kShop, u"c1"_s)));  // the read cache serves it offline
    const QString session = openSession(till);
    // The queue has to be empty before going offline, because the test later expects the queued
    // records to share one batch key, and leftovers from opening the session would add to the set.
    ASSERT_TRUE(till.synced());

    // ---- offline ----
    till.machine.setOnline(false);
    SaleCompletionRequest r;
    r.clientId = u"c1"_s;
    // One line of each kind: a plain product, a variant, and a bundle whose single unit takes one
    // cup and two sugars.
    r.items = {line(u"tea"_s, 2), variantLine(u"shirt"_s, u"v1"_s, 1), bundleLine(u"kit"_s, 1, {{u"cup"_s, 1}, {u"sugar"_s, 2}})};
    r.total = 20000;
    r.paid = 5000;
    r.paymentMethods = {payment(u"cash"_s, 3000), payment(u"installment"_s, 2000)};
    r.installmentTerms = InstallmentSaleTerms{u"c1"_s, u"زبون c1"_s, {}, {}, 20000, 5000, 3, 1, {u"شاي"_s}, {}};
    r.loyaltyAwardPoints = 20;
    const std::optional<Sale> sale = till.complete(r);
    ASSERT_TRUE(sale && sale->id);
    const QString saleId = *sale->id;

    const Sale stored = *SaleLocalRecords(*till.machine.local).getSale(kShop, saleId);
    EXPECT_EQ(stored.cashDrawerSessionId, session);
    EXPECT_EQ(stockOf(till, u"tea"_s), 8);
    EXPECT_EQ(variantStockOf(till, u"shirt"_s, u"v1"_s), 3);
    EXPECT_EQ(stockOf(till, u"cup"_s), 9);
    EXPECT_EQ(stockOf(till, u"sugar"_s), 8);
    int consumedRows = 0;
    const std::shared_ptr<Box> rows = till.machine.local->box(u"consumed_cost_layers"_s);
    // The comparison counts as 1 or 0, so this adds up the rows of this sale. Four are expected:
    // tea, shirt variant, cup and sugar, the bundle giving one row for each component.
    for (const QString &key : rows->keys())
        consumedRows += rows->get(key).toMap().value(u"saleId"_s) == saleId;
    EXPECT_EQ(consumedRows, 4);
    // The cost audit of a layer line, a variant line and a bundle line.
    ASSERT_EQ(stored.consumedCostLayers.size(), 3);
    EXPECT_EQ(stored.consumedCostLayers[0].value(u"fifoRawCost"_s).toDouble(), 2000);
    EXPECT_EQ(stored.consumedCostLayers[1].value(u"variantId"_s), u"v1"_s);
    EXPECT_EQ(stored.consumedCostLayers[2].value(u"isComposite"_s), true);
    // Two teas at 1000, one shirt at 800, one cup at 300 and two sugars at 200 make 3500.
    EXPECT_EQ(stored.costInPrimaryCurrency, 2000 + 800 + 300 + 400);

    QList<CashMovement> payments;
    for (const CashMovement &m : CashDrawerLocalRecords(*till.machine.local).getAllCashMovements(kShop)) {
        if (m.relatedDocumentId == saleId)
            payments.append(m);
    }
    // The 3000 in cash and the 2000 under installment are recorded as one movement of 5000, not
    // one for each payment method.
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].reason, u"Sale payment"_s);
    EXPECT_EQ(payments[0].amountIqd, 5000);
    EXPECT_EQ(payments[0].sessionId, session);
    // The client started at 0, and 20000 less the 5000 paid leaves 15000 owed.
    EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 15000);
    // The plan's id is derived from the shop and the sale, so the test can work it out without
    // searching for the plan.
    const QString planId = InstallmentService::planIdForSale(kShop, saleId);
    EXPECT_TRUE(till.machine.local->box(InstallmentRepository::kPlansBox)->containsKey(kShop + u'_' + planId));
    ASSERT_TRUE(till.machine.queue->find(saleId + u"_loyalty_award"_s));

    QSet<QString> batches;
    for (const SyncTransaction &t : till.queued()) {
        EXPECT_TRUE(t.batchCommitted) << t.id.toStdString();
        // A record without a batch key goes in as "none", so one stray record beside the batch
        // makes the set larger than one and fails the check below.
        batches.insert(t.batchKey().value_or(u"none"_s));
    }
    ASSERT_EQ(batches.size(), 1);
    const QString batchKey = *batches.cbegin();

    // ---- online ----
    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_TRUE(cloudDoc({u"sales"_s, saleId}));
    EXPECT_EQ(cloudDoc({u"products"_s, u"tea"_s})->value(u"stock"_s).toInt(), 8);
    EXPECT_EQ(cloudDoc({u"products"_s, u"shirt"_s, u"variants"_s, u"v1"_s})->value(u"stock"_s).toInt(), 3);
    EXPECT_EQ(cloudDoc({u"products"_s, u"sugar"_s})->value(u"stock"_s).toInt(), 8);
    EXPECT_EQ(cloudDoc({u"clients"_s, u"c1"_s})->value(u"debtInPrimaryCurrency"_s).toDouble(), 15000);
    // The account held 5 points in the cloud, and the award of 20 queued offline brings it to 25.
    EXPECT_EQ(cloudDoc({LoyaltyAccount::kCollection, u"acc1"_s})->value(u"currentPoints"_s).toInt(), 25);
    EXPECT_TRUE(cloudDoc({u"installment_plans"_s, planId}));
    // One transaction: the batch's one marker, and none of the records' own.
    QStringList markers;
    for (const DocumentSnapshot &d : cloudDocs({u"_sync_ids"_s}))
        markers.append(d.id());
    EXPECT_TRUE(markers.contains(batchKey)) << markers.join(u',').toStdString();
    for (const SyncTransaction &t : till.queued())
        EXPECT_FALSE(markers.contains(t.syncId));

    // A second pass writes nothing.
    const QVariantMap teaAfter = *cloudDoc({u"products"_s, u"tea"_s});
    const QVariantMap clientAfter = *cloudDoc({u"clients"_s, u"c1"_s});
    till.run(till.machine.sync->syncNow());
    EXPECT_EQ(*cloudDoc({u"products"_s, u"tea"_s}), teaAfter);
    EXPECT_EQ(*cloudDoc({u"clients"_s, u"c1"_s}), clientAfter);
}

// The client hands over one sum that covers both a sale and an old debt. The two parts must stay
// apart as drawer movements and session totals, agree between till and cloud, and count once even
// when the same records are sent twice.
TEST_F(SalesControllerSyncTest, AnOldDebtPaymentMadeOfflineLeavesTheCloudsDebtAndDrawerAgreeingOnceReplayed)
{
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 5, 1000);
    client(till, u"c1"_s, 2000);
    mirror(till);
    till.machine.setOnline(true);
    const QString session = openSession(till);
    ASSERT_TRUE(till.synced());

    // ---- offline: 7,000 handed over for a sale of 5,000 by a client owing 2,000 ----
    till.machine.setOnline(false);
    // The sale itself is fully paid with 5000 and adds no debt. The 2000 for the old debt travels
    // separately in debtPayment and is not part of paid.
    SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}, u"c1"_s);
    r.debtPayment = SaleDebtPayment{2000, true};
    const std::optional<Sale> sale = till.complete(r);
    ASSERT_TRUE(sale && sale->id);
    // Copied while still offline, because the queue is empty once synced() succeeds and the replay
    // below needs these same records.
    const QList<SyncTransaction> records = till.queued();

    // ---- online ----
    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    // Gathers the client, the session, and the counts and sums that a repeated write could alter
    // into one map, so the state before and after the replay can be compared in a single check.
    const auto cloudState = [&] {
        QVariantMap out;
        out.insert(u"client"_s, *cloudDoc({u"clients"_s, u"c1"_s}));
        out.insert(u"session"_s, *cloudDoc({CashDrawerRepository::kSessionsCollection, session}));
        double drawer = 0;
        int movements = 0;
        for (const DocumentSnapshot &d : cloudDocs({CashDrawerRepository::kSessionsCollection, session, u"cashMovements"_s})) {
            // The session's initial movement belongs to opening the drawer, not to this sale, so
            // it stays out of both the sum and the count.
            if (d.data()->value(u"type"_s) == cashMovementTypeToString(CashMovementType::initial))
                continue;
            drawer += d.data()->value(u"amountIqd"_s).toDouble();
            ++movements;
        }
        out.insert(u"movements"_s, movements);
        out.insert(u"drawer"_s, drawer);
        out.insert(u"payments"_s, cloudDocs({u"clients"_s, u"c1"_s, u"payments"_s}).size());
        out.insert(u"sales"_s, cloudDocs({u"sales"_s}).size());
        return out;
    };
    const QVariantMap after = cloudState();
    EXPECT_EQ(after.value(u"client"_s).toMap().value(u"debtInPrimaryCurrency"_s).toDouble(), 0);
    EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 0);
    // One movement of 5000 for the sale and one of 2000 for the debt, which gives the 7000 checked
    // next.
    EXPECT_EQ(after.value(u"movements"_s).toInt(), 2);
    EXPECT_EQ(after.value(u"drawer"_s).toDouble(), 7000);
    EXPECT_EQ(after.value(u"payments"_s).toInt(), 1);
    EXPECT_EQ(after.value(u"sales"_s).toInt(), 1);
    // The drawer's totals as the cloud holds them are the till's.
    const QVariantMap cloudSession = after.value(u"session"_s).toMap();
    const CashDrawerSession local = *till.run(till.cash->getCurrentOpenSession(kShop));
    EXPECT_EQ(cloudSession.value(u"totalSalesCashIqd"_s).toDouble(), 5000);
    EXPECT_EQ(cloudSession.value(u"totalClientPaymentsIqd"_s).toDouble(), 2000);
    EXPECT_EQ(local.totalSalesCashIqd, 5000);
    EXPECT_EQ(local.totalClientPaymentsIqd, 2000);

    // The same records sent again (a replay after a lost answer) change nothing.
    for (SyncTransaction t : records)
        till.machine.queue->add(t);
    till.run(till.machine.sync->syncNow());
    ASSERT_TRUE(till.synced());
    // If the replay were applied a second time, the session's cash sales would read 10000 instead
    // of 5000, for example, and the maps would differ.
    EXPECT_EQ(cloudState(), after);
}

// Both tills sell from their own local 10 without seeing the other's sale, so they hold 7 and 6
// afterwards. The cloud must combine the two sales: 10 - 3 - 4 = 3. If the later till simply wrote
// its own figure, the cloud would end at 6.
TEST_F(SalesControllerSyncTest, TwoTillsSellingOneProductLeaveTheCloudWithTheStartMinusBothSales)
{
    SaleTill first(cloud, kShop);
    SaleTill second(cloud, kShop);
    for (SaleTill *till : {&first, &second})
        product(*till, u"tea"_s, 10, 1000);
    // One till's records are enough as the cloud's starting point, since both tills were given the
    // same product and stock.
    mirror(first);
    for (SaleTill *till : {&first, &second})
        till->machine.setOnline(false);

    // Sold on credit with nothing paid, so neither till opens a cash session in this test.
    ASSERT_TRUE(first.complete(
        SaleCompletionRequest{std::nullopt, {payment(u"credit"_s, 7500)}, {line(u"tea"_s, 3)}, 7500, 0, {}, {}, {}, {}}));
    ASSERT_TRUE(second.complete(
        SaleCompletionRequest{std::nullopt, {payment(u"credit"_s, 10000)}, {line(u"tea"_s, 4)}, 10000, 0, {}, {}, {}, {}}));
    // The tills sync one after the other, so the second one's sale reaches a cloud that already
    // has the first one's.
    for (SaleTill *till : {&first, &second}) {
        till->machine.setOnline(true);
        ASSERT_TRUE(till->synced());
    }
    EXPECT_EQ(cloudDoc({u"products"_s, u"tea"_s})->value(u"stock"_s).toInt(), 3);
    EXPECT_EQ(cloudDocs({u"sales"_s}).size(), 2);
    // The layers' remaining quantities are summed because the product's stock and its cost layers
    // are separate documents, and both must come down by the same seven units.
    int remaining = 0;
    for (const DocumentSnapshot &d : cloudDocs({u"products"_s, u"tea"_s, u"cost_layers"_s}))
        remaining += d.data()->value(u"remainingQuantity"_s).toInt();
    EXPECT_EQ(remaining, 3);
}

} // namespace
} // namespace norvale::test
