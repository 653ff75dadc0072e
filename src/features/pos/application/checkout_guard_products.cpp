#include "features/pos/application/checkout_guard_products.h"

#include "features/products/application/base_products.h"

#include <QSet>

namespace norvale {

std::optional<QHash<QString, Product>> productsOfCartLines(const BaseProducts &catalogue, const QList<CartItem> &lines)
{
    const ProductListState &state = catalogue.state();
    if (!state.hasData())
        return std::nullopt;
    QSet<QString> wanted;
    for (const CartItem &line : lines)
        wanted.insert(line.productId);
    QHash<QString, Product> found;
    // One pass over the catalogue, however long: a till holds hundreds of thousands of products
    // and a cart a handful of lines.
    for (const Product &product : state.products) {
        if (found.size() == wanted.size())
            break;
        if (product.id && wanted.contains(*product.id) && !found.contains(*product.id))
            found.insert(*product.id, product);
    }
    return found;
}

} // namespace norvale
