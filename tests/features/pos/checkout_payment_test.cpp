// What the checkout's payment makes of the typed fields: the sale's payment entries, the paid
// amount completion takes, the payment on an old debt, and completion's request on each road.

#include "features/pos/application/checkout_payment.h"

#include "features/sales/domain/payment_entry.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// An entry with the keys the sale stores for its kind.
QVariantMap entry(const QString &type, double amount, const QVariantMap &extra = {})
{
    QVariantMap map{{u"type"_s, type}, {u"amount"_s, amount}, {u"currency"_s, u"IQD"_s}};
    // An installment entry is stored without this key, so adding it for that kind would break
    // every comparison with a plan.
    if (type != u"installment"_s)
        map.insert(u"amountInPrimaryCurrency"_s, amount);
    // Goes last, so a caller's extra keys, such as the card number or the reference, are added to
    // the common ones.
    map.insert(extra);
    return map;
}

// Adds up the amounts. The start value must be 0.0: with an integer 0, accumulate would cut each
// partial sum to a whole number and hide a stray fraction.
double sumOf(const QList<QVariantMap> &entries)
{
    return std::accumulate(entries.cbegin(), entries.cend(), 0.0,
                           [](double sum, const QVariantMap &e) { return sum + e.value(u"amount"_s).toDouble(); });
}

// One set of typed fields and what has to come out of it. Rows are filled by position and the last
// three fields have defaults, so a new field belongs at the end or every row shifts.
struct PaymentCase {
    const char *name;
    CheckoutPaymentInput input;
    QList<QVariantMap> entries;
    // What the sale itself takes: without the change, without the credit part, and without money
    // that goes to an old debt.
    double paid;
    double change;
    // The part of the total that nobody paid. It must also appear as the credit entry: 20000 cash
    // and 30000 by card for 100000 leave 50000.
    double remainder;
    // The amount paid on the old debt, and whether that money goes into the cash drawer.
    std::optional<SaleDebtPayment> debtPayment;
    // Set when the cashier chose to pay the old debt with cash but no drawer session is open. The
    // extra money then stays change.
    bool needsSession = false;
    // Why the fields are incomplete for the method, for example a card without a number.
    std::optional<QString> refusal;
    // Why a typed number can't be taken as money at all. It is a separate field because the test
    // compares nothing but the empty results once it is set.
    std::optional<QString> amountRefusal;
};

// The base for the other builders: one method, one amount field, and optionally the client's old
// debt and an open drawer session. What it leaves out keeps the input's defaults, so paying the
// old debt and the shop's limit are not in play.
CheckoutPaymentInput typed(const QString &method, double total, const QString &amount, double debt = 0,
                           bool session = false)
{
    CheckoutPaymentInput in;
    in.method = method;
    in.total = total;
    in.amountText = amount;
    in.previousDebt = debt;
    in.drawerSessionOpen = session;
    return in;
}

// The number is passed as typed, blanks included, because cutting it to the last four digits is
// the code's job.
CheckoutPaymentInput card(double total, const QString &amount, const QString &number, double debt = 0)
{
    CheckoutPaymentInput in = typed(u"card"_s, total, amount, debt);
    in.cardNumberText = number;
    return in;
}

// The reference reaches the entry unchanged, even with the trailing blank of one row.
CheckoutPaymentInput transfer(double total, const QString &amount, const QString &reference)
{
    CheckoutPaymentInput in = typed(u"qr"_s, total, amount);
    in.referenceText = reference;
    return in;
}

// The single amount field stays empty because a split is read from its two parts. The card number
// is fixed, so each card entry of a split ends in 2222.
CheckoutPaymentInput split(double total, const QString &cash, const QString &cardPart, double debt = 0,
                           bool session = false)
{
    CheckoutPaymentInput in = typed(u"split"_s, total, {}, debt, session);
    in.cashAmountText = cash;
    in.cardAmountText = cardPart;
    in.cardNumberText = u"5555 4444 3333 2222"_s;
    return in;
}

// The cashier ticked "pay the old debt with this sale".
CheckoutPaymentInput payingOldDebt(CheckoutPaymentInput in)
{
    in.payOldDebt = true;
    return in;
}

// The limit is inclusive: 5000000 at a limit of 5000000 passes and 6000000 is refused.
CheckoutPaymentInput limited(CheckoutPaymentInput in, double limit)
{
    in.maxPaidAmount = limit;
    return in;
}

// Worked examples. 30000 cash and 80000 by card for 100000 are 10000 too much; the card stays
// whole, the cash entry shrinks to 20000 and 10000 is change. For 20000.6 and 79999.6, rounding
// each part alone would give 20001 + 80000 = 100001, so the cash entry takes what the card leaves,
// 20000. With the debt chosen, 10000 cash for 5000 and a debt of 2000 gives 5000 to the sale, 2000
// to the debt and 3000 back. A card of 90000 in the same position is charged 7000 and gives no
// change.
const PaymentCase kPaymentCases[] = {
    {"cash 50,000 for 45,000", typed(u"cash"_s, 45000, u"50000"_s), {entry(u"cash"_s, 45000)}, 45000, 5000, 0},
    {"cash emptied with a client", typed(u"cash"_s, 45000, u""_s),
     {entry(u"cash"_s, 0), entry(u"credit"_s, 45000)}, 0, 0, 45000},
    {"a total of 45,000.4 paid as shown", typed(u"cash"_s, 45000.4, u"45000"_s), {entry(u"cash"_s, 45000)}, 45000, 0, 0},
    {"Arabic digits and blanks", typed(u"cash"_s, 45000, u" ٤٥٠٠٠ "_s), {entry(u"cash"_s, 45000)}, 45000, 0, 0},
    {"a client whose credit balance counts as no debt", typed(u"cash"_s, 5000, u"2000"_s, -3000),
     {entry(u"cash"_s, 2000), entry(u"credit"_s, 3000)}, 2000, 0, 3000},
    {"card keeps the last four digits", card(45000, u"45000"_s, u"4111 1111 1111 1234"_s),
     {entry(u"card"_s, 45000, {{u"cardNumber"_s, u"1234"_s}})}, 45000, 0, 0},
    {"card with paid 0", card(45000, u"0"_s, u"4111"_s), {}, 0, 0, 45000, std::nullopt, false,
     CheckoutPayment::kCardIncomplete},
    {"card with no number", card(45000, u"45000"_s, u"   "_s), {}, 0, 0, 0, std::nullopt, false,
     CheckoutPayment::kCardIncomplete},
    {"transfer with no reference", transfer(45000, u"45000"_s, u""_s), {}, 0, 0, 0, std::nullopt, false,
     CheckoutPayment::kTransferIncomplete},
    {"transfer", transfer(45000, u"45000"_s, u"TR-77 "_s), {entry(u"qr"_s, 45000, {{u"reference"_s, u"TR-77 "_s}})},
     45000, 0, 0},
    {"split 30,000 cash + 80,000 card for 100,000", split(100000, u"30000"_s, u"80000"_s),
     {entry(u"cash"_s, 20000), entry(u"card"_s, 80000, {{u"cardNumber"_s, u"2222"_s}})}, 100000, 10000, 0},
    // A card never gives cash change: the card is charged what the sale takes.
    {"split with a card part of 120,000 for 100,000", split(100000, u""_s, u"120000"_s),
     {entry(u"card"_s, 100000, {{u"cardNumber"_s, u"2222"_s}})}, 100000, 0, 0},
    {"card 50,000 for 45,000", card(45000, u"50000"_s, u"1234"_s),
     {entry(u"card"_s, 45000, {{u"cardNumber"_s, u"1234"_s}})}, 45000, 0, 0},
    {"transfer 50,000 for 45,000", transfer(45000, u"50000"_s, u"TR-9"_s),
     {entry(u"qr"_s, 45000, {{u"reference"_s, u"TR-9"_s}})}, 45000, 0, 0},
    {"a short split", split(100000, u"20000"_s, u"30000"_s),
     {entry(u"cash"_s, 20000), entry(u"card"_s, 30000, {{u"cardNumber"_s, u"2222"_s}}), entry(u"credit"_s, 50000)},
     50000, 0, 50000},
    {"a split of fractions still adds up to the total", split(100000, u"20000.6"_s, u"79999.6"_s),
     {entry(u"cash"_s, 20000), entry(u"card"_s, 80000, {{u"cardNumber"_s, u"2222"_s}})}, 100000, 0, 0},
    // Money above the total is change unless the cashier chose to pay the old debt with it.
    {"50,000 cash for 45,000 from a client owing 300,000", typed(u"cash"_s, 45000, u"50000"_s, 300000, true),
     {entry(u"cash"_s, 45000)}, 45000, 5000, 0},
    {"card above the total from a client in debt", card(5000, u"7000"_s, u"1234"_s, 2000),
     {entry(u"card"_s, 5000, {{u"cardNumber"_s, u"1234"_s}})}, 5000, 0, 0},
    // Chosen: money above the total pays the old debt, up to it, in the sale's commit.
    {"7,000 cash for 5,000 with a debt of 2,000", payingOldDebt(typed(u"cash"_s, 5000, u"7000"_s, 2000, true)),
     {entry(u"cash"_s, 5000)}, 5000, 0, 0, SaleDebtPayment{2000, true}},
    {"the same with no open session", payingOldDebt(typed(u"cash"_s, 5000, u"7000"_s, 2000, false)),
     {entry(u"cash"_s, 5000)}, 5000, 2000, 0, std::nullopt, true},
    {"cash above the debt and the total", payingOldDebt(typed(u"cash"_s, 5000, u"10000"_s, 2000, true)),
     {entry(u"cash"_s, 5000)}, 5000, 3000, 0, SaleDebtPayment{2000, true}},
    {"card above the total pays the chosen debt outside the drawer",
     payingOldDebt(card(5000, u"7000"_s, u"1234"_s, 2000)), {entry(u"card"_s, 5000, {{u"cardNumber"_s, u"1234"_s}})},
     5000, 0, 0, SaleDebtPayment{2000, false}},
    {"card far above the total and the debt is charged no more than both",
     payingOldDebt(card(5000, u"90000"_s, u"1234"_s, 2000)),
     {entry(u"card"_s, 5000, {{u"cardNumber"_s, u"1234"_s}})}, 5000, 0, 0, SaleDebtPayment{2000, false}},
    {"a split's cash above the total pays the debt into the drawer",
     payingOldDebt(split(5000, u"4000"_s, u"3000"_s, 2000, true)),
     {entry(u"cash"_s, 2000), entry(u"card"_s, 3000, {{u"cardNumber"_s, u"2222"_s}})}, 5000, 0, 0,
     SaleDebtPayment{2000, true}},
    {"a split whose card alone passes the total is charged the total only",
     payingOldDebt(split(5000, u""_s, u"7000"_s, 2000, false)), {entry(u"card"_s, 5000, {{u"cardNumber"_s, u"2222"_s}})},
     5000, 0, 0},
    // What can't be money is refused before anything else.
    {"a barcode scanned into the paid field", payingOldDebt(typed(u"cash"_s, 45000, u"450006281000000017"_s, 300000, true)),
     {}, 0, 0, 0, std::nullopt, false, std::nullopt, CheckoutPayment::kImplausibleAmount},
    {"eleven digits", typed(u"cash"_s, 45000, u"12345678901"_s), {}, 0, 0, 0, std::nullopt, false, std::nullopt,
     CheckoutPayment::kImplausibleAmount},
    {"eleven Arabic-Indic digits", typed(u"cash"_s, 45000, u"١٢٣٤٥٦٧٨٩٠١"_s), {}, 0, 0, 0, std::nullopt, false,
     std::nullopt, CheckoutPayment::kImplausibleAmount},
    {"a split part of a barcode", split(45000, u"6281000000017"_s, u""_s), {}, 0, 0, 0, std::nullopt, false,
     std::nullopt, CheckoutPayment::kImplausibleAmount},
    {"ten digits is still money", typed(u"cash"_s, 45000, u"1234567890"_s), {entry(u"cash"_s, 45000)}, 45000,
     1234567890 - 45000, 0},
    {"above the shop's limit", limited(typed(u"cash"_s, 45000, u"6000000"_s), 5000000), {}, 0, 0, 0, std::nullopt,
     false, std::nullopt, CheckoutPayment::kAboveShopLimit + u" (5,000,000 د.ع)."_s},
    {"at the shop's limit", limited(typed(u"cash"_s, 45000, u"5000000"_s), 5000000), {entry(u"cash"_s, 45000)}, 45000,
     5000000 - 45000, 0},
};

// The row's name, so the test's name stays the same from one run to the next.
void PrintTo(const PaymentCase &c, std::ostream *out)
{
    *out << c.name;
}

// Needs no setup of its own: the computation takes the input and returns a result, so a row is
// complete in itself.
class CheckoutPaymentTest : public ::testing::TestWithParam<PaymentCase> {};

TEST_P(CheckoutPaymentTest, TheFieldsBecomeTheSalesEntriesAndTheOldDebtPayment)
{
    const PaymentCase &c = GetParam();
    SCOPED_TRACE(c.name);
    const CheckoutPayment payment = CheckoutPayment::compute(c.input);

    // Comes first because an implausible amount stops the computation before the method's own
    // fields are looked at.
    EXPECT_EQ(payment.amountRefusal, c.amountRefusal);
    // In these rows the paid, change and remainder columns are only fillers before the refusal, so
    // the test leaves before comparing them.
    if (c.amountRefusal) {
        EXPECT_TRUE(payment.entries.isEmpty());
        EXPECT_FALSE(payment.debtPayment);
        return;
    }
    EXPECT_EQ(payment.refusal, c.refusal);
    EXPECT_EQ(payment.entries, c.entries);
    // An incomplete payment has been checked for its text and its empty entries; the amounts
    // beside them are not compared.
    if (c.refusal)
        return;
    // Exact comparison of doubles is fine here because the results are whole dinars, which a
    // double holds exactly at these sizes.
    EXPECT_EQ(payment.paid, c.paid);
    EXPECT_EQ(payment.amounts.change, c.change);
    EXPECT_EQ(payment.amounts.remainder, c.remainder);
    EXPECT_EQ(payment.debtPaymentNeedsSession, c.needsSession);
    // Stops the test on a mismatch, since the lines below read through the optional and must not
    // do so when it is empty.
    ASSERT_EQ(payment.debtPayment.has_value(), c.debtPayment.has_value());
    if (c.debtPayment) {
        EXPECT_EQ(payment.debtPayment->amount, c.debtPayment->amount);
        EXPECT_EQ(payment.debtPayment->intoDrawer, c.debtPayment->intoDrawer);
        // The part shown to the cashier and the payment handed to the sale must be the same sum,
        // 2000 in each row that has one.
        EXPECT_EQ(payment.amounts.debtPart, c.debtPayment->amount);
    } else {
        EXPECT_EQ(payment.amounts.debtPart, 0);
    }
    // No fraction of a dinar is left over: the entries are the whole total, the paid part the
    // entries other than credit.
    EXPECT_EQ(sumOf(payment.entries), CheckoutAmounts::whole(c.input.total));
    // The remainder is what the credit entry holds, so taking it off leaves the money received.
    // For the short split that is 100000 - 50000 = 50000.
    EXPECT_EQ(sumOf(payment.entries) - c.remainder, payment.paid);
}

// Rows are numbered by gtest; the readable name of a failing one comes from PrintTo and the trace.
INSTANTIATE_TEST_SUITE_P(Rows, CheckoutPaymentTest, ::testing::ValuesIn(kPaymentCases));

TEST(CheckoutPaymentDrawerTest, OnlyCashAndCardEntriesAskAboutTheDrawer)
{
    // The kind of entry decides, not the amount or the method. A split paid wholly by card asks
    // because of its card entry, and a transfer doesn't ask even when it leaves a credit entry
    // beside it.
    const struct {
        CheckoutPaymentInput input;
        bool asks;
    } rows[] = {
        {typed(u"cash"_s, 45000, u""_s), true},  // a cash entry of 0 still asks
        {card(45000, u"45000"_s, u"1234"_s), true},
        {split(100000, u""_s, u"100000"_s), true},
        {transfer(45000, u"45000"_s, u"TR-1"_s), false},
        {transfer(45000, u"20000"_s, u"TR-1"_s), false},  // a transfer and a credit entry
    };
    for (const auto &row : rows)
        EXPECT_EQ(CheckoutPayment::compute(row.input).hasDrawerEntry(), row.asks) << row.input.method.toStdString();
}

// ---- completion's request on each road ----

CartItem cartLine(const QString &id, double price, const QString &currency = u"IQD"_s, double quantity = 1)
{
    CartItem line;
    line.productId = id;
    line.name = u"منتج "_s + id;
    line.quantity = quantity;
    // The price goes into the map of the chosen currency alone, so a dollar line has no dinar
    // price to fall back on and its total depends on the rate.
    line.selectedCurrency = currency;
    if (currency == u"USD"_s)
        line.pricesUsd = {{u"retail"_s, price}};
    else
        line.pricesIqd = {{u"retail"_s, price}};
    return line;
}

// Builds a stored client, which means one with an id. Tests that need a client not yet stored call
// the constructor directly and leave the id unset.
Client client(const QString &id, double debt = 0)
{
    Client c(u"owner1"_s, u"زبون "_s + id);
    c.id = id;
    c.debtInPrimaryCurrency = debt;
    return c;
}

// Despite the field's name, the value counts points per 1000 dinars: with 1, a sale of 54500 earns
// 54.
LoyaltyProgram program(bool active, double pointsPerThousand)
{
    LoyaltyProgram p;
    p.shopId = u"owner1"_s;
    p.isActive = active;
    p.pointsPerDinar = pointsPerThousand;
    return p;
}

// Shares one cart in two currencies between the tests that need the rate and a held redemption;
// the others build a small cart of their own.
class CheckoutRequestTest : public ::testing::Test {
protected:
    // 40,000 dinars and 10 dollars, a redemption of 120 points held.
    CartState mixedCart() const
    {
        CartState cart;
        // At a rate of 1450 the 10 dollars are 14500 dinars, which makes a checkout total of 40000
        // + 14500 = 54500.
        cart.items = {cartLine(u"p1"_s, 40000), cartLine(u"p2"_s, 10, u"USD"_s)};
        // Only the redemption is set and no cart discount, so its 12000 does not lower the total.
        // The tests use it to see that it reaches the request unchanged.
        cart.loyaltyRedemption = LoyaltyRedemption{u"acc1"_s, u"c1"_s, 120, 12000};
        return cart;
    }
};

// Follows a full checkout from cart to request: the total at the rate, the payment from the typed
// cash, then the request made of both.
TEST_F(CheckoutRequestTest, TheCheckoutHandsOverItsEntriesTheWholeTotalTheAwardAndTheDebtPayment)
{
    const CartState cart = mixedCart();
    const double total = CheckoutAmounts::checkoutTotal(cart, 1450);
    // Asserted first because the later amounts are derived from it; with another total they would
    // all fail for one reason.
    ASSERT_EQ(total, 54500);
    // The cash is 5500 above the total. 2000 of that pays the old debt, which needs the open
    // session, and 3500 is change.
    CheckoutPaymentInput in = payingOldDebt(typed(u"cash"_s, total, u"60000"_s, 2000, true));
    const CheckoutPayment payment = CheckoutPayment::compute(in);

    const SaleCompletionRequest r =
        CheckoutRequest::forCheckout(payment, client(u"c1"_s, 2000), cart, total, u"owner1"_s, program(true, 1));
    EXPECT_EQ(r.clientId, u"c1"_s);
    EXPECT_EQ(r.total, 54500);
    // The 2000 for the old debt is not part of the sale's paid amount; it travels in its own
    // field, and adding it here would count it twice.
    EXPECT_EQ(r.paid, 54500);
    EXPECT_EQ(r.paymentMethods, QList<QVariantMap>{entry(u"cash"_s, 54500)});
    ASSERT_EQ(r.items.size(), 2);
    // The line keeps its own currency, although the total was converted to dinars.
    EXPECT_EQ(r.items[1].selectedCurrency, u"USD"_s);
    ASSERT_TRUE(r.debtPayment);
    EXPECT_EQ(r.debtPayment->amount, 2000);
    EXPECT_TRUE(r.debtPayment->intoDrawer);
    EXPECT_EQ(r.loyaltyAwardPoints, 54);  // one point per 1,000 dinars, whole points only
    EXPECT_EQ(r.loyaltyRedemption, cart.loyaltyRedemption);
    EXPECT_FALSE(r.installmentTerms);
}

TEST_F(CheckoutRequestTest, PointsAreAwardedOnlyToAClientOfAShopWithAnActiveProgramme)
{
    // A missing client, a client without an id, a missing shop, and a missing or inactive
    // programme each end the award. With 2 points per 1000, 54500 gives 109, so the rounding down
    // comes after the multiplication; rounding first would give 108.
    const struct {
        const char *name;
        std::optional<Client> client;
        QString shopId;
        std::optional<LoyaltyProgram> program;
        double total;
        // No award is an empty optional and not 0, which is also what 999 dinars give at one point
        // per 1000.
        std::optional<int> points;
    } rows[] = {
        {"a client of an active programme", client(u"c1"_s), u"owner1"_s, program(true, 2), 54500, 109},
        {"no client", std::nullopt, u"owner1"_s, program(true, 2), 54500, std::nullopt},
        {"a client not yet stored", Client(u"owner1"_s, u"جديد"_s), u"owner1"_s, program(true, 2), 54500, std::nullopt},
        {"no shop", client(u"c1"_s), u""_s, program(true, 2), 54500, std::nullopt},
        {"no programme", client(u"c1"_s), u"owner1"_s, std::nullopt, 54500, std::nullopt},
        {"a programme switched off", client(u"c1"_s), u"owner1"_s, program(false, 2), 54500, std::nullopt},
        {"a sale too small for one point", client(u"c1"_s), u"owner1"_s, program(true, 1), 999, std::nullopt},
        {"exactly one point", client(u"c1"_s), u"owner1"_s, program(true, 1), 1000, 1},
    };
    for (const auto &row : rows) {
        // Checked directly first and then through the request, so a failure shows whether the rule
        // or the handing over is wrong.
        EXPECT_EQ(CheckoutRequest::awardPoints(row.total, row.client, row.shopId, row.program), row.points) << row.name;
        CartState cart;
        cart.items = {cartLine(u"p1"_s, row.total)};
        // QString::number writes a double with six significant digits, so a row with a total of a
        // million or more would need another format to be typed correctly.
        const CheckoutPayment payment = CheckoutPayment::compute(typed(u"cash"_s, row.total, QString::number(row.total)));
        EXPECT_EQ(CheckoutRequest::forCheckout(payment, row.client, cart, row.total, row.shopId, row.program)
                      .loyaltyAwardPoints,
                  row.points)
            << row.name;
    }
}

TEST_F(CheckoutRequestTest, AnOldDebtPaymentNeedsTheClientItIsBookedOn)
{
    CartState cart;
    cart.items = {cartLine(u"p1"_s, 5000)};
    const CheckoutPayment payment =
        CheckoutPayment::compute(payingOldDebt(typed(u"cash"_s, 5000, u"7000"_s, 2000, true)));
    // The payment by itself does have a debt part, so its absence from the requests below is the
    // request's decision.
    ASSERT_TRUE(payment.debtPayment);
    // A debt payment is booked on a client's id. Without a client, or with one that has no id yet,
    // it is left out of the request.
    EXPECT_FALSE(CheckoutRequest::forCheckout(payment, std::nullopt, cart, 5000, u"owner1"_s, std::nullopt).debtPayment);
    EXPECT_FALSE(CheckoutRequest::forCheckout(payment, Client(u"owner1"_s, u"جديد"_s), cart, 5000, u"owner1"_s,
                                              std::nullopt)
                     .debtPayment);
}

// The one-tap road has no typed fields, so there is no payment to compute: one flag chooses
// between a cash entry and a credit entry of the whole total.
TEST_F(CheckoutRequestTest, AOneTapSaleIsOneEntryOfTheWholeTotalAndEarnsItsPoints)
{
    const CartState cart = mixedCart();
    const double total = CheckoutAmounts::checkoutTotal(cart, 1450);
    const struct {
        const char *name;
        bool debt;
        std::optional<Client> client;
        QVariantMap entry;
        // 0 for the debt sale although its entry holds the whole total, because credit is not
        // money received.
        double paid;
        // A debt sale earns the same 54 points as a cash sale, since the award follows the total
        // and not what was paid.
        std::optional<int> points;
        // Credit moves nothing through the drawer, so only the cash rows ask.
        bool asksAboutDrawer;
    } rows[] = {
        {"cash with a client", false, client(u"c1"_s), entry(u"cash"_s, 54500), 54500, 54, true},
        {"cash without a client", false, std::nullopt, entry(u"cash"_s, 54500), 54500, std::nullopt, true},
        {"a debt sale", true, client(u"c1"_s), entry(u"credit"_s, 54500), 0, 54, false},
    };
    for (const auto &row : rows) {
        const SaleCompletionRequest r =
            CheckoutRequest::forFastSale(row.debt, row.client, cart, total, u"owner1"_s, program(true, 1));
        EXPECT_EQ(r.loyaltyAwardPoints, row.points) << row.name;
        EXPECT_EQ(CheckoutRequest::asksAboutDrawer(r), row.asksAboutDrawer) << row.name;
        EXPECT_EQ(r.paymentMethods, QList<QVariantMap>{row.entry}) << row.name;
        EXPECT_EQ(r.total, 54500) << row.name;
        EXPECT_EQ(r.paid, row.paid) << row.name;
        // Without a client the id must be empty, not an empty string.
        EXPECT_EQ(r.clientId, row.client ? row.client->id : std::nullopt) << row.name;
        EXPECT_EQ(r.items.size(), 2) << row.name;
        EXPECT_EQ(r.loyaltyRedemption, cart.loyaltyRedemption) << row.name;
        // The fast road has no way to choose paying an old debt, so the request never carries such
        // a payment.
        EXPECT_FALSE(r.debtPayment) << row.name;
        EXPECT_FALSE(r.installmentTerms) << row.name;
    }
    // A fractional total is made whole before it is handed over.
    EXPECT_EQ(CheckoutRequest::forFastSale(false, std::nullopt, cart, 54500.4, u"owner1"_s, std::nullopt)
                  .paymentMethods.first(),
              entry(u"cash"_s, 54500));
}

TEST_F(CheckoutRequestTest, AnInstallmentSaleCarriesItsPlanInTheRequest)
{
    CartState cart;
    cart.items = {cartLine(u"tv"_s, 200000), cartLine(u"stand"_s, 50000)};
    // Set on one line only, so the product names in the plan show both forms, with and without a
    // variant.
    cart.items[1].variantDisplayName = u"أسود"_s;
    const struct {
        const char *name;
        double downPayment;
        // What is left of the typed down payment after it is made whole and capped at the total:
        // 40000.4 becomes 40000, and 300000 becomes 250000.
        double paid;
    } rows[] = {
        {"no down payment", 0, 0},
        {"a down payment", 40000, 40000},
        {"a fractional down payment", 40000.4, 40000},
        {"a down payment above the total", 300000, 250000},
    };
    for (const auto &row : rows) {
        // The monthly amount is worked out here and only carried by the request: 40000 down leaves
        // 210000, six times 35000. The first row's 250000 / 6 has a fraction, and it must come
        // back unrounded.
        const CheckoutInstallment installment{row.downPayment, 6, 15, (250000 - row.downPayment) / 6, u"كفيل: أبو علي"_s};
        const SaleCompletionRequest r = CheckoutRequest::forInstallment(installment, client(u"c1"_s), cart, 250000,
                                                                        u"owner1"_s, program(true, 1));
        EXPECT_EQ(r.clientId, u"c1"_s) << row.name;
        // The award counts the whole 250000 at once, whatever the down payment is.
        EXPECT_EQ(r.loyaltyAwardPoints, 250) << row.name;
        // Without a down payment no money changes hands, so the drawer is not asked about. This
        // differs from a cash entry of 0, which does ask.
        EXPECT_EQ(CheckoutRequest::asksAboutDrawer(r), row.paid > 0) << row.name;
        EXPECT_EQ(r.total, 250000) << row.name;
        EXPECT_EQ(r.paid, row.paid) << row.name;
        // The entry's amount is the down payment alone. The plan sits in a nested map, and the
        // rest of the total does not appear as a credit entry.
        const QVariantMap expected =
            entry(u"installment"_s, row.paid,
                  {{u"installmentConfig"_s, QVariantMap{{u"numberOfInstallments"_s, 6},
                                                         {u"dayOfMonth"_s, 15},
                                                         {u"installmentAmount"_s, installment.installmentAmount}}}});
        EXPECT_EQ(r.paymentMethods, QList<QVariantMap>{expected}) << row.name;
        EXPECT_FALSE(r.paymentMethods.first().contains(u"amountInPrimaryCurrency"_s)) << row.name;
        // Stops here when the terms are missing, because the next line takes a reference through
        // the optional.
        ASSERT_TRUE(r.installmentTerms) << row.name;
        const InstallmentSaleTerms &terms = *r.installmentTerms;
        EXPECT_EQ(terms.clientId, u"c1"_s);
        EXPECT_EQ(terms.clientName, u"زبون c1"_s);
        EXPECT_EQ(terms.totalAmount, 250000);
        // The terms must hold the same adjusted down payment as the request, or the plan would
        // start from a different sum than the sale recorded.
        EXPECT_EQ(terms.downPayment, row.paid) << row.name;
        EXPECT_EQ(terms.numberOfInstallments, 6);
        EXPECT_EQ(terms.dayOfMonth, 15);
        // The names follow the cart's order, with a variant's name in brackets after the
        // product's.
        EXPECT_EQ(terms.productNames, (QStringList{u"منتج tv"_s, u"منتج stand (أسود)"_s}));
        EXPECT_EQ(terms.notes, u"كفيل: أبو علي"_s);
        EXPECT_FALSE(r.debtPayment);
    }
}

} // namespace
} // namespace norvale::test
