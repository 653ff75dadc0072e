// Invoices saved offline survive a process killed at any moment: each is whole or absent, in
// the boxes and in the queue.

#include "features/ai_assistant/invoice_store_machine.h"

#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(AgentActionExecutorInvoiceTest, AStreamOfSavesKilledAtRandomLeavesEachInvoiceWholeOrAbsent)
{
    TempDir storeDir;
    TempDir cloudDir;
    QRandomGenerator random(124);
    int reported = 0;
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        child.start(QString::fromUtf8(NORVALE_INVOICE_WRITER), {storeDir.path(), cloudDir.path(), QString::number(round)});
        ASSERT_TRUE(child.waitForStarted());
        int seen = 0;
        const int target = 2 + static_cast<int>(random.bounded(5));
        while (seen < target && child.waitForReadyRead(90000)) {
            while (child.canReadLine()) {
                child.readLine();
                ++seen;
            }
        }
        ASSERT_GE(seen, target) << child.readAllStandardError().toStdString();
        QThread::usleep(random.bounded(30000));
        child.kill();  // SIGKILL
        child.waitForFinished();
        while (child.canReadLine()) {
            child.readLine();
            ++seen;
        }
        reported += seen;
    }

    FakeClock clock;
    InvoiceStoreMachine till(storeDir.path(), cloudDir.path(), clock);
    till.setOnline(false);
    const QString shop = StoreMachine::kShop;

    const QList<PurchaseOrder> orders = till.orders->storedOrders(shop);
    EXPECT_GE(orders.size(), reported) << "every reported save is on disk";
    EXPECT_LE(orders.size(), reported + 5) << "at most the one in flight per run";
    const int n = int(orders.size());

    // Per invoice: two new products (one with two variants), stock 2 for the matched one, an
    // order of 22,000 owing 17,000 and a payment of 5,000.
    const QList<Product> products = ProductLocalRecords(*till.local).getAllProducts(shop);
    EXPECT_EQ(products.size(), 1 + 2 * n);
    int variantCount = 0;
    for (const Product &p : products) {
        if (p.hasVariants) {
            variantCount += int(till.local->getProductVariants(shop, *p.id).size());
            EXPECT_EQ(p.stock, 3);
        }
    }
    EXPECT_EQ(variantCount, 2 * n);
    EXPECT_EQ(ProductLocalRecords(*till.local).getProduct(shop, u"oil"_s)->stock, 2 * n);
    double owed = 0;
    for (const PurchaseOrder &o : orders) {
        EXPECT_NEAR(o.totalInPrimaryCurrency, 22000, 0.01);
        owed += o.totalInPrimaryCurrency - o.paidInPrimaryCurrency;
    }
    const QList<QVariantMap> suppliers = till.local->getAllSuppliers(shop);
    if (n > 0) {
        ASSERT_EQ(suppliers.size(), 1);
        EXPECT_NEAR(Supplier::fromMap(suppliers[0], suppliers[0].value(u"id"_s).toString()).debtInPrimaryCurrency, owed, 0.01);
    }
    int payments = 0;
    for (const CashMovement &m : CashDrawerLocalRecords(*till.local).getAllCashMovements(shop)) {
        if (m.type == CashMovementType::purchasePayment)
            ++payments;
    }
    EXPECT_EQ(payments, n);
    // Layers: one per plain product, one per variant, one per stock addition.
    EXPECT_EQ(InventoryLocalRecords(*till.local).getAllCostLayers(shop).size(), 4 * n);

    // The queue holds whole committed batches, one per invoice, all of one size.
    QHash<QString, int> perBatch;
    for (const SyncTransaction &t : till.queue->list().records) {
        ASSERT_TRUE(t.batchId);
        EXPECT_TRUE(t.batchCommitted);
        if (t.batchId->startsWith(u"invoice_"_s))
            ++perBatch[*t.batchId];
    }
    EXPECT_EQ(perBatch.size(), n);
    // Every invoice queued the same records, but for the first, which also made the supplier.
    QMap<int, int> sizes;
    for (const int size : perBatch)
        ++sizes[size];
    ASSERT_LE(sizes.size(), 2);
    if (sizes.size() == 2) {
        EXPECT_EQ(sizes.lastKey(), sizes.firstKey() + 1);
        EXPECT_EQ(sizes.last(), 1);
    }
}

} // namespace
} // namespace norvale::test
