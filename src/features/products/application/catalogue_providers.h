#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_controller.h"
#include "features/products/application/product_search_keys.h"

namespace norvale {

// The current shop's whole catalogue (the product stream of that shop; one empty list without a
// shop). Pickers that choose among all products read this one, never productsProvider.
extern const Provider<BaseProducts> baseProductsProvider;
// The search text of the point of sale.
extern const Provider<PosSearchQuery> posSearchQueryProvider;
// The products' search keys, made once per product and kept while the product's name stays.
extern const Provider<ProductSearchKeys> normalizedProductNamesProvider;
// The catalogue filtered by the point-of-sale search text.
extern const Provider<CatalogueSearch> productsProvider;

} // namespace norvale
