#include "features/purchase_orders/domain/purchase_order_item.h"

using namespace Qt::StringLiterals;

namespace norvale {

QVariantMap PurchaseOrderItem::toMap() const
{
    QVariantMap map{
        {u"productId"_s, productId},
        {u"productName"_s, productName},
        {u"quantity"_s, quantity},
        {u"receivedQuantity"_s, receivedQuantity},
        {u"costPriceInTransactionCurrency"_s, costPriceInTransactionCurrency},
        {u"costPriceInPrimaryCurrency"_s, costPriceInPrimaryCurrency},
    };
    if (unit)
        map.insert(u"unit"_s, *unit);
    if (variantId)
        map.insert(u"variantId"_s, *variantId);
    if (variantDisplayName)
        map.insert(u"variantDisplayName"_s, *variantDisplayName);
    if (expiryDate)
        map.insert(u"expiryDate"_s, expiryDate->toIso());
    if (batchNumber)
        map.insert(u"batchNumber"_s, *batchNumber);
    return map;
}

} // namespace norvale
