#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvale {

// One new variant for every size and colour pair, size by size: the sku "{base}-{size}-{colour}"
// on the product's barcode (else its id, else "VAR"), the attributes "المقاس" then "اللون", the
// product's prices moved by `adjustment` and its cost. A tier the product has no price for (or a
// price of 0) takes the adjusted retail price, so a wholesale price is never the adjustment alone.
QList<ProductVariant> buildSizeColorVariants(const Product &product, const QString &shopId, const QStringList &sizes,
                                             const QStringList &colours, int openingStock, double adjustment);

// The matrix's opening stock: a whole number, 0 when it is not one or is negative.
int readOpeningStock(const QString &text);
// The matrix's price adjustment: 0 when it is not a number.
double readAdjustment(const QString &text);

} // namespace norvale
