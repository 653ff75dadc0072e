/*
 * Checks the price arithmetic of a product, which needs no store or clock. Margins are derived
 * from prices and a cost, typed margins are brought to fractions, and fractions are turned back
 * into prices in steps of 250. The last test fills missing price tiers from the retail price.
 */
#include "features/products/domain/product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(ProductPricingTest, MarginsImpliedByPrices)
{
    EXPECT_TRUE(Product::calculateProfitMargins({{u"retail"_s, 1250}}, 0).isEmpty());
    EXPECT_TRUE(Product::calculateProfitMargins({{u"retail"_s, 1250}}, -5).isEmpty());
    // (1250 - 1000) / 1000 = 0.25. Wholesale at cost gives 0 and vip below cost gives -0.1, and
    // neither is kept.
    EXPECT_EQ(Product::calculateProfitMargins({{u"retail"_s, 1250}, {u"wholesale"_s, 1000}, {u"vip"_s, 900}}, 1000),
              (PriceMap{{u"retail"_s, 0.25}}));
    EXPECT_EQ(Product::generateDefaultMargins(),
              (PriceMap{{u"retail"_s, 0.25}, {u"wholesale"_s, 0.15}, {u"vip"_s, 0.20}}));
}

TEST(ProductPricingTest, NormalisingMargins)
{
    struct Row {
        double typed;
        double fraction;
    };
    // Below 1 the value is a fraction already; from 1 to 5 it is a multiplier, so 1.3 gives 0.3;
    // above 5 it is a percentage, so 5.5 gives 0.055. The result stays within 0 and 5.
    const Row rows[] = {
        {0.3, 0.3}, {1, 0}, {1.3, 0.3}, {5, 4}, {5.5, 0.055}, {30, 0.3}, {500, 5}, {501, 5}, {-2, 0}, {0, 0},
        {std::numeric_limits<double>::infinity(), 5},
        // Not a number is no margin, never the largest one.
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        // The tier's name comes back in lower case.
        const PriceMap out = Product::normalizeMargins({{u"Retail"_s, row.typed}});
        ASSERT_EQ(out.keys(), QStringList{u"retail"_s});
        EXPECT_NEAR(out.value(u"retail"_s), row.fraction, 1e-9);
    }
}

TEST(ProductPricingTest, SuggestedPrices)
{
    struct Row {
        double margin;
        double cost;
        double price;
    };
    const Row rows[] = {
        {0.25, 1000, 1250},
        {0.25, 1100, 1500},  // 1375 / 250 = 5.5 goes away from zero
        {30, 1000, 1250},    // a percentage: 1300 / 250 = 5.2
        {0.25, 0, 0},
        // Never below the cost: the cost rounded up to the next 250 instead.
        {0.25, 80, 250},
        {0.02, 1100, 1250},
        {0.1, 1000, 1000},  // 1100 rounds to 1000, which is not below the cost
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.margin) + " on " + std::to_string(row.cost));
        EXPECT_EQ(Product::suggestPricesFromMargins({{u"retail"_s, row.margin}}, row.cost),
                  (PriceMap{{u"retail"_s, row.price}}));
    }
    const PriceMap all = Product::suggestPricesFromMargins(Product::generateDefaultMargins(), 2000);
    // Wholesale: 2300 / 250 = 9.2 rounds to 9, so 2250. Vip: 2400 / 250 = 9.6 rounds to 10, so
    // 2500.
    EXPECT_EQ(all, (PriceMap{{u"retail"_s, 2500}, {u"wholesale"_s, 2250}, {u"vip"_s, 2500}}));
}

TEST(ProductPricingTest, FillingTiersFromRetail)
{
    Product p;
    // A tier at zero counts as missing and is filled, while a price already set, and a key that is
    // no tier such as cost, stay as they are.
    p.pricesIqd = {{u"retail"_s, 5000}, {u"wholesale"_s, 0}};
    p.pricesUsd = {{u"retail"_s, 5000}, {u"wholesale"_s, 4500}, {u"cost"_s, 10}};
    const Product filled = p.withPriceDefaults();
    EXPECT_EQ(filled.pricesIqd, (PriceMap{{u"retail"_s, 5000}, {u"wholesale"_s, 5000}, {u"vip"_s, 5000}}));
    EXPECT_EQ(filled.pricesUsd,
              (PriceMap{{u"retail"_s, 5000}, {u"wholesale"_s, 4500}, {u"vip"_s, 5000}, {u"cost"_s, 10}}));

    Product noRetail;
    // Without a retail price the other tiers become zero, and no retail entry is invented.
    EXPECT_EQ(noRetail.withPriceDefaults().pricesIqd, (PriceMap{{u"wholesale"_s, 0}, {u"vip"_s, 0}}));
}

} // namespace
} // namespace norvale::test
