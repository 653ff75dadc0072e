#pragma once

#include "features/products/data/product_local_storage.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

// The products of the local store (box "products", keys <shop id>_<product id>), kept by one
// ProductLocalStorage per store. Every write sends the store's products notice. All of them throw
// LocalStoreError (NotInitialized) before the store is open; a failed write reaches the caller.
class ProductLocalRecords {
public:
    explicit ProductLocalRecords(LocalStorageService &store) : m_store(store) {}

    void saveProduct(const QString &shopId, const Product &product);
    // In one commit; should the store refuse that, one after the other, so a failure keeps what
    // was written before it. A failure reaches the caller and sends no notice.
    void saveProductsBatch(const QString &shopId, const QList<Product> &products);
    std::optional<Product> getProduct(const QString &shopId, const QString &productId);
    // Listed products only (see ProductLocalStorage), in key order.
    QList<Product> getAllProducts(const QString &shopId);
    void deleteProduct(const QString &shopId, const QString &productId);

    // The store's typed product store, for the indexed look-ups and the kept listings; null before
    // the store is open.
    ProductLocalStorage *storage();

private:
    ProductLocalStorage &open();

    LocalStorageService &m_store;
};

} // namespace norvale
