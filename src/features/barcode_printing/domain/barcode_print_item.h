#pragma once

#include "features/products/domain/product.h"

#include <QString>

namespace norvale {

// One entry of the print list: a product and how many labels it gets. The entry is the product's:
// two entries never share a product id.
struct BarcodePrintItem {
    Product product;
    int quantity = 1;

    // The product's id, empty for a product never stored.
    QString productId() const;
};

} // namespace norvale
