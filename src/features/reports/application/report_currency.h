#pragma once

#include <QVariantMap>

#include <optional>

namespace norvale {

struct CartItem;
struct OnlineOrder;

// How a report turns an amount into dinars. Every `...InPrimaryCurrency` amount of this system is
// in dinars already; what is not is converted once, at the rate stored with its own record, and
// only where the record has none at the shop's current rate: never at the rate 1, so a dollar is
// never added as a dinar.
class ReportCurrency {
public:
    // The positive number under "usdToIqdRate" of a stored rate map (a sale's `exchangeRateUsed`,
    // a return's `exchangeRateUsedForRefund`); none otherwise.
    static std::optional<double> storedUsdRate(const std::optional<QVariantMap> &storedRate);
    // `currentRate` when it is a usable rate, else the rate a shop works with until it sets one.
    static double usableRate(double currentRate);

    // A line's unit price × quantity − its discount, in dinars: a line in another currency at the
    // record's stored rate, else at `currentRate`. Variant and bundle lines are priced in dinars by
    // the cart and are never converted again.
    static double lineValueInPrimaryCurrency(const CartItem &line, const std::optional<QVariantMap> &storedRate,
                                             double currentRate);
    // What one unit of the line's currency is in dinars: 1 for dinar, variant and bundle lines,
    // else the record's stored rate, else `currentRate`. Every amount of a line converts at it.
    static double lineRateToPrimary(const CartItem &line, const std::optional<QVariantMap> &storedRate,
                                    double currentRate);
    // An amount of the order (its total, its discount …) in dinars: an order in "USD" at the rate
    // stored with it, else at `currentRate`.
    static double orderAmountInPrimaryCurrency(const OnlineOrder &order, double amount, double currentRate);
};

} // namespace norvale
