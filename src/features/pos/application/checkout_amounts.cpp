#include "features/pos/application/checkout_amounts.h"

#include "features/pos/application/cart_state.h"
#include "shared/utils/arabic_digit_input_formatter.h"

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {

double nonNegative(double amount)
{
    return std::isfinite(amount) && amount > 0 ? amount : 0;
}

} // namespace

double CheckoutAmounts::whole(double amount)
{
    // std::round takes halves away from zero, which for the amounts left here is halves up.
    return std::round(nonNegative(amount));
}

CheckoutAmounts CheckoutAmounts::compute(double total, double paid, double previousDebt, CheckoutShare share)
{
    CheckoutAmounts a;
    a.total = whole(total);
    a.paid = whole(paid);
    // The debt is the client's stored figure; it is not rounded here, so the part that pays it
    // never leaves a fraction of a dinar owed.
    a.previousDebt = nonNegative(previousDebt);
    a.salePart = std::min(a.paid, a.total);
    a.remainder = a.total - a.salePart;
    const double above = a.paid - a.salePart;
    // Money above the total is change unless the cashier chose to put it on the old debt: a
    // customer handing a larger note is owed his change, whatever he owes from before.
    a.debtPart = share.payOldDebt ? std::min(above, a.previousDebt) : 0;
    a.change = above - a.debtPart;
    if (!share.givesChange) {
        a.paid -= a.change;
        a.change = 0;
    }
    return a;
}

double CheckoutAmounts::checkoutTotal(const CartState &cart, double rate)
{
    return whole(cart.grandTotalIqd() + cart.grandTotalUsd() * rate);
}

double CheckoutAmounts::parseAmount(QStringView text)
{
    const QString normal = ArabicDigitInputFormatter::normalize(text).trimmed();
    bool ok = false;
    const double value = normal.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

CheckoutSplit CheckoutSplit::parse(QStringView cashText, QStringView cardText)
{
    return {CheckoutAmounts::parseAmount(cashText), CheckoutAmounts::parseAmount(cardText)};
}

} // namespace norvale
