// The price rules of Product: margins from prices, prices from margins, the tier defaults.
#include "features/products/domain/product.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr double kPriceStep = 250.0;
constexpr double kMaxMargin = 5.0;

// A typed margin as a fraction of cost: fractions stay, 1 to 5 is a multiplier, above that a
// percentage. Anything that is not a number is no margin at all, never the largest one.
double normalizedMargin(double m)
{
    if (std::isnan(m) || m <= 0)
        return 0;
    double fraction;
    if (m < 1)
        fraction = m;
    else if (m <= 5)
        fraction = m - 1;
    else if (m <= 500)
        fraction = m / 100;
    else
        fraction = kMaxMargin;
    return std::clamp(fraction, 0.0, kMaxMargin);
}

void fillTiers(PriceMap &prices)
{
    const double retail = prices.value(u"retail"_s, 0.0);
    for (const QString &tier : {u"wholesale"_s, u"vip"_s}) {
        if (prices.value(tier, 0.0) == 0.0)
            prices.insert(tier, retail);
    }
}

} // namespace

PriceMap Product::generateDefaultMargins()
{
    return {{u"retail"_s, 0.25}, {u"wholesale"_s, 0.15}, {u"vip"_s, 0.20}};
}

PriceMap Product::calculateProfitMargins(const PriceMap &prices, double cost)
{
    PriceMap margins;
    if (!(cost > 0))
        return margins;
    for (auto it = prices.cbegin(); it != prices.cend(); ++it) {
        if (it.value() > cost)
            margins.insert(it.key(), (it.value() - cost) / cost);
    }
    return margins;
}

PriceMap Product::normalizeMargins(const PriceMap &margins)
{
    PriceMap out;
    for (auto it = margins.cbegin(); it != margins.cend(); ++it)
        out.insert(it.key().toLower(), normalizedMargin(it.value()));
    return out;
}

PriceMap Product::suggestPricesFromMargins(const PriceMap &margins, double cost)
{
    PriceMap out;
    const PriceMap normalized = normalizeMargins(margins);
    for (auto it = normalized.cbegin(); it != normalized.cend(); ++it) {
        // std::round takes halves away from zero.
        double price = std::round((1 + it.value()) * cost / kPriceStep) * kPriceStep;
        if (price < cost)
            price = std::ceil(cost / kPriceStep) * kPriceStep;
        out.insert(it.key(), price + 0.0);  // no negative zero
    }
    return out;
}

Product Product::withPriceDefaults() const
{
    Product copy = *this;
    fillTiers(copy.pricesIqd);
    fillTiers(copy.pricesUsd);
    return copy;
}

} // namespace norvale
