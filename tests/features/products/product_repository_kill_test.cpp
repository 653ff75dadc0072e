// Products created offline with opening stock survive a process killed at any moment: each is
// whole or absent, in the box and its queue, and after the sync in the cloud.

#include "product_store_machine.h"

#include "core/cloud/cloud_query.h"
#include "features/inventory/domain/cost_layer.h"
#include "support/test_support.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(ProductRepositoryTest, ACreationStreamKilledAtRandomLeavesEachProductWholeOrAbsent)
{
    TempDir storeDir;
    TempDir cloudDir;
    QRandomGenerator random(20);
    int reported = 0;  // creations the child said were committed, over every run
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        child.start(QString::fromUtf8(NORVALE_PRODUCT_WRITER), {storeDir.path(), cloudDir.path(), QString::number(round)});
        ASSERT_TRUE(child.waitForStarted());
        // Some creations first, then a kill somewhere inside a later one. Each creation makes
        // several durable commits; on a machine whose disk is busy with a whole test run they can
        // take seconds, so the wait only bounds a child that hangs.
        int seen = 0;
        const int target = 3 + static_cast<int>(random.bounded(8));
        while (seen < target && child.waitForReadyRead(90000)) {
            while (child.canReadLine()) {
                child.readLine();
                ++seen;
            }
        }
        ASSERT_GE(seen, target) << child.readAllStandardError().toStdString();
        QThread::usleep(random.bounded(20000));
        child.kill();  // SIGKILL
        child.waitForFinished();
        while (child.canReadLine()) {
            child.readLine();
            ++seen;
        }
        reported += seen;
    }

    FakeClock clock;
    {
        const QVariantMap shop{{u"ownerId"_s, StoreMachine::kShop}, {u"name"_s, u"متجر"_s}};
        EmbeddedDatabaseServer server(cloudDir.path(), clock);
        EmbeddedBackendContext trustedContext(cloudDir.path());
        EmbeddedCloudDatabase trusted(server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted);
        norvale::waitFor(trusted.set(CloudPath::fromSegments({u"shops"_s, StoreMachine::kShop}), shop));
    }
    StoreMachine till(storeDir.path(), cloudDir.path(), clock);
    till.setOnline(false);
    const QString shop = StoreMachine::kShop;

    const QList<Product> products = ProductLocalRecords(*till.local).getAllProducts(shop);
    const QList<CostLayer> layers = InventoryLocalRecords(*till.local).getAllCostLayers(shop);
    const QList<InventoryMovement> movements = InventoryLocalRecords(*till.local).getAllInventoryMovements(shop);
    EXPECT_GE(products.size(), reported) << "every reported creation is on disk";
    EXPECT_LE(products.size(), reported + 6) << "at most the one in flight per run";
    ASSERT_EQ(layers.size(), products.size());
    ASSERT_EQ(movements.size(), products.size());
    QSet<QString> productIds;
    for (const Product &p : products)
        productIds.insert(*p.id);
    for (const CostLayer &l : layers)
        EXPECT_TRUE(productIds.contains(l.productId));
    for (const InventoryMovement &m : movements)
        EXPECT_TRUE(productIds.contains(m.productId));

    // Three queue records per product, of one committed batch.
    const QList<SyncTransaction> queued = till.queue->list().records;
    ASSERT_EQ(queued.size(), 3 * products.size());
    QHash<QString, int> perBatch;
    for (const SyncTransaction &t : queued) {
        ASSERT_TRUE(t.batchId);
        EXPECT_TRUE(t.batchCommitted);
        ++perBatch[*t.batchId];
    }
    for (auto it = perBatch.cbegin(); it != perBatch.cend(); ++it)
        EXPECT_EQ(it.value(), 3) << it.key().toStdString();

    till.setOnline(true);
    ASSERT_TRUE(till.runUntil([&] { return till.queue->size() == 0; }));
    const QuerySnapshot cloudProducts =
        norvale::waitFor(till.database.get(CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shop, u"products"_s}))));
    EXPECT_EQ(cloudProducts.size(), products.size());
    for (const CostLayer &l : layers) {
        const DocumentSnapshot layer = norvale::waitFor(till.database.get(
            CloudPath::fromSegments({u"shops"_s, shop, u"products"_s, l.productId, u"cost_layers"_s, *l.id})));
        EXPECT_TRUE(layer.exists());
    }
    for (const InventoryMovement &m : movements) {
        const DocumentSnapshot movement = norvale::waitFor(till.database.get(
            CloudPath::fromSegments({u"shops"_s, shop, u"products"_s, m.productId, u"inventoryMovements"_s, *m.id})));
        EXPECT_TRUE(movement.exists());
    }
}

} // namespace
} // namespace norvale::test
