/*
 * Follows variant writes from a till's local records through its queue to the cloud, and checks
 * how reads choose between the two. Tests that inspect the queue go offline first, so the writes
 * stay there to be counted and read; going online and calling synced() then brings the cloud up to
 * date. The parent product's stock follows the sum of its variants and travels as an increment,
 * not as a total, so changes from several tills add up. Reads answer from the local records and
 * must not let older cloud data undo a write that is still queued.
 */
#include "variant_till.h"

#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class ProductVariantRepositoryTest : public VariantCloudFixture {};

TEST_F(ProductVariantRepositoryTest, OpeningStockIsOneSagaWithItsLayerMovementAndParentIncrement)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    till.machine.setOnline(false);

    // Five pieces at a unit cost of 2000 in the primary currency; the next two lines add the same
    // cost as 1.5 in the purchase currency.
    ProductVariant withStock = sized(u"XL"_s, 5, 2000);
    withStock.lastPurchaseCurrency = u"USD"_s;
    withStock.lastUnitCostInPurchaseCurrency = 1.5;
    const std::optional<ProductVariant> stored = till.run(till.variants->addVariant(productId, kShop, withStock));
    ASSERT_TRUE(stored && stored->id && stored->barcode);
    // The id is made on the machine, as it is offline here, and has the length of an automatic
    // Firestore id.
    EXPECT_EQ(stored->id->size(), 20);

    const QList<CostLayer> layers = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop);
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].costInPrimaryCurrency, 2000);
    EXPECT_EQ(layers[0].costInSecondaryCurrency, 1.5);
    ASSERT_TRUE(layers[0].exchangeRate);
    // The rate is worked out from the two costs: 2000 / 1.5 is about 1333.33 primary units for one
    // secondary unit.
    EXPECT_DOUBLE_EQ(*layers[0].exchangeRate, 2000 / 1.5);
    EXPECT_EQ(layers[0].initialQuantity, 5);
    EXPECT_EQ(layers[0].remainingQuantity, 5);
    EXPECT_EQ(layers[0].variantId, stored->id);
    EXPECT_EQ(layers[0].purchaseOrderId, u"initial_variant_stock"_s);
    const QList<InventoryMovement> movements = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements[0].stockBefore, 0);
    EXPECT_EQ(movements[0].stockAfter, 5);
    EXPECT_EQ(movements[0].notes, u"مخزون أولي للمتغير: XL"_s);
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, productId)->stock, 5);

    const QList<SyncTransaction> queued = till.queued();
    // The order is part of the check: the variant comes first, the movement third and the parent's
    // stock last.
    ASSERT_EQ(queued.size(), 4);
    // The shared batch id is what ties the writes together as one unit.
    for (const SyncTransaction &t : queued)
        EXPECT_EQ(t.batchId, queued[0].batchId);
    EXPECT_EQ(queued[0].collection, u"products/"_s + productId + u"/variants"_s);
    // The movement goes in the cloud form, with a timestamp that cloud queries can sort by.
    EXPECT_EQ(queued[2].data.value(u"type"_s), u"InventoryMovementType.initialStock"_s);
    EXPECT_EQ(queued[3].collection, u"products"_s);
    // The queue holds the increment as a tagged map. The cloud then adds 5 to whatever stock it
    // has, where a plain 5 would overwrite another till's change.
    EXPECT_EQ(queued[3].data.value(u"stock"_s).toMap().value(u"@type"_s), u"FieldValue.increment"_s);
    EXPECT_EQ(queued[3].data.value(u"stock"_s).toMap().value(u"value"_s), 5);

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudDoc(productPath(productId))->value(u"stock"_s).toInt(), 5);
    const auto movement = cloudDoc(productPath(productId, u"inventoryMovements/"_s + *movements[0].id));
    ASSERT_TRUE(movement);
    EXPECT_EQ(movement->value(u"timestamp"_s).metaType(), QMetaType::fromType<Timestamp>());
}

TEST_F(ProductVariantRepositoryTest, StockDecidesWhatANewVariantWrites)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    till.machine.setOnline(false);

    ASSERT_TRUE(till.run(till.variants->addVariant(productId, kShop, sized(u"S"_s, 0))));
    EXPECT_EQ(till.queued().size(), 1) << "stock 0 writes only the variant";
    EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).isEmpty());

    ASSERT_TRUE(till.run(till.variants->addVariant(productId, kShop, sized(u"M"_s, 3))));
    const QList<CostLayer> layers = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop);
    // One layer in all: S with stock 0 made none, and M with stock 3 gets one even though its cost
    // was not given.
    ASSERT_EQ(layers.size(), 1);
    // An unknown cost stays unknown; no rate is made from it.
    EXPECT_EQ(layers[0].costInPrimaryCurrency, 0);
    EXPECT_FALSE(layers[0].exchangeRate);
}

TEST_F(ProductVariantRepositoryTest, BatchOfFourWithTwoRepeatsQueuesOneParentIncrement)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    till.machine.setOnline(false);
    ASSERT_TRUE(till.run(till.variants->addVariant(productId, kShop, sized(u"L"_s, 1))));
    // Marks where the batch's own entries start in the queue, after the one for L.
    const int before = static_cast<int>(till.queued().size());

    // M with 2 and XL with 3 are new. L repeats a stored variant and the last M repeats an earlier
    // entry of the same batch, where the first one wins. The parent gains 2 + 3 = 5 and goes from
    // 1 to 6.
    const VariantBatchResult result = till.run(till.variants->addVariants(
        productId, kShop, {sized(u"M"_s, 2), sized(u"L"_s, 4), sized(u"XL"_s, 3), sized(u"M"_s, 9)}));
    EXPECT_EQ(result.createdCount(), 2);
    EXPECT_EQ(result.skippedDuplicateCount, 2);
    QList<SyncTransaction> parentUpdates;
    const QList<SyncTransaction> queued = till.queued();
    for (qsizetype i = before; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].batchId, queued[before].batchId);
        // Variants are queued under a longer path below products, so this exact match picks out
        // the parent's own updates.
        if (queued[i].collection == u"products"_s)
            parentUpdates.append(queued[i]);
    }
    ASSERT_EQ(parentUpdates.size(), 1);
    EXPECT_EQ(parentUpdates[0].data.value(u"stock"_s).toMap().value(u"value"_s), 5);
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, productId)->stock, 6);
    // Adds up the variants afresh, so it also proves that the parent's running stock has not
    // drifted from them.
    EXPECT_EQ(till.run(till.variants->calculateTotalStock(productId, kShop)), 6);
}

TEST_F(ProductVariantRepositoryTest, BackgroundRefreshWaitsMoreThanThreeHundredSeconds)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    const auto stored = till.run(till.variants->addVariant(productId, kShop, sized(u"M"_s)));
    ASSERT_TRUE(stored && till.synced());
    // The first read refreshes at once; another machine then renames the variant.
    till.run(till.variants->getVariantsByProduct(productId, kShop));
    // The first refresh has to finish before the rename below, or it could pick up the new name
    // and spoil the test.
    till.machine.settle();
    // Goes straight to the cloud, so this till can learn of the new name only through a refresh.
    norvale::waitFor(cloud.trusted().update(variantPath(productId, *stored->id), {{u"sku"_s, u"renamed"_s}}));

    // The refresh runs in the background, so the read may still return the old name. The helper
    // therefore lets the machine settle and then looks at the local records.
    auto skuAfter = [&](int seconds) {
        till.machine.clock.advance(std::chrono::seconds(seconds));
        const QList<ProductVariant> read = till.run(till.variants->getVariantsByProduct(productId, kShop));
        EXPECT_EQ(read.size(), 1);
        till.machine.settle();
        return till.machine.local->getProductVariants(kShop, productId).value(0).value(u"sku"_s).toString();
    };
    // The advances add up: this call reaches exactly 300 seconds, which is not enough, and the
    // next reaches 301. The read at 300 must not restart the wait, or the one at 301 would not
    // refresh either.
    EXPECT_EQ(skuAfter(300), u"shirt_M"_s);
    EXPECT_EQ(skuAfter(1), u"renamed"_s);
}

TEST_F(ProductVariantRepositoryTest, ForcedReadOfflineAnswersFromTheBox)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    till.machine.setOnline(false);
    ASSERT_TRUE(till.run(till.variants->addVariant(productId, kShop, sized(u"M"_s))));
    // The last argument forces a refresh. Offline that cannot reach the cloud, and the call falls
    // back to the local records and does not come back empty.
    const QList<ProductVariant> read = till.run(till.variants->getVariantsByProduct(productId, kShop, true));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].sku, u"shirt_M"_s);
}

TEST_F(ProductVariantRepositoryTest, RefreshKeepsQueuedUpdatesAndDeletesUntilTheCloudAgrees)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    const VariantBatchResult added =
        till.run(till.variants->addVariants(productId, kShop, {sized(u"M"_s, 4), sized(u"L"_s, 6)}));
    ASSERT_EQ(added.createdCount(), 2);
    ASSERT_TRUE(till.synced());
    // The created variants come back in the order they were asked for, M and then L.
    const ProductVariant medium = added.createdVariants[0];
    const ProductVariant large = added.createdVariants[1];

    till.machine.setOnline(false);
    ProductVariant changed = medium;
    changed.stock = 7;
    changed.sku = u"shirt_M2"_s;
    ASSERT_TRUE(till.run(till.variants->updateVariant(productId, kShop, changed)));
    ASSERT_TRUE(till.run(till.variants->deleteVariant(productId, kShop, *large.id)));
    const QList<SyncTransaction> queued = till.queued();
    ASSERT_FALSE(queued.isEmpty());
    // Only what changed, and the stock as the increment of its difference.
    const QVariantMap update = queued[0].data;
    EXPECT_EQ(update.value(u"sku"_s), u"shirt_M2"_s);
    // Stock went from 4 to 7, so the queued increment is 3.
    EXPECT_EQ(update.value(u"stock"_s).toMap().value(u"value"_s), 3);
    EXPECT_FALSE(update.contains(u"attributes"_s));
    EXPECT_FALSE(update.contains(u"createdAt"_s));

    // The cloud still holds both variants as they were; the refresh must not bring them back.
    till.machine.context.setOffline(false);
    const QList<ProductVariant> read = till.run(till.variants->getVariantsByProduct(productId, kShop, true));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].sku, u"shirt_M2"_s);
    const QList<QVariantMap> box = till.machine.local->getProductVariants(kShop, productId);
    ASSERT_EQ(box.size(), 1);
    EXPECT_EQ(box[0].value(u"stock"_s), 7);
    // The parent had 4 + 6 = 10, gained 3 from the update and lost 6 with the deleted variant,
    // which leaves 7.
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, productId)->stock, 7);

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_FALSE(cloudDoc(variantPath(productId, *large.id)));
    const auto cloudMedium = cloudDoc(variantPath(productId, *medium.id));
    ASSERT_TRUE(cloudMedium);
    EXPECT_EQ(cloudMedium->value(u"stock"_s).toInt(), 7);
    EXPECT_EQ(cloudMedium->value(u"sku"_s), u"shirt_M2"_s);
    EXPECT_EQ(cloudDoc(productPath(productId))->value(u"stock"_s).toInt(), 7);
}

TEST_F(ProductVariantRepositoryTest, TwoTillsAddingAtOnceSumTheirStockInTheCloud)
{
    VariantTill first(cloud, kShop);
    const QString productId = seedParent(first);
    VariantTill second(cloud, kShop);
    // The second till knows the product from the cloud.
    second.run(second.products.getProduct(kShop, productId));
    first.machine.setOnline(false);
    second.machine.setOnline(false);
    ASSERT_TRUE(first.run(first.variants->addVariant(productId, kShop, sized(u"M"_s, 4))));
    ASSERT_TRUE(second.run(second.variants->addVariants(productId, kShop, {sized(u"L"_s, 3), sized(u"XL"_s, 2)}))
                    .createdCount() == 2);
    first.machine.setOnline(true);
    second.machine.setOnline(true);
    ASSERT_TRUE(first.synced());
    ASSERT_TRUE(second.synced());
    // The first till adds 4 and the second 3 + 2, which makes 9. Had each till sent its own total,
    // the later one would have left 5 or 4.
    EXPECT_EQ(cloudDoc(productPath(productId))->value(u"stock"_s).toInt(), 9);
}

TEST_F(ProductVariantRepositoryTest, BarcodeLookupAnswersOfflineFromTheBox)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    till.machine.setOnline(false);
    // The inactive variant with the shared barcode comes first in the batch, so a lookup that took
    // the first match without checking isActive would return it.
    ProductVariant inactive = sized(u"S"_s);
    inactive.barcode = u"2990000000011"_s;
    inactive.isActive = false;
    ProductVariant active = sized(u"M"_s);
    active.barcode = u"2990000000011"_s;
    ProductVariant onlyInactive = sized(u"L"_s);
    onlyInactive.barcode = u"2990000000028"_s;
    onlyInactive.isActive = false;
    // All three are created although two share a barcode, because repeats are judged by the
    // combination of attributes.
    ASSERT_EQ(till.run(till.variants->addVariants(productId, kShop, {inactive, active, onlyInactive})).createdCount(), 3);

    const auto found = till.run(till.variants->getVariantByBarcode(u"2990000000011"_s, kShop));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sku, u"shirt_M"_s);
    // The only variant with this barcode is inactive, so the lookup finds nothing. The next line
    // shows that a barcode counts only within its own shop.
    EXPECT_FALSE(till.run(till.variants->getVariantByBarcode(u"2990000000028"_s, kShop)));
    EXPECT_FALSE(till.run(till.variants->getVariantByBarcode(u"2990000000011"_s, u"other"_s)));
}

TEST_F(ProductVariantRepositoryTest, BarcodeMissingLocallyIsAskedOfTheCloud)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    // Built by hand and written straight to the cloud, so the till's local records know nothing of
    // this variant.
    QVariantMap doc = sized(u"M"_s).toFirestore();
    doc.insert(u"productId"_s, productId);
    doc.insert(u"shopId"_s, kShop);
    doc.insert(u"barcode"_s, u"2990000000035"_s);
    doc.insert(u"createdAt"_s, QVariant::fromValue(Timestamp::fromMillis(1'700'000'000'000)));
    doc.insert(u"updatedAt"_s, QVariant::fromValue(Timestamp::fromMillis(1'700'000'000'000)));
    norvale::waitFor(cloud.trusted().set(variantPath(productId, u"cloudonly"_s), doc));
    const auto found = till.run(till.variants->getVariantByBarcode(u"2990000000035"_s, kShop));
    ASSERT_TRUE(found);
    // The document's fields carry no id, so this one can only come from the last part of its path.
    EXPECT_EQ(found->id, u"cloudonly"_s);
}

} // namespace
} // namespace norvale::test
