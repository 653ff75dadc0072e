/*
 * Prices bundles from their components. bundleComponentProducts gathers the component products of
 * the bundles that need them, componentPriceIqd prices one product at a tier, and bundlePriceIqd
 * feeds those prices by product id to CompositeProduct::calculatePrice. Nothing is kept between
 * calls.
 */
#include "features/pos/application/bundle_price.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale {

double componentPriceIqd(const Product &product, const QString &tier)
{
    // A missing tier and a price of 0 look the same here: {vip: 0, retail: 500} at "vip" gives
    // 500. A negative retail price ends as 0.
    const double atTier = product.pricesIqd.value(tier, 0.0);
    if (atTier > 0)
        return atTier;
    return std::max(0.0, product.pricesIqd.value(u"retail"_s, 0.0));
}

double bundlePriceIqd(const CompositeProduct &bundle, const QString &tier,
                      const std::function<const Product *(const QString &productId)> &find)
{
    QHash<QString, double> prices;
    if (bundle.pricingType != CompositePricingType::FIXED) {
        for (const CompositeComponent &component : bundle.components) {
            // A component listed twice is looked up once, since the prices are keyed by product
            // id.
            if (prices.contains(component.componentProductId))
                continue;
            const Product *product = find ? find(component.componentProductId) : nullptr;
            prices.insert(component.componentProductId, product ? componentPriceIqd(*product, tier) : 0.0);
        }
    }
    return bundle.calculatePrice(prices);
}

QHash<QString, Product> bundleComponentProducts(const QList<CompositeProduct> &bundles, const QList<Product> &catalogue)
{
    QSet<QString> wanted;
    for (const CompositeProduct &bundle : bundles) {
        if (bundle.pricingType == CompositePricingType::FIXED)
            continue;
        for (const CompositeComponent &component : bundle.components)
            wanted.insert(component.componentProductId);
    }
    QHash<QString, Product> found;
    if (wanted.isEmpty())
        return found;
    for (const Product &product : catalogue) {
        // Products without an id are skipped, and the first of two with the same id wins, so
        // `found` can reach the size of `wanted` and end the scan early.
        if (product.id && wanted.contains(*product.id) && !found.contains(*product.id)) {
            found.insert(*product.id, product);
            if (found.size() == wanted.size())
                break;
        }
    }
    return found;
}

} // namespace norvale
