/*
 * Flattens the picture addresses of a shop's stored products into one list, read from the local
 * store anew on each call, and offers that reader as a provider bound to the container's store.
 */
#include "features/products/data/product_picture_addresses.h"

#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/products/domain/product.h"

namespace norvale {

QStringList ProductPictureAddresses::pictureAddressesOf(const QString &shopId) const
{
    QStringList addresses;
    // An address that two products share comes out twice, as nothing here removes duplicates.
    for (const Product &product : m_storage.getAllProducts(shopId))
        addresses.append(product.imageUrls);
    return addresses;
}

const Provider<PictureAddressSource> productPictureAddressesProvider{
    "productPictureAddressesProvider", [](ProviderContainer &container) -> std::shared_ptr<PictureAddressSource> {
        // The container releases services in reverse order of creation, so the store outlives this.
        return std::make_shared<ProductPictureAddresses>(*container.read(localStorageServiceProvider));
    }};

} // namespace norvale
