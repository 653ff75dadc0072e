/*
 * Checks what a controller for product variants adds to the repository it is given: validation, a
 * state that names its product, and results that tell a failure from an empty outcome. The tests
 * that need storage build a VariantTill on the shared cloud, seed a parent product and pass
 * till.variants to the controller. till.run() takes each pending call to its result, after which
 * the controller's state and the local records can be read.
 */
#include "variant_till.h"

#include "features/products/application/product_variant_controller.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class ProductVariantControllerTest : public VariantCloudFixture {};

TEST_F(ProductVariantControllerTest, ValidationNamesTheFirstBrokenRule)
{
    struct Case {
        VariantAttributes attributes;
        int stock;
        double retail;
        std::optional<QString> message;
    };
    // The rules are tried in the order name, stock, price. The second case breaks all three and
    // gets the name message, the fourth breaks the last two and gets the stock message. A price of
    // 0 is allowed.
    const QList<Case> cases{
        {{{u"المقاس"_s, u""_s}}, 0, 100, u"اكتب اسم المتغير"_s},
        {{{u"المقاس"_s, u"   "_s}}, -1, -5, u"اكتب اسم المتغير"_s},
        {{}, 0, 100, u"اكتب اسم المتغير"_s},
        {{{u"المقاس"_s, u"M"_s}}, -1, -5, u"المخزون لا يمكن أن يكون سالباً"_s},
        {{{u"المقاس"_s, u"M"_s}}, 0, -5, u"السعر لا يمكن أن يكون سالباً"_s},
        {{{u"المقاس"_s, u"M"_s}}, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        ProductVariant v;
        v.attributes = c.attributes;
        v.stock = c.stock;
        v.pricesIqd = {{u"retail"_s, c.retail}};
        EXPECT_EQ(ProductVariantController::_validateVariant(v), c.message);
    }
}

TEST_F(ProductVariantControllerTest, AddVariantsLeavesOutTheInvalidOne)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    ProductVariantController controller(till.variants);
    int changes = 0;
    QObject::connect(&controller, &ProductVariantController::stateChanged, [&] { ++changes; });

    // L has stock -1 and is left out, while M and XL are still stored: one invalid entry does not
    // stop the batch. It is not counted as a duplicate either.
    const VariantBatchResult result = till.run(
        controller.addVariants(productId, kShop, {sized(u"M"_s, 1), sized(u"L"_s, -1), sized(u"XL"_s, 2)}));
    EXPECT_EQ(result.createdCount(), 2);
    EXPECT_EQ(result.skippedDuplicateCount, 0);
    // Reads the local records directly, so the variants are known to be stored and not just held
    // in the controller's state.
    EXPECT_EQ(till.machine.local->getProductVariants(kShop, productId).size(), 2);
    EXPECT_EQ(controller.state().status, ProductVariantController::State::Status::Data);
    EXPECT_EQ(controller.state().variants.size(), 2);
    // The whole batch makes two changes of state, not two for each variant. The count is checked
    // before the next call can add to it.
    EXPECT_EQ(changes, 2) << "loading, then the data";
    EXPECT_FALSE(till.run(controller.addVariant(productId, kShop, sized(u""_s))));
}

TEST_F(ProductVariantControllerTest, ClothingSizesTemplateAddsSevenVariants)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    ProductVariantController controller(till.variants);
    ASSERT_TRUE(till.run(controller.createFromTemplate(productId, kShop, VariantTemplate::clothingSizes(), 15000)));
    const QList<ProductVariant> &variants = controller.state().variants;
    ASSERT_EQ(variants.size(), 7);
    QStringList skus;
    for (const ProductVariant &v : variants) {
        EXPECT_EQ(v.stock, 0);
        EXPECT_EQ(v.price(), 15000);
        EXPECT_TRUE(v.barcode);
        skus.append(v.sku);
    }
    // Both lists are sorted, so the test fixes which variants are made and not the order they are
    // held in.
    skus.sort();
    QStringList expected;
    for (const QString &size : {u"XS"_s, u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s, u"XXXL"_s})
        expected.append(productId + u'_' + size);
    expected.sort();
    EXPECT_EQ(skus, expected);
    // value(1) is the second option. On a list that is too short it gives a default variant, so
    // the comparison fails without reading past the end.
    EXPECT_EQ(VariantTemplate::colors().generateVariants(u"p"_s, kShop, 1).value(1).attributes,
              (VariantAttributes{{u"اللون"_s, u"أزرق"_s}}));
    EXPECT_EQ(VariantTemplate::medicineStrength().options.size(), 4);
}

TEST_F(ProductVariantControllerTest, StateNamesTheProductItHolds)
{
    VariantTill till(cloud, kShop);
    const QString first = seedParent(till);
    const QString second = seedParent(till);
    ProductVariantController controller(till.variants);
    ASSERT_TRUE(till.run(controller.addVariant(first, kShop, sized(u"M"_s))));
    // The state matches on product and shop together. Loading the second product replaces the
    // first, and the right product with another shop still does not match.
    EXPECT_TRUE(controller.state().belongsTo(first, kShop));
    till.run(controller.loadVariants(second, kShop));
    EXPECT_TRUE(controller.state().belongsTo(second, kShop));
    EXPECT_FALSE(controller.state().belongsTo(first, kShop));
    EXPECT_FALSE(controller.state().belongsTo(second, u"other"_s));
    EXPECT_TRUE(controller.state().variants.isEmpty()) << "the second product has no variant";
}

TEST_F(ProductVariantControllerTest, BatchResultTellsAFailureFromNothingToCreate)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    ProductVariantController controller(till.variants);

    // The entry that fails validation shows up in invalidCount and does not set failed, because
    // the rest of the batch went through.
    const VariantBatchResult first = till.run(controller.addVariants(productId, kShop, {sized(u"M"_s), sized(u""_s)}));
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.createdCount(), 1);
    EXPECT_EQ(first.invalidCount, 1);

    // M is already stored, so the batch creates nothing and counts one duplicate.
    const VariantBatchResult again = till.run(controller.addVariants(productId, kShop, {sized(u"M"_s)}));
    EXPECT_FALSE(again.failed) << "a batch of known combinations is not a failure";
    EXPECT_EQ(again.createdCount(), 0);
    EXPECT_EQ(again.skippedDuplicateCount, 1);

    // The created count is 0 here as well, just as for the repeated batch above, so a caller has
    // to read failed to tell the two apart.
    const VariantBatchResult broken = till.run(controller.addVariants(u"no/such"_s, kShop, {sized(u"L"_s)}));
    EXPECT_TRUE(broken.failed);
    EXPECT_EQ(broken.createdCount(), 0);
}

TEST_F(ProductVariantControllerTest, BackfillTellsAFailureFromACountOfZero)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    ProductVariantController controller(till.variants);
    ASSERT_TRUE(till.run(controller.addVariant(productId, kShop, sized(u"M"_s))));
    // The variant got its barcode when it was added, so there is nothing to fill. The result is an
    // optional that holds 0, which still tests as true; only a failure gives an empty one.
    EXPECT_EQ(till.run(controller.backfillMissingBarcodes(productId, kShop)), std::optional<int>(0));
    EXPECT_EQ(till.run(controller.backfillMissingBarcodes(u"no/such"_s, kShop)), std::nullopt);
}

TEST_F(ProductVariantControllerTest, StoredVariantIsTheStoresCopy)
{
    VariantTill till(cloud, kShop);
    const QString productId = seedParent(till);
    ProductVariantController controller(till.variants);
    ASSERT_TRUE(till.run(controller.addVariant(productId, kShop, sized(u"M"_s, 4))));
    const ProductVariant held = controller.state().variants.value(0);
    ProductVariant sold = held;
    sold.stock = 1;
    // Written through the repository and not the controller, so the store moves to stock 1 while
    // the controller's state keeps 4.
    ASSERT_TRUE(till.run(till.variants->updateVariant(productId, kShop, sold)));
    // Reads one variant from the store and hands it back without refreshing the list in the state,
    // so a caller that wants current stock must use this result.
    const std::optional<ProductVariant> stored = till.run(controller.storedVariant(productId, kShop, *held.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->stock, 1);
    EXPECT_EQ(controller.state().variants.value(0).stock, 4) << "the shared state is not touched";
    EXPECT_FALSE(till.run(controller.storedVariant(productId, kShop, u"missing"_s)));
}

} // namespace
} // namespace norvale::test
