#include "features/pos/application/checkout_amounts.h"

#include "features/pos/application/cart_state.h"
#include "pos_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace norvale::test {
namespace {

// How one paid amount is shared out against a total and an old debt.
struct ShareCase {
    const char *name;
    double total;
    double paid;
    double debt;
    double wholeTotal;
    double salePart;
    double debtPart;
    double change;
    double remainder;
    double owedAfter;
    // Most rows: the cashier chose to pay the old debt, and cash gives change.
    CheckoutShare share = CheckoutShare{true, true};
};

class CheckoutAmountsShareTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(CheckoutAmountsShareTest, SharesThePaidAmountOutInOrder)
{
    const ShareCase &c = GetParam();
    const CheckoutAmounts a = CheckoutAmounts::compute(c.total, c.paid, c.debt, c.share);
    EXPECT_DOUBLE_EQ(a.total, c.wholeTotal);
    EXPECT_DOUBLE_EQ(a.salePart, c.salePart);
    EXPECT_DOUBLE_EQ(a.debtPart, c.debtPart);
    EXPECT_NEAR(a.change, c.change, 1e-9);
    EXPECT_DOUBLE_EQ(a.remainder, c.remainder);
    EXPECT_NEAR(a.owedAfter(), c.owedAfter, 1e-9);
    // Nothing of the paid amount is lost or counted twice.
    EXPECT_DOUBLE_EQ(a.salePart + a.debtPart + a.change, a.paid);
    EXPECT_EQ(a.exact(), std::round(c.change) == 0 && std::round(c.owedAfter) == 0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    CheckoutAmountsTest, CheckoutAmountsShareTest,
    ::testing::Values(
        // Unless the cashier chose to pay the old debt, a larger note is change, whatever is owed.
        ShareCase{"note_above_total_with_old_debt", 45000, 50000, 300000, 45000, 45000, 0, 5000, 0, 300000,
                  CheckoutShare{false, true}},
        // A card gives no change: it is charged only what the sale (and a chosen debt part) takes.
        ShareCase{"card_above_total", 45000, 50000, 0, 45000, 45000, 0, 0, 0, 0, CheckoutShare{false, false}},
        ShareCase{"card_above_total_and_debt_chosen", 5000, 10000, 2000, 5000, 5000, 2000, 0, 0, 0,
                  CheckoutShare{true, false}},
        // Chosen: cash above the total pays the old debt first, up to the debt; only the rest is change.
        ShareCase{"debt_partly_paid", 5000, 6000, 2000, 5000, 5000, 1000, 0, 0, 1000},
        ShareCase{"debt_paid_exactly", 5000, 7000, 2000, 5000, 5000, 2000, 0, 0, 0},
        ShareCase{"debt_paid_with_change", 5000, 8000, 2000, 5000, 5000, 2000, 1000, 0, 0},
        ShareCase{"short_of_total_with_debt", 5000, 3000, 2000, 5000, 3000, 0, 0, 2000, 4000},
        ShareCase{"nothing_paid", 5000, 0, 0, 5000, 0, 0, 0, 5000, 5000},
        ShareCase{"change_without_debt", 45000, 50000, 0, 45000, 45000, 0, 5000, 0, 0},
        // The total is whole before anything is paid: paying the figure shown leaves nothing.
        ShareCase{"fraction_below_half", 45000.4, 45000, 0, 45000, 45000, 0, 0, 0, 0},
        ShareCase{"half_rounds_up", 12500.5, 12501, 0, 12501, 12501, 0, 0, 0, 0},
        ShareCase{"paid_fraction_rounds", 5000, 4999.5, 0, 5000, 5000, 0, 0, 0, 0},
        // A credit balance is no debt to pay off; the surplus is change.
        ShareCase{"credit_balance", 5000, 6000, -1000, 5000, 5000, 0, 1000, 0, 0},
        ShareCase{"negative_paid", 5000, -300, 0, 5000, 0, 0, 0, 5000, 5000},
        ShareCase{"nan_total", kNaN, 1000, 0, 0, 0, 0, 1000, 0, 0},
        ShareCase{"infinite_paid", 5000, kInf, 2000, 5000, 0, 0, 0, 5000, 7000},
        // A stored debt's fraction is paid off to the last fils when the paid amount covers it.
        ShareCase{"fractional_debt_cleared", 5000, 7001, 2000.4, 5000, 5000, 2000.4, 0.6, 0, 0},
        ShareCase{"fractional_debt_left", 5000, 7000, 2000.4, 5000, 5000, 2000, 0, 0, 0.4}),
    caseName<ShareCase>);

TEST(CheckoutAmountsTest, WholeRoundsHalvesUpAndRefusesWhatIsNoAmount)
{
    const struct {
        double in;
        double out;
    } cases[] = {{45000.4, 45000}, {45000.5, 45001}, {12500.6, 12501}, {0.5, 1}, {0.49, 0}, {7000, 7000},
                 {-3.5, 0},        {kNaN, 0},        {kInf, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CheckoutAmounts::whole(c.in), c.out) << c.in;
}

TEST(CheckoutAmountsTest, TotalAddsTheDollarLinesAtTheRateAndIsWhole)
{
    CartItem dinars = CartItem::fromProduct(plainProduct(u"tea"_s, 20000, 10), u"IQD"_s, u"retail"_s);
    dinars.quantity = 2;
    Product cable = plainProduct(u"cable"_s, 15000, 10);
    cable.pricesUsd = {{u"retail"_s, 10.0}};
    const CartItem dollars = CartItem::fromProduct(cable, u"USD"_s, u"retail"_s);
    CartState cart;
    cart.items = {dinars, dollars};
    EXPECT_DOUBLE_EQ(CheckoutAmounts::checkoutTotal(cart, 1450), 54500);
    EXPECT_DOUBLE_EQ(CheckoutAmounts::checkoutTotal(cart, 1500), 55000);

    // 3.33 dollars at 1450 is 4828.5 dinars: the half goes up, and a cent's fraction never stays
    // behind as debt.
    Product charger = plainProduct(u"charger"_s, 5000, 10);
    charger.pricesUsd = {{u"retail"_s, 3.33}};
    cart.items = {CartItem::fromProduct(charger, u"USD"_s, u"retail"_s)};
    const double total = CheckoutAmounts::checkoutTotal(cart, 1450);
    EXPECT_DOUBLE_EQ(total, 4829);
    EXPECT_DOUBLE_EQ(CheckoutAmounts::compute(total, total, 0, {}).remainder, 0);
}

TEST(CheckoutAmountsTest, ParsesTypedAmountsAndReadsTheRestAsZero)
{
    const struct {
        QString text;
        double value;
    } cases[] = {
        {u""_s, 0},           {u"   "_s, 0},          {u"abc"_s, 0},        {u"12abc"_s, 0},
        {u"1,000"_s, 0},      {u"inf"_s, 0},          {u"nan"_s, 0},        {u" 7000 "_s, 7000},
        {u"12.5"_s, 12.5},    {u"٦٠٠٠"_s, 6000},      {u"٧٠٠٠٫٥"_s, 7000.5}, {u"۵۰۰"_s, 500},
        {u"-200"_s, -200},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CheckoutAmounts::parseAmount(c.text), c.value) << c.text.toStdString();
}

TEST(CheckoutAmountsTest, SplitWritesTheWholeSumAndSettlesWithinHalfADinar)
{
    const struct {
        QString cash;
        QString card;
        double paid;
        bool settles;
        double remaining;
    } cases[] = {
        {u"10000"_s, u"5000.4"_s, 15000, true, -0.4},
        {u"10000"_s, u"4999.5"_s, 15000, true, 0.5},
        {u"10000"_s, u"4999.4"_s, 14999, false, 0.6},
        {u"10000"_s, u"2500.6"_s, 12501, false, 2499.4},
        {u"abc"_s, u"15000"_s, 15000, true, 0},
        {u""_s, u""_s, 0, false, 15000},
    };
    for (const auto &c : cases) {
        const CheckoutSplit split = CheckoutSplit::parse(c.cash, c.card);
        EXPECT_DOUBLE_EQ(split.paid(), c.paid) << c.card.toStdString();
        EXPECT_EQ(split.settles(15000), c.settles) << c.card.toStdString();
        EXPECT_NEAR(split.remaining(15000), c.remaining, 1e-9) << c.card.toStdString();
        // A settled split leaves nothing unpaid once its whole sum is paid.
        if (c.settles) {
            EXPECT_DOUBLE_EQ(CheckoutAmounts::compute(15000, split.paid(), 0, {}).remainder, 0);
        }
    }
}

} // namespace
} // namespace norvale::test
