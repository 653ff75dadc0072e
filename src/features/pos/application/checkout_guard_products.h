#pragma once

#include "features/pos/domain/cart_item.h"
#include "features/products/domain/product.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class BaseProducts;

// The products of the cart's lines, by id, taken from the shop's whole catalogue: never from the
// list the search text narrows, or a line whose product is filtered out of the grid would pass
// the checks unseen. None while the catalogue has no list yet (loading, or failed to load).
std::optional<QHash<QString, Product>> productsOfCartLines(const BaseProducts &catalogue, const QList<CartItem> &lines);

} // namespace norvale
