// A stream of sales killed at random points: reopened, every sale is whole or absent, in the boxes
// and in the queue.

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/domain/cash_movement.h"
#include "features/inventory/domain/consumed_cost_layer.h"
#include "features/inventory/domain/inventory_movement.h"
#include "support/test_support.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Six child processes in turn add sales to the same store folder, and each is killed while still
// writing. The store is then reopened here: counts per sale reveal a record that is missing, and
// lookups by sale id reveal a record whose sale isn't there.
TEST(SalesControllerPowerCutTest, ASaleStreamKilledAtRandomLeavesEachSaleWholeOrAbsent)
{
    TempDir storeDir;
    TempDir cloudDir;
    // The fixed seed repeats the same targets and delays on each run; where a kill lands still
    // depends on the timing of the processes.
    QRandomGenerator random(43);
    int reported = 0;
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        QProcess child;
        child.start(QString::fromUtf8(NORVALE_SALE_WRITER), {storeDir.path(), cloudDir.path()});
        ASSERT_TRUE(child.waitForStarted());
        int seen = 0;
        // bounded(6) gives 0 to 5, so each child must report between 2 and 7 sales before it is
        // killed.
        const int target = 2 + static_cast<int>(random.bounded(6));
        // Each line the child prints counts as one finished sale. The wait ends with false after
        // 90 seconds of silence or when the child exits, and the assertion below then shows its
        // error output.
        while (seen < target && child.waitForReadyRead(90000)) {
            while (child.canReadLine()) {
                child.readLine();
                ++seen;
            }
        }
        ASSERT_GE(seen, target) << child.readAllStandardError().toStdString();
        // The kill lands anywhere inside a later sale: its reads, its staging or its commit.
        QThread::usleep(random.bounded(30000));
        child.kill();  // SIGKILL
        child.waitForFinished();
        // Lines printed between the last read and the kill count too; without them the upper bound
        // on the number of sales could fail.
        while (child.canReadLine()) {
            child.readLine();
            ++seen;
        }
        reported += seen;
    }

    FakeClock clock;
    StoreMachine till(storeDir.path(), cloudDir.path(), clock);
    till.setOnline(false);
    const QString shop = StoreMachine::kShop;
    const QList<Sale> sales = SaleLocalRecords(*till.local).getAllSales(shop);
    // A sale can be committed and the child killed before it prints the line, once per run. With
    // 30 reported sales and six rounds, 30 to 36 may be on disk.
    EXPECT_GE(sales.size(), reported) << "every reported sale is on disk";
    EXPECT_LE(sales.size(), reported + kRounds) << "at most the one in flight per run";

    QSet<QString> saleIds;
    for (const Sale &s : sales)
        saleIds.insert(*s.id);
    QHash<QString, int> movementsOf;
    QHash<QString, int> stockTaken;
    for (const InventoryMovement &m : InventoryLocalRecords(*till.local).getAllInventoryMovements(shop)) {
        ASSERT_TRUE(m.relatedSaleId && saleIds.contains(*m.relatedSaleId)) << "a movement of no recorded sale";
        ++movementsOf[*m.relatedSaleId];
        // A sale's movement is negative, so subtracting adds up the units taken: changes of -2 and
        // -1 give 3.
        stockTaken[m.productId] -= m.quantityChange;
    }
    QHash<QString, int> cashOf;
    for (const CashMovement &m : CashDrawerLocalRecords(*till.local).getAllCashMovements(shop)) {
        if (m.type != CashMovementType::salePayment)
            continue;
        ASSERT_TRUE(m.relatedDocumentId && saleIds.contains(*m.relatedDocumentId)) << "cash of no recorded sale";
        ++cashOf[*m.relatedDocumentId];
    }
    QHash<QString, int> rowsOf;
    for (const ConsumedCostLayer &row : InventoryLocalRecords(*till.local).getAllConsumedCostLayers(shop)) {
        ASSERT_TRUE(saleIds.contains(row.saleId)) << "a cost row of no recorded sale";
        ++rowsOf[row.saleId];
    }
    // Goes over the sales and not over the maps, since value() gives 0 for an id the maps lack; a
    // sale with no records at all then fails as well.
    for (const QString &id : std::as_const(saleIds)) {
        EXPECT_EQ(movementsOf.value(id), 4) << id.toStdString();  // two lines and two components
        EXPECT_EQ(cashOf.value(id), 1) << id.toStdString();
        EXPECT_EQ(rowsOf.value(id), 4) << id.toStdString();
    }
    // The check takes 1000000 as every product's starting stock: with 12 units taken, 999988 must
    // be left.
    for (auto it = stockTaken.cbegin(); it != stockTaken.cend(); ++it)
        EXPECT_EQ(ProductLocalRecords(*till.local).getProduct(shop, it.key())->stock, 1000000 - it.value()) << it.key().toStdString();

    // The queue: each sale's records in one committed batch, nothing of a sale that isn't there.
    QHash<QString, QSet<QString>> salesOfBatch;
    for (const SyncTransaction &t : till.queue->list().records) {
        if (!t.batchKey())
            continue;
        EXPECT_TRUE(t.batchCommitted) << t.id.toStdString();
        if (t.operation == SyncOperation::addSale) {
            EXPECT_TRUE(saleIds.contains(t.documentId.value_or(QString())));
            // Collected as a set per batch, so two sales that ended up in one batch show as a size
            // of 2.
            salesOfBatch[*t.batchKey()].insert(t.documentId.value_or(QString()));
        }
    }
    int batchedSales = 0;
    for (const QSet<QString> &ids : std::as_const(salesOfBatch)) {
        EXPECT_EQ(ids.size(), 1);
        batchedSales += static_cast<int>(ids.size());
    }
    // Together with the size of 1 per batch, this shows that no sale is missing from the queue and
    // none is queued in two batches.
    EXPECT_EQ(batchedSales, sales.size());
}

} // namespace
} // namespace norvale::test
