#pragma once

#include "features/products/application/variant_aggregation_service.h"
#include "features/products/domain/product.h"

#include <QString>

namespace norvale {

// How the product list writes its amounts: dinars without thousands separators, dollars with "$"
// and two decimals.
class ProductCellTexts {
public:
    static inline const QString kDinar = QStringLiteral("د.ع");
    static inline const QString kNone = QStringLiteral("-");
    static inline const QString kLoading = QStringLiteral("...");

    // The integer part, the fraction cut off: 1500.9 is "1500 د.ع".
    static QString dinars(double amount);
    // Rounded to a whole dinar: 1500.9 is "1501 د.ع".
    static QString wholeDinars(double amount);
    // "$12.50"
    static QString dollars(double amount);
    // The integer part alone, as the cells write prices.
    static QString integerPart(double amount);

    // The last purchase cost of a product without variants: its purchase currency's unit cost,
    // with the dinar cost beside a dollar one; "-" when nothing is known.
    static QString formatLastPurchaseUnitCost(const Product &product);
    // The same for a product with variants, from their aggregate.
    static QString variantCurrencyDisplay(const ProductAggregatedData &data);
};

} // namespace norvale
