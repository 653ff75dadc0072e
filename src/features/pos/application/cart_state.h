#pragma once

#include "features/discounts/domain/discount.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/pos/domain/cart_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// What CartState::copyWith may replace; what is not given is kept. A clear flag wins over a value
// given beside it, so passing no message keeps the old one.
struct CartStateChanges {
    std::optional<QList<CartItem>> items;
    std::optional<Discount> cartDiscount;
    bool clearCartDiscount = false;
    std::optional<QString> errorMessage;
    bool clearError = false;
    // Given with the fixed cart discount it becomes. A cart discount given or cleared without it
    // drops the held redemption: the redemption lives only as that discount.
    std::optional<LoyaltyRedemption> loyaltyRedemption;
};

// The point-of-sale cart as the screens see it. Dinar lines and dollar lines are totalled apart
// and never converted here: the checkout combines the two totals at the shop's rate. A line whose
// currency is neither counts in no total but totalItems. Totals are computed on every read and
// never rounded.
struct CartState {
    QList<CartItem> items;  // in the order they were added
    std::optional<Discount> cartDiscount;
    std::optional<QString> errorMessage;  // the last stock message
    // Loyalty points held for this sale as its fixed cart discount; taken from the client's
    // account only in the sale's commit, so an abandoned cart costs the client nothing.
    std::optional<LoyaltyRedemption> loyaltyRedemption;

    CartState copyWith(const CartStateChanges &changes) const;

    double totalItems() const;
    double rawSubtotalIqd() const;
    double subtotalIqd() const;
    double subtotalUsd() const;
    double totalDiscountIqd() const;
    double totalDiscountUsd() const;
    // A percentage takes its share of the dinar subtotal, never more than its maximumDiscountValue
    // when it has one; a fixed amount is a dinar amount, never more than the dinar subtotal.
    double cartLevelDiscountIqd() const;
    // Only a percentage without a cap reduces the dollar total.
    double cartLevelDiscountUsd() const;
    // Never below 0.
    double grandTotalIqd() const;
    double grandTotalUsd() const;
};

} // namespace norvale
