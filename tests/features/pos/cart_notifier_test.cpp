/*
 * Drives the cart through its public calls and checks the lines, message and totals that come out,
 * with the local store, the cloud and the provider scope left null. The pricing, stock and
 * discount rules sit in one table: each row holds a function that acts on a fresh Till and the
 * state expected afterwards, and one parameterized test runs the rows. The tests after the table
 * cover what a row has no place for, such as published signals, serial numbers, sound cues,
 * copyWith and the tie between a loyalty redemption and its discount. Dinars and dollars are
 * expected in separate totals.
 */
#include "features/pos/application/cart_notifier.h"

#include "features/clients/domain/client.h"
#include "features/pos/application/pos_sound_service.h"
#include "features/pos/application/selected_client.h"
#include "pos_fixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cctype>
#include <functional>

namespace norvale::test {
namespace {

// Start of the message for short stock. A row appends the quantity that is available, so a stock
// of 2 ends in "2".
const QString kShort = u"المخزون غير كافٍ. المتوفر: "_s;

// The clock and the client are declared before the cart because the cart is built from them, and
// being last it is also destroyed first.
struct Till {
    FakeClock clock{kPosNow};
    std::shared_ptr<SelectedClient> client = std::make_shared<SelectedClient>();
    CartNotifier cart{CartNotifier::Services{client, nullptr, nullptr, nullptr, &clock}};

    // The id stays c1 whatever the type, so picking again changes the client's type but not who
    // the client is. The loyalty cases rely on that.
    void pick(ClientType type)
    {
        Client c(u"u1"_s, u"زبون"_s, clock);
        c.id = u"c1"_s;
        c.clientType = type;
        client->set(c);
    }
};

// What a case expects of one line.
struct LineSeen {
    QString productId;
    // nullopt means a line without a variant, not a line with just any variant.
    std::optional<QString> variantId;
    QString tier;
    QString currency;
    double quantity;
};

// Rows fill this by position with nine bare numbers, so the order of the fields matters. The
// subtotals are what is left after line discounts, and the grand totals also take off the cart
// discount. totalDiscount counts line discounts only: 2000 off a 20000 cart appears as 0 there and
// as 2000 in cartLevelDiscountIqd.
struct Totals {
    double rawSubtotalIqd, subtotalIqd, subtotalUsd, totalDiscountIqd, totalDiscountUsd;
    double cartLevelDiscountIqd, cartLevelDiscountUsd, grandTotalIqd, grandTotalUsd;
};

// Takes the value first, unlike the factory it calls, which starts with the cart-level flag.
Discount percentOff(double value, bool cartLevel, const Clock &clock)
{
    return Discount::percentage(cartLevel, u"خصم"_s, std::nullopt, u"u1"_s, value, clock);
}

Discount amountOff(double value, bool cartLevel, const Clock &clock)
{
    return Discount::fixedAmount(cartLevel, u"خصم"_s, std::nullopt, u"u1"_s, value, clock);
}

// Costs 10000 with a stock of 10, so 15 % off is 1500 and leaves 8500. A missing reason and an
// empty one both lead to a label made from the percentage.
Product onSale(double percentage, std::optional<QString> reason)
{
    Product p = plainProduct(u"sale"_s, 10000, 10);
    p.isOnSale = true;
    p.discountPercentage = percentage;
    p.discountReason = std::move(reason);
    return p;
}

struct CartCase {
    const char *name;
    std::function<void(Till &)> ring;
    QList<LineSeen> lines;
    // Compared in every row, so nullopt here demands that no message is left standing.
    std::optional<QString> message;
    // Left out, the totals are not checked at all; the line discount below works the same way.
    std::optional<Totals> totals = std::nullopt;
    // The first line's discount: its label and value.
    std::optional<std::pair<QString, double>> lineDiscount = std::nullopt;
};

class CartNotifierCases : public ::testing::TestWithParam<CartCase> {};

// Every row gets its own Till, so no client, message or line carries over from one row to the
// next.
TEST_P(CartNotifierCases, RingsUpAsTheCounterExpects)
{
    const CartCase &c = GetParam();
    Till till;
    c.ring(till);
    const CartState &state = till.cart.state();
    // Fatal on purpose, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(state.items.size(), c.lines.size());
    for (qsizetype i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE(i);
        const CartItem &line = state.items[i];
        EXPECT_EQ(line.productId, c.lines[i].productId);
        EXPECT_EQ(line.variantId, c.lines[i].variantId);
        EXPECT_EQ(line.selectedPriceTier, c.lines[i].tier);
        EXPECT_EQ(line.selectedCurrency, c.lines[i].currency);
        EXPECT_DOUBLE_EQ(line.quantity, c.lines[i].quantity);
    }
    EXPECT_EQ(state.errorMessage, c.message);
    // Looks at the first line only, and such a discount must be a percentage that belongs to the
    // line, not to the cart.
    if (c.lineDiscount) {
        ASSERT_TRUE(state.items.first().appliedDiscount);
        const Discount &d = *state.items.first().appliedDiscount;
        EXPECT_EQ(d.label, c.lineDiscount->first);
        EXPECT_DOUBLE_EQ(d.value, c.lineDiscount->second);
        EXPECT_EQ(d.type, DiscountType::percentage);
        EXPECT_FALSE(d.isCartLevel);
    }
    if (c.totals) {
        const Totals &t = *c.totals;
        // Compared with a few units of rounding allowed, since results such as 1.8 and 16.2 have
        // no exact binary form.
        EXPECT_DOUBLE_EQ(state.rawSubtotalIqd(), t.rawSubtotalIqd);
        EXPECT_DOUBLE_EQ(state.subtotalIqd(), t.subtotalIqd);
        EXPECT_DOUBLE_EQ(state.subtotalUsd(), t.subtotalUsd);
        EXPECT_DOUBLE_EQ(state.totalDiscountIqd(), t.totalDiscountIqd);
        EXPECT_DOUBLE_EQ(state.totalDiscountUsd(), t.totalDiscountUsd);
        EXPECT_DOUBLE_EQ(state.cartLevelDiscountIqd(), t.cartLevelDiscountIqd);
        EXPECT_DOUBLE_EQ(state.cartLevelDiscountUsd(), t.cartLevelDiscountUsd);
        EXPECT_DOUBLE_EQ(state.grandTotalIqd(), t.grandTotalIqd);
        EXPECT_DOUBLE_EQ(state.grandTotalUsd(), t.grandTotalUsd);
    }
}

// Names at namespace scope can be used inside the rows' lambdas without a capture.
const QString R = u"retail"_s;
const QString IQD = u"IQD"_s;
const QString USD = u"USD"_s;

// Built during static initialization, which follows the order of definition within a file. The
// rows copy kShort, R, IQD and USD, so those must stay above the table.
const CartCase kCartCases[] = {

        CartCase{"stock of one added twice keeps one and says so",
                 [](Till &t) {
                     // The first add takes the only unit. The second would make 2 against a stock
                     // of 1, so the line stays at 1 and the message names 1.
                     const Product p = plainProduct(u"p1"_s, 1000, 1);
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, IQD, R);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}}, kShort + u"1"_s},
        CartCase{"no stock recorded is never short",
                 [](Till &t) {
                     // A stock of 0 is read as not recorded, not as sold out, so four adds give a
                     // quantity of 4.
                     const Product p = plainProduct(u"p0"_s, 1000, 0);
                     for (int i = 0; i < 4; ++i)
                         t.cart.addProduct(p, IQD, R);
                 },
                 {{u"p0"_s, std::nullopt, R, IQD, 4}}, std::nullopt},
        CartCase{"one product in two currencies and two tiers is three lines",
                 [](Till &t) {
                     const Product p = plainProduct(u"p1"_s, 1000, 0);
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     t.cart.addProduct(p, IQD, u"vip"_s);
                     // Joins the dollar line made by the second add, which goes to 2. Lines keep
                     // the order in which they were first added, so the vip line stays third.
                     t.cart.addProduct(p, USD, R);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}, {u"p1"_s, std::nullopt, R, USD, 2},
                  {u"p1"_s, std::nullopt, u"vip"_s, IQD, 1}},
                 std::nullopt},
        CartCase{"a product priced neither at the tier nor at retail is left out without a message",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 1000, 5);
                     // With only a vip price left, both the wholesale tier asked for and the
                     // retail price used as a fallback are missing.
                     p.pricesIqd = {{u"vip"_s, 800}};
                     t.cart.addProduct(p, IQD, u"wholesale"_s);
                 },
                 {}, std::nullopt},
        CartCase{"increment at the stock snapshot is refused, one below it clears the message",
                 [](Till &t) {
                     const Product p = plainProduct(u"p2"_s, 1000, 2);
                     t.cart.addProduct(p, IQD, R);
                     t.cart.incrementQuantity(u"p2"_s, R, IQD);
                     // The add gives 1 and the first increment 2, which is all the stock there is.
                     // This one is refused and leaves the message.
                     t.cart.incrementQuantity(u"p2"_s, R, IQD);
                 },
                 {{u"p2"_s, std::nullopt, R, IQD, 2}}, kShort + u"2"_s},
        CartCase{"a successful increment clears an earlier message",
                 [](Till &t) {
                     const Product one = plainProduct(u"p1"_s, 1000, 1);
                     t.cart.addProduct(one, IQD, R);
                     t.cart.addProduct(one, IQD, R);
                     t.cart.addProduct(plainProduct(u"p3"_s, 1000, 9), IQD, R);
                     // The message was about p1, yet a success on another product's line is enough
                     // for it to be gone.
                     t.cart.incrementQuantity(u"p3"_s, R, IQD);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}, {u"p3"_s, std::nullopt, R, IQD, 2}}, std::nullopt},
        CartCase{"a quantity above the snapshot takes the snapshot; 0 removes the line",
                 [](Till &t) {
                     t.cart.addProduct(plainProduct(u"p5"_s, 1000, 5), IQD, R);
                     t.cart.addProduct(plainProduct(u"p6"_s, 1000, 5), IQD, R);
                     // 7 is cut down to the stock of 5 and the message says so, instead of the
                     // call being refused outright.
                     t.cart.updateItemQuantity(u"p5"_s, R, IQD, std::nullopt, 7);
                     // The message about p5 is still expected after this removal, so removing a
                     // line doesn't clear it.
                     t.cart.updateItemQuantity(u"p6"_s, R, IQD, std::nullopt, 0);
                 },
                 {{u"p5"_s, std::nullopt, R, IQD, 5}}, kShort + u"5"_s},
        CartCase{"decrement never removes: 0.5 and 1 both become 1, 3 becomes 2",
                 [](Till &t) {
                     t.cart.addProduct(plainProduct(u"half"_s, 1000, 0), IQD, R);
                     // One less would be -0.5 here and 0 for the line at 1; both are held at 1, so
                     // decrementing 0.5 in fact raises it. Removing a line takes
                     // updateItemQuantity with 0 or removeItem.
                     t.cart.updateItemQuantity(u"half"_s, R, IQD, std::nullopt, 0.5);
                     t.cart.decrementQuantity(u"half"_s, R, IQD);
                     t.cart.addProduct(plainProduct(u"one"_s, 1000, 0), IQD, R);
                     t.cart.decrementQuantity(u"one"_s, R, IQD);
                     t.cart.addProduct(plainProduct(u"three"_s, 1000, 0), IQD, R);
                     t.cart.updateItemQuantity(u"three"_s, R, IQD, std::nullopt, 3);
                     t.cart.decrementQuantity(u"three"_s, R, IQD);
                 },
                 {{u"half"_s, std::nullopt, R, IQD, 1}, {u"one"_s, std::nullopt, R, IQD, 1},
                  {u"three"_s, std::nullopt, R, IQD, 2}},
                 std::nullopt},
        CartCase{"a vip client prices a variant at vip; dollars shown still make one dinar line",
                 [](Till &t) {
                     t.pick(ClientType::vip);
                     const Product shirt = plainProduct(u"shirt"_s, 12000, 0);
                     const ProductVariant large = variantOf(u"shirt"_s, u"L"_s);
                     // The currency passed in doesn't decide the currency of the line: both adds
                     // land on one dinar line. Two units come to 22000, so the vip price of the
                     // variant is 11000, not the product's 12000.
                     t.cart.addVariantProduct(shirt, large, USD);
                     t.cart.addVariantProduct(shirt, large, USD);
                 },
                 {{u"shirt"_s, u"L"_s, u"vip"_s, IQD, 2}}, std::nullopt,
                 Totals{22000, 22000, 0, 0, 0, 0, 0, 22000, 0}},
        CartCase{"a wholesale client prices a bundle at its fixed price; an override wins over the client",
                 [](Till &t) {
                     t.pick(ClientType::wholesale);
                     // Two bundles at their fixed 4000 make 8000, and the shirt at the retail tier
                     // given explicitly adds 12000, for 20000 in all. The bundle line still
                     // records the client's wholesale tier.
                     t.cart.addCompositeDirectly(bundle(u"b1"_s, 4000));
                     t.cart.addCompositeDirectly(bundle(u"b1"_s, 4000));
                     t.cart.addVariantProduct(plainProduct(u"shirt"_s, 12000, 0), variantOf(u"shirt"_s, u"M"_s), IQD,
                                              u"retail"_s);
                 },
                 {{u"b1"_s, std::nullopt, u"wholesale"_s, IQD, 2}, {u"shirt"_s, u"M"_s, R, IQD, 1}}, std::nullopt,
                 Totals{20000, 20000, 0, 0, 0, 0, 0, 20000, 0}},
        CartCase{"a normal client gets retail",
                 [](Till &t) {
                     // A normal client maps to the retail tier, the same one used when no client
                     // is chosen.
                     t.pick(ClientType::normal);
                     t.cart.addCompositeDirectly(bundle(u"b1"_s, 4000));
                 },
                 {{u"b1"_s, std::nullopt, R, IQD, 1}}, std::nullopt},
        CartCase{"on sale at 15 % without a reason is labelled with the percentage",
                 [](Till &t) { t.cart.addProduct(onSale(15, std::nullopt), IQD, R); },
                 {{u"sale"_s, std::nullopt, R, IQD, 1}}, std::nullopt,
                 Totals{10000, 8500, 0, 1500, 0, 0, 0, 8500, 0}, std::pair{u"خصم 15%"_s, 15.0}},
        CartCase{"on sale with a reason is labelled with the reason",
                 [](Till &t) { t.cart.addProduct(onSale(15, u"عرض العيد"_s), IQD, R); },
                 {{u"sale"_s, std::nullopt, R, IQD, 1}}, std::nullopt, std::nullopt,
                 std::pair{u"عرض العيد"_s, 15.0}},
        CartCase{"on sale at 12.6 % shows 13 and keeps 12.6",
                 [](Till &t) { t.cart.addProduct(onSale(12.6, u""_s), IQD, R); },
                 {{u"sale"_s, std::nullopt, R, IQD, 1}}, std::nullopt, std::nullopt, std::pair{u"خصم 13%"_s, 12.6}},
        CartCase{"a discount for the online store only stays off the till",
                 [](Till &t) {
                     Product p = onSale(15, std::nullopt);
                     // The product is on sale at 15 %, but with this flag the till charges the
                     // full 10000 and records no line discount.
                     p.onlineOnlyDiscount = true;
                     t.cart.addProduct(p, IQD, R);
                 },
                 {{u"sale"_s, std::nullopt, R, IQD, 1}}, std::nullopt, Totals{10000, 10000, 0, 0, 0, 0, 0, 10000, 0}},
        CartCase{"a line discount reaches every variant line of the product at that tier and currency",
                 [](Till &t) {
                     const Product shirt = plainProduct(u"shirt"_s, 12000, 0);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"M"_s), IQD);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"L"_s), IQD);
                     // Without a variant id the discount goes to both lines: 2 x 1000 off 24000
                     // leaves 22000.
                     t.cart.applyDiscount(u"shirt"_s, R, IQD, amountOff(1000, false, t.clock));
                 },
                 {{u"shirt"_s, u"M"_s, R, IQD, 1}, {u"shirt"_s, u"L"_s, R, IQD, 1}}, std::nullopt,
                 Totals{24000, 22000, 0, 2000, 0, 0, 0, 22000, 0}},
        CartCase{"a line discount given with its variant id stays on that variant's line",
                 [](Till &t) {
                     const Product shirt = plainProduct(u"shirt"_s, 12000, 0);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"M"_s), IQD);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"L"_s), IQD);
                     // The overload with the variant id before the discount touches the L line
                     // alone, so 24000 drops by 1000 only once.
                     t.cart.applyDiscount(u"shirt"_s, R, IQD, u"L"_s, amountOff(1000, false, t.clock));
                 },
                 {{u"shirt"_s, u"M"_s, R, IQD, 1}, {u"shirt"_s, u"L"_s, R, IQD, 1}}, std::nullopt,
                 Totals{24000, 23000, 0, 1000, 0, 0, 0, 23000, 0}},
        CartCase{"removing one variant line's discount leaves its sibling's",
                 [](Till &t) {
                     const Product shirt = plainProduct(u"shirt"_s, 12000, 0);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"M"_s), IQD);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"L"_s), IQD);
                     t.cart.applyDiscount(u"shirt"_s, R, IQD, amountOff(1000, false, t.clock));
                     // Applying without a variant reached both lines, but removing is exact: this
                     // call clears M only, and the one below, without a variant, matches neither.
                     // The 1000 on L remains, hence 23000.
                     t.cart.removeDiscount(u"shirt"_s, R, IQD, u"M"_s);
                     // No line of the shirt without a variant: nothing changes.
                     t.cart.removeDiscount(u"shirt"_s, R, IQD, std::nullopt);
                 },
                 {{u"shirt"_s, u"M"_s, R, IQD, 1}, {u"shirt"_s, u"L"_s, R, IQD, 1}}, std::nullopt,
                 Totals{24000, 23000, 0, 1000, 0, 0, 0, 23000, 0}},
        CartCase{"dinar and dollar lines with line discounts and a 10 % cart discount stay apart",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 10000, 0);
                     p.pricesUsd = {{u"retail"_s, 20}};
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     t.cart.applyDiscount(u"p1"_s, R, IQD, amountOff(1000, false, t.clock));
                     t.cart.applyDiscount(u"p1"_s, R, USD, percentOff(10, false, t.clock));
                     // The cart percentage is taken after the line discounts, in each currency by
                     // itself. Dinars go 10000 - 1000 = 9000, then 900 off gives 8100; dollars go
                     // 20 - 2 = 18, then 1.8 off gives 16.2.
                     t.cart.applyCartDiscount(percentOff(10, true, t.clock));
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}, {u"p1"_s, std::nullopt, R, USD, 1}}, std::nullopt,
                 Totals{10000, 9000, 18, 1000, 2, 900, 1.8, 8100, 16.2}},
        CartCase{"10 % off 20000 dinars and 50 dollars",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 10000, 0);
                     p.pricesUsd = {{u"retail"_s, 50}};
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     // A percentage without a cap applies to both currencies: 2000 of 20000 dinars
                     // and 5 of 50 dollars.
                     t.cart.applyCartDiscount(percentOff(10, true, t.clock));
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 2}, {u"p1"_s, std::nullopt, R, USD, 1}}, std::nullopt,
                 Totals{20000, 20000, 50, 0, 0, 2000, 5, 18000, 45}},
        CartCase{"a stored 150 % cart discount takes the whole cart, never more",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 20000, 0);
                     p.pricesUsd = {{u"retail"_s, 50}};
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     Discount stored = percentOff(10, true, t.clock);
                     // Built with an ordinary value and then overwritten, to act as a stored
                     // record holding an odd one. The cart treats anything above 100 % as 100 %,
                     // so both totals end at 0 and not below.
                     stored.value = 150;
                     t.cart.applyCartDiscount(stored);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}, {u"p1"_s, std::nullopt, R, USD, 1}}, std::nullopt,
                 Totals{20000, 20000, 50, 0, 0, 20000, 50, 0, 0}},
        CartCase{"a stored -20 % cart discount charges nothing extra",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 20000, 0);
                     p.pricesUsd = {{u"retail"_s, 50}};
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     Discount stored = percentOff(10, true, t.clock);
                     // Taken literally this would add 4000 dinars and 10 dollars. A negative
                     // percentage counts as no discount, so the totals stay at 20000 and 50.
                     stored.value = -20;
                     t.cart.applyCartDiscount(stored);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}, {u"p1"_s, std::nullopt, R, USD, 1}}, std::nullopt,
                 Totals{20000, 20000, 50, 0, 0, 0, 0, 20000, 50}},
        CartCase{"a stored fixed -5000 off the cart charges nothing extra",
                 [](Till &t) {
                     t.cart.addProduct(plainProduct(u"p1"_s, 20000, 0), IQD, R);
                     Discount stored = amountOff(1000, true, t.clock);
                     // The same rule for a fixed amount: the total stays at 20000 instead of
                     // growing to 25000.
                     stored.value = -5000;
                     t.cart.applyCartDiscount(stored);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}}, std::nullopt, Totals{20000, 20000, 0, 0, 0, 0, 0, 20000, 0}},
        CartCase{"a fixed 5000 off 3000 dinars takes 3000 and leaves the dollars alone",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 3000, 0);
                     p.pricesUsd = {{u"retail"_s, 50}};
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     // A fixed cart discount is an amount in dinars. It stops at the dinar
                     // subtotal of 3000, and the 2000 left over is not carried over to the dollar
                     // lines.
                     t.cart.applyCartDiscount(amountOff(5000, true, t.clock));
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}, {u"p1"_s, std::nullopt, R, USD, 1}}, std::nullopt,
                 Totals{3000, 3000, 50, 0, 0, 3000, 0, 0, 50}},
        CartCase{"20 % up to 10000 on 80000 dinars and 50 dollars takes 10000 and leaves the dollars alone",
                 [](Till &t) {
                     Product p = plainProduct(u"p1"_s, 40000, 0);
                     p.pricesUsd = {{u"retail"_s, 50}};
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, IQD, R);
                     t.cart.addProduct(p, USD, R);
                     Discount promo = percentOff(20, true, t.clock);
                     // 20 % of 80000 is 16000, cut to 10000. The cap is in dinars, and a capped
                     // percentage takes nothing from the dollars, where an uncapped one would take
                     // 10 of the 50.
                     promo.maximumDiscountValue = 10000;
                     t.cart.applyCartDiscount(promo);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 2}, {u"p1"_s, std::nullopt, R, USD, 1}}, std::nullopt,
                 Totals{80000, 80000, 50, 0, 0, 10000, 0, 70000, 50}},
        CartCase{"20 % up to 10000 on 30000 dinars stays under its cap",
                 [](Till &t) {
                     t.cart.addProduct(plainProduct(u"p1"_s, 30000, 0), IQD, R);
                     Discount promo = percentOff(20, true, t.clock);
                     // 20 % of 30000 is 6000, below the cap, so the cap changes nothing and 24000
                     // remains.
                     promo.maximumDiscountValue = 10000;
                     t.cart.applyCartDiscount(promo);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}}, std::nullopt, Totals{30000, 30000, 0, 0, 0, 6000, 0, 24000, 0}},
        CartCase{"a negative cap takes nothing rather than adding to the total",
                 [](Till &t) {
                     t.cart.addProduct(plainProduct(u"p1"_s, 30000, 0), IQD, R);
                     Discount promo = percentOff(20, true, t.clock);
                     // Simply taking the smaller of 6000 and -500 would raise the total to 30500.
                     // The discount is held at 0 or more, so 30000 stays.
                     promo.maximumDiscountValue = -500;
                     t.cart.applyCartDiscount(promo);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}}, std::nullopt, Totals{30000, 30000, 0, 0, 0, 0, 0, 30000, 0}},
        CartCase{"removing the cart discount and a line discount restores the totals",
                 [](Till &t) {
                     t.cart.addProduct(plainProduct(u"p1"_s, 3000, 0), IQD, R);
                     t.cart.applyDiscount(u"p1"_s, R, IQD, amountOff(500, false, t.clock));
                     t.cart.applyCartDiscount(amountOff(1000, true, t.clock));
                     // Before the removals the cart owes 3000 - 500 - 1000 = 1500. Each discount
                     // is taken off by its own call, and with both gone the total is 3000 again.
                     t.cart.removeCartDiscount();
                     t.cart.removeDiscount(u"p1"_s, R, IQD);
                 },
                 {{u"p1"_s, std::nullopt, R, IQD, 1}}, std::nullopt, Totals{3000, 3000, 0, 0, 0, 0, 0, 3000, 0}},
        CartCase{"removal finds the line by its variant too",
                 [](Till &t) {
                     const Product shirt = plainProduct(u"shirt"_s, 12000, 0);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"M"_s), IQD);
                     t.cart.addVariantProduct(shirt, variantOf(u"shirt"_s, u"L"_s), IQD);
                     // Product, tier and currency are the same for both shirts, so the variant
                     // alone decides that M goes and L stays.
                     t.cart.removeItem(u"shirt"_s, R, IQD, u"M"_s);
                     t.cart.removeItem(u"shirt"_s, R, IQD);  // no plain line of the shirt: nothing
                 },
                 {{u"shirt"_s, u"L"_s, R, IQD, 1}}, std::nullopt}};

// The last argument supplies the test names, and gtest requires these to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CartNotifierTest, CartNotifierCases, ::testing::ValuesIn(kCartCases), caseName<CartCase>);

TEST(CartNotifierTest, SerialsGoToTheFirstLineOfProductAndVariant)
{
    Till till;
    const Product phone = plainProduct(u"phone"_s, 500000, 0);
    till.cart.addVariantProduct(phone, variantOf(u"phone"_s, u"black"_s), IQD);
    till.cart.addVariantProduct(phone, variantOf(u"phone"_s, u"white"_s), IQD);
    SerialNumber serial;
    serial.id = u"s1"_s;
    serial.serialNumber = u"IMEI-1"_s;
    // Only the product and the variant are given here, with no tier or currency, so among several
    // lines that share both the first one would take the serials.
    till.cart.updateItemSerials(u"phone"_s, {serial}, u"white"_s);
    const CartState &state = till.cart.state();
    EXPECT_FALSE(state.items[0].serialNumbers);
    EXPECT_FALSE(state.items[0].requiresSerialTracking);
    ASSERT_TRUE(state.items[1].serialNumbers);
    EXPECT_EQ(state.items[1].serialNumbers->size(), 1);
    // Assigning serials also turns the tracking flag on; the black line, which got none, keeps it
    // off.
    EXPECT_TRUE(state.items[1].requiresSerialTracking);

    // No line of that product and variant: nothing is published.
    QSignalSpy published(&till.cart, &CartNotifier::stateChanged);
    // The spy was attached after the setup, so it would catch only a signal from this call.
    till.cart.updateItemSerials(u"phone"_s, {serial}, u"red"_s);
    EXPECT_TRUE(published.isEmpty());
}

TEST(CartNotifierTest, LineSerialsGoToExactlyTheLineOfProductTierCurrencyAndVariant)
{
    Till till;
    const Product phone = plainProduct(u"phone"_s, 500000, 9);
    // Three lines of one product without variants. They differ in tier or currency alone, which
    // updateItemSerials can't tell apart.
    till.cart.addProduct(phone, IQD, R);
    till.cart.addProduct(phone, IQD, u"wholesale"_s);
    till.cart.addProduct(phone, USD, R);
    SerialNumber serial;
    serial.id = u"s1"_s;
    serial.serialNumber = u"IMEI-1"_s;

    // Names the second line by all four parts of its key. A search by product alone would stop at
    // the first line and give it units that belong to another.
    till.cart.updateLineSerials(u"phone"_s, u"wholesale"_s, IQD, std::nullopt, {serial});

    const CartState &state = till.cart.state();
    ASSERT_EQ(state.items.size(), 3);
    EXPECT_FALSE(state.items[0].serialNumbers) << "the first line of the product took another line's units";
    ASSERT_TRUE(state.items[1].serialNumbers);
    EXPECT_EQ(state.items[1].serialNumbers->first().id, u"s1"_s);
    EXPECT_TRUE(state.items[1].requiresSerialTracking);
    EXPECT_FALSE(state.items[2].serialNumbers);

    QSignalSpy published(&till.cart, &CartNotifier::stateChanged);
    // No line has the vip tier, and none has a variant for the call after it. A miss on one part
    // of the key is enough to leave the cart alone and publish nothing.
    till.cart.updateLineSerials(u"phone"_s, u"vip"_s, IQD, std::nullopt, {serial});
    till.cart.updateLineSerials(u"phone"_s, R, IQD, u"black"_s, {serial});
    EXPECT_TRUE(published.isEmpty());
}

TEST(CartNotifierTest, ClearErrorPublishesOnlyWhenThereIsAMessageAndClearCartEmptiesAll)
{
    Till till;
    QSignalSpy published(&till.cart, &CartNotifier::stateChanged);
    // There is no message yet, so the state doesn't change and listeners are not called.
    till.cart.clearError();
    EXPECT_TRUE(published.isEmpty());

    const Product one = plainProduct(u"p1"_s, 1000, 1);
    till.cart.addProduct(one, IQD, R);
    till.cart.addProduct(one, IQD, R);
    ASSERT_TRUE(till.cart.state().errorMessage);
    // Drops the signals of the two adds, so the count below belongs to clearError alone.
    published.clear();
    till.cart.clearError();
    EXPECT_EQ(published.size(), 1);
    EXPECT_FALSE(till.cart.state().errorMessage);

    till.cart.applyCartDiscount(amountOff(100, true, till.clock));
    // Refused, since the one unit in stock is already in the cart. This puts a message back, so
    // clearCart has a line, a discount and a message to clear.
    till.cart.addProduct(one, IQD, R);
    till.cart.clearCart();
    EXPECT_TRUE(till.cart.state().items.isEmpty());
    EXPECT_FALSE(till.cart.state().cartDiscount);
    EXPECT_FALSE(till.cart.state().errorMessage);
}

TEST(CartNotifierTest, ALoyaltyRedemptionLivesAndDiesWithItsCartDiscount)
{
    // Worth 10000 dinars and tied to client c1, the id that Till::pick gives.
    const LoyaltyRedemption redemption{u"acc1"_s, u"c1"_s, 100, 10000};
    const Product one = plainProduct(u"p1"_s, 50000, 10);
    struct Case {
        const char *label;
        std::function<void(Till &)> after;
        // Whether the redemption should still be there after the action.
        bool kept;
    };
    const Case cases[] = {
        {"a line added", [](Till &t) { t.cart.addProduct(plainProduct(u"p2"_s, 1000, 5), IQD, R); }, true},
        {"the discount removed", [](Till &t) { t.cart.removeCartDiscount(); }, false},
        {"another discount", [](Till &t) { t.cart.applyCartDiscount(amountOff(500, true, t.clock)); }, false},
        {"the cart cleared", [](Till &t) { t.cart.clearCart(); }, false},
        {"the same client chosen again", [](Till &t) { t.pick(ClientType::vip); }, true},
        {"another client chosen",
         [](Till &t) {
             // A different id makes this another client; the redemption belongs to c1 and can't be
             // spent on someone else's cart.
             Client other(u"u1"_s, u"زبون آخر"_s, t.clock);
             other.id = u"c2"_s;
             t.client->set(other);
         },
         false},
        {"the client put away", [](Till &t) { t.client->set(std::nullopt); }, false},
        {"the cart shrunk below the points' value",
         [](Till &t) {
             // The cart becomes empty and then ends at 8000 dinars. Both are below the 10000 the
             // points are worth, so the redemption has to go.
             t.cart.updateItemQuantity(u"p1"_s, R, IQD, std::nullopt, 0);
             t.cart.addProduct(plainProduct(u"p2"_s, 8000, 5), IQD, R);
         },
         false},
        {"the cart shrunk to exactly the points' value",
         [](Till &t) {
             // Added before p1 is removed, so the cart goes from 50000 to 60000 to 10000 and never
             // falls below the points' value. The other way round it would be empty for a moment
             // and lose the redemption.
             t.cart.addProduct(plainProduct(u"p2"_s, 10000, 5), IQD, R);
             t.cart.removeItem(u"p1"_s, R, IQD);
         },
         true},
    };
    for (const Case &c : cases) {
        Till till;
        // The client is chosen first, with the id the redemption names.
        till.pick(ClientType::normal);
        till.cart.addProduct(one, IQD, R);
        // Gives the redemption something to replace. 10 % would be 5000, so the 10000 and 40000
        // checked below show that the two discounts neither add up nor compete.
        till.cart.applyCartDiscount(percentOff(10, true, till.clock));
        till.cart.applyLoyaltyRedemption(redemption, u"u1"_s);
        // The redemption replaces any other cart discount, as a fixed dinar amount of its value.
        ASSERT_TRUE(till.cart.state().cartDiscount);
        EXPECT_EQ(till.cart.state().cartDiscount->type, DiscountType::fixedAmount);
        EXPECT_EQ(till.cart.state().cartLevelDiscountIqd(), 10000);
        EXPECT_EQ(till.cart.state().grandTotalIqd(), 40000);
        EXPECT_EQ(till.cart.state().loyaltyRedemption, redemption);
        c.after(till);
        // The label is printed with a failure because the cases share these lines.
        EXPECT_EQ(till.cart.state().loyaltyRedemption.has_value(), c.kept) << c.label;
        if (c.kept) {
            EXPECT_EQ(till.cart.state().cartLevelDiscountIqd(), 10000) << c.label;
        } else {
            // The redemption may not go and leave its 10000 off the bill. What remains is 0, or
            // 500 where another discount took its place.
            EXPECT_NE(till.cart.state().cartLevelDiscountIqd(), 10000) << c.label;
        }
    }
}

TEST(CartNotifierTest, TheAddCueSoundsForANewLineOfAProductOrBundleOnly)
{
    Till till;
    // The sound service is one shared instance, so the spy is attached before the first add and
    // sees the cues from this test's cart.
    QSignalSpy cues(&PosSoundService::instance(), &PosSoundService::cueRequested);
    Product unpriced = plainProduct(u"x"_s, 1000, 0);
    // With no dinar price at any tier the product can't be added, so there is no new line to
    // announce.
    unpriced.pricesIqd.clear();
    till.cart.addProduct(unpriced, IQD, R);
    EXPECT_TRUE(cues.isEmpty()) << "a refused product makes no sound";
    till.cart.addProduct(plainProduct(u"p1"_s, 1000, 0), IQD, R);
    till.cart.addCompositeDirectly(bundle(u"b1"_s, 4000));
    // One cue for the product and one for the bundle, in that order; the refused product added
    // none.
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0][0].value<PosSoundType>(), PosSoundType::add);
}

TEST(CartNotifierTest, CopyWithKeepsWhatIsNotGivenAndClearFlagsWin)
{
    FakeClock clock(kPosNow);
    CartState state;
    state.errorMessage = u"قديم"_s;
    state.cartDiscount = amountOff(100, true, clock);
    // A field that isn't given means "keep", so leaving it out can't clear anything. That is why
    // separate clear flags exist.
    EXPECT_EQ(state.copyWith({}).errorMessage, u"قديم"_s) << "no message given keeps the old one";
    // Gives both a new value and the clear flag for each field, and the flag wins. Designated
    // initializers have to follow the order in which the fields are declared.
    const CartState cleared =
        state.copyWith({.cartDiscount = amountOff(5, true, clock), .clearCartDiscount = true, .errorMessage = u"جديد"_s,
                        .clearError = true});
    EXPECT_FALSE(cleared.cartDiscount);
    EXPECT_FALSE(cleared.errorMessage);
}

} // namespace
} // namespace norvale::test
