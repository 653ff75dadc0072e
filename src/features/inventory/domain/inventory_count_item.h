#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One line of a stock count: a product without variants, or one variant of a product with them,
// with the stock the system held when the count started and, once counted, what the staff found.
// Quantities are in the product's internal unit.
struct InventoryCountItem {
    QString productId;
    QString productName;
    std::optional<QString> barcode;
    std::optional<QString> sku;
    double systemStock = 0;
    std::optional<double> countedStock;  // none until the line is counted
    double variance = 0;                 // countedStock - systemStock; 0 until counted
    double varianceValue = 0;            // variance x unitCost; 0 until counted
    double unitCost = 0;
    std::optional<QString> variantId;
    std::optional<QString> variantName;
    std::optional<QString> notes;      // kept when read
    std::optional<Timestamp> countedAt;
    std::optional<QString> countedBy;  // kept when read

    bool isCounted() const { return countedStock.has_value(); }
    // Counted with a difference: the only lines a completion applies.
    bool needsAdjustment() const { return countedStock.has_value() && variance != 0; }

    // The 14 keys, every one present (null when absent); numbers as doubles, "countedAt" a timestamp.
    QVariantMap toMap() const;
    // Throws FormatError for a value of the wrong kind for its key.
    static InventoryCountItem fromMap(const QVariantMap &map);
    // The line counted at `counted` at `at`: its variance and its value follow.
    InventoryCountItem copyWith(std::optional<double> counted, double newVariance, double newVarianceValue,
                                std::optional<Timestamp> at) const;

    friend bool operator==(const InventoryCountItem &, const InventoryCountItem &) = default;
};

} // namespace norvale
