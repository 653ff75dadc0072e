/*
 * Checks how a product's stock, average cost and last purchase data are gathered from its stored
 * variants. Each test seeds a parent through a VariantTill, adds variants, reads the parent back
 * from the local store and hands it to the service, which gets the repository through a callback.
 * Inactive variants are listed and counted but add nothing to the totals.
 */
#include "variant_till.h"

#include "features/products/application/variant_aggregation_service.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class VariantAggregationServiceTest : public VariantCloudFixture {};

TEST_F(VariantAggregationServiceTest, SumsActiveVariantsAndFallsBackToTheProduct)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    // Goes offline only after seedParent, which waits for the queue to empty.
    till.machine.setOnline(false);
    ProductVariant small = sized(u"S"_s, 2, 1000);
    small.lastPurchaseCurrency = u"USD"_s;
    small.lastUnitCostInPurchaseCurrency = 0.7;
    ProductVariant hidden = sized(u"XL"_s, 9, 5000);
    hidden.isActive = false;
    hidden.lastPurchaseCurrency = u"IQD"_s;
    ASSERT_EQ(till.run(till.variants->addVariants(productId, kShop, {hidden, small, sized(u"M"_s, 6, 2000)}))
                  .createdCount(),
              3);

    const VariantAggregationService service([&] { return till.variants; });
    Product product = *ProductLocalRecords(*till.machine.local).getProduct(kShop, productId);
    const ProductAggregatedData data = till.run(service.getAggregatedData(product, kShop));
    EXPECT_EQ(data.totalStock, 8);
    // Weighted by stock over the active variants: (2 × 1000 + 6 × 2000) / 8 = 1750.
    EXPECT_DOUBLE_EQ(data.averageCost, 1750);
    EXPECT_EQ(data.variantCount, 3);
    EXPECT_EQ(data.activeVariantCount, 2);
    EXPECT_EQ(data.variants.size(), 3);
    // The inactive variant comes first in the batch with IQD, so USD shows that it was passed
    // over.
    EXPECT_EQ(data.lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(data.lastUnitCostInPurchaseCurrency, 0.7);
    // The parent's own stock counts the inactive variant too.
    EXPECT_EQ(product.stock, 17);

    // Clearing the flag is enough to switch to the product's own figures, though its variants are
    // still stored.
    product.hasVariants = false;
    product.stock = 4;
    product.costPriceInPrimaryCurrency = 300;
    const ProductAggregatedData plain = till.run(service.getAggregatedData(product, kShop));
    EXPECT_EQ(plain.totalStock, 4);
    EXPECT_EQ(plain.averageCost, 300);
    EXPECT_EQ(plain.variantCount, 0);
    EXPECT_TRUE(plain.variants.isEmpty());
    EXPECT_FALSE(plain.lastPurchaseCurrency);
}

TEST_F(VariantAggregationServiceTest, NoActiveStockGivesNoAverage)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    ASSERT_TRUE(till.run(till.variants->addVariant(productId, kShop, sized(u"M"_s, 0, 2000))));
    const VariantAggregationService service([&] { return till.variants; });
    const ProductAggregatedData data =
        till.run(service.getAggregatedData(*ProductLocalRecords(*till.machine.local).getProduct(kShop, productId), kShop));
    EXPECT_EQ(data.totalStock, 0);
    // The stock weights add up to 0, so the average is 0, neither the variant's 2000 nor a
    // division by zero.
    EXPECT_EQ(data.averageCost, 0);
    EXPECT_EQ(data.activeVariantCount, 1);
}

} // namespace
} // namespace norvale::test
