/*
 * Tests of stock changes at a shop till, run against the till's own local store, its sync queue
 * and a cloud shared by the fixture. A test seeds a product, builds a request and passes it to the
 * till's move, either alone or inside a saga it commits itself. It then reads back the movement,
 * the cost layers, the product and the queued records. Single changes are checked offline, where
 * their records stay in the queue to be read. The later tests cover the lock on a product's key,
 * the saga's commit and discard, and the cloud stock after several tills or repeated sends.
 */
#include "features/inventory/inventory_till.h"

#include "core/base/app_error.h"
#include "features/inventory/data/stock_lock.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The queue must carry stock as a change, not as a resulting number: a sale of 3 from a stock of 5
// is compared with increment(-3), never with 2. Changes made by different tills can then add up in
// the cloud.
QVariantMap increment(int value)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, value}};
}

// The marker that stands for the time in queued data. The tests compare whole maps with it, so a
// record that carried the till's own clock instead would fail.
const QVariantMap kServerTime{{u"@type"_s, u"FieldValue.serverTimestamp"_s}};

// ---- the queued records ----

TEST_F(InventoryRepositoryTest, AVariantChangeQueuesTheVariantTheMovementAndTheProductInThatOrder)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    // The variants v0, v1 and v2 start at 5, 2 and 4, so the product's sum is 11. The different
    // numbers let the checks below tell a variant's stock from the product's.
    productWithVariants(till, u"pv"_s, {5, 2, 4});
    InventoryMovementRequest r = request(u"pv"_s, InventoryMovementType::sale, -3);
    // The spaces are deliberate: the id has to be trimmed before it is used, since both the queued
    // document id and the movement's variantId are expected to be plain v0.
    r.variantId = u" v0 "_s;
    r.userId = u"emp1"_s;
    r.relatedSaleId = u"sale1"_s;
    r.notes = u"Sale transaction"_s;
    till.move(r);

    const QList<InventoryMovement> movements = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
    ASSERT_EQ(movements.size(), 1);
    const InventoryMovement &m = movements[0];
    const QString movId = *m.id;
    const QList<SyncTransaction> queued = till.queuedAfter(0);
    // An ASSERT and not an EXPECT, because the lines below index into the list and would read past
    // its end if a record were missing.
    ASSERT_EQ(queued.size(), 3);

    // The stock records take their ids from the movement's id plus a suffix, so the three records
    // of one change can be told apart and still traced to the same movement.
    EXPECT_EQ(queued[0].id, movId + u"_var_stock"_s);
    EXPECT_EQ(queued[0].operation, SyncOperation::update);
    EXPECT_EQ(queued[0].collection, u"products/pv/variants"_s);
    EXPECT_EQ(queued[0].documentId, u"v0"_s);
    EXPECT_EQ(queued[0].data, (QVariantMap{{u"stock"_s, increment(-3)}, {u"updatedAt"_s, kServerTime}}));

    EXPECT_EQ(queued[1].id, movId);
    EXPECT_EQ(queued[1].operation, SyncOperation::addInventoryMovement);
    EXPECT_EQ(queued[1].collection, u"products/pv/inventoryMovements"_s);
    EXPECT_EQ(queued[1].documentId, movId);
    // The stored movement supplies the expected map and just its timestamp is swapped for the
    // server marker. Comparing whole maps catches a field that is lost or added on the way to the
    // queue.
    QVariantMap expectedMovement = m.toFirestore();
    expectedMovement.insert(u"timestamp"_s, kServerTime);
    EXPECT_EQ(queued[1].data, expectedMovement);
    EXPECT_EQ(queued[1].data.value(u"type"_s), u"InventoryMovementType.sale"_s);
    EXPECT_EQ(queued[1].data.value(u"variantId"_s), u"v0"_s);

    EXPECT_EQ(queued[2].id, movId + u"_prod_stock"_s);
    EXPECT_EQ(queued[2].operation, SyncOperation::update);
    EXPECT_EQ(queued[2].collection, u"products"_s);
    EXPECT_EQ(queued[2].documentId, u"pv"_s);
    // The product moves by the same -3 as its variant. The new sum of 8 is not sent, only the
    // change.
    EXPECT_EQ(queued[2].data, (QVariantMap{{u"stock"_s, increment(-3)}, {u"updatedAt"_s, kServerTime}}));
    for (const SyncTransaction &t : queued)
        EXPECT_EQ(t.batchId, queued[0].batchId);

    // The movement records the variant's stock, 5 - 3 = 2, and not the product's sum, which would
    // read 11 and 8.
    EXPECT_EQ(m.stockBefore, 5);
    EXPECT_EQ(m.stockAfter, 2);
    EXPECT_EQ(m.userId, u"emp1"_s);
    EXPECT_EQ(m.relatedSaleId, u"sale1"_s);
    EXPECT_EQ(m.notes, u"Sale transaction"_s);
    EXPECT_TRUE(m.id->startsWith(u"حركة-"_s));
}

TEST_F(InventoryRepositoryTest, AProductLevelChangeQueuesTheMovementThenTheProductAndTakesTheSignedInUser)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    stockedProduct(till, u"p1"_s, 10);
    // The unit and the sale unit are given different values so that the check on m.unit shows
    // which one the movement copies: the sale unit.
    Product withUnits = *till.product(u"p1"_s);
    withUnits.unit = u"قطعة"_s;
    withUnits.saleUnit = u"حبة"_s;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, withUnits);
    till.move(request(u"p1"_s, InventoryMovementType::returnIn, 2));

    const QList<SyncTransaction> queued = till.queuedAfter(0);
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].operation, SyncOperation::addInventoryMovement);
    EXPECT_EQ(queued[1].id, queued[0].id + u"_prod_stock"_s);
    EXPECT_EQ(queued[1].data, (QVariantMap{{u"stock"_s, increment(2)}, {u"updatedAt"_s, kServerTime}}));
    const InventoryMovement m = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop).at(0);
    // The test sets no user on the request, and the movement then carries the shop's id.
    EXPECT_EQ(m.userId, kShop);
    EXPECT_EQ(m.unit, u"حبة"_s);
    EXPECT_FALSE(m.variantId);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 12);
    // A return raises the stock from 10 to 12 but adds no cost layer, unlike an adjustmentIn.
    EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).isEmpty());
}

TEST_F(InventoryRepositoryTest, ARecountOfZeroRecordsEqualStockAndOtherZerosAreRefusedBeforeAnything)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    stockedProduct(till, u"p1"_s, 7);
    // A recount's quantity is the difference found, so zero means the count agreed with the stock.
    // It is still recorded, as a movement from 7 to 7.
    till.move(request(u"p1"_s, InventoryMovementType::recount, 0));
    const QList<InventoryMovement> movements = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements[0].stockBefore, 7);
    EXPECT_EQ(movements[0].stockAfter, 7);
    // Even an unchanged stock queues a product update, with an increment of 0. The product's
    // record is the last one here because no layer follows it.
    EXPECT_EQ(till.queuedAfter(0).last().data.value(u"stock"_s), increment(0));
    EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).isEmpty());

    // Taken after the recount, so the comparison at the end covers just the refused zero changes.
    const QString before = footprint(till);
    for (const auto type : {InventoryMovementType::sale, InventoryMovementType::adjustmentIn,
                            InventoryMovementType::adjustmentOut, InventoryMovementType::returnIn}) {
        // The zero check comes before the lock: a held key does not delay the refusal.
        KeyedLock::Guard held = till.run(till.layers.locks().acquire(stockLockKey(kShop, u"p1"_s)));
        // The guard lives for one pass of the loop, so the key is free again when the next type
        // acquires it. If move waited for the lock before checking for zero, it would wait here
        // for a key this same pass is holding.
        try {
            till.move(request(u"p1"_s, type, 0));
            ADD_FAILURE() << "a zero change was recorded";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), u"Quantity change cannot be zero for this operation type."_s);
        }
    }
    EXPECT_EQ(footprint(till), before);
}

// ---- increases, their layers and cost fields ----

TEST_F(InventoryRepositoryTest, AnIncreaseMakesALayerAndOnlyAPurchaseLikeOneChangesTheCost)
{
    // One row holds the request's inputs first, then the layer expected from them, then the
    // product's cost fields afterwards.
    struct Case {
        const char *name;
        std::optional<QString> reason;
        std::optional<QString> currency;
        std::optional<double> iqdCost;
        std::optional<double> usdCost;
        std::optional<double> rate;
        std::optional<QString> bulkId;
        // the layer
        double layerCost;
        QString layerCurrency;
        std::optional<double> layerUsd;
        std::optional<double> layerRate;
        QString source;
        // the product afterwards (it starts at cost 1000, no currency)
        double productCost;
        std::optional<QString> productCurrency;
        std::optional<double> productLastCost;
    };
    const std::optional<QString> noText;
    const std::optional<double> none;
    // The reason decides whether the product's cost moves: with no reason or with purchase it
    // takes the new cost, while correction and stockFound leave it at 1000. The layer gets its own
    // cost in either case. A dollar purchase is converted at the given rate, 2 x 1500 = 3000
    // dinars, and a missing cost falls back to the product's 1000. A row without a currency
    // expects an IQD layer.
    const Case cases[] = {
        {"a correction at a given cost", u"correction"_s, noText, 800, none, none, noText, 800, u"IQD"_s, none, none,
         u"manual_adjustment"_s, 1000, noText, none},
        {"a correction without cost takes the product's", u"correction"_s, noText, none, none, none, noText, 1000,
         u"IQD"_s, none, none, u"manual_adjustment"_s, 1000, noText, none},
        {"no reason sets the cost fields", noText, u"IQD"_s, 1200, none, none, noText, 1200, u"IQD"_s, none, none,
         u"manual_adjustment"_s, 1200, u"IQD"_s, 1200},
        {"a purchase in dollars at its rate", u"purchase"_s, u"USD"_s, none, 2, 1500, noText, 3000, u"USD"_s, 2, 1500,
         u"manual_adjustment"_s, 3000, u"USD"_s, 2},
        {"dinars with a dollar cost given keep no dollars in the layer", noText, u"IQD"_s, 900, 2, 1500, noText, 900,
         u"IQD"_s, none, none, u"manual_adjustment"_s, 900, u"IQD"_s, 2},
        {"a bulk row names its batch", u"stockFound"_s, noText, 500, none, none, u"B7"_s, 500, u"IQD"_s, none, none,
         u"bulk_B7"_s, 1000, noText, none},
        {"an empty bulk id is a manual increase", u"stockFound"_s, noText, 500, none, none, u""_s, 500, u"IQD"_s, none,
         none, u"manual_adjustment"_s, 1000, noText, none},
    };
    // The rows get new tills but share one cloud, so each row also uses its own product id: p0, p1
    // and so on.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InventoryTill till(cloud, kShop);
        till.machine.setOnline(false);
        const QString id = u"p"_s + QString::number(index++);
        stockedProduct(till, id, 4);
        InventoryMovementRequest r = request(id, InventoryMovementType::adjustmentIn, 6);
        r.reasonCode = c.reason;
        r.purchaseCurrency = c.currency;
        r.unitCostInPrimaryCurrency = c.iqdCost;
        r.costInSecondaryCurrency = c.usdCost;
        r.exchangeRate = c.rate;
        r.relatedBulkAdjustmentId = c.bulkId;
        // The batch number and the bulk adjustment id are separate things: the first goes to the
        // layer's batchNumber, the second shapes its purchaseOrderId.
        r.batchNumber = u"LOT-1"_s;
        till.move(r);

        const QList<CostLayer> layers = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop);
        // The 4 units in stock at the start have no layer of their own, so the single layer found
        // must be the one made for the 6 added units.
        ASSERT_EQ(layers.size(), 1);
        const CostLayer &layer = layers[0];
        EXPECT_EQ(layer.costInPrimaryCurrency, c.layerCost);
        EXPECT_EQ(layer.purchaseCurrency, c.layerCurrency);
        EXPECT_EQ(layer.costInSecondaryCurrency, c.layerUsd);
        EXPECT_EQ(layer.exchangeRate, c.layerRate);
        EXPECT_EQ(layer.purchaseOrderId, c.source);
        EXPECT_EQ(layer.initialQuantity, 6);
        EXPECT_EQ(layer.remainingQuantity, 6);
        EXPECT_EQ(layer.batchNumber, u"LOT-1"_s);

        const Product p = *till.product(id);
        EXPECT_EQ(p.stock, 10);
        EXPECT_EQ(p.costPriceInPrimaryCurrency, c.productCost);
        EXPECT_EQ(p.lastPurchaseCurrency, c.productCurrency);
        EXPECT_EQ(p.lastUnitCostInPurchaseCurrency, c.productLastCost);

        // The queued product update carries exactly the cost keys the local copy took.
        const SyncTransaction productUpdate = till.queuedAfter(0).at(1);
        // Without a variant the queue holds the movement, then the product, then the layer, which
        // puts the product's update at index 1.
        ASSERT_EQ(productUpdate.collection, u"products"_s);
        // The expected currency doubles as the sign that the cost changed: it is set in exactly
        // the rows where the product takes the new cost. In the other rows the key must be absent,
        // or the cloud's cost would be overwritten by an increase that should not touch it.
        EXPECT_EQ(productUpdate.data.contains(u"costPriceInPrimaryCurrency"_s), c.productCurrency.has_value());
        if (c.productCurrency) {
            EXPECT_EQ(productUpdate.data.value(u"costPriceInPrimaryCurrency"_s).toDouble(), c.productCost);
            EXPECT_EQ(productUpdate.data.value(u"lastPurchaseCurrency"_s), *c.productCurrency);
            EXPECT_EQ(productUpdate.data.value(u"lastUnitCostInPurchaseCurrency"_s).toDouble(), *c.productLastCost);
        }
        // The layer goes with the movement, in the same batch.
        const QList<SyncTransaction> queued = till.queuedAfter(0);
        ASSERT_EQ(queued.size(), 3);
        EXPECT_EQ(queued[2].collection, u"products/"_s + id + u"/cost_layers"_s);
        EXPECT_EQ(queued[2].batchId, queued[0].batchId);
    }
}

TEST_F(InventoryRepositoryTest, ADecreaseTakesFromTheLayersInTheSameUnitOfWork)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    // The product's 8 units match the two layers, 3 at 400 and 5 at 600. Its own cost of 900
    // matches neither, so a refreshed cost is easy to see.
    stockedProduct(till, u"p1"_s, 8, 900);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 3, 400, 10, u"L1"_s));
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 600, 20, u"L2"_s));
    till.move(request(u"p1"_s, InventoryMovementType::adjustmentOut, -4));

    // Layers are used up in order: the 4 units take all 3 of L1 and then 1 of L2, which leaves 4
    // there.
    EXPECT_EQ(remainingOf(till, u"L1"_s), 0);
    EXPECT_EQ(remainingOf(till, u"L2"_s), 4);
    // Refreshing the cost from the layer left in front keeps the stock this movement wrote.
    const Product p = *till.product(u"p1"_s);
    EXPECT_EQ(p.stock, 4);
    // With L1 empty, L2 is in front and its 600 replaces the 900.
    EXPECT_EQ(p.costPriceInPrimaryCurrency, 600);
    const QList<SyncTransaction> queued = till.queuedAfter(0);
    // A lower bound, because the layer updates add their own records to the movement and the
    // product. What matters is that they all share one batch.
    ASSERT_GE(queued.size(), 4);
    for (const SyncTransaction &t : queued)
        EXPECT_EQ(t.batchId, queued[0].batchId);
    // No saga was passed in, so the key must be free as soon as the move is done.
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));
}

// A count that finds fewer units than the stock takes them from the layers as a decrease does;
// one that finds more adds a layer of them at the product's cost. The layers keep valuing what
// the shelf holds.
TEST_F(InventoryRepositoryTest, ACountsShortageTakesFromTheLayersAndItsSurplusAddsALayerAtTheProductsCost)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    stockedProduct(till, u"p1"_s, 8, 900);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 3, 400, 10, u"L1"_s));
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 600, 20, u"L2"_s));

    // The -4 is what the count lacked, not the number counted: 8 - 4 = 4 units are left.
    till.move(request(u"p1"_s, InventoryMovementType::recount, -4));
    EXPECT_EQ(till.product(u"p1"_s)->stock, 4);
    EXPECT_EQ(remainingOf(till, u"L1"_s), 0);
    EXPECT_EQ(remainingOf(till, u"L2"_s), 4);

    till.move(request(u"p1"_s, InventoryMovementType::recount, 2));
    EXPECT_EQ(till.product(u"p1"_s)->stock, 6);
    // The sum over the layers must equal the product's stock: L1 has 0, L2 has 4 and the new layer
    // has 2, which makes 6.
    int held = 0;
    QList<CostLayer> added;
    for (const CostLayer &layer : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)) {
        held += layer.remainingQuantity;
        // The id of the added layer is not known beforehand, so it is found by leaving out the two
        // seeded ones.
        if (layer.id != u"L1"_s && layer.id != u"L2"_s)
            added.append(layer);
    }
    EXPECT_EQ(held, 6) << "the layers hold what the count found";
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].remainingQuantity, 2);
    // The product's cost after the shortage: the cost of the layer left in front.
    EXPECT_EQ(added[0].costInPrimaryCurrency, 600);

    // A recount that finds the stock as it is touches no layer.
    till.move(request(u"p1"_s, InventoryMovementType::recount, 0));
    held = 0;
    for (const CostLayer &layer : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
        held += layer.remainingQuantity;
    EXPECT_EQ(held, 6);
}

// ---- variants ----

TEST_F(InventoryRepositoryTest, AVariantMovesAndTheLocalProductHoldsTheSumWhileTheCloudMovesByTheChange)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    productWithVariants(till, u"pv"_s, {5, 2, 4});
    // The local product's stock had drifted from its variants' sum; the sum is what it holds after.
    Product drifted = *till.product(u"pv"_s);
    // The variants add up to 11, so 9 is wrong on purpose. Adding the change to it would give 12,
    // while summing the variants again gives 8 + 2 + 4 = 14.
    drifted.stock = 9;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, drifted);
    InventoryMovementRequest r = request(u"pv"_s, InventoryMovementType::adjustmentIn, 3);
    r.variantId = u"v0"_s;
    r.unitCostInPrimaryCurrency = 700;
    till.move(r);

    // Starts at a value no stock here has, so the check after the loop fails if v0 is not found
    // and the checks inside never ran.
    int v0 = -1;
    for (const QVariantMap &v : till.machine.local->getProductVariants(kShop, u"pv"_s)) {
        if (v.value(u"id"_s) == u"v0"_s) {
            v0 = v.value(u"stock"_s).toInt();
            EXPECT_EQ(v.value(u"costPriceInPrimaryCurrency"_s).toDouble(), 700);
        }
    }
    EXPECT_EQ(v0, 8);
    const Product p = *till.product(u"pv"_s);
    EXPECT_EQ(p.stock, 14);
    // The variant's cost changed, not the product's.
    EXPECT_EQ(p.costPriceInPrimaryCurrency, 1000);
    const QList<SyncTransaction> queued = till.queuedAfter(0);
    // With a variant the order is variant, movement, product, layer.
    ASSERT_EQ(queued.size(), 4);
    EXPECT_EQ(queued[0].data.value(u"costPriceInPrimaryCurrency"_s).toDouble(), 700);
    // The whole map is compared, so this also proves that the variant's new cost of 700 is not
    // sent to the product. The change is 3, although the local stock went from 9 to 14.
    EXPECT_EQ(queued[2].data, (QVariantMap{{u"stock"_s, increment(3)}, {u"updatedAt"_s, kServerTime}}));
    const CostLayer layer = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).at(0);
    EXPECT_EQ(layer.variantId, u"v0"_s);
}

TEST_F(InventoryRepositoryTest, AMissingOrUnnamedVariantFailsWithItsKindAndWritesNothing)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    productWithVariants(till, u"pv"_s, {5, 2});
    const QString before = footprint(till);

    sellByVariant(till, true);
    // The two kinds of error are caught apart because the caller has to tell a request that names
    // no variant from one whose variant does not exist.
    try {
        till.move(request(u"pv"_s, InventoryMovementType::adjustmentIn, 3));
        ADD_FAILURE() << "a product with variants moved without one";
    } catch (const StockRecordNotFoundError &) {
        ADD_FAILURE() << "an unnamed variant is not a missing record";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"لا يمكن تعديل المخزون لهذا المنتج بدون اختيار المقاس/اللون (Variant)."_s);
    }
    EXPECT_EQ(footprint(till), before);

    InventoryMovementRequest missing = request(u"pv"_s, InventoryMovementType::sale, -1);
    // The product has just v0 and v1, so v9 cannot be found. The error must name the variant as
    // the missing record, not the product.
    missing.variantId = u"v9"_s;
    try {
        till.move(missing);
        ADD_FAILURE() << "a missing variant moved";
    } catch (const StockRecordNotFoundError &e) {
        EXPECT_EQ(e.missing(), StockRecordNotFoundError::Missing::variant);
        EXPECT_EQ(e.message(), u"Variant v9 not found locally for product pv (shop owner1)."_s);
    }
    EXPECT_EQ(footprint(till), before);

    // With the feature off, the product moves at its own level.
    sellByVariant(till, false);
    // The same request that was refused above now passes: 5 + 2 = 7, and 3 more make 10.
    till.move(request(u"pv"_s, InventoryMovementType::adjustmentIn, 3));
    EXPECT_EQ(till.product(u"pv"_s)->stock, 10);
}

// ---- the product ----

TEST_F(InventoryRepositoryTest, AProductOnlyInTheCloudIsKeptHereAndAMissingOneFailsWithItsKind)
{
    InventoryTill till(cloud, kShop);
    // The product is put in the cloud alone, so the online move has to fetch it before it can
    // change the stock.
    seedProduct(u"c1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 6}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 1000}}}});
    till.machine.setOnline(true);
    till.move(request(u"c1"_s, InventoryMovementType::sale, -2));
    EXPECT_EQ(till.product(u"c1"_s)->stock, 4);
    // The movement starts from the 6 read from the cloud, and the local copy then holds 6 - 2 = 4.
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop).at(0).stockBefore, 6);

    // Offline, the cloud cannot supply the product, so the lookup ends at the local store. The
    // snapshot comes after the sale so that it covers just the failed move.
    till.machine.setOnline(false);
    const QString before = footprint(till);
    try {
        till.move(request(u"nowhere"_s, InventoryMovementType::sale, -1));
        ADD_FAILURE() << "a missing product moved";
    } catch (const StockRecordNotFoundError &e) {
        EXPECT_EQ(e.missing(), StockRecordNotFoundError::Missing::product);
        EXPECT_EQ(e.message(), u"Product with ID nowhere not found locally."_s);
    }
    EXPECT_EQ(footprint(till), before);
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"nowhere"_s)));
}

// ---- the lock and the unit of work ----

TEST_F(InventoryRepositoryTest, TwoChangesOfOneProductStartedTogetherChainTheirStock)
{
    InventoryTill till(cloud, kShop);
    // Only in the cloud, which answers slowly: the first change holds the key while it reads.
    seedProduct(u"c1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 10}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 1000}}}});
    till.machine.setOnline(true);
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(400));
    // The lambda is kept in a named variable because its coroutine reaches the captures through
    // the lambda object. That object must live until run returns.
    auto both = [&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, so both changes are under way before the
        // first co_await. The second one meets the key while the first still waits for the cloud.
        QCoro::Task<void> first = till.inventory.addInventoryMovement(request(u"c1"_s, InventoryMovementType::sale, -3));
        QCoro::Task<void> second = till.inventory.addInventoryMovement(request(u"c1"_s, InventoryMovementType::sale, -2));
        co_await std::move(first);
        co_await std::move(second);
    };
    till.run(both());
    QList<std::pair<int, int>> chain;
    for (const InventoryMovement &m : InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop))
        chain.append({m.stockBefore, m.stockAfter});
    // Sorted from the highest stock down, so the check does not depend on the order in which the
    // movements are listed.
    std::sort(chain.begin(), chain.end(), std::greater<>());
    // The second change must start from the first one's result. If both had read 10, the chain
    // would be 10 to 7 and 10 to 8, and one sale would be lost from the stock.
    EXPECT_EQ(chain, (QList<std::pair<int, int>>{{10, 7}, {7, 5}}));
    EXPECT_EQ(till.product(u"c1"_s)->stock, 5);
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"c1"_s)));
}

TEST_F(InventoryRepositoryTest, AFailedChangeReleasesTheKeyAndAFailedLayerLeavesNoMovementAndNoStock)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    productWithVariants(till, u"pv"_s, {5});
    InventoryMovementRequest missing = request(u"pv"_s, InventoryMovementType::sale, -1);
    missing.variantId = u"v9"_s;
    EXPECT_THROW(till.move(missing), StockRecordNotFoundError);
    // A key still held after the failure would make the next change of this product wait for it.
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"pv"_s)));
    InventoryMovementRequest next = request(u"pv"_s, InventoryMovementType::sale, -1);
    next.variantId = u"v0"_s;
    till.move(next);
    EXPECT_EQ(till.product(u"pv"_s)->stock, 4);

    stockedProduct(till, u"p1"_s, 5);
    const QString before = footprint(till);
    {
        // With a saga passed in, move stages its writes and leaves the commit to the test. That
        // gives the test a chance to break the store between the two.
        SagaScope saga = till.layers.beginSaga(u"adjust_p1"_s);
        till.move(request(u"p1"_s, InventoryMovementType::adjustmentIn, 4), &saga);
        // The layers' box can't be reopened inside the commit: the layer, the last write, fails.
        till.machine.local->store()->closeBox(u"cost_layers"_s);
        // The movement and the stock are written before the layer, so they have to be undone when
        // the layer fails. The stock stays at 5 and not 9.
        EXPECT_ANY_THROW(saga.commit());
    }
    EXPECT_EQ(footprint(till), before);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 5);
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));
}

TEST_F(InventoryRepositoryTest, ChangesInsideTheCallersSagaReadEachOtherAndLandOnlyWithItsCommit)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    stockedProduct(till, u"p1"_s, 10);
    productWithVariants(till, u"pv"_s, {5, 2});
    {
        SagaScope saga = till.layers.beginSaga(u"sale_s1"_s);
        InventoryMovementRequest v = request(u"pv"_s, InventoryMovementType::sale, -1);
        v.variantId = u"v1"_s;
        till.move(request(u"p1"_s, InventoryMovementType::sale, -3), &saga);
        till.move(v, &saga);
        // The second change of p1 must see the staged 7, although the store still says 10. It also
        // has to pass a key that its own saga already holds, without waiting for it.
        till.move(request(u"p1"_s, InventoryMovementType::sale, -2), &saga);
        till.move(v, &saga);
        // The saga keeps the product's key; nothing is stored before its commit.
        EXPECT_TRUE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));
        EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop).isEmpty());
        EXPECT_EQ(till.product(u"p1"_s)->stock, 10);
        saga.commit();
    }
    EXPECT_EQ(till.product(u"p1"_s)->stock, 5);
    // Two sales of v1 take it from 2 to 0, and v0 keeps its 5, so the sum is 5.
    EXPECT_EQ(till.product(u"pv"_s)->stock, 5);
    QStringList chain;
    for (const InventoryMovement &m : InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop))
        chain.append(m.productId + u':' + QString::number(m.stockBefore) + u'>' + QString::number(m.stockAfter));
    // The entries are sorted as text, because the test is about the pairs of before and after and
    // not the listing order.
    chain.sort();
    EXPECT_EQ(chain, (QStringList{u"p1:10>7"_s, u"p1:7>5"_s, u"pv:1>0"_s, u"pv:2>1"_s}));
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));

    // A discarded saga leaves nothing of its changes.
    const QString before = footprint(till);
    {
        // This saga reaches the end of its block without a commit, and its destructor has to drop
        // the staged sale.
        SagaScope saga = till.layers.beginSaga(u"sale_s2"_s);
        till.move(request(u"p1"_s, InventoryMovementType::sale, -1), &saga);
    }
    EXPECT_EQ(footprint(till), before);
}

// A sale's saga stages its stock change and may wait before it commits; an edit of the product
// made meanwhile stays, and a product deleted meanwhile stays deleted.
TEST_F(InventoryRepositoryTest, AStagedStockChangeLandsOnTheProductAsStoredWhenTheSagaCommits)
{
    struct Row {
        const char *name;
        // Runs after the sale is staged and before the commit. It writes straight to the local
        // records, outside the saga.
        std::function<void(InventoryTill &)> meanwhile;
        std::optional<QString> name_;  // none: the product is gone after the commit
        double price;
    };
    const Row rows[] = {
        {"its price and name edited",
         [](InventoryTill &till) {
             Product edited = *till.product(u"p1"_s);
             edited.name = u"شاي أحمر"_s;
             edited.pricesIqd = {{u"retail"_s, 3500.0}};
             ProductLocalRecords(*till.machine.local).saveProduct(kShop, edited);
         },
         u"شاي أحمر"_s, 3500},
        {"the product deleted", [](InventoryTill &till) { ProductLocalRecords(*till.machine.local).deleteProduct(kShop, u"p1"_s); },
         std::nullopt, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        InventoryTill till(cloud, kShop);
        till.machine.setOnline(false);
        stockedProduct(till, u"p1"_s, 10);
        // Declared after the till, so it is destroyed first, while the layers and locks it refers
        // to still exist.
        SagaScope saga = till.layers.beginSaga(u"sale_s1"_s);
        till.move(request(u"p1"_s, InventoryMovementType::sale, -3), &saga);
        row.meanwhile(till);
        saga.commit();
        const std::optional<Product> stored = till.product(u"p1"_s);
        ASSERT_EQ(stored.has_value(), row.name_.has_value());
        if (!stored)
            continue;
        EXPECT_EQ(stored->name, *row.name_);
        EXPECT_EQ(stored->retailPriceIqd(), row.price);
        // The edit saved the product with the stored stock of 10, since the staged sale was not
        // yet visible. The commit must still bring it to 10 - 3 = 7 and keep the new name and
        // price.
        EXPECT_EQ(stored->stock, 7);
    }
}

// ---- end to end ----

TEST_F(InventoryRepositoryTest, AnOfflineAdjustmentMovesTheCloudStockOnceEvenWhenItsRecordsAreSentAgain)
{
    seedProduct(u"c1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 10}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 1000}}}});
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(true);
    till.move(request(u"c1"_s, InventoryMovementType::sale, -1));
    // The first sale brings the product to the till and is fully sent, leaving the cloud at 9. The
    // records collected below then belong to the adjustment alone.
    ASSERT_TRUE(till.synced());
    till.machine.setOnline(false);
    InventoryMovementRequest r = request(u"c1"_s, InventoryMovementType::adjustmentIn, 4);
    r.reasonCode = u"correction"_s;
    till.move(r);
    // Copied while the till is offline, before the sync sends them, so that the very same records,
    // ids included, can be queued a second time.
    const QList<SyncTransaction> records = till.queued();
    ASSERT_FALSE(records.isEmpty());
    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudDoc(productPath(u"c1"_s))->value(u"stock"_s).toInt(), 13);

    // The same records sent again (a replay after a lost answer) apply nothing twice.
    for (SyncTransaction t : records)
        till.machine.queue->add(t);
    till.run(till.machine.sync->syncNow());
    ASSERT_TRUE(till.synced());
    // 9 + 4 = 13 as before. If the records were applied twice, the increment would bring it to 17.
    EXPECT_EQ(cloudDoc(productPath(u"c1"_s))->value(u"stock"_s).toInt(), 13);
    const InventoryMovement m = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop).last();
    const auto doc = cloudDoc(productPath(u"c1"_s, u"inventoryMovements/"_s + *m.id));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(u"quantityChange"_s).toInt(), 4);
    // The queued marker must have become a real Timestamp in the cloud, not been stored as a map.
    EXPECT_EQ(doc->value(u"timestamp"_s).metaType(), QMetaType::fromType<Timestamp>());
}

TEST_F(InventoryRepositoryTest, TwoTillsSellingOneProductOfflineBothReachTheCloudStock)
{
    seedProduct(u"c1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 20}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 1000}}}});
    InventoryTill a(cloud, kShop);
    InventoryTill b(cloud, kShop);
    for (InventoryTill *till : {&a, &b}) {
        till->machine.setOnline(true);
        // A recount of zero makes each till fetch the product without changing its 20 units, so
        // both go offline from the same stock.
        till->move(request(u"c1"_s, InventoryMovementType::recount, 0));
        ASSERT_TRUE(till->synced());
        till->machine.setOnline(false);
    }
    a.move(request(u"c1"_s, InventoryMovementType::sale, -3));
    b.move(request(u"c1"_s, InventoryMovementType::sale, -5));
    b.move(request(u"c1"_s, InventoryMovementType::sale, -1));
    // Neither till sees the other's sales: one counts 20 - 3 = 17, the other 20 - 5 - 1 = 14.
    EXPECT_EQ(a.product(u"c1"_s)->stock, 17);
    EXPECT_EQ(b.product(u"c1"_s)->stock, 14);
    a.machine.setOnline(true);
    b.machine.setOnline(true);
    ASSERT_TRUE(a.synced());
    ASSERT_TRUE(b.synced());
    // The increments add up to 20 - 3 - 5 - 1 = 11. Had the tills sent their own totals, the last
    // to sync would have left 14 and lost the other's sale.
    EXPECT_EQ(cloudDoc(productPath(u"c1"_s))->value(u"stock"_s).toInt(), 11);
}

} // namespace
} // namespace norvale::test
