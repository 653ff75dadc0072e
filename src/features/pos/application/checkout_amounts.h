#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

struct CartState;

// How a paid amount above the total may be used: it pays the client's old debt only when the
// cashier chose so, and it comes back as change only when some of it is cash.
struct CheckoutShare {
    bool payOldDebt = false;
    bool givesChange = true;
};

// The checkout's money in one place: what the cashier's paid amount does against the sale's total
// and the client's old debt. The checkout's analysis shows these figures and the payment road
// records them, so the screen never promises change or a settled debt that the stored sale does
// not carry. No amount is negative.
//
// How a paid amount is shared out, in this order:
//   1. the sale: up to its total (`salePart`);
//   2. the client's old debt, only when the cashier chose to pay it with the sale: what is left,
//      up to that debt (`debtPart`);
//   3. the rest is handed back (`change`); a payment that gives no change (a card) is taken only
//      up to the sale and the chosen debt part, the rest is never charged.
// A paid amount short of the total leaves `remainder`, which becomes the client's debt. The
// payment road records the sale's payment entries for `salePart`, a credit entry for `remainder`
// when it is above 0, and a payment of `debtPart` on the client's debt whatever the method;
// `change` is recorded nowhere, it leaves the drawer at once.
//
// The total, the paid amount and the parts of the sale are whole dinars. The old debt keeps the
// fraction it is stored with, so a paid amount that covers it clears it to the last fils; the
// change and what stays owed then carry that fraction, and the screens judge them in whole dinars.
struct CheckoutAmounts {
    double total = 0;        // the sale's total
    double previousDebt = 0; // the client's old debt; a credit balance counts as no debt
    double paid = 0;         // what the cashier took
    double salePart = 0;     // the part of paid that pays the sale: min(paid, total)
    double debtPart = 0;     // the part of paid above the total that pays the old debt, when chosen
    double change = 0;       // the part handed back
    double remainder = 0;    // the unpaid part of the sale, booked as the client's debt

    // The old debt still owed after the sale, plus this sale's remainder.
    double owedAfter() const { return previousDebt - debtPart + remainder; }
    // True when the paid amount settles the sale and the old debt with nothing handed back, to
    // the whole dinar.
    bool exact() const { return whole(change) == 0 && whole(owedAfter()) == 0; }

    // `total` and `paid` are rounded to whole dinars (halves up) before they are shared out; a
    // total, debt or paid amount below 0 or not finite counts as 0.
    static CheckoutAmounts compute(double total, double paid, double previousDebt, CheckoutShare share);

    // The amount in whole dinars, halves up (12500.5 -> 12501, 45000.4 -> 45000); 0 for an amount
    // below 0 or not finite. The checkout's total is made whole with it before anything is paid,
    // so paying the total shown leaves nothing unpaid.
    static double whole(double amount);

    // The checkout's total: the dinar lines plus the dollar lines at `rate` dinars a dollar, made
    // whole.
    static double checkoutTotal(const CartState &cart, double rate);

    // An amount typed in a payment field: blanks around it ignored, Arabic-Indic and Persian
    // digits and "٫" read as Western ones; empty, unreadable, infinite and NaN texts read 0.
    // Thousands separators are not stripped: "1,000" reads 0.
    static double parseAmount(QStringView text);
};

// A split payment's two parts against the total.
struct CheckoutSplit {
    double cash = 0;  // the parts as typed (parseAmount)
    double card = 0;

    static CheckoutSplit parse(QStringView cashText, QStringView cardText);

    // The paid amount a split writes into the paid field: the two parts' sum, made whole.
    double paid() const { return CheckoutAmounts::whole(cash + card); }
    // The total less the two parts, unrounded; below 0 when the parts pass the total.
    double remaining(double total) const { return total - cash - card; }
    // The split leaves nothing unpaid: at most half a dinar is missing, which the whole paid
    // amount makes up against a whole total.
    bool settles(double total) const { return remaining(total) <= kTolerance; }

    static constexpr double kTolerance = 0.5;
};

} // namespace norvale
