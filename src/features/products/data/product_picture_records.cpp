/*
 * Reads and rewrites the picture lists of a shop's stored products. Each call makes its own
 * short-lived ProductLocalRecords over the one shared store, so no product is kept between calls.
 */
#include "features/products/data/product_picture_records.h"

#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/products/data/product_local_records.h"
#include "features/products/domain/product.h"

namespace norvale {

QStringList ProductPictureRecords::pictureAddressesOf(const QString &shopId) const
{
    QStringList addresses;
    for (const Product &product : ProductLocalRecords(m_storage).getAllProducts(shopId))
        addresses.append(product.imageUrls);
    return addresses;
}

QStringList ProductPictureRecords::productIds(const QString &shopId) const
{
    QStringList ids;
    for (const Product &product : ProductLocalRecords(m_storage).getAllProducts(shopId)) {
        // A record without an id is left out, because the id is what productPictures and
        // setProductPictures look a product up by.
        if (product.id && !product.id->isEmpty())
            ids.append(*product.id);
    }
    return ids;
}

std::optional<QStringList> ProductPictureRecords::productPictures(const QString &shopId, const QString &productId) const
{
    const std::optional<Product> product = ProductLocalRecords(m_storage).getProduct(shopId, productId);
    // No value means there is no such product; a product without pictures gives an empty list
    // instead.
    if (!product)
        return std::nullopt;
    return product->imageUrls;
}

void ProductPictureRecords::setProductPictures(const QString &shopId, const QString &productId,
                                               const QStringList &pictures)
{
    ProductLocalRecords records(m_storage);
    std::optional<Product> product = records.getProduct(shopId, productId);
    // An unknown id is ignored, so writing pictures does not create a product.
    if (!product)
        return;
    // The product is saved whole, with its other fields as they were just read.
    product->imageUrls = pictures;
    records.saveProduct(shopId, *product);
}

const Provider<PictureRecords> productPictureRecordsProvider{
    "productPictureRecordsProvider", [](ProviderContainer &container) -> std::shared_ptr<PictureRecords> {
        // The container releases services in reverse order of creation, so the store outlives this.
        return std::make_shared<ProductPictureRecords>(*container.read(localStorageServiceProvider));
    }};

} // namespace norvale
