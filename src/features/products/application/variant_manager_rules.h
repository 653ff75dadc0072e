#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// The variant manager's figures, filters and texts, apart from its widgets.
class VariantManagerRules {
public:
    struct Statistics {
        int total = 0;        // active or not
        int active = 0;
        int activeStock = 0;  // the stock of the active variants
        int lowStock = 0;     // active or not
        QList<double> activePrices;  // the active variants' retail prices above 0
    };

    // At or below its threshold, or at or below 10 without one.
    static bool isLowStock(const ProductVariant &variant);
    // No barcode, or one of spaces only.
    static bool lacksBarcode(const ProductVariant &variant);
    static bool anyLacksBarcode(const QList<ProductVariant> &variants);
    static Statistics statistics(const QList<ProductVariant> &variants);
    // "" for none; "{min} د.ع" when all are one figure, else "{min} - {max} د.ع", cut to whole dinars.
    static QString _formatPriceRange(const QList<double> &prices);
    // `query` is lower-cased already; the list keeps its order.
    static QList<ProductVariant> _filterVariants(const QList<ProductVariant> &variants, const QString &query,
                                                 bool inactiveOnly, bool lowStockOnly);
    static bool matches(const ProductVariant &variant, const QString &query, bool inactiveOnly, bool lowStockOnly);
    // The card's sale price, rounded to whole dinars: "12501 د.ع".
    static QString retailText(const ProductVariant &variant);
    // "جملة: {price} د.ع", the retail price standing in for a missing wholesale price.
    static QString wholesaleText(const ProductVariant &variant);
    // A new variant with the copied fields, no id, no barcode and the sku "{sku}_copy".
    static ProductVariant duplicateOf(const ProductVariant &variant);
    // A variant with stock on the shelf is switched off or brought to 0 first, never deleted.
    static bool mayDelete(const ProductVariant &variant) { return variant.stock <= 0; }
};

} // namespace norvale
