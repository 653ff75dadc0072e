/*
 * Adds up the totals of a stock count and stores or loads them as a map. Both `of` and a caller
 * with bare figures go through addLine, so they share one set of rules. Loaded totals are taken as
 * stored and are not worked out again from the lines.
 */
#include "features/inventory/domain/inventory_count_summary.h"

#include "core/base/variant_numbers.h"
#include "features/inventory/domain/inventory_count_item.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Unlike the readers of the count and its lines, this one and number() give 0 for a value of the
// wrong kind, so one bad total does not stop the count from loading.
int wholeNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? static_cast<int>(std::trunc(value.toDouble())) : 0;
}

double number(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? value.toDouble() : 0.0;
}

} // namespace

QVariantMap InventoryCountSummary::toMap() const
{
    return {{u"totalProducts"_s, totalProducts},
            {u"countedProducts"_s, countedProducts},
            {u"productsWithVariance"_s, productsWithVariance},
            {u"shortages"_s, shortages},
            {u"overages"_s, overages},
            {u"totalShortageQty"_s, totalShortageQty},
            {u"totalOverageQty"_s, totalOverageQty},
            {u"totalShortageValue"_s, totalShortageValue},
            {u"totalOverageValue"_s, totalOverageValue},
            {u"netVarianceValue"_s, netVarianceValue}};
}

InventoryCountSummary InventoryCountSummary::fromMap(const QVariantMap &map)
{
    InventoryCountSummary s;
    s.totalProducts = wholeNumber(map, u"totalProducts"_s);
    s.countedProducts = wholeNumber(map, u"countedProducts"_s);
    s.productsWithVariance = wholeNumber(map, u"productsWithVariance"_s);
    s.shortages = wholeNumber(map, u"shortages"_s);
    s.overages = wholeNumber(map, u"overages"_s);
    s.totalShortageQty = number(map, u"totalShortageQty"_s);
    s.totalOverageQty = number(map, u"totalOverageQty"_s);
    s.totalShortageValue = number(map, u"totalShortageValue"_s);
    s.totalOverageValue = number(map, u"totalOverageValue"_s);
    s.netVarianceValue = number(map, u"netVarianceValue"_s);
    return s;
}

// Shortage totals are positive; only the net keeps the sign. An uncounted line, one of -3 worth
// -7.5 and one of +2 worth 5 give 3 products, 2 counted, shortage value 7.5, overage value 5 and
// net -2.5.
void InventoryCountSummary::addLine(bool counted, double variance, double varianceValue)
{
    ++totalProducts;
    if (!counted)
        return;
    ++countedProducts;
    netVarianceValue += varianceValue;
    // The test is exact, with no tolerance; a variance of 0 adds to the counted lines but to
    // neither side.
    if (variance < 0) {
        ++productsWithVariance;
        ++shortages;
        totalShortageQty += -variance;
        totalShortageValue += std::abs(varianceValue);
    } else if (variance > 0) {
        ++productsWithVariance;
        ++overages;
        totalOverageQty += variance;
        totalOverageValue += varianceValue;
    }
}

InventoryCountSummary InventoryCountSummary::of(const QList<InventoryCountItem> &items)
{
    InventoryCountSummary s;
    for (const InventoryCountItem &item : items)
        s.addLine(item.countedStock.has_value(), item.variance, item.varianceValue);
    return s;
}

} // namespace norvale
