// The checkout's promo-code and loyalty rows on a till on the embedded backend, driven as the
// cashier drives them.

#include "features/pos/checkout_till.h"
#include "features/pos/pos_counter_fixture.h"

#include "features/pos/presentation/widgets/checkout_loyalty_section.h"
#include "features/pos/presentation/widgets/checkout_promo_code_section.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Creates the folder when needed and saves the widget as it is drawn at that moment, so call it
// once the state to be shown has settled. A picture that cannot be saved fails the test but lets
// it go on.
void screenshot(QWidget &widget, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
}

// The two rows as the checkout stacks them.
struct CheckoutRows {
    // The rows are built on the till's own promo and loyalty rules, so the till must outlive this
    // object. Fonts are installed before any widget is created.
    explicit CheckoutRows(CheckoutTill &t)
    {
        AppFonts::install();
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(420, 220);
        auto *column = new QVBoxLayout(&window);
        promo = new CheckoutPromoCodeSection(*t.promo, &window);
        // Reads the shop's id when asked and not once at construction, through a reference to the
        // till.
        loyalty = new CheckoutLoyaltySection(*t.loyalty, t.selected, [&t] { return t.shopId; }, &window);
        column->addWidget(loyalty);
        column->addWidget(promo);
        // Takes up the spare height, so the rows stay at the top of the window.
        column->addStretch(1);
        window.show();
    }

    // Owns both sections as its children, so the two pointers below stay valid as long as this
    // object does and must not be deleted.
    QWidget window;
    CheckoutPromoCodeSection *promo;
    CheckoutLoyaltySection *loyalty;
};

class CheckoutPromoCodeSectionTest : public ::testing::Test {
protected:
    // Gives the cart of 90000 one code it can take and one it cannot: `eid25` has no minimum,
    // while `BIG` asks for 100000.
    void SetUp() override
    {
        Discount eid = CheckoutTill::stored(u"eid"_s, DiscountType::percentage, 10, u"eid25"_s);
        eid.label = u"خصم العيد"_s;
        t.putDiscount(eid);
        Discount big = CheckoutTill::stored(u"big"_s, DiscountType::fixedAmount, 10000, u"BIG"_s);
        big.minimumPurchase = 100000;
        t.putDiscount(big);
        t.ring(u"p1"_s, 90000);
        t.open();
    }

    CheckoutTill t;
};

// Follows one code from the keyboard to the cart and back off it, checking the row and the cart at
// both ends.
TEST_F(CheckoutPromoCodeSectionTest, EnterAppliesTheCodeAndTheCrossTakesItAwayAndEmptiesTheField)
{
    CheckoutRows rows(t);
    ASSERT_FALSE(rows.promo->showsApplied());
    QTest::keyClicks(rows.promo->codeField(), u" EID25 "_s);
    QTest::keyClick(rows.promo->codeField(), Qt::Key_Return);
    // The lookup finishes later than the key press, so the test waits for the row to change
    // instead of checking at once.
    ASSERT_TRUE(t.settle([&] { return rows.promo->showsApplied(); }));
    EXPECT_EQ(rows.promo->appliedText(), u"كود خصم مفعّل: خصم العيد"_s);
    EXPECT_TRUE(rows.promo->errorText().isEmpty());
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), 81000);
    screenshot(rows.window, u"checkout_promo_applied"_s);

    QTest::mouseClick(rows.promo->removeButton(), Qt::LeftButton);
    // Checked without waiting: the removal is done by the time the click returns, as it needs no
    // lookup.
    EXPECT_FALSE(rows.promo->showsApplied());
    EXPECT_TRUE(rows.promo->codeField()->text().isEmpty());
    EXPECT_FALSE(t.cart->state().cartDiscount);
}

TEST_F(CheckoutPromoCodeSectionTest, ARefusedCodeIsToldUnderTheFieldAndTheCartKeepsItsTotal)
{
    CheckoutRows rows(t);
    QTest::keyClicks(rows.promo->codeField(), u"big"_s);
    // Uses the button where the test above uses Enter, so both ways of sending a code are covered.
    QTest::mouseClick(rows.promo->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(t.settle([&] { return !rows.promo->errorText().isEmpty(); }));
    EXPECT_EQ(rows.promo->errorText(), CheckoutPromo::kNoSuchCode);
    EXPECT_FALSE(rows.promo->showsApplied());
    // A refused code stays in the field, unlike a removed one, which empties it.
    EXPECT_EQ(rows.promo->codeField()->text(), u"big"_s);
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), 90000);
    screenshot(rows.window, u"checkout_promo_refused"_s);
}

class CheckoutLoyaltySectionTest : public ::testing::Test {
protected:
    // With these settings a point is worth 100 dinars and 100 points are the least that can be
    // redeemed. The cart of 50000 leaves room for the 25000 that 250 points are worth.
    void seed(int points, bool active = true)
    {
        t.shopDocs.program({{u"minPointsToRedeem"_s, 100}, {u"dinarPerPoint"_s, 100.0}, {u"isActive"_s, active}});
        t.shopDocs.account(u"acc1"_s, u"c1"_s, points, u"أبو علي"_s);
        t.ring(u"p1"_s, 50000);
    }
    // Waits for the loading flag to drop. It is true at once when no load has begun, so call it
    // after a client is chosen and the checkout is open.
    bool loaded() { return t.settle([&] { return !t.loyalty->state().isLoadingLoyalty; }); }

    CheckoutTill t;
};

// The client is there before the rows are built, so they must pick him up from the state and not
// from a change they could have heard. The test then goes on through the redemption to the cart.
TEST_F(CheckoutLoyaltySectionTest, AClientChosenBeforeOpeningGetsHisRowAndRedeemsAllPointsAsAFixedDiscount)
{
    seed(250);
    // Holds the load back long enough for the spinner to be seen; without it the points might be
    // there before the first check.
    t.till->machine.database.setSimulatedLatency(std::chrono::milliseconds(300));
    t.choose(u"c1"_s);
    t.open();
    CheckoutRows rows(t);
    EXPECT_TRUE(rows.loyalty->showsSpinner());
    EXPECT_FALSE(rows.loyalty->showsPoints());
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(rows.loyalty->showsPoints());
    EXPECT_FALSE(rows.loyalty->showsSpinner());
    EXPECT_EQ(rows.loyalty->pointsText(), u"نقاط الولاء: 250 نقطة"_s);
    EXPECT_EQ(rows.loyalty->worthText(), u"تساوي 25000 د.ع"_s);
    ASSERT_TRUE(rows.loyalty->redeemButton());
    screenshot(rows.window, u"checkout_loyalty_row"_s);

    QTest::mouseClick(rows.loyalty->redeemButton(), Qt::LeftButton);
    ASSERT_TRUE(t.settle([&] { return t.cart->state().loyaltyRedemption.has_value(); }));
    EXPECT_EQ(t.cart->state().loyaltyRedemption->points, 250);
    ASSERT_TRUE(t.cart->state().cartDiscount);
    EXPECT_EQ(t.cart->state().cartDiscount->type, DiscountType::fixedAmount);
    EXPECT_DOUBLE_EQ(t.cart->state().cartDiscount->value, 25000);
    EXPECT_DOUBLE_EQ(t.cart->state().grandTotalIqd(), 25000);
    // The client is still chosen and the checkout still open, yet the row goes once his points are
    // held by the cart.
    EXPECT_FALSE(rows.loyalty->showsPoints());
    EXPECT_TRUE(rows.loyalty->isHidden());
}

// One point under the minimum of 100: the points and their worth, 99 times 100, are still shown,
// and only the button is missing.
TEST_F(CheckoutLoyaltySectionTest, NinetyNineOfAHundredShowTheRowWithoutTheRedeemButton)
{
    seed(99);
    t.open();
    CheckoutRows rows(t);
    // Chosen after the rows exist, the reverse of the test above, so here the row has to appear in
    // answer to the change.
    t.choose(u"c1"_s);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(rows.loyalty->showsPoints());
    EXPECT_EQ(rows.loyalty->pointsText(), u"نقاط الولاء: 99 نقطة"_s);
    EXPECT_EQ(rows.loyalty->worthText(), u"تساوي 9900 د.ع"_s);
    EXPECT_FALSE(rows.loyalty->redeemButton());
}

// Three separate reasons for the row to stay away, each on a fresh till whose other conditions are
// met.
TEST_F(CheckoutLoyaltySectionTest, NoRowWithoutAClientAnAccountOrAnActiveProgramme)
{
    struct Case {
        const char *label;
        bool active;
        std::optional<QString> client;
    };
    const Case cases[] = {{"no client", true, std::nullopt},
                          {"a client without an account", true, u"c9"_s},
                          {"a programme switched off", false, u"c1"_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CheckoutTill till;
        till.shopDocs.program({{u"minPointsToRedeem"_s, 100}, {u"dinarPerPoint"_s, 100.0}, {u"isActive"_s, c.active}});
        // The account is there in each case and belongs to `c1`, so `c9` is the client without
        // one, and the switched-off programme is refused despite 250 points.
        till.shopDocs.account(u"acc1"_s, u"c1"_s, 250);
        if (c.client)
            till.choose(*c.client);
        till.open();
        CheckoutRows rows(till);
        ASSERT_TRUE(till.settle([&] { return !till.loyalty->state().isLoadingLoyalty; }));
        // The condition never comes true, so this waits its full time and the result is ignored. A
        // row that turned up late would then be caught by the checks below.
        till.settle([] { return false; });
        EXPECT_TRUE(rows.loyalty->isHidden());
        EXPECT_FALSE(rows.loyalty->showsPoints());
        EXPECT_FALSE(rows.loyalty->redeemButton());
    }
}

// The two rows over the rules built from the application's container, as the checkout screen
// builds them when it opens.
class CheckoutSectionsWiredTest : public PosCounterFixture {
protected:
    // Writes straight to the cloud under the fixture's shop and waits for the write to finish, so
    // the data is there before the checkout asks for it.
    void put(const QString &collection, const QString &id, QVariantMap fields)
    {
        fields.insert(u"shopId"_s, shopId);
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, shopId, collection, id}), fields));
    }
};

// Nothing here is handed over by a test till: the rules find the cart, the client and the shop
// through the container, and the checks read that same cart.
TEST_F(CheckoutSectionsWiredTest, TheClientChosenInTheCartPanelHasHisRowAndACodeGoesOnTheRunsCart)
{
    // No `isActive` is stored, and the row is still expected: a programme without the flag counts
    // as switched on.
    put(u"settings"_s, u"loyalty_program"_s, {{u"minPointsToRedeem"_s, 100}, {u"dinarPerPoint"_s, 100.0}});
    put(u"loyalty_accounts"_s, u"acc1"_s,
        {{u"clientId"_s, u"c1"_s}, {u"clientName"_s, u"أبو علي"_s}, {u"currentPoints"_s, 250}, {u"lifetimePoints"_s, 250},
         {u"redeemedPoints"_s, 0}});
    Discount eid = CheckoutTill::stored(u"eid"_s, DiscountType::fixedAmount, 5000, u"EID"_s);
    // The helper stamps its own shop on the discount, so the fixture's replaces it before the
    // fields are made.
    eid.shopId = shopId;
    QVariantMap fields = eid.toJson();
    // The discount lies in the same collection as the loyalty settings, and this field tells what
    // kind of entry it is.
    fields.insert(u"_entityType"_s, u"discount"_s);
    put(u"settings"_s, u"eid"_s, fields);
    cart().addProduct(plainProduct(u"p1"_s, 40000, 5), u"IQD"_s, u"retail"_s);
    Client client(shopId, u"أبو علي"_s, clock);
    client.id = u"c1"_s;
    container().read(selectedClientProvider)->set(client);

    CheckoutPromo promo(CheckoutPromo::Services::of(container()));
    CheckoutLoyalty loyalty(CheckoutLoyalty::Services::of(container()));
    // Declared after the two rules, so it is destroyed first and takes the sections with it while
    // the rules they use still exist.
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(&window);
    auto *loyaltyRow = new CheckoutLoyaltySection(loyalty, container().read(selectedClientProvider),
                                                  [this] { return shopId; }, &window);
    auto *promoRow = new CheckoutPromoCodeSection(promo, &window);
    column->addWidget(loyaltyRow);
    column->addWidget(promoRow);
    window.show();

    ASSERT_TRUE(waitUntil([&] { return loyaltyRow->showsPoints(); }));
    EXPECT_EQ(loyaltyRow->pointsText(), u"نقاط الولاء: 250 نقطة"_s);
    QTest::keyClicks(promoRow->codeField(), u"eid"_s);
    QTest::keyClick(promoRow->codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return promoRow->showsApplied(); }));
    ASSERT_TRUE(cart().state().cartDiscount);
    EXPECT_EQ(cart().state().cartDiscount->id, u"eid"_s);
    // 40000 less the fixed 5000. The code was typed in small letters and stored in capitals.
    EXPECT_DOUBLE_EQ(cart().state().grandTotalIqd(), 35000);
}

} // namespace
} // namespace norvale::test
