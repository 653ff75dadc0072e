// The checkout's promo code on the embedded backend: a till that has never seen the shop's
// discounts asks the cloud for them.

#include "features/pos/checkout_till.h"
#include "features/pos/pos_fixtures.h"
#include "features/discounts/data/discount_local_records.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace norvale::test {
namespace {

using Kind = DiscountType;

// Each row is one attempt: `shop` fills the stored discounts, `cart` rings the goods, then `typed`
// is entered. A row sets either `appliedId` or `error` and leaves the other empty, and the body
// picks its branch of checks by `appliedId`.
struct PromoCase {
    const char *name;
    std::function<void(CheckoutTill &)> shop;  // the stored discounts
    std::function<void(CheckoutTill &)> cart;
    QString typed;
    // The stored discount that ends on the cart, or the message under the field.
    std::optional<QString> appliedId;
    std::optional<QString> error;
    // The total after the attempt. For a refused code it is the total the cart already had, so a
    // row that holds a cart discount beforehand counts it here: 110000 less 20000 gives 90000.
    double grandTotalIqd;
    // Takes effect after the shop, the cart and the opening, so it is the lookup that meets the
    // lost connection. The default lets the other rows leave it out.
    bool offline = false;
};

// The cart shared by the rows that need no special one. Their totals start from it: 10 percent off
// leaves 81000, 3000 off leaves 87000.
void ninety(CheckoutTill &t) { t.ring(u"p1"_s, 90000); }

const PromoCase kPromoCases[] = {
    {"capitals and blanks around the code",
     [](CheckoutTill &t) { t.putDiscount(CheckoutTill::stored(u"eid"_s, Kind::percentage, 10, u"eid25"_s)); }, ninety,
     u"  EID25 "_s, u"eid"_s, std::nullopt, 81000},
    {"the first valid of two equal codes, the newer one switched off",
     [](CheckoutTill &t) {
         // The greater last argument makes this the newer of the two. Switched off, it has to be
         // passed over without ending the search, so 3000 comes off and not 5000.
         Discount off = CheckoutTill::stored(u"new"_s, Kind::fixedAmount, 5000, u"SAVE"_s, 1'765'000'900);
         off.isActive = false;
         t.putDiscount(off);
         // Stored in small letters while its rival is in capitals. The two count as equal codes
         // only because letter case is ignored.
         t.putDiscount(CheckoutTill::stored(u"old"_s, Kind::fixedAmount, 3000, u"save"_s, 1'765'000'000));
     },
     ninety, u"save"_s, u"old"_s, std::nullopt, 87000},
    {"of two valid equal codes the first in the list, the newest",
     [](CheckoutTill &t) {
         // Both codes are valid here, so the order of the list alone decides: the newer takes 5000
         // and leaves 85000. Picking the older would leave 87000.
         t.putDiscount(CheckoutTill::stored(u"new"_s, Kind::fixedAmount, 5000, u"SAVE"_s, 1'765'000'900));
         t.putDiscount(CheckoutTill::stored(u"old"_s, Kind::fixedAmount, 3000, u"SAVE"_s, 1'765'000'000));
     },
     ninety, u"SAVE"_s, u"new"_s, std::nullopt, 85000},
    {"a minimum purchase of 100000 on 90000 refused",
     [](CheckoutTill &t) {
         Discount big = CheckoutTill::stored(u"big"_s, Kind::fixedAmount, 10000, u"BIG"_s);
         big.minimumPurchase = 100000;
         t.putDiscount(big);
     },
     ninety, u"BIG"_s, std::nullopt, CheckoutPromo::kNoSuchCode, 90000},
    {"the minimum is measured after the cart discount already held",
     [](CheckoutTill &t) {
         Discount big = CheckoutTill::stored(u"big"_s, Kind::fixedAmount, 1000, u"BIG"_s);
         // The goods alone, 110000, would meet this minimum. After the 20000 already held, 90000
         // is left, and that is the figure that fails.
         big.minimumPurchase = 100000;
         t.putDiscount(big);
     },
     [](CheckoutTill &t) {
         t.ring(u"p1"_s, 110000);
         // Held before the checkout opens, so it is part of `before` in the test body. The refusal
         // must leave this very discount in place.
         t.cart->applyCartDiscount(Discount::fixedAmount(true, u"يدوي"_s, std::nullopt, t.shopId, 20000, t.clock));
     },
     u"BIG"_s, std::nullopt, CheckoutPromo::kNoSuchCode, 90000},
    {"an expired code refused",
     [](CheckoutTill &t) {
         Discount old = CheckoutTill::stored(u"old"_s, Kind::percentage, 10, u"OLD"_s);
         // Far earlier than the 1'765'000'000 the dated rows of this table use, and the only
         // reason for the refusal, since the code itself matches.
         old.expiresAt = Timestamp(1'000'000'000, 0);
         t.putDiscount(old);
     },
     ninety, u"OLD"_s, std::nullopt, CheckoutPromo::kNoSuchCode, 90000},
    {"a code nobody stored refused",
     [](CheckoutTill &t) { t.putDiscount(CheckoutTill::stored(u"eid"_s, Kind::percentage, 10, u"EID25"_s)); }, ninety,
     u"EID"_s, std::nullopt, CheckoutPromo::kNoSuchCode, 90000},
    {"a percentage capped by its maximum",
     [](CheckoutTill &t) {
         Discount capped = CheckoutTill::stored(u"cap"_s, Kind::percentage, 20, u"CAP"_s);
         // 20 percent of 80000 would be 16000. The cap brings it down to 10000, which leaves
         // 70000.
         capped.maximumDiscountValue = 10000;
         t.putDiscount(capped);
     },
     [](CheckoutTill &t) { t.ring(u"p1"_s, 80000); }, u"CAP"_s, u"cap"_s, std::nullopt, 70000},
    {"a discount stored for a line goes on the whole cart",
     [](CheckoutTill &t) {
         Discount line = CheckoutTill::stored(u"line"_s, Kind::fixedAmount, 4000, u"LINE"_s);
         // The flag does not keep the code from being used at checkout: 4000 comes off the sum of
         // both lines, 90000, and the discount is held as the cart's.
         line.isCartLevel = false;
         t.putDiscount(line);
     },
     [](CheckoutTill &t) {
         t.ring(u"p1"_s, 30000);
         t.ring(u"p2"_s, 60000);
     },
     u"LINE"_s, u"line"_s, std::nullopt, 86000},
    {"a failed read of a till that holds no discounts",
     [](CheckoutTill &t) { t.putDiscount(CheckoutTill::stored(u"eid"_s, Kind::percentage, 10, u"EID25"_s)); }, ninety,
     u"EID25"_s, std::nullopt, CheckoutPromo::kLookupFailed, 90000, true},
};

class CheckoutPromoCases : public ::testing::TestWithParam<PromoCase> {};

// Runs one row from seeding to result on a till of its own, so rows cannot affect one another. An
// applied code must change the cart, the promo state and the signal together; a refused one must
// change none but the message.
TEST_P(CheckoutPromoCases, TheCodeTypedPutsTheStoredDiscountOnTheCartOrSaysWhyNot)
{
    const PromoCase &c = GetParam();
    CheckoutTill t;
    c.shop(t);
    c.cart(t);
    t.open();
    // Copied after the cart is rung and the till opened, so it includes a discount given by hand
    // and does not follow later changes of the state.
    const std::optional<Discount> before = t.cart->state().cartDiscount;
    if (c.offline)
        t.till->machine.setOnline(false);
    // Created only now, so signals from seeding and opening are not counted.
    QSignalSpy announced(t.promo.get(), &CheckoutPromo::cartDiscountChanged);

    t.run(t.promo->_applyPromoCode(c.typed));

    const CheckoutPromoState &state = t.promo->state();
    EXPECT_FALSE(state.isApplying);
    EXPECT_EQ(state.promoError, c.error);
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), c.grandTotalIqd);
    if (c.appliedId) {
        // Stops the case here when there is no discount, because the next line reads through the
        // optional.
        ASSERT_TRUE(t.cart->state().cartDiscount);
        EXPECT_EQ(t.cart->state().cartDiscount->id, *c.appliedId);
        EXPECT_TRUE(state.promoApplied);
        EXPECT_EQ(state.appliedPromoLabel, u"عرض "_s + *c.appliedId);
        EXPECT_EQ(announced.size(), 1);
    } else {
        EXPECT_EQ(t.cart->state().cartDiscount, before);
        EXPECT_FALSE(state.promoApplied);
        EXPECT_FALSE(state.appliedPromoLabel);
        EXPECT_TRUE(announced.isEmpty());
    }
}

// A row added to the table becomes a test without further work.
INSTANTIATE_TEST_SUITE_P(CheckoutPromoTest, CheckoutPromoCases, ::testing::ValuesIn(kPromoCases), caseName<PromoCase>);

TEST(CheckoutPromoTest, AnAppliedCodeReplacesAHeldRedemptionAndItsRemovalClearsTheCartDiscount)
{
    CheckoutTill t;
    t.putDiscount(CheckoutTill::stored(u"eid"_s, Kind::fixedAmount, 5000, u"EID"_s));
    t.ring(u"p1"_s, 50000);
    t.open();
    // Put on after opening, so the code meets a cart whose single discount place is already taken
    // by the redemption.
    t.cart->applyLoyaltyRedemption(LoyaltyRedemption{u"acc1"_s, u"c1"_s, 100, 10000}, CheckoutTill::kShop);

    t.run(t.promo->_applyPromoCode(u"eid"_s));
    ASSERT_TRUE(t.promo->state().promoApplied);
    // The points the redemption held stay with the client: no sale will take them now.
    EXPECT_FALSE(t.cart->state().loyaltyRedemption);
    // Only the code's 5000 comes off. Had the redemption's 10000 stayed as well, the total would
    // be 35000.
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), 45000);

    QSignalSpy announced(t.promo.get(), &CheckoutPromo::cartDiscountChanged);
    t.promo->_removePromoCode();
    EXPECT_FALSE(t.cart->state().cartDiscount);
    // Back to the full price: taking the code away does not bring the earlier redemption back,
    // which would give 40000.
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), 50000);
    EXPECT_FALSE(t.promo->state().promoApplied);
    EXPECT_FALSE(t.promo->state().appliedPromoLabel);
    EXPECT_EQ(announced.size(), 1);

    // A refused code after a refusal keeps its message; a good code then clears it.
    t.run(t.promo->_applyPromoCode(u"nope"_s));
    EXPECT_EQ(t.promo->state().promoError, CheckoutPromo::kNoSuchCode);
    t.run(t.promo->_applyPromoCode(u"EID"_s));
    EXPECT_FALSE(t.promo->state().promoError);
    EXPECT_TRUE(t.promo->state().promoApplied);
}

// Both attempts must end before the state changes at all, so not even the applying flag may
// flicker. One spy watches the two of them.
TEST(CheckoutPromoTest, AnEmptyCodeOrNoShopLooksNothingUp)
{
    CheckoutTill t;
    t.putDiscount(CheckoutTill::stored(u"eid"_s, Kind::fixedAmount, 5000, u"EID"_s));
    t.ring(u"p1"_s, 50000);
    t.open();
    QSignalSpy changed(t.promo.get(), &CheckoutPromo::stateChanged);
    t.run(t.promo->_applyPromoCode(u"   "_s));
    // The next code is a valid one, so the missing shop is all that can stop it.
    t.shopId.clear();
    t.run(t.promo->_applyPromoCode(u"EID"_s));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(t.cart->state().cartDiscount);
    // Nothing was fetched and kept for later either.
    EXPECT_TRUE(DiscountLocalRecords(*t.till->machine.local).getAllDiscounts(CheckoutTill::kShop).isEmpty());
}

} // namespace
} // namespace norvale::test
