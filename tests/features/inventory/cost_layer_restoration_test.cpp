/*
 * Checks that stock and cost come back when a sale is returned. Consuming a sale lowers the cost
 * layers, oldest first, and leaves consumed rows tagged with the sale's id; the return methods
 * read those rows, raise the layers again, shrink or delete the rows and add up the cost given
 * back. Rows must therefore exist before a return, through a consume call or, in one test, written
 * by hand. Tills stay offline except in the last test, so local records and queued transactions
 * can be inspected before anything reaches the cloud.
 */
#include "features/inventory/layer_till.h"

#include "core/cloud/cloud_query.h"
#include "features/products/domain/product.h"
#include "features/inventory/data/inventory_local_records.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Fills just the fields set here. A sale of several products is made by appending the items of a
// second call.
Sale saleOf(const QString &id, const QString &productId, double quantity, std::optional<QString> variantId = std::nullopt)
{
    CartItem item;
    item.productId = productId;
    item.quantity = quantity;
    item.variantId = std::move(variantId);
    Sale sale;
    sale.id = id;
    sale.shopId = u"owner1"_s;
    sale.items = {item};
    return sale;
}

class CostLayerRestorationTest : public CostLayerRepositoryTest {
protected:
    // Reads the shop's consumed rows and keeps those of one sale. An online order's id works as
    // well, because it is stored in the same field.
    QList<ConsumedCostLayer> rowsOf(LayerTill &till, const QString &saleId)
    {
        QList<ConsumedCostLayer> rows;
        for (const ConsumedCostLayer &row : InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop)) {
            if (row.saleId == saleId)
                rows.append(row);
        }
        return rows;
    }
    // A: 2 units at 1000 (older), B: 10 at 1500; a sale of 7 takes 2 from A and 5 from B.
    void sellSevenFromTwoLayers(LayerTill &till, const QString &saleId)
    {
        // The product's own cost of 1200 differs from both layer costs, so an expected sum built
        // from 1000 and 1500 shows that the cost came from the layers.
        saveProduct(till, u"p1"_s, 1200);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 2, 1000, 10, u"A"_s));
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 10, 1500, 20, u"B"_s));
        till.run(till.layers.consumeCostLayersForSale(saleOf(saleId, u"p1"_s, 7), kShop));
        // ASSERT_EQ needs a function returning void, and on failure it leaves this helper, not the
        // test that called it.
        ASSERT_EQ(remainingOf(till, u"A"_s), 0);
        ASSERT_EQ(remainingOf(till, u"B"_s), 5);
    }
};

TEST_F(CostLayerRestorationTest, APartialReturnGivesBackOldestRowsFirstByIncrements)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    sellSevenFromTwoLayers(till, u"s1"_s);
    const QList<ConsumedCostLayer> sold = rowsOf(till, u"s1"_s);
    ASSERT_EQ(sold.size(), 2);
    // Rows are found by the layer they came from, so the test does not depend on the order in
    // which the records return them.
    const auto rowOf = [&](const QString &layer) {
        return *std::find_if(sold.cbegin(), sold.cend(),
                             [&](const ConsumedCostLayer &r) { return r.originalCostLayerId == layer; });
    };
    const ConsumedCostLayer rowA = rowOf(u"A"_s);
    const ConsumedCostLayer rowB = rowOf(u"B"_s);

    // Marks the end of the queue after the sale, so the loop below sees the return's transactions
    // and not those of the consumption.
    const qint64 before = till.lastQueued();
    // Of the 3 units, row A gives its 2 and row B the last one, so the cost is 2,000 + 1,500 =
    // 3,500.
    const CostLayerRestoration back =
        till.run(till.layers.returnCostLayersForSaleItems({{u"p1"_s, 3, std::nullopt}}, u"s1"_s, kShop));
    EXPECT_TRUE(back.rowsAvailable());
    EXPECT_DOUBLE_EQ(back.returnedCost, 2 * 1000 + 1 * 1500);
    EXPECT_EQ(remainingOf(till, u"A"_s), 2);
    EXPECT_EQ(remainingOf(till, u"B"_s), 6);
    const QList<ConsumedCostLayer> left = rowsOf(till, u"s1"_s);
    ASSERT_EQ(left.size(), 1);
    // Row B keeps its id and drops from 5 to 4, while the emptied row A is gone.
    EXPECT_EQ(left[0].id, rowB.id);
    EXPECT_DOUBLE_EQ(left[0].quantityConsumed, 4);

    bool rowADeleted = false, rowBLowered = false, layerARaised = false, layerBRaised = false;
    // Rows and layers store their quantity under different field names. A plain number turned into
    // a map is empty, so an absolute value in place of an increment would leave the flag false.
    for (const SyncTransaction &t : till.queuedAfter(before)) {
        const QVariantMap change = t.data.value(t.collection == ConsumedCostLayerRepository::kCollection
                                                    ? u"quantityConsumed"_s
                                                    : u"remainingQuantity"_s)
                                       .toMap();
        if (t.documentId == rowA.id)
            rowADeleted = t.operation == SyncOperation::delete_ && t.data.value(u"id"_s) == rowA.id;
        // The row is lowered by an increment of -1 rather than set to 4, so a change made to it
        // elsewhere in the meantime is added up and not overwritten.
        if (t.documentId == rowB.id)
            rowBLowered = t.operation == SyncOperation::update && change.value(u"@type"_s) == u"FieldValue.increment"_s &&
                          change.value(u"value"_s).toDouble() == -1;
        if (t.documentId == u"A"_s)
            layerARaised = change.value(u"@type"_s) == u"FieldValue.increment"_s && change.value(u"value"_s).toInt() == 2;
        if (t.documentId == u"B"_s)
            layerBRaised = change.value(u"@type"_s) == u"FieldValue.increment"_s && change.value(u"value"_s).toInt() == 1;
    }
    EXPECT_TRUE(rowADeleted);
    EXPECT_TRUE(rowBLowered);
    EXPECT_TRUE(layerARaised);
    EXPECT_TRUE(layerBRaised);

    // Two items of one product in one call share the rows: the second goes on where the first
    // stopped.
    const CostLayerRestoration twice = till.run(till.layers.returnCostLayersForSaleItems(
        {{u"p1"_s, 1, std::nullopt}, {u"p1"_s, 1, u" "_s}}, u"s1"_s, kShop));
    // Row B held 4 and each item takes one, leaving 2 and raising the layer from 6 to 8. The blank
    // variant counts as no variant, otherwise the second item would find no rows.
    EXPECT_DOUBLE_EQ(twice.returnedCost, 2 * 1500);
    EXPECT_EQ(remainingOf(till, u"B"_s), 8);
    EXPECT_DOUBLE_EQ(rowsOf(till, u"s1"_s)[0].quantityConsumed, 2);
}

TEST_F(CostLayerRestorationTest, ReturningMoreThanTheRowsHoldGivesBackWhatTheyHold)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    sellSevenFromTwoLayers(till, u"s1"_s);
    const CostLayerRestoration back =
        till.run(till.layers.returnCostLayersForSaleItems({{u"p1"_s, 10, std::nullopt}}, u"s1"_s, kShop));
    // 10 units are asked for but the rows hold 7, so the cost is 2,000 + 7,500 = 9,500. The other
    // 3 raise no layer and add no cost.
    EXPECT_DOUBLE_EQ(back.returnedCost, 2 * 1000 + 5 * 1500);
    EXPECT_TRUE(rowsOf(till, u"s1"_s).isEmpty());
    EXPECT_EQ(remainingOf(till, u"A"_s), 2);
    EXPECT_EQ(remainingOf(till, u"B"_s), 10);
    // A product the sale never had: nothing given back, nothing counted.
    const CostLayerRestoration other =
        till.run(till.layers.returnCostLayersForSaleItems({{u"p9"_s, 1, std::nullopt}}, u"s1"_s, kShop));
    EXPECT_DOUBLE_EQ(other.returnedCost, 0);
}

TEST_F(CostLayerRestorationTest, AWholeSaleRestoreDeletesItsRowsFallbackIncluded)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 1200);
    // This product gets no layer, so its 2 units are consumed at the product's own cost of 1000
    // and recorded in a fallback row.
    saveProduct(till, u"bare"_s, 1000);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 800, 10, u"L"_s));
    Sale sale = saleOf(u"s1"_s, u"p1"_s, 3);
    sale.items.append(saleOf(u"s1"_s, u"bare"_s, 2).items);
    till.run(till.layers.consumeCostLayersForSale(sale, kShop));
    QStringList rowIds;
    for (const ConsumedCostLayer &row : rowsOf(till, u"s1"_s))
        rowIds.append(row.id);
    // Both id lists are sorted because the deletes need not be queued in the order the rows were
    // read.
    rowIds.sort();
    ASSERT_EQ(rowIds.size(), 2);

    const qint64 before = till.lastQueued();
    const CostLayerRestoration back = till.run(till.layers.returnCostLayersForSale(u"s1"_s, kShop));
    EXPECT_TRUE(back.rowsAvailable());
    // The fallback row adds its 2,000 to the 2,400 from layer L, although it has no real layer to
    // raise.
    EXPECT_DOUBLE_EQ(back.returnedCost, 3 * 800 + 2 * 1000);
    EXPECT_EQ(remainingOf(till, u"L"_s), 5);
    EXPECT_TRUE(rowsOf(till, u"s1"_s).isEmpty());
    QStringList deleted;
    for (const SyncTransaction &t : till.queuedAfter(before)) {
        if (t.collection == ConsumedCostLayerRepository::kCollection && t.operation == SyncOperation::delete_)
            deleted.append(t.data.value(u"id"_s).toString());
        if (t.collection == u"products/p1/cost_layers"_s) {
            EXPECT_EQ(t.data.value(u"remainingQuantity"_s).toMap().value(u"@type"_s), u"FieldValue.increment"_s);
        }
    }
    deleted.sort();
    EXPECT_EQ(deleted, rowIds);
}

TEST_F(CostLayerRestorationTest, ARestoredLayerMayHoldMoreThanItsInitialQuantity)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 1200);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 800, 10, u"L"_s));
    // The row is written by hand without lowering the layer, so L still holds 5 when 2 more come
    // back. The result of 7 shows that a return is not capped at the layer's initial quantity.
    ConsumedCostLayer row;
    row.id = u"row-1"_s;
    row.originalCostLayerId = u"L"_s;
    row.saleId = u"s1"_s;
    row.productId = u"p1"_s;
    row.quantityConsumed = 2;
    row.costAtTimeOfConsumption = 800;
    row.createdAt = till.machine.clock.now();
    InventoryLocalRecords(*till.machine.local).saveConsumedCostLayer(kShop, row);
    till.run(till.layers.returnCostLayersForSale(u"s1"_s, kShop));
    EXPECT_EQ(remainingOf(till, u"L"_s), 7);
}

TEST_F(CostLayerRestorationTest, AnOnlineOrdersLayersComeBackByItsId)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 1200);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 800, 10, u"L"_s));
    till.run(till.layers.consumeCostLayersForOnlineOrderItem(u"order-7"_s, u"p1"_s, 4, kShop, std::nullopt));
    ASSERT_EQ(remainingOf(till, u"L"_s), 1);
    // The order's id takes the place of the sale id. One unit comes back first, then the
    // whole-sale call returns the 3 left in the row, so the unit already returned is not counted
    // twice.
    const CostLayerRestoration some =
        till.run(till.layers.returnCostLayersForSaleItems({{u"p1"_s, 1, std::nullopt}}, u"order-7"_s, kShop));
    EXPECT_DOUBLE_EQ(some.returnedCost, 800);
    const CostLayerRestoration rest = till.run(till.layers.returnCostLayersForSale(u"order-7"_s, kShop));
    EXPECT_DOUBLE_EQ(rest.returnedCost, 3 * 800);
    EXPECT_EQ(remainingOf(till, u"L"_s), 5);
}

TEST_F(CostLayerRestorationTest, AFallbackRowOfATrimmedVariantIsFoundByItsGroup)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 500);
    // With no layers for p1, the 3 units go to a fallback row at the product's cost of 500. The
    // variant is stored trimmed, and the return below trims its own differently padded variant
    // before matching.
    till.run(till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, u"p1"_s, 3, u" v1 "_s), kShop));
    const QList<ConsumedCostLayer> rows = rowsOf(till, u"s1"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].originalCostLayerId, ConsumedCostLayer::kFallbackLayerId);
    EXPECT_EQ(rows[0].variantId, u"v1"_s);
    const CostLayerRestoration back =
        till.run(till.layers.returnCostLayersForSaleItems({{u"p1"_s, 2, u"v1 "_s}}, u"s1"_s, kShop));
    // Two units at 500 come back and the third stays in the row.
    EXPECT_DOUBLE_EQ(back.returnedCost, 1000);
    EXPECT_DOUBLE_EQ(rowsOf(till, u"s1"_s)[0].quantityConsumed, 1);
}

TEST_F(CostLayerRestorationTest, RowsThatAreNotHereAreReportedAsSuchOfflineAndReadFromTheCloudOnline)
{
    seedCloudLayer(layerOf(u"p1"_s, 2, 1000, 10, u"A"_s));
    seedCloudLayer(layerOf(u"p1"_s, 10, 1500, 20, u"B"_s));
    LayerTill seller(cloud, kShop);
    seller.machine.setOnline(true);
    sellSevenFromTwoLayers(seller, u"s1"_s);
    // The second till can learn of this sale only through the cloud, so the seller's queue has to
    // drain first.
    seller.machine.runUntil([&] { return seller.queued().isEmpty(); });
    ASSERT_EQ(cloudDoc(layerPath(u"p1"_s, u"B"_s))->value(u"remainingQuantity"_s).toInt(), 5);

    LayerTill other(cloud, kShop);
    other.machine.setOnline(false);
    // This till has no rows for the sale and cannot read them offline. It reports that as an
    // outcome of its own, so a caller can tell it from a return that found rows and gave back
    // nothing.
    const CostLayerRestoration offline =
        other.run(other.layers.returnCostLayersForSaleItems({{u"p1"_s, 3, std::nullopt}}, u"s1"_s, kShop));
    EXPECT_EQ(offline.outcome, CostLayerRestoration::Outcome::rowsNotAvailableHere);
    EXPECT_FALSE(offline.rowsAvailable());
    EXPECT_EQ(other.run(other.layers.returnCostLayersForSale(u"s1"_s, kShop)).outcome,
              CostLayerRestoration::Outcome::rowsNotAvailableHere);
    // Neither refused call may queue anything, or the online retry below would come on top of it.
    EXPECT_TRUE(other.queued().isEmpty());

    other.machine.setOnline(true);
    const CostLayerRestoration online =
        other.run(other.layers.returnCostLayersForSaleItems({{u"p1"_s, 3, std::nullopt}}, u"s1"_s, kShop));
    EXPECT_TRUE(online.rowsAvailable());
    EXPECT_DOUBLE_EQ(online.returnedCost, 2 * 1000 + 1 * 1500);
    other.machine.runUntil([&] { return other.queued().isEmpty(); });
    // The increments land on what the seller left in the cloud: A goes from 0 to 2 and B from 5 to
    // 6.
    EXPECT_EQ(cloudDoc(layerPath(u"p1"_s, u"A"_s))->value(u"remainingQuantity"_s).toInt(), 2);
    EXPECT_EQ(cloudDoc(layerPath(u"p1"_s, u"B"_s))->value(u"remainingQuantity"_s).toInt(), 6);
}

} // namespace
} // namespace norvale::test
