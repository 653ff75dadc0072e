#include "features/sales/domain/sale.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
double amount(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? value.toDouble() : 0.0;
}
} // namespace

QVariantMap Sale::toMap() const
{
    QVariantList lines;
    for (const CartItem &item : items)
        lines.append(item.toMap());
    QVariantList payments;
    for (const QVariantMap &payment : paymentMethods)
        payments.append(payment);
    return {{u"id"_s, id ? QVariant(*id) : QVariant::fromValue(nullptr)},
            {u"shopId"_s, shopId},
            {u"items"_s, lines},
            {u"paymentMethods"_s, payments},
            {u"paidInPrimaryCurrency"_s, paidInPrimaryCurrency},
            {u"dueInPrimaryCurrency"_s, dueInPrimaryCurrency}};
}

Sale Sale::fromMap(const QVariantMap &map)
{
    Sale sale;
    const QVariant id = map.value(u"id"_s);
    if (id.typeId() == QMetaType::QString)
        sale.id = id.toString();
    const QVariant shop = map.value(u"shopId"_s);
    if (shop.typeId() != QMetaType::QString)
        throw FormatError(u"sale: the field shopId must be text"_s);
    sale.shopId = shop.toString();
    const QVariant items = map.value(u"items"_s);
    if (items.typeId() != QMetaType::QVariantList)
        throw FormatError(u"sale: the field items must be a list"_s);
    for (const QVariant &element : items.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            sale.items.append(CartItem::fromMap(element.toMap()));
    }
    for (const QVariant &element : map.value(u"paymentMethods"_s).toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            sale.paymentMethods.append(element.toMap());
    }
    sale.paidInPrimaryCurrency = amount(map, u"paidInPrimaryCurrency"_s);
    sale.dueInPrimaryCurrency = amount(map, u"dueInPrimaryCurrency"_s);
    return sale;
}

} // namespace norvale
