#include "features/products/data/product_local_records.h"

#include "core/services/local_storage_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

ProductLocalStorage &ProductLocalRecords::open()
{
    m_store.requireReady();
    LocalStorageService &store = m_store;
    return store.attachment<ProductLocalStorage>([&store] {
        return std::make_unique<ProductLocalStorage>(
            [&store] { return store.boxFor(u"products", records::Access::reopen); });
    });
}

ProductLocalStorage *ProductLocalRecords::storage()
{
    try {
        return &open();
    } catch (const LocalStoreError &) {
        return nullptr;
    }
}

void ProductLocalRecords::saveProduct(const QString &shopId, const Product &product)
{
    open().save(shopId, product);
    m_store.notifyProductsChanged(shopId);
}

void ProductLocalRecords::saveProductsBatch(const QString &shopId, const QList<Product> &products)
{
    ProductLocalStorage &storage = open();
    // One durable commit for the whole list: a fill from the cloud saves its pages through here,
    // and a commit per product cost most of the fill. When the store refuses the list, nothing of
    // it was written, and it goes one after the other so that what comes before the failure stays.
    try {
        storage.saveAll(shopId, products);
    } catch (const std::exception &e) {
        qCDebug(lcLocalRecords) << "products saved one by one after the batch failed:" << e.what();
        for (const Product &product : products)
            storage.save(shopId, product);
    }
    m_store.notifyProductsChanged(shopId);
}

std::optional<Product> ProductLocalRecords::getProduct(const QString &shopId, const QString &productId)
{
    return open().get(shopId, productId);
}

QList<Product> ProductLocalRecords::getAllProducts(const QString &shopId)
{
    return open().getAll(shopId);
}

void ProductLocalRecords::deleteProduct(const QString &shopId, const QString &productId)
{
    open().remove(shopId, productId);
    m_store.notifyProductsChanged(shopId);
}

} // namespace norvale
