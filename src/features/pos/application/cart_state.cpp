#include "features/pos/application/cart_state.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

template<typename Value>
double sumOver(const QList<CartItem> &items, QStringView currency, Value value)
{
    double sum = 0;
    for (const CartItem &item : items) {
        if (item.selectedCurrency == currency)
            sum += value(item);
    }
    return sum;
}

double lineAmount(const CartItem &item) { return item.unitPrice() * item.quantity; }
double lineNet(const CartItem &item) { return item.unitPrice() * item.quantity - item.discountAmount(); }
double lineDiscount(const CartItem &item) { return item.discountAmount(); }

// A stored percentage outside 0..100 would record more discount than the cart holds, or charge
// the buyer extra: it counts as its nearest bound, as a line's does.
double percentOf(const Discount &discount)
{
    return std::isfinite(discount.value) ? std::clamp(discount.value, 0.0, 100.0) : 0.0;
}

} // namespace

CartState CartState::copyWith(const CartStateChanges &changes) const
{
    CartState copy = *this;
    if (changes.items)
        copy.items = *changes.items;
    if (changes.clearCartDiscount)
        copy.cartDiscount.reset();
    else if (changes.cartDiscount)
        copy.cartDiscount = changes.cartDiscount;
    if (changes.clearCartDiscount || changes.cartDiscount)
        copy.loyaltyRedemption = changes.clearCartDiscount ? std::nullopt : changes.loyaltyRedemption;
    if (changes.clearError)
        copy.errorMessage.reset();
    else if (changes.errorMessage)
        copy.errorMessage = changes.errorMessage;
    return copy;
}

double CartState::totalItems() const
{
    double sum = 0;
    for (const CartItem &item : items)
        sum += item.quantity;
    return sum;
}

double CartState::rawSubtotalIqd() const { return sumOver(items, u"IQD", lineAmount); }
double CartState::subtotalIqd() const { return sumOver(items, u"IQD", lineNet); }
double CartState::subtotalUsd() const { return sumOver(items, u"USD", lineNet); }
double CartState::totalDiscountIqd() const { return sumOver(items, u"IQD", lineDiscount); }
double CartState::totalDiscountUsd() const { return sumOver(items, u"USD", lineDiscount); }

double CartState::cartLevelDiscountIqd() const
{
    if (!cartDiscount)
        return 0;
    const double subtotal = subtotalIqd();
    if (cartDiscount->type == DiscountType::percentage) {
        const double share = subtotal * percentOf(*cartDiscount) / 100;
        // "20 % up to 10,000": a stored promo's cap holds on the cart as it does on a line.
        if (cartDiscount->maximumDiscountValue)
            return std::min(share, std::max(0.0, *cartDiscount->maximumDiscountValue));
        return share;
    }
    // A negative or unreadable amount would raise the total instead of lowering it.
    if (!std::isfinite(cartDiscount->value))
        return 0;
    return std::clamp(cartDiscount->value, 0.0, std::max(subtotal, 0.0));
}

double CartState::cartLevelDiscountUsd() const
{
    if (!cartDiscount || cartDiscount->type != DiscountType::percentage)
        return 0;
    // The cap is a dinar amount and the cart holds no rate to share it with the dollar lines, so
    // a capped percentage reduces the dinar lines only: dollar lines never carry it past its cap.
    if (cartDiscount->maximumDiscountValue)
        return 0;
    return subtotalUsd() * percentOf(*cartDiscount) / 100;
}

double CartState::grandTotalIqd() const { return std::max(0.0, subtotalIqd() - cartLevelDiscountIqd()); }
double CartState::grandTotalUsd() const { return std::max(0.0, subtotalUsd() - cartLevelDiscountUsd()); }

} // namespace norvale
