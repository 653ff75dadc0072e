#pragma once

#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace norvale {

// What one component sells at inside a bundle, in dinars: its price at the tier when that is
// above 0, else its retail price, else 0.
double componentPriceIqd(const Product &product, const QString &tier);

// The one dinar price a bundle sells at, at the tier its cart line takes. A fixed bundle is its
// fixed price; a summed or discounted one has no fixed price and is priced from its components
// (CompositeProduct::calculatePrice), a component the catalogue doesn't hold counting 0. The card,
// the details dialog and the cart line all show this amount.
double bundlePriceIqd(const CompositeProduct &bundle, const QString &tier,
                      const std::function<const Product *(const QString &productId)> &find);

// The catalogue's products that are components of these bundles, by id: one pass over the list,
// so pricing many bundles doesn't search the catalogue once per component.
QHash<QString, Product> bundleComponentProducts(const QList<CompositeProduct> &bundles, const QList<Product> &catalogue);

} // namespace norvale
