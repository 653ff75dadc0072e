/*
 * Checks the loyalty domain types as plain values, with no backend or screen involved. Documents
 * go in as variant maps through fromFirestore, are compared field by field as structs, and go back
 * out through toFirestore; the functions of loyalty_transaction are checked on the maps they
 * return. A fake clock supplies the time wherever a document leaves one out. The tests share no
 * state, and tables of cases hold the boundaries at which a result changes.
 */
#include "features/loyalty/domain/loyalty_account.h"
#include "features/loyalty/domain/loyalty_program.h"
#include "features/loyalty/domain/loyalty_transaction.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Sets only the name and threshold; multiplier, discount and benefits keep the defaults of
// LoyaltyTier.
LoyaltyTier tier(const QString &name, int minPoints)
{
    LoyaltyTier t;
    t.name = name;
    t.minPoints = minPoints;
    return t;
}

TEST(LoyaltyProgramTest, TierForPointsTakesTheHighestThresholdReached)
{
    LoyaltyProgram program;
    // Stored out of order, with two tiers at 500: the first stored of them wins.
    program.tiers = {tier(u"gold"_s, 1000), tier(u"base"_s, 0), tier(u"silver"_s, 500), tier(u"silver-b"_s, 500)};
    struct Case {
        int points;
        std::optional<QString> tier;
    };
    // The pairs 499/500 and 999/1000 stand on both sides of a threshold, which is inclusive: 500
    // is already silver. -1 lies below even the base tier at 0, so no tier is found.
    const Case cases[] = {{0, u"base"_s}, {499, u"base"_s}, {500, u"silver"_s}, {999, u"silver"_s},
                          {1000, u"gold"_s}, {5000, u"gold"_s}, {-1, std::nullopt}};
    for (const Case &c : cases) {
        const std::optional<LoyaltyTier> found = program.getTierForPoints(c.points);
        SCOPED_TRACE(c.points);
        // Has to stop the case on a mismatch, because the expected name is dereferenced below
        // whenever a tier was found.
        ASSERT_EQ(found.has_value(), c.tier.has_value());
        if (found) {
            EXPECT_EQ(found->name, *c.tier);
        }
    }

    // Without a tier at 0 there is no fallback to the lowest one: 499 points give no tier, and an
    // empty tier list gives none however many points there are.
    LoyaltyProgram noBase;
    noBase.tiers = {tier(u"silver"_s, 500), tier(u"gold"_s, 1000)};
    EXPECT_FALSE(noBase.getTierForPoints(499));
    EXPECT_EQ(noBase.getTierForPoints(500)->name, u"silver"_s);
    EXPECT_FALSE(LoyaltyProgram().getTierForPoints(1000000));
}

TEST(LoyaltyProgramTest, ReadersTruncateNumbersAndRefuseOtherTypes)
{
    FakeClock clock(Timestamp::fromMillis(1'700'000'000'000));
    const LoyaltyProgram program = LoyaltyProgram::fromFirestore(
        u"loyalty_program"_s,
        {{u"shopId"_s, u"s1"_s}, {u"minPointsToRedeem"_s, 50.0}, {u"maxPointsPerTransaction"_s, 7.9},
         {u"pointsPerDinar"_s, 2}, {u"tiers"_s, QVariantList{QVariantMap{{u"name"_s, u"t"_s}, {u"minPoints"_s, 10.6}}}}},
        clock);
    // Whole-number fields drop the fraction toward zero instead of rounding: 7.9 becomes 7, 10.6
    // becomes 10, and below -3.7 becomes -3, not -4. In the other direction, an integer 2 is
    // accepted for the floating-point rate.
    EXPECT_EQ(program.minPointsToRedeem, 50);
    EXPECT_EQ(program.maxPointsPerTransaction, 7);
    EXPECT_DOUBLE_EQ(program.pointsPerDinar, 2.0);
    EXPECT_EQ(program.tiers.value(0).minPoints, 10);
    // Absent keys take their defaults.
    EXPECT_EQ(program.name, u"برنامج الولاء"_s);
    EXPECT_TRUE(program.isActive);
    EXPECT_DOUBLE_EQ(program.dinarPerPoint, 100.0);
    // The document has no createdAt, so the reader asks the clock, while a missing updatedAt stays
    // empty.
    EXPECT_EQ(program.createdAt, clock.now());
    EXPECT_FALSE(program.updatedAt);

    const LoyaltyAccount account = LoyaltyAccount::fromFirestore(
        u"a1"_s, {{u"currentPoints"_s, 12.9}, {u"lifetimePoints"_s, 40}, {u"redeemedPoints"_s, -3.7},
                  {u"clientName"_s, u"Ali"_s}, {u"clientId"_s, u"c1"_s}},
        clock);
    EXPECT_EQ(account.accountId, u"a1"_s);
    EXPECT_EQ(account.currentPoints, 12);
    EXPECT_EQ(account.lifetimePoints, 40);
    EXPECT_EQ(account.redeemedPoints, -3);
    EXPECT_EQ(account.clientName, u"Ali"_s);

    // One key of the wrong type fails the whole document.
    const std::pair<const char *, QVariantMap> badAccounts[] = {
        {"text points", {{u"currentPoints"_s, u"12"_s}}},
        {"bool points", {{u"lifetimePoints"_s, true}}},
        {"number shop", {{u"shopId"_s, 5}}},
        {"number client", {{u"clientId"_s, 5}}},
        {"list tier", {{u"currentTier"_s, QVariantList{}}}},
        {"text activity", {{u"lastActivityAt"_s, u"yesterday"_s}}},
    };
    // Each map holds a single key, so the error can come only from that one. QVariant itself would
    // convert the text "12" or true to an integer; the reader must refuse them all the same.
    for (const auto &[label, data] : badAccounts)
        EXPECT_THROW(LoyaltyAccount::fromFirestore(u"a"_s, data, clock), FormatError) << label;
    // The check reaches into nested values too: one tier that is not a map, or one threshold given
    // as text, rejects the whole program.
    const std::pair<const char *, QVariantMap> badPrograms[] = {
        {"text active", {{u"isActive"_s, u"true"_s}}},
        {"text rate", {{u"pointsPerDinar"_s, u"1"_s}}},
        {"map tiers", {{u"tiers"_s, QVariantMap{}}}},
        {"text tier", {{u"tiers"_s, QVariantList{u"gold"_s}}}},
        {"text tier threshold", {{u"tiers"_s, QVariantList{QVariantMap{{u"minPoints"_s, u"5"_s}}}}}},
    };
    for (const auto &[label, data] : badPrograms)
        EXPECT_THROW(LoyaltyProgram::fromFirestore(u"loyalty_program"_s, data, clock), FormatError) << label;
}

TEST(LoyaltyProgramTest, StoredFormReadsBackTheSameProgram)
{
    LoyaltyProgram program;
    program.shopId = u"s1"_s;
    program.name = u"نقاطي"_s;
    program.isActive = false;
    program.pointsPerDinar = 2.5;
    program.dinarPerPoint = 50;
    program.minPointsToRedeem = 20;
    program.maxPointsPerTransaction = 300;
    LoyaltyTier gold = tier(u"gold"_s, 1000);
    gold.multiplier = 1.5;
    gold.discountPercent = 5;
    gold.benefits = u"delivery"_s;
    program.tiers = {gold, tier(u"base"_s, 0)};
    program.createdAt = Timestamp::fromMillis(1'600'000'000'000);
    program.updatedAt = Timestamp::fromMillis(1'650'000'000'000);

    const QVariantMap stored = program.toFirestore();
    // The id is not part of the stored fields; it is handed to fromFirestore separately.
    EXPECT_FALSE(stored.contains(u"id"_s));
    const LoyaltyProgram read = LoyaltyProgram::fromFirestore(u"loyalty_program"_s, stored);
    // Comparing the two maps catches a value the reader loses or alters, but a key that
    // toFirestore leaves out would be absent from both. The direct comparisons below cover that
    // for the tiers, their order included, the maximum and the active flag.
    EXPECT_EQ(read.toFirestore(), stored);
    EXPECT_EQ(read.tiers, program.tiers);
    EXPECT_EQ(read.maxPointsPerTransaction, 300);
    EXPECT_FALSE(read.isActive);
}

TEST(LoyaltyProgramTest, SaleEarnsPointsPerThousandDinars)
{
    struct Case {
        double total;
        double rate;
        int points;
    };
    // The points are total / 1000 * rate with the fraction dropped: 2500 at 1.5 comes to 3.75 and
    // earns 3. A negative total or rate earns 0, never negative points.
    const Case cases[] = {
        {999, 1, 0},    {1000, 1, 1},   {25000, 1, 25},  {2500, 1.5, 3}, {10000, 0.3, 3},
        {3000, 0.7, 2}, {0, 5, 0},      {-5000, 1, 0},   {5000, -2, 0},  {1e6, 2, 2000},
    };
    for (const Case &c : cases) {
        LoyaltyProgram program;
        program.pointsPerDinar = c.rate;
        EXPECT_EQ(program.pointsForSale(c.total), c.points) << c.total << " at " << c.rate;
    }
    // At the defaults a sale's points are worth a tenth of its total, never a hundred times it.
    LoyaltyProgram defaults;
    // 250000 earns 250 points, and at 100 dinars a point they are worth 25000.
    const double total = 250000;
    EXPECT_DOUBLE_EQ(defaults.valueOfPoints(defaults.pointsForSale(total)), total / 10);
}

TEST(LoyaltyTransactionTest, DocumentsCarryTheirTypeSignAndDescription)
{
    const QVariantMap earned = loyalty_transaction::earned(u"a1"_s, u"s1"_s, 25, u"sale9"_s);
    EXPECT_EQ(earned.value(u"type"_s), u"earned"_s);
    EXPECT_EQ(earned.value(u"points"_s).toInt(), 25);
    EXPECT_EQ(earned.value(u"saleId"_s), u"sale9"_s);
    EXPECT_EQ(earned.value(u"description"_s), u"نقاط مكتسبة من فاتورة"_s);
    // A sale id is optional; without one the value reads as null.
    EXPECT_TRUE(loyalty_transaction::earned(u"a1"_s, u"s1"_s, 1, std::nullopt).value(u"saleId"_s).isNull());

    const QVariantMap redeemed = loyalty_transaction::redeemed(u"a1"_s, u"s1"_s, 100, 10000);
    EXPECT_EQ(redeemed.value(u"type"_s), u"redeemed"_s);
    // The caller passes a positive count and the document stores it negated, so earned and
    // redeemed points differ in sign as well as in type.
    EXPECT_EQ(redeemed.value(u"points"_s).toInt(), -100);
    EXPECT_TRUE(redeemed.value(u"saleId"_s).isNull());
    // The amount is written with one decimal and no thousands separator, the point count as a
    // plain integer.
    EXPECT_EQ(redeemed.value(u"description"_s), u"استبدال 100 نقطة بقيمة 10000.0 د.ع"_s);
    EXPECT_EQ(loyalty_transaction::redeemedDescription(3, 37.5), u"استبدال 3 نقطة بقيمة 37.5 د.ع"_s);
}

} // namespace
} // namespace norvale
