#pragma once

#include "features/products/domain/product_variant.h"

#include <QList>
#include <QString>

namespace norvale {

struct VariantOption {
    QString value;  // goes into the generated sku
    QString label;  // stored as the attribute's value
};

// One attribute and its usual values, from which a product's variants are made at once.
struct VariantTemplate {
    QString name;
    QList<VariantOption> options;

    // One new variant per option, in order: sku <productId>_<value>, the attribute set to the
    // label, the retail price, no stock.
    QList<ProductVariant> generateVariants(const QString &productId, const QString &shopId, double retailPrice,
                                           const Clock &clock = Clock::system()) const;

    static VariantTemplate colors();
    static VariantTemplate clothingSizes();
    static VariantTemplate medicineStrength();
};

} // namespace norvale
