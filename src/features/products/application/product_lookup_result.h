#pragma once

#include "features/products/data/global_product.h"
#include "features/products/domain/product.h"

#include <QString>

#include <optional>

namespace norvale {

// Where a scanned code was found: in the shop's own catalogue, in a public database, or nowhere.
enum class ProductLookupSource { local, global, notFound };

// "ProductLookupSource.local", "ProductLookupSource.global", "ProductLookupSource.notFound"
QString toString(ProductLookupSource source);

struct ProductLookupResult {
    ProductLookupSource source = ProductLookupSource::notFound;
    std::optional<Product> localProduct;
    std::optional<GlobalProduct> globalProduct;
    QString barcode;

    // The shop's product; the barcode is the product's (empty when it has none).
    static ProductLookupResult foundLocal(Product product);
    // A public database's record; the barcode is the one the database answered with.
    static ProductLookupResult foundGlobal(GlobalProduct product);
    static ProductLookupResult notFound(QString barcode);

    // "Found locally: <name>", "Found globally: <display name>", "Not found: <barcode>"
    QString toString() const;

    friend bool operator==(const ProductLookupResult &, const ProductLookupResult &) = default;
};

} // namespace norvale
