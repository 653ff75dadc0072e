/*
 * Builds a deferred read-edit-write of one product: it names the box and key, then hands the saga
 * one callback that turns the stored record into the edited one and another that stores the result
 * and announces the change.
 */
#include "features/inventory/data/product_change.h"

#include "core/base/clock.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "features/products/domain/product.h"

using namespace Qt::StringLiterals;

namespace norvale {

SagaScope::RecordChange productChange(LocalStorageService &local, const Clock &clock, const QString &shopId,
                                      const QString &productId, std::function<void(Product &)> edit)
{
    const QString products = u"products"_s;
    const QString key = shopId + u'_' + productId;
    (void)local.box(products);  // opened now: the commit writes inside a write group
    SagaScope::RecordChange change;
    change.box = products;
    change.key = key;
    // The clock is held by reference and must outlive the returned change, while the id and `edit`
    // are held by value.
    change.apply = [productId, edit = std::move(edit), &clock](const QVariant &record) -> QVariant {
        if (!record.isValid())
            return {};
        Product product = Product::fromMap(record, productId, clock);
        edit(product);
        return product.toFirestore();
    };
    change.save = [&local, shopId, products, key](const QVariant &changed) {
        local.box(products)->put(key, changed);
        local.notifyProductsChanged(shopId);
    };
    return change;
}

} // namespace norvale
