/*
 * Converts one order line to and from the map stored in the order's item list, using the strict
 * order_map readers, so a damaged line throws and the order reading it fails too.
 */
#include "features/online_store/domain/order_item.h"

#include "core/base/app_error.h"
#include "features/online_store/domain/order_map_reading.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

QVariantMap OrderItem::toMap() const
{
    QVariantMap map;
    map.insert(u"productId"_s, productId);
    // Unset optionals leave no key, which fromMap reads back as unset; a set but empty text is
    // still written.
    order_map::putWhenSet(map, u"variantId"_s, variantId);
    map.insert(u"productName"_s, productName);
    map.insert(u"price"_s, price);
    map.insert(u"quantity"_s, quantity);
    order_map::putWhenSet(map, u"unit"_s, unit);
    order_map::putWhenSet(map, u"imageUrl"_s, imageUrl);
    order_map::putWhenSet(map, u"sku"_s, sku);
    order_map::putWhenSet(map, u"category"_s, category);
    order_map::putWhenSet(map, u"notes"_s, notes);
    return map;
}

OrderItem OrderItem::fromMap(const QVariantMap &map)
{
    OrderItem item;
    item.productId = order_map::text(map, u"productId"_s);
    item.variantId = order_map::optionalText(map, u"variantId"_s);
    item.productName = order_map::text(map, u"productName"_s);
    item.imageUrl = order_map::optionalText(map, u"imageUrl"_s);
    // A missing price reads as 0, while a text price throws.
    item.price = order_map::real(map, u"price"_s, 0);
    // A line without a quantity counts as one piece. The value stays 64 bits wide until the range
    // check, because the cast to int would otherwise change a number such as 3000000000 silently.
    const qint64 quantity = order_map::integer(map, u"quantity"_s, 1);
    if (quantity > std::numeric_limits<int>::max() || quantity < std::numeric_limits<int>::min())
        throw FormatError(u"online order: an item's quantity is out of range"_s);
    item.quantity = static_cast<int>(quantity);
    item.unit = order_map::optionalText(map, u"unit"_s);
    item.sku = order_map::optionalText(map, u"sku"_s);
    item.category = order_map::optionalText(map, u"category"_s);
    item.notes = order_map::optionalText(map, u"notes"_s);
    return item;
}

} // namespace norvale
