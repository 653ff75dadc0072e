/*
 * Builds the lock key of a product's stock, s1_p1 for product p1 of shop s1, and provides the
 * KeyedLock.
 */
#include "features/inventory/data/stock_lock.h"

namespace norvale {

QString stockLockKey(const QString &shopId, const QString &productId)
{
    return shopId + u'_' + productId;
}

const Provider<KeyedLock> stockLockProvider{"stockLockProvider",
                                           [](ProviderContainer &) { return std::make_shared<KeyedLock>(); }};

} // namespace norvale
