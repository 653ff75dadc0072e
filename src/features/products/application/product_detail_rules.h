#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The figures and texts of the product detail screen, apart from its widgets.
class ProductDetailRules {
public:
    enum class Tone { blue, green, pink, orange, red, grey };

    struct StatCard {
        QString key;  // "price", "stock", "cost", "profit"
        QString label;
        QString value;
        QString footnote;
        Tone tone = Tone::blue;
    };

    struct BatchRow {
        // The expiry day and how far it is ("بدون تاريخ صلاحية" without one).
        QString expiryText;
        QString batchText;      // "رقم الدفعة: ..." or empty
        QString remainingText;  // "{n} متبقّي"
        Tone tone = Tone::green;
        int remaining = 0;
    };

    // Integer part, towards zero.
    static qint64 wholeDinars(double amount);
    // The margin on the selling price, towards zero; 0 without a selling price.
    static qint64 marginPercent(qint64 retail, qint64 cost);
    // The threshold is 10 when the product has none; stock at the threshold is low.
    static bool isLowStock(int stock, std::optional<int> threshold);
    // Price and stock for everyone, cost for those who see costs, profit for the owner.
    static QList<StatCard> keyFigures(const Product &product, const CatalogueAccess &access);

    // A date as Iraq's calendar shows it, day/month/year without leading zeros.
    static QString formatDate(const Timestamp &instant);
    // Whole Iraq calendar days from the day of `now` to the expiry day (negative once it passed).
    static int daysToExpiry(const Timestamp &expiry, const Timestamp &now);
    // The layers with stock left: those with an expiry first by that day, then the rest by age.
    static QList<BatchRow> batchRows(const QList<CostLayer> &layers, const Timestamp &now);

    // The size and colour columns of the variant table ("-" when the variant has none).
    static QString sizeOf(const ProductVariant &variant);
    static QString colourOf(const ProductVariant &variant);

    // The purchase panel's line: the product's last purchase currency and unit cost (the cost
    // only for those who see costs), or the "no purchases" line when it has neither.
    static QString purchaseLine(const Product &product, const CatalogueAccess &access);
};

} // namespace norvale
