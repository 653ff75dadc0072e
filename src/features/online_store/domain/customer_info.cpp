/*
 * Converts the customer part of an order to and from its stored map, leaving type checks and the
 * handling of missing keys to the order_map helpers.
 */
#include "features/online_store/domain/customer_info.h"

#include "features/online_store/domain/order_map_reading.h"

using namespace Qt::StringLiterals;

namespace norvale {

QVariantMap CustomerInfo::toMap() const
{
    QVariantMap map;
    map.insert(u"name"_s, name);
    map.insert(u"phone"_s, phone);
    map.insert(u"address"_s, address);
    // An unset optional leaves no key, and fromMap reads a missing key as unset, so the difference
    // from an empty text survives.
    order_map::putWhenSet(map, u"phone2"_s, phone2);
    order_map::putWhenSet(map, u"notes"_s, notes);
    order_map::putWhenSet(map, u"email"_s, email);
    order_map::putWhenSet(map, u"area"_s, area);
    return map;
}

CustomerInfo CustomerInfo::fromMap(const QVariantMap &map)
{
    CustomerInfo customer;
    // Missing required texts read as empty; a non-text value throws.
    customer.name = order_map::text(map, u"name"_s);
    customer.phone = order_map::text(map, u"phone"_s);
    customer.address = order_map::text(map, u"address"_s);
    customer.phone2 = order_map::optionalText(map, u"phone2"_s);
    customer.notes = order_map::optionalText(map, u"notes"_s);
    customer.email = order_map::optionalText(map, u"email"_s);
    customer.area = order_map::optionalText(map, u"area"_s);
    return customer;
}

} // namespace norvale
