/*
 * Checks the small rules behind serial-number tracking, from the feature switch to the warranty a
 * sale starts with. Most cases sit in tables of input and expected result, and the loop streams
 * the input so that a failing row can be told from its neighbours. The rules are called directly
 * with plain values, so no store, clock or widget takes part. The record tests compare whole
 * values or the sharing of a list, which makes them stricter than a look at single fields.
 */
#include "features/inventory/application/serial_tracking_rules.h"

#include "features/products/domain/product.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(SerialTrackingRulesTest, TrackingIsOnOnlyForTheBooleanTrue)
{
    // The text "true" and the number 1 would both pass QVariant::toBool, so the rule has to look
    // at the stored type and not convert.
    const std::pair<QVariantMap, bool> cases[] = {
        {{}, false},
        {{{u"batchAndSerialTracking"_s, true}}, true},
        {{{u"batchAndSerialTracking"_s, false}}, false},
        {{{u"batchAndSerialTracking"_s, u"true"_s}}, false},
        {{{u"batchAndSerialTracking"_s, 1}}, false},
        {{{u"batchAndSerialTracking"_s, QVariant::fromValue(nullptr)}}, false},
        {{{u"advancedVariants"_s, true}}, false},
    };
    for (const auto &[features, expected] : cases)
        EXPECT_EQ(serialTrackingEnabled(features), expected) << QStringList(features.keys()).join(u',').toStdString();
}

TEST(SerialTrackingRulesTest, SerialsAreSplitAtAnyUnicodeSpaceCommaOrSemicolonAndKeptOnceInFirstOrder)
{
    // In the first row B2 and A1 come twice and keep their first places, giving A1, B2, c3. Letter
    // case counts, so ab and AB stay two serials.
    const std::pair<QString, QStringList> cases[] = {
        {u"A1, B2;B2\n\nc3 A1"_s, {u"A1"_s, u"B2"_s, u"c3"_s}},
        {u" ,;  ;, "_s, {}},
        {u""_s, {}},
        {u"ab AB"_s, {u"ab"_s, u"AB"_s}},
        // no-break space, line separator, ideographic space, tab, carriage return
        {u"X1\u00A0X2\u2028X3\u3000X4\tX5\r\nX6"_s, {u"X1"_s, u"X2"_s, u"X3"_s, u"X4"_s, u"X5"_s, u"X6"_s}},
        {u"\u2003\u00A0356938035643809\u00A0"_s, {u"356938035643809"_s}},
        {u"IMEI-1;;;IMEI-2,,,IMEI-1"_s, {u"IMEI-1"_s, u"IMEI-2"_s}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseSerialInput(text), expected) << text.toStdString();
}

TEST(SerialTrackingRulesTest, IntakeRecordsAreInStockAtTheGivenMomentWithNothingElseSet)
{
    const Timestamp at(1'765'000'000, 5'000);
    const QList<SerialNumber> built = buildIntakeSerials({u"S1"_s, u"S2"_s}, at, u"phone"_s, u"shop1"_s);
    ASSERT_EQ(built.size(), 2);
    // Fields not set here keep their defaults, and the comparison below takes in the whole record,
    // so an intake that filled one more compared field would fail.
    SerialNumber expected;
    expected.shopId = u"shop1"_s;
    expected.productId = u"phone"_s;
    expected.serialNumber = u"S2"_s;
    expected.purchaseDate = at;
    expected.createdAt = at;
    expected.updatedAt = at;
    EXPECT_EQ(built[1], expected);
    EXPECT_EQ(built[0].serialNumber, u"S1"_s);
    EXPECT_TRUE(buildIntakeSerials({}, at, u"phone"_s, u"shop1"_s).isEmpty());
}

TEST(SerialTrackingRulesTest, ALineIsCompleteWhenItCarriesAtLeastItsQuantity)
{
    // The order is required, entered, expected: three serials for two units pass, two for three do
    // not.
    const std::tuple<int, int, bool> cases[] = {{2, 3, true}, {0, 0, true}, {3, 2, false}, {3, 3, true}, {1, 0, false}};
    for (const auto &[required, entered, expected] : cases)
        EXPECT_EQ(serialsComplete(required, entered), expected) << required << " " << entered;
}

TEST(SerialTrackingRulesTest, AWarrantyOfNoMonthsLeavesTheVeryListAndOtherwiseSetsEveryUnitsMonths)
{
    SerialNumber a;
    a.serialNumber = u"A"_s;
    a.warrantyMonths = 6;
    SerialNumber b;
    b.serialNumber = u"B"_s;
    const QList<SerialNumber> given{a, b};
    for (std::optional<int> none : {std::optional<int>(), std::optional<int>(0), std::optional<int>(-3)}) {
        const QList<SerialNumber> same = applyWarrantyToSerials(given, none);
        // isSharedWith holds only while both lists point at the same data; an equal copy would not
        // pass.
        EXPECT_TRUE(same.isSharedWith(given));
    }
    const QList<SerialNumber> twelve = applyWarrantyToSerials(given, 12);
    ASSERT_EQ(twelve.size(), 2);
    EXPECT_EQ(twelve[0].warrantyMonths, 12);
    EXPECT_EQ(twelve[1].warrantyMonths, 12);
    EXPECT_EQ(twelve[1].serialNumber, u"B"_s);
    // Setting 12 months must detach from the shared list, so the caller's first record still says
    // 6.
    EXPECT_EQ(given[0].warrantyMonths, 6);
}

TEST(SerialTrackingRulesTest, TheSaleStartsWithTheProductsDefaultOnlyWhenTheSelectorOffersIt)
{
    // Only 3, 6, 12 and 24 come through. A default of 18 or 1 gives none and is not rounded to a
    // neighbour.
    const std::pair<std::optional<int>, std::optional<int>> cases[] = {
        {3, 3}, {6, 6}, {12, 12}, {24, 24}, {18, std::nullopt}, {1, std::nullopt}, {0, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[defaultMonths, expected] : cases) {
        Product p;
        p.defaultWarrantyMonths = defaultMonths;
        EXPECT_EQ(initialSaleWarranty(p), expected) << defaultMonths.value_or(-1);
    }
}

} // namespace
} // namespace norvale::test
