#pragma once

#include "core/base/timestamp.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// One positive cost layer of a product as the valuation shows it: the layer's remaining units and
// the unit cost the valuation used for it (its own, or the product's cost price in its place).
struct CostLayerSummary {
    int quantity = 0;
    std::optional<QString> unit;
    double unitCost = 0;
    Timestamp createdAt;
};

// A product's stock value at cost, in the primary currency.
struct ProductValuation {
    QString productId;
    QString productName;
    // "بدون فئة" for a product without a category.
    QString categoryName;
    std::optional<QString> barcode;
    // The units valued; at least 1.
    int quantity = 0;
    std::optional<QString> unit;
    // totalValue / quantity.
    double averageCost = 0;
    double totalValue = 0;
    // Every layer with units left, oldest first.
    QList<CostLayerSummary> costLayers;
};

// The products of one category key, summed.
struct CategoryValuation {
    QString categoryId;
    QString categoryName;
    double totalValue = 0;
    int productCount = 0;
    int totalQuantity = 0;
};

// The shop's stock at cost at one moment: no period, the present catalogue and layers.
struct InventoryValuationReport {
    static inline const QString kUncategorisedKey = QStringLiteral("uncategorized");
    static inline const QString kUncategorisedName = QStringLiteral("بدون فئة");

    // The instant it was built (UTC; shown on Iraq's calendar).
    QDateTime generatedAt;
    double totalValue = 0;
    int productCount = 0;
    int totalQuantity = 0;
    // In the order the catalogue read gave the products: newest first.
    QList<ProductValuation> products;
    // By category key, in the order the keys first occurred.
    QList<CategoryValuation> categories;

    const CategoryValuation *category(const QString &key) const;
};

} // namespace norvale
