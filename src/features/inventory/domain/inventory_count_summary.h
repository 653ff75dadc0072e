#pragma once

#include <QList>
#include <QVariantMap>

namespace norvale {

struct InventoryCountItem;

// The totals of a stock count, over its lines.
struct InventoryCountSummary {
    int totalProducts = 0;
    int countedProducts = 0;
    int productsWithVariance = 0;
    int shortages = 0;
    int overages = 0;
    double totalShortageQty = 0;
    double totalOverageQty = 0;
    double totalShortageValue = 0;
    double totalOverageValue = 0;
    double netVarianceValue = 0;

    // The ten keys, in the fields' order.
    QVariantMap toMap() const;
    // Integers truncated toward zero from any number, doubles from any number, 0 when absent.
    static InventoryCountSummary fromMap(const QVariantMap &map);
    // The totals of these lines: shortages and overages among the counted ones, by their variance.
    static InventoryCountSummary of(const QList<InventoryCountItem> &items);
    // Adds one line given by its figures: counted or not, its variance and variance value.
    void addLine(bool counted, double variance, double varianceValue);

    friend bool operator==(const InventoryCountSummary &, const InventoryCountSummary &) = default;
};

} // namespace norvale
