#pragma once

#include "features/products/domain/product.h"

#include <QList>
#include <QStringList>

namespace norvale {

// The home page's stock alerts of the whole catalogue, worked out once per change of it. Products
// with variants are never listed (their stock lives in the variants).
struct StockAlerts {
    static constexpr int kDefaultLowStock = 5;
    static constexpr int kNamesShown = 3;

    struct Group {
        int count = 0;
        // The first kNamesShown names, in the catalogue's order.
        QStringList firstNames;
        // "a، b، c" and "..." after them when the group holds more.
        QString namesText() const;
    };

    // Stock of 0 or less.
    Group outOfStock;
    // Stock above 0 and at most the product's threshold, or kDefaultLowStock without one.
    Group lowStock;

    bool isEmpty() const { return outOfStock.count == 0 && lowStock.count == 0; }
    static StockAlerts of(const QList<Product> &products);
};

} // namespace norvale
