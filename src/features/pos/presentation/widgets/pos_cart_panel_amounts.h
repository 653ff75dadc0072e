#pragma once

#include <QString>

namespace norvale {

struct CartItem;
struct CartState;

// What the cart panel shows of one line, in dinars unless said otherwise: a dollar line is
// converted at the rate r, a dinar line's dollar price divides by it.
struct PosCartLineAmounts {
    bool dollarLine = false;
    double quantity = 0;
    double unitIqd = 0;
    double unitUsd = 0;
    double discountIqd = 0;  // on the whole line

    static PosCartLineAmounts of(const CartItem &item, double rate);

    bool discounted() const { return discountIqd > 0; }
    double grossIqd() const { return unitIqd * quantity; }
    double totalIqd() const { return grossIqd() - discountIqd; }
    // The unit price less the discount on one unit; the unit price itself on a line of no quantity.
    double discountedUnitIqd() const;
};

// The summary's figures: the discounts and the total of both currencies in dinars at the rate,
// and that total in dollars.
struct PosCartPanelTotals {
    double discountIqd = 0;
    double totalIqd = 0;
    double totalUsd = 0;

    static PosCartPanelTotals of(const CartState &state, double rate);
};

namespace pos_cart_text {
// "12,500": no decimals, thousands grouped as the shop's formatter groups them, never "-0".
QString bare(double iqd);
// The shop's dinar text: "12,500 د.ع".
QString iqd(double iqd);
// "$8.33".
QString usd(double usd);
// A line's unit as the cashier reads it: the bundles' own "piece" is "قطعة"; a shop's own unit
// stays as the shop wrote it.
QString unit(const QString &unit);
} // namespace pos_cart_text

} // namespace norvale
