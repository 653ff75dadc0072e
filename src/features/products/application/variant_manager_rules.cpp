/*
 * Works out what a list of variants shows: its statistics, its search and filter result, its price
 * texts, and the copy made when a variant is duplicated. The functions keep no state and leave
 * their input unchanged. The low-stock count and the low-stock filter share one test, so they
 * agree on what is low. Single prices are rounded, while the two ends of a price range are
 * truncated.
 */
#include "features/products/application/variant_manager_rules.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString roundedDinars(double amount)
{
    // Halves round away from zero, so 12500.5 shows as 12501. An infinite or NaN amount has no
    // integer value and is shown as 0.
    return QString::number(static_cast<qint64>(std::isfinite(amount) ? std::llround(amount) : 0)) + u" د.ع"_s;
}

} // namespace

bool VariantManagerRules::isLowStock(const ProductVariant &variant)
{
    // The limit itself counts as low: with a threshold of 5, a stock of 5 is low and 6 is not. A
    // stored threshold of 0 is respected and does not fall back to the default.
    return variant.stock <= variant.lowStockThreshold.value_or(10);
}

bool VariantManagerRules::lacksBarcode(const ProductVariant &variant)
{
    return !variant.barcode || variant.barcode->trimmed().isEmpty();
}

bool VariantManagerRules::anyLacksBarcode(const QList<ProductVariant> &variants)
{
    return std::any_of(variants.cbegin(), variants.cend(), [](const ProductVariant &v) { return lacksBarcode(v); });
}

VariantManagerRules::Statistics VariantManagerRules::statistics(const QList<ProductVariant> &variants)
{
    Statistics s;
    s.total = static_cast<int>(variants.size());
    for (const ProductVariant &v : variants) {
        // Counted before inactive variants are skipped; below that check they would drop out of
        // the figure.
        if (isLowStock(v))
            ++s.lowStock;
        if (!v.isActive)
            continue;
        ++s.active;
        s.activeStock += v.stock;
        // A price of 0 is left out so that an unpriced variant does not pull the low end of the
        // range down to 0.
        if (v.price() > 0)
            s.activePrices.append(v.price());
    }
    return s;
}

QString VariantManagerRules::_formatPriceRange(const QList<double> &prices)
{
    if (prices.isEmpty())
        return {};
    const auto [low, high] = std::minmax_element(prices.cbegin(), prices.cend());
    // The ends are compared after the cut, so 1500.2 and 1500.9 give the single figure 1500 rather
    // than "1500 - 1500".
    const qint64 smallest = static_cast<qint64>(std::trunc(*low));
    const qint64 largest = static_cast<qint64>(std::trunc(*high));
    if (smallest == largest)
        return QString::number(smallest) + u" د.ع"_s;
    return QString::number(smallest) + u" - "_s + QString::number(largest) + u" د.ع"_s;
}

bool VariantManagerRules::matches(const ProductVariant &v, const QString &query, bool inactiveOnly, bool lowStockOnly)
{
    // The text needs to be found in just one of name, sku or barcode, while the filters below must
    // hold as well. An empty query lets every variant through to them.
    if (!query.isEmpty()) {
        const bool found = v.displayName().toLower().contains(query) || v.sku.toLower().contains(query)
                           || (v.barcode && v.barcode->toLower().contains(query));
        if (!found)
            return false;
    }
    if (inactiveOnly && v.isActive)
        return false;
    if (lowStockOnly && !isLowStock(v))
        return false;
    return true;
}

QList<ProductVariant> VariantManagerRules::_filterVariants(const QList<ProductVariant> &variants, const QString &query,
                                                           bool inactiveOnly, bool lowStockOnly)
{
    QList<ProductVariant> listed;
    for (const ProductVariant &v : variants)
        if (matches(v, query, inactiveOnly, lowStockOnly))
            listed.append(v);
    return listed;
}

QString VariantManagerRules::retailText(const ProductVariant &variant)
{
    return roundedDinars(variant.pricesIqd.value(u"retail"_s, 0));
}

QString VariantManagerRules::wholesaleText(const ProductVariant &variant)
{
    // The fallback depends on the key, not the amount: a stored wholesale price of 0 is shown as
    // 0. With neither price stored the text shows 0.
    const double wholesale = variant.pricesIqd.contains(u"wholesale"_s) ? variant.pricesIqd.value(u"wholesale"_s)
                                                                        : variant.pricesIqd.value(u"retail"_s, 0);
    return u"جملة: "_s + roundedDinars(wholesale);
}

ProductVariant VariantManagerRules::duplicateOf(const ProductVariant &variant)
{
    ProductVariant copy = variant;
    // What marks the stored record is cleared; the attributes, prices, stock and active flag carry
    // over from the source.
    copy.id.reset();
    copy.barcode.reset();
    copy.createdAt.reset();
    copy.updatedAt.reset();
    copy.sku = variant.sku.isEmpty() ? u"variant_copy"_s : variant.sku + u"_copy"_s;
    return copy;
}

} // namespace norvale
