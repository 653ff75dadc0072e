// The checkout's loyalty points on the embedded backend: the chosen client's account, and its
// points turned into the cart's fixed discount that only the sale's commit takes from the account.

#include "features/pos/checkout_till.h"
#include "features/pos/pos_fixtures.h"

#include "core/data/repository_handles.h"
#include "core/data/saga_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace norvale::test {
namespace {

// One cart line of a redemption row. The currency stays a UTF-16 literal so the table can be
// written inline, and the test turns it into a QString when it rings the line up.
struct Line {
    double price;
    const char16_t *currency;
};

// A row is a whole scenario: the account's points, what a point is worth, the cart, and what is
// left after one redemption. Every row runs with a minimum of 100 points.
struct RedeemCase {
    const char *name;
    int points;
    // Worth of one point in dinars, so 250 points at 100 are 25000.
    double dinarPerPoint;
    QList<Line> lines;
    // The points the cart holds afterwards (0: none redeemed) and the cashier's line.
    int redeemed;
    // Compared as a whole, so the numbers in it must stay without thousands separators.
    QString message;
    // What the dinar lines still cost afterwards. Dollar lines don't count here: 18000 dinars and
    // 20 dollars end at 0 once 18000 is redeemed.
    double grandTotalIqd;
};

// The points taken are the smaller of the account's points and the whole points that fit the dinar
// total. 18050 / 100 is 180.5, so 180 points go and 50 dinars stay to be paid. At 0.1, a rate no
// double holds exactly, 18000 must still give 180000 and not lose a point to rounding. 5000 dinars
// can use 50 points, fewer than the minimum, so the cart refuses although the account has enough;
// with 99 points it is the account that falls short.
const RedeemCase kRedeemCases[] = {
    {"250 points at 100 a point", 250, 100, {{50000, u"IQD"}}, 250, u"تم استبدال 250 نقطة بقيمة 25000 د.ع"_s, 25000},
    {"a cart smaller than the points value", 250, 100, {{18000, u"IQD"}, {20, u"USD"}}, 180,
     u"تم استبدال 180 نقطة بقيمة 18000 د.ع"_s, 0},
    {"no part of a point past the dinar total", 250, 100, {{18050, u"IQD"}}, 180,
     u"تم استبدال 180 نقطة بقيمة 18000 د.ع"_s, 50},
    {"a tenth of a dinar a point", 500000, 0.1, {{18000, u"IQD"}}, 180000,
     u"تم استبدال 180000 نقطة بقيمة 18000 د.ع"_s, 0},
    {"a dollar only cart", 250, 100, {{30, u"USD"}}, 0, u"لا يمكن الاستبدال: السلة ما بيها منتجات بالدينار"_s, 0},
    {"a cart too small for the minimum", 250, 100, {{5000, u"IQD"}}, 0,
     u"مبلغ السلة بالدينار أقل من قيمة الحد الأدنى للاستبدال (الحد الأدنى: 100)"_s, 5000},
    {"99 of 100", 99, 100, {{50000, u"IQD"}}, 0, u"النقاط غير كافية للاستبدال (الحد الأدنى: 100)"_s, 50000},
};

// Holds no state: each row builds its own till in the test body, because the programme and the
// account differ from row to row.
class CheckoutLoyaltyCases : public ::testing::TestWithParam<RedeemCase> {};

TEST_P(CheckoutLoyaltyCases, RedeemingTakesNoMorePointsThanTheDinarLinesCanUse)
{
    const RedeemCase &c = GetParam();
    CheckoutTill t;
    t.shopDocs.program({{u"minPointsToRedeem"_s, 100}, {u"dinarPerPoint"_s, c.dinarPerPoint}, {u"isActive"_s, true}});
    t.shopDocs.account(u"acc1"_s, u"c1"_s, c.points);
    // Each line gets its own product id, p0, p1 and so on, so two lines can't merge into one.
    for (qsizetype i = 0; i < c.lines.size(); ++i)
        t.ring(u"p"_s + QString::number(i), c.lines[i].price, QString::fromUtf16(c.lines[i].currency));
    t.choose(u"c1"_s);
    t.open();
    // The account arrives asynchronously, so the test waits for it before redeeming.
    ASSERT_TRUE(t.settle([&] { return t.loyalty->state().loyaltyAccount.has_value(); }));
    EXPECT_EQ(t.loyalty->state().spendablePoints, c.points);

    // The spies are attached after loading, so they count only what the redemption itself emits.
    QSignalSpy said(t.loyalty.get(), &CheckoutLoyalty::message);
    QSignalSpy announced(t.loyalty.get(), &CheckoutLoyalty::cartDiscountChanged);
    t.run(t.loyalty->_redeemLoyaltyPoints(CheckoutTill::kShop, u"c1"_s));

    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().at(0).toString(), c.message);
    // Checked before the branch because a refusal has an expected total too: the cart must cost
    // what it did before.
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), c.grandTotalIqd);
    const CartState &cart = t.cart->state();
    // A refusal leaves everything as it was: no discount, no redemption, the account still on
    // show, and no signal that the cart's discount changed.
    if (c.redeemed == 0) {
        EXPECT_EQ(said.first().at(1).value<CheckoutLoyalty::Tone>(), CheckoutLoyalty::Tone::warning);
        EXPECT_FALSE(cart.cartDiscount);
        EXPECT_FALSE(cart.loyaltyRedemption);
        EXPECT_TRUE(t.loyalty->state().loyaltyAccount);
        EXPECT_TRUE(announced.isEmpty());
        return;
    }
    EXPECT_EQ(said.first().at(1).value<CheckoutLoyalty::Tone>(), CheckoutLoyalty::Tone::success);
    ASSERT_TRUE(cart.loyaltyRedemption);
    EXPECT_EQ(cart.loyaltyRedemption->points, c.redeemed);
    EXPECT_EQ(cart.loyaltyRedemption->accountId, u"acc1"_s);
    ASSERT_TRUE(cart.cartDiscount);
    const Discount &d = *cart.cartDiscount;
    // The id carries the till clock's milliseconds, which a fixed clock makes predictable.
    EXPECT_EQ(d.id, u"loyalty_redeem_"_s + QString::number(t.clock.now().toMillis()));
    EXPECT_EQ(d.label, u"استبدال "_s + QString::number(c.redeemed) + u" نقطة ولاء"_s);
    EXPECT_EQ(d.type, DiscountType::fixedAmount);
    // The discount and the redemption must carry the same value, or the sale would take points for
    // a different amount than it deducted.
    EXPECT_DOUBLE_EQ(d.value, cart.loyaltyRedemption->value);
    EXPECT_TRUE(d.isCartLevel);
    EXPECT_TRUE(d.isActive);
    EXPECT_EQ(d.shopId, CheckoutTill::kShop);
    EXPECT_EQ(d.createdAt, t.clock.now());
    // No condition may hang on this discount: a minimum, a cap or an expiry could shrink or drop
    // it while the points stay held.
    EXPECT_FALSE(d.promoCode || d.reason || d.minimumPurchase || d.maximumDiscountValue || d.expiresAt);
    EXPECT_FALSE(d.applicableCategories || d.applicableProductIds);
    // The row empties until the client changes, and the account keeps every point until the sale.
    EXPECT_FALSE(t.loyalty->state().loyaltyAccount);
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(t.shopDocs.points(u"acc1"_s), c.points);
}

// The name generator is needed because gtest accepts no spaces in a parameter's name, and the row
// names have them.
INSTANTIATE_TEST_SUITE_P(CheckoutLoyaltyTest, CheckoutLoyaltyCases, ::testing::ValuesIn(kRedeemCases), caseName<RedeemCase>);

// Two clients with accounts and one dinar line of 50000. Choosing a client and opening the
// checkout are left to the tests, since the order of the two is part of what they check.
class CheckoutLoyaltyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.shopDocs.program({{u"minPointsToRedeem"_s, 100}, {u"dinarPerPoint"_s, 100.0}});
        t.shopDocs.account(u"acc1"_s, u"c1"_s, 250);
        t.shopDocs.account(u"acc2"_s, u"c2"_s, 40);
        t.ring(u"p1"_s, 50000);
    }

    // Waits until loading has ended and the account shows these points, and returns whether that
    // happened.
    bool shows(int points)
    {
        return t.settle([&] {
            return !t.loyalty->state().isLoadingLoyalty && t.loyalty->state().loyaltyAccount
                && t.loyalty->state().spendablePoints == points;
        });
    }
    // The loading flag matters here: a missing account alone would also match a load that is still
    // on its way.
    bool showsNone()
    {
        return t.settle([&] { return !t.loyalty->state().isLoadingLoyalty && !t.loyalty->state().loyaltyAccount; });
    }

    CheckoutTill t;
};

TEST_F(CheckoutLoyaltyTest, AClientChosenBeforeOpeningHasHisRowAndTheProgrammeIsLoadedForTheAward)
{
    t.choose(u"c1"_s);
    // Nothing has loaded the programme yet, so finding it after opening shows that opening does
    // it.
    ASSERT_FALSE(t.till->controller.state().program);
    t.open();
    ASSERT_TRUE(shows(250));
    ASSERT_TRUE(t.till->controller.state().program);
    EXPECT_EQ(t.till->controller.state().program->minPointsToRedeem, 100);

    t.choose(u"c2"_s);
    EXPECT_TRUE(shows(40));
    t.selected->set(std::nullopt);
    EXPECT_TRUE(showsNone());
    t.choose(u"c1"_s);
    EXPECT_TRUE(shows(250));
}

TEST_F(CheckoutLoyaltyTest, AnAnswerForAClientLeftMeanwhileIsNeverShown)
{
    // Both answers take a while: the first client's comes while the second one's is awaited.
    t.till->machine.database.setSimulatedLatency(std::chrono::milliseconds(200));
    t.open();
    QStringList shown;
    // Records the account at every state change, so even a brief appearance of the first client's
    // is caught; the final state alone would miss it.
    QObject::connect(t.loyalty.get(), &CheckoutLoyalty::stateChanged, [&] {
        if (t.loyalty->state().loyaltyAccount)
            shown.append(t.loyalty->state().loyaltyAccount->accountId);
    });
    t.choose(u"c1"_s);
    // Proves that the first load is still pending when the client changes; otherwise the two
    // answers would not overlap.
    ASSERT_TRUE(t.loyalty->state().isLoadingLoyalty);
    t.choose(u"c2"_s);
    ASSERT_TRUE(shows(40));
    // The condition is never met, so this waits its full time and lets a late first answer arrive.
    // Its result is not checked.
    t.settle([] { return false; });
    EXPECT_EQ(shown, QStringList{u"acc2"_s});
    EXPECT_EQ(t.loyalty->state().loyaltyAccount->accountId, u"acc2"_s);
}

TEST_F(CheckoutLoyaltyTest, AnAccountThatCantBeReadLeavesTheRowEmpty)
{
    // Offline before the client is chosen, so the read for the row has nothing to answer it.
    t.till->machine.setOnline(false);
    t.choose(u"c1"_s);
    t.open();
    EXPECT_TRUE(showsNone());
    t.till->machine.setOnline(true);
    t.choose(u"c2"_s);
    ASSERT_TRUE(shows(40));
    // Without a shop, choosing a client loads nothing, and the previous client's points go.
    t.shopId.clear();
    t.choose(u"c1"_s);
    // Checked at once, without waiting, because no load may even start.
    EXPECT_FALSE(t.loyalty->state().isLoadingLoyalty);
    EXPECT_FALSE(t.loyalty->state().loyaltyAccount);
}

TEST_F(CheckoutLoyaltyTest, PointsHeldByAnEarlierSaleStillInTheQueueAreNotOfferedAgain)
{
    t.till->holdQueue();
    // Loaded by hand because the checkout, which loads it on opening, is not open yet.
    t.till->run(t.till->controller.loadProgram(CheckoutTill::kShop));
    // Stands for an earlier sale: the redemption is recorded into its scope, and the commit then
    // leaves it in the held queue.
    SagaScope earlier(RepositoryHandles{t.till->machine.database, *t.till->machine.local, *t.till->machine.sync,
                                        t.till->machine.clock},
                      u"sale_s0"_s);
    ASSERT_TRUE(t.till->controller.recordRedemption(LoyaltyRedemption{u"acc1"_s, u"c1"_s, 100, 10000}, u"s0"_s,
                                                    CheckoutTill::kShop, &earlier));
    earlier.commit();

    t.choose(u"c1"_s);
    t.open();
    // The account holds 250 and the queued sale has claimed 100 of them, so 150 can be spent.
    ASSERT_TRUE(shows(150));
    t.run(t.loyalty->_redeemLoyaltyPoints(CheckoutTill::kShop, u"c1"_s));
    ASSERT_TRUE(t.cart->state().loyaltyRedemption);
    EXPECT_EQ(t.cart->state().loyaltyRedemption->points, 150);
    // All 150 fit the cart: 50000 - 150 * 100 = 35000.
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), 35000);
}

} // namespace
} // namespace norvale::test
