/*
 * Wires the catalogue together: the shop's list feeds the search keys, and list, keys and search
 * text feed the filtered catalogue. The filter takes its state from the list and its positions
 * from the keys, so both must rest on the same list.
 */
#include "features/products/application/catalogue_providers.h"

#include "features/products/data/product_repository.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

const Provider<BaseProducts> baseProductsProvider{"baseProductsProvider", [](ProviderContainer &c) {
    ProviderContainer *container = &c;
    // Called again for each new shop id, long after this builder has returned, so the container
    // must outlive those calls.
    return std::make_shared<BaseProducts>(*c.read(currentShopSourceProvider), [container](const QString &shopId) {
        return container->read(productsStreamProvider, shopId);
    });
}};

const Provider<PosSearchQuery> posSearchQueryProvider{
    "posSearchQueryProvider", [](ProviderContainer &) { return std::make_shared<PosSearchQuery>(); }};

const Provider<ProductSearchKeys> normalizedProductNamesProvider{
    "normalizedProductNamesProvider",
    [](ProviderContainer &c) { return std::make_shared<ProductSearchKeys>(c.read(baseProductsProvider)); }};

const Provider<CatalogueSearch> productsProvider{"productsProvider", [](ProviderContainer &c) {
    return std::make_shared<CatalogueSearch>(c.read(baseProductsProvider), c.read(normalizedProductNamesProvider),
                                             c.read(posSearchQueryProvider));
}};

} // namespace norvale
