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

    const VariantBatchResult result = till.run(
        controller.addVariants(productId, kShop, {sized(u"M"_s, 1), sized(u"L"_s, -1), sized(u"XL"_s, 2)}));
    EXPECT_EQ(result.createdCount(), 2);
    EXPECT_EQ(result.skippedDuplicateCount, 0);
    EXPECT_EQ(till.machine.local->getProductVariants(kShop, productId).size(), 2);
    EXPECT_EQ(controller.state().status, ProductVariantController::State::Status::Data);
    EXPECT_EQ(controller.state().variants.size(), 2);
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
    skus.sort();
    QStringList expected;
    for (const QString &size : {u"XS"_s, u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s, u"XXXL"_s})
        expected.append(productId + u'_' + size);
    expected.sort();
    EXPECT_EQ(skus, expected);
    EXPECT_EQ(VariantTemplate::colors().generateVariants(u"p"_s, kShop, 1).value(1).attributes,
              (VariantAttributes{{u"اللون"_s, u"أزرق"_s}}));
    EXPECT_EQ(VariantTemplate::medicineStrength().options.size(), 4);
}

} // namespace
} // namespace norvale::test
