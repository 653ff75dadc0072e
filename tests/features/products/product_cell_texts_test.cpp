/*
 * Pins the texts that show a product's costs in dinars and dollars. A table of cases covers the
 * last purchase cost with its currency, unit cost and average cost present or missing; two plain
 * tests cover the single formatters and the text for variants. Throughout, "-" is the answer when
 * no usable amount is left.
 */
#include "features/products/application/product_cell_texts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

struct LastCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    std::optional<QString> currency;
    std::optional<double> last;
    std::optional<double> cost;
    const char *expected;
};

class ProductCellTextsLastPurchase : public ::testing::TestWithParam<LastCase> {};

TEST_P(ProductCellTextsLastPurchase, WritesTheLastPurchaseCost)
{
    const LastCase &c = GetParam();
    Product p;
    p.lastPurchaseCurrency = c.currency;
    p.lastUnitCostInPurchaseCurrency = c.last;
    p.costPriceInPrimaryCurrency = c.cost;
    EXPECT_EQ(ProductCellTexts::formatLastPurchaseUnitCost(p), QString::fromUtf8(c.expected));
}

// Currency codes match in either case. A dollar cost of 0 counts as missing, and without a
// currency the unit cost is ignored: 99 is passed over and the cost 2000.5 is written as 2001.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductCellTextsLastPurchase,
    ::testing::Values(LastCase{"usdWithCost", u"usd"_s, 12.5, 16250, "$12.50 (16250 د.ع)"},
                      LastCase{"usdWithoutCost", u"USD"_s, 12.5, std::nullopt, "$12.50 USD"},
                      LastCase{"usdNothing", u"USD"_s, 0, std::nullopt, "-"},
                      LastCase{"usdNoUnitCostButCost", u"USD"_s, std::nullopt, 16250.4, "16250 د.ع"},
                      // An IQD purchase rounds: 1500.9 is 1501.
                      LastCase{"iqdRounds", u"IQD"_s, 1500.9, 1200, "1501 د.ع"},
                      LastCase{"iqdFallsBackToCost", u"IQD"_s, std::nullopt, 1200, "1200 د.ع"},
                      LastCase{"iqdNothing", u"IQD"_s, std::nullopt, std::nullopt, "-"},
                      LastCase{"noCurrency", std::nullopt, 99, 2000.5, "2001 د.ع"},
                      LastCase{"noCurrencyNoCost", std::nullopt, 99, std::nullopt, "-"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ProductCellTextsTest, CostColumnCutsTheFractionWhereTheLastPurchaseRounds)
{
    // The same 1500.9 goes through both formatters, so swapping one for the other would show.
    EXPECT_EQ(ProductCellTexts::dinars(1500.9), u"1500 د.ع"_s);
    EXPECT_EQ(ProductCellTexts::wholeDinars(1500.9), u"1501 د.ع"_s);
    EXPECT_EQ(ProductCellTexts::dollars(12.5), u"$12.50"_s);
}

TEST(ProductCellTextsTest, VariantsShowTheirDollarCostOrTheirAverage)
{
    ProductAggregatedData data;
    data.averageCost = 16250.4;
    data.lastPurchaseCurrency = u"usd"_s;
    data.lastUnitCostInPurchaseCurrency = 12.5;
    EXPECT_EQ(ProductCellTexts::variantCurrencyDisplay(data), u"$12.50 (16250 د.ع)"_s);
    // The unit cost of 12.5 is still set, but outside dollars the average decides: 16250.4 becomes
    // 16250, and an average of 0 becomes "-".
    data.lastPurchaseCurrency = u"IQD"_s;
    EXPECT_EQ(ProductCellTexts::variantCurrencyDisplay(data), u"16250 د.ع"_s);
    data.averageCost = 0;
    EXPECT_EQ(ProductCellTexts::variantCurrencyDisplay(data), u"-"_s);
}

} // namespace
} // namespace norvale
