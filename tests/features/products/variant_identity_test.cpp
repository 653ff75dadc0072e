/*
 * Checks how variants are told apart and how they get their barcodes. A combination key built from
 * the attributes drives the batch plan, which drops repeats, and codes are made from the shop id's
 * digits for variants that have none. The planning functions work on lists alone, so no store or
 * till is needed.
 */
#include "features/products/domain/variant_identity.h"

#include "shared/utils/barcode_utils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

ProductVariant variant(VariantAttributes attributes, std::optional<QString> barcode = std::nullopt)
{
    ProductVariant v;
    v.productId = u"p1"_s;
    v.shopId = u"shop39x7"_s;
    v.attributes = std::move(attributes);
    v.barcode = std::move(barcode);
    return v;
}

// The names are listed against their sorted order, so the key test can't pass by keeping the order
// of entry.
const VariantAttributes kA{{u"المقاس"_s, u"M"_s}, {u"اللون"_s, u"أسود"_s}};
const VariantAttributes kB{{u"المقاس"_s, u"L"_s}};

// Sorting makes the key independent of the order in which attributes were entered. The two Arabic
// names first differ at their third letter, lam before mim, so the colour comes before the size.
TEST(VariantIdentityTest, ComboKeySortsNamesByCodeUnits)
{
    EXPECT_EQ(VariantIdentity::variantComboKey(variant(kA)), u"اللون=أسود|المقاس=M"_s);
    EXPECT_EQ(VariantIdentity::variantComboKey(variant({{u"اللون"_s, u"أسود"_s}, {u"المقاس"_s, u"M"_s}})),
              VariantIdentity::variantComboKey(variant(kA)));
    // Capitals before small letters, Latin before Arabic; values are kept as written.
    EXPECT_EQ(VariantIdentity::variantComboKey(variant({{u"size"_s, u" m"_s}, {u"اللون"_s, u"x"_s}, {u"Size"_s, u"M"_s}})),
              u"Size=M|size= m|اللون=x"_s);
    EXPECT_EQ(VariantIdentity::variantComboKey(variant({})), QString());
}

TEST(VariantIdentityTest, ShopPrefixTakesTheFirstTwoDigits)
{
    // The digits are taken wherever they stand in the id: a3b9c7 gives 39. A single digit is
    // padded on the left, 5 to 05, and an id without digits gives 99.
    const QList<std::pair<QString, QString>> cases{
        {u"a3b9c7"_s, u"39"_s}, {u"shop5"_s, u"05"_s}, {u"abcdef"_s, u"99"_s}, {u""_s, u"99"_s}, {u"12345"_s, u"12"_s}};
    for (const auto &[shop, prefix] : cases)
        EXPECT_EQ(VariantIdentity::shopBarcodePrefix(shop), prefix) << shop.toStdString();
}

TEST(VariantIdentityTest, BatchDropsRepeatedCombinationsFirstOneWins)
{
    const QList<ProductVariant> existing{variant(kB, u"2001"_s)};
    ProductVariant firstA = variant(kA);
    firstA.sku = u"first"_s;
    ProductVariant secondA = variant(kA);
    secondA.sku = u"second"_s;
    const VariantBatchPlan plan =
        VariantIdentity::planVariantBatch(existing, {firstA, secondA, variant(kB)}, u"shop39x7"_s);
    ASSERT_EQ(plan.variantsToAdd.size(), 1);
    EXPECT_EQ(plan.variantsToAdd[0].sku, u"first"_s);
    // One skip is the second kA, which repeats the batch itself, and the other is kB, which is
    // already stored.
    EXPECT_EQ(plan.skippedDuplicateCount, 2);

    // Variants without attributes are not treated as repeats of each other, so both are added.
    const VariantBatchPlan bare = VariantIdentity::planVariantBatch({}, {variant({}), variant({})}, u"s"_s);
    EXPECT_EQ(bare.variantsToAdd.size(), 2);
    EXPECT_EQ(bare.skippedDuplicateCount, 0);
}

TEST(VariantIdentityTest, GivenBarcodesAreTrimmedAndKeptEvenWhenTaken)
{
    const QList<ProductVariant> existing{variant(kB, u"6291041500213"_s)};
    const VariantBatchPlan plan = VariantIdentity::planVariantBatch(
        existing, {variant(kA, u"  6291041500213 "_s)}, u"shop39x7"_s);
    ASSERT_EQ(plan.variantsToAdd.size(), 1);
    EXPECT_EQ(plan.variantsToAdd[0].barcode, u"6291041500213"_s);
}

TEST(VariantIdentityTest, GeneratedCodesAreUniqueValidAndInTheInStoreRange)
{
    QSet<QString> taken;
    QList<ProductVariant> existing;
    for (int i = 0; i < 50; ++i) {
        existing.append(VariantIdentity::ensureBarcode(variant({}), u"abc"_s, &taken));
    }
    // The incoming variants have no attributes, so none is dropped as a repeat and each of the
    // 10,000 needs a code of its own.
    QList<ProductVariant> incoming(10'000, variant({}));
    const VariantBatchPlan plan = VariantIdentity::planVariantBatch(existing, incoming, u"abc"_s);
    ASSERT_EQ(plan.variantsToAdd.size(), 10'000);
    QSet<QString> seen = taken;
    for (const ProductVariant &v : plan.variantsToAdd) {
        ASSERT_TRUE(v.barcode);
        // Three leading digits are fixed and the last is the check digit, which leaves nine to
        // vary.
        EXPECT_EQ(v.barcode->size(), 13);
        EXPECT_TRUE(BarcodeUtils::isValidEAN13(*v.barcode)) << v.barcode->toStdString();
        // GS1's in-store digit, then the shop's prefix: a shop id without digits gives 99.
        EXPECT_TRUE(v.barcode->startsWith(u"299"_s)) << v.barcode->toStdString();
        EXPECT_FALSE(seen.contains(*v.barcode)) << v.barcode->toStdString();
        seen.insert(*v.barcode);
    }
}

// A barcode of blanks counts as missing, so the second and third variants are planned, in their
// original order. The shop id s12 gives the prefix 12 after the in-store digit 2.
TEST(VariantIdentityTest, BackfillCodesOnlyTheVariantsWithoutOne)
{
    const QList<ProductVariant> all{variant(kA, u"2001"_s), variant(kB, u"   "_s), variant({})};
    const QList<ProductVariant> planned = VariantIdentity::planBarcodeBackfill(u"s12"_s, all);
    ASSERT_EQ(planned.size(), 2);
    EXPECT_EQ(planned[0].attributes, kB);
    EXPECT_NE(planned[0].barcode, planned[1].barcode);
    for (const ProductVariant &v : planned)
        EXPECT_TRUE(v.barcode->startsWith(u"212"_s));
    EXPECT_TRUE(VariantIdentity::planBarcodeBackfill(u"s"_s, {variant(kA, u"2001"_s)}).isEmpty());
}

} // namespace
} // namespace norvale
