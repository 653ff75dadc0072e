// Deleting a recorded sale and marking one after returns, on the embedded backend: what the delete
// gives back, a sale not held here, and two returns reaching the cloud as increments.

#include "features/sales/sale_fixture.h"

#include "core/data/saga_scope.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Follows a deleted or returned sale through the till's local records, its sync queue and the
// shared cloud. saleOf builds the sale that the recording tests pass to addSale, and recordsOf
// gives a text snapshot to compare before and after. Cutting the till off before the call under
// test holds its write in the queue, where it is looked up by key. The return tests on a recorded
// sale sync that sale first, so only returns are left waiting.
class SalesRepositoryVoidTest : public SaleFixture {
protected:
    // The totals do not follow from the items: 10000 due and 10000 paid whatever the lines hold.
    // Only the cost varies, for the tests that refund part of it.
    static Sale saleOf(QList<CartItem> items, double cost = 0)
    {
        SaleInput input;
        input.shopId = kShop;
        input.employeeId = u"emp7"_s;
        input.items = std::move(items);
        input.createdAt = QDateTime::fromMSecsSinceEpoch(1765000000000LL, QTimeZone::utc());
        input.totalInPrimaryCurrency = 10000;
        input.paidInPrimaryCurrency = 10000;
        input.costInPrimaryCurrency = cost;
        return Sale::forController(input);
    }
    // Every record of the till but its queue.
    static QString recordsOf(SaleTill &till)
    {
        QStringList lines = footprint(till).split(u'\n');
        // A delete or return update adds queue entries even when it touches no record, and those
        // would make two snapshots differ.
        lines.removeIf([](const QString &l) { return l.startsWith(u"sync_queue:"_s); });
        return lines.join(u'\n');
    }
};

TEST_F(SalesRepositoryVoidTest, ADeleteGivesTheLayersAndTheStockBackAndQueuesTheDeleteUnderTheSaleId)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 20, 500);
    product(till, u"cup"_s, 20, 300);
    // Two kits of two cups each take 4 cups, so the cup layers go from 20 to 16, while the plain
    // line takes tea from 20 to 17.
    const Sale sale = till.run(till.sales->addSale(saleOf({line(u"tea"_s, 3), bundleLine(u"kit"_s, 2, {{u"cup"_s, 2}})})));
    const QString id = *sale.id;
    ASSERT_EQ(remaining(till, u"tea"_s), 17);
    ASSERT_EQ(remaining(till, u"cup"_s), 16);

    till.run(till.sales->deleteSale(kShop, id));

    EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, id));
    EXPECT_EQ(stockOf(till, u"tea"_s), 20);
    EXPECT_EQ(stockOf(till, u"cup"_s), 20);
    EXPECT_EQ(remaining(till, u"tea"_s), 20);
    EXPECT_EQ(remaining(till, u"cup"_s), 20);
    EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop).isEmpty());
    QList<std::pair<QString, int>> back;
    for (const InventoryMovement &m : InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop)) {
        if (m.type != InventoryMovementType::returnIn)
            continue;
        back.append({m.productId, m.quantityChange});
        EXPECT_EQ(m.notes, u"Reversal from deleted sale "_s + id);
        EXPECT_EQ(m.relatedSaleId, id);
        EXPECT_EQ(m.userId, u"emp7"_s);
    }
    // Movement order is not part of the check, so the pairs are sorted by product id. The kit's
    // share comes back as 4 cups, with no entry for the kit.
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (QList<std::pair<QString, int>>{{u"cup"_s, 4}, {u"tea"_s, 3}}));
    // The delete took the place of the sale's own waiting addSale.
    const std::optional<SyncTransaction> queued = till.machine.queue->find(id);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->operation, SyncOperation::delete_);
    EXPECT_EQ(queued->data, (QVariantMap{{u"id"_s, id}}));
}

TEST_F(SalesRepositoryVoidTest, ASaleNotHeldHereOnlyGetsTheCloudDeleteOrTheCloudReturnUpdate)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 20, 500);
    // Taken after the product is set up, so a difference can only come from the two calls below.
    const QString before = recordsOf(till);

    till.run(till.sales->deleteSale(kShop, u"S-elsewhere"_s));
    till.sales->updateSaleForReturn(u"R9"_s, u"S-other"_s, kShop, 1000, 400);

    EXPECT_EQ(recordsOf(till), before);
    const std::optional<SyncTransaction> removal = till.machine.queue->find(u"S-elsewhere"_s);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->operation, SyncOperation::delete_);
    // The entry is keyed by the return and names the sale in documentId. Keyed by the sale, two
    // waiting returns of one sale would compete for the same entry.
    const std::optional<SyncTransaction> update = till.machine.queue->find(u"R9_sale_return"_s);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->documentId, u"S-other"_s);
    EXPECT_EQ(update->operation, SyncOperation::update);
    EXPECT_EQ(till.machine.queue->size(), 2);
}

TEST_F(SalesRepositoryVoidTest, TwoReturnsReachTheCloudAsTwoUpdatesWhileTheLocalCostStopsAtZero)
{
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 20, 500);
    mirrorCatalogue(till);
    till.machine.setOnline(true);
    const Sale sale = till.run(till.sales->addSale(saleOf({line(u"tea"_s, 2)}, 1000)));
    const QString id = *sale.id;
    // The sale must reach the cloud before the network goes: an addSale still waiting would break
    // the count of two queued entries below.
    ASSERT_TRUE(till.synced());

    till.machine.setOnline(false);
    till.sales->updateSaleForReturn(u"R1"_s, id, kShop, 2000, 1500);
    // Locally the cost goes from 1000 by 1500, held at 0, and the second 500 leaves it there. The
    // cloud takes off the full 1500 and 500, ending at -1000.
    till.sales->updateSaleForReturn(u"R2"_s, id, kShop, 1000, 500);
    // The first return given again while its update waits changes nothing here.
    till.sales->updateSaleForReturn(u"R1"_s, id, kShop, 2000, 1500);

    const Sale local = *SaleLocalRecords(*till.machine.local).getSale(kShop, id);
    EXPECT_TRUE(local.hasReturns);
    // This is 2000 + 1000; counting R1 twice would give 5000.
    EXPECT_EQ(local.refundedInPrimaryCurrency, 3000);
    EXPECT_EQ(local.costInPrimaryCurrency, 0);
    for (const QString &returnId : {u"R1"_s, u"R2"_s}) {
        const std::optional<SyncTransaction> update = till.machine.queue->find(returnId + u"_sale_return"_s);
        ASSERT_TRUE(update) << returnId.toStdString();
        EXPECT_EQ(update->documentId, id);
    }
    EXPECT_EQ(till.machine.queue->size(), 2);

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    const QVariantMap remote = norvale::waitFor(cloud.trusted().get(shopPath({u"sales"_s, id}))).data().value();
    EXPECT_EQ(remote.value(u"hasReturns"_s), true);
    QStringList returnIds;
    for (const QVariant &v : remote.value(u"returnIds"_s).toList())
        returnIds.append(v.toString());
    returnIds.sort();
    EXPECT_EQ(returnIds, (QStringList{u"R1"_s, u"R2"_s}));
    EXPECT_EQ(remote.value(u"refundedInPrimaryCurrency"_s).toDouble(), 3000);
    EXPECT_EQ(remote.value(u"returnedAmountInPrimaryCurrency"_s).toDouble(), 3000);
    // The cloud's cost drops by the whole refunded cost.
    EXPECT_EQ(remote.value(u"costInPrimaryCurrency"_s).toDouble(), -1000);
    EXPECT_TRUE(remote.contains(u"updatedAt"_s));
    // The cloud's answer does not turn this machine's copy back.
    EXPECT_TRUE(till.run(till.sales->fetchSaleFromServer(kShop, id)).value().hasReturns);
}

TEST_F(SalesRepositoryVoidTest, TheServersCopyIsNotStoredOverAReturnStillWaitingForTheCloud)
{
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 20, 500);
    mirrorCatalogue(till);
    till.machine.setOnline(true);
    const Sale sale = till.run(till.sales->addSale(saleOf({line(u"tea"_s, 2)}, 1000)));
    ASSERT_TRUE(till.synced());
    // The till's own cloud client can't send the return; the network is there for a read.
    till.machine.context.setOffline(true);
    till.sales->updateSaleForReturn(u"R1"_s, *sale.id, kShop, 2000, 500);
    // The reader shares the till's local store and sync engine, so its fetch meets the waiting
    // return, but it reads through a different cloud handle. With a store of its own there would
    // be no local return to protect.
    SalesRepository reader(cloud.trusted(), *till.machine.local, *till.machine.sync, &till.machine.auth, till.env);

    const std::optional<Sale> server = till.run(reader.fetchSaleFromServer(kShop, *sale.id));

    ASSERT_TRUE(server);
    // The caller still gets the cloud's answer as it stands, without the return; only the local
    // copy keeps it.
    EXPECT_FALSE(server->hasReturns);
    const Sale local = *SaleLocalRecords(*till.machine.local).getSale(kShop, *sale.id);
    EXPECT_TRUE(local.hasReturns);
    EXPECT_EQ(local.refundedInPrimaryCurrency, 2000);
}

} // namespace
} // namespace norvale::test
