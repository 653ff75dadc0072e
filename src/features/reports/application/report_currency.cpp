/*
 * Converts the amounts of sale lines, return lines and online orders into dinars. A line's rate is
 * chosen first and then multiplied into its total, while an order applies its own rate directly;
 * both fall back to the current rate, and that to a fixed one when it is unusable.
 */
#include "features/reports/application/report_currency.h"

#include "features/online_store/domain/online_order.h"
#include "features/pos/domain/cart_item.h"
#include "features/settings/domain/exchange_rate.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<double> ReportCurrency::storedUsdRate(const std::optional<QVariantMap> &storedRate)
{
    if (!storedRate)
        return std::nullopt;
    const QVariant value = storedRate->value(u"usdToIqdRate"_s);
    bool ok = false;
    const double rate = value.toDouble(&ok);
    // A missing key yields an invalid QVariant, whose conversion clears `ok`, so it ends here
    // along with text that is no number, zero, negatives, infinity and NaN.
    if (!ok || !std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

double ReportCurrency::usableRate(double currentRate)
{
    return std::isfinite(currentRate) && currentRate > 0 ? currentRate : ExchangeRate::kFallbackRate;
}

double ReportCurrency::lineRateToPrimary(const CartItem &line, const std::optional<QVariantMap> &storedRate,
                                         double currentRate)
{
    const bool keptInDinars = line.variantId.has_value() || line.isComposite;
    if (keptInDinars || line.selectedCurrency.compare(u"IQD"_s, Qt::CaseInsensitive) == 0)
        return 1;
    // The record's own rate wins: stored at 1300 with a current rate of 1400, a line of 10 becomes
    // 13000, and past reports keep their figures when the rate moves.
    return storedUsdRate(storedRate).value_or(usableRate(currentRate));
}

double ReportCurrency::lineValueInPrimaryCurrency(const CartItem &line, const std::optional<QVariantMap> &storedRate,
                                                  double currentRate)
{
    return line.totalPrice() * lineRateToPrimary(line, storedRate, currentRate);
}

double ReportCurrency::orderAmountInPrimaryCurrency(const OnlineOrder &order, double amount, double currentRate)
{
    if (!order.isUsd())
        return amount;
    return amount * order.usdToIqdRate().value_or(usableRate(currentRate));
}

} // namespace norvale
