#include "features/purchase_orders/domain/purchase_order_item.h"

#include "core/base/field_reading.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"purchase order line";

bool hasValue(const QVariantMap &map, const QString &key)
{
    return !field_reading::isAbsent(map.value(key));
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const std::optional<QString> read = field_reading::text(kRecord, key, map.value(key));
    if (!read)
        field_reading::wrongKind(kRecord, key, "text");
    return *read;
}

int requiredWhole(const QVariantMap &map, const QString &key)
{
    const std::optional<int> read = field_reading::whole(kRecord, key, map.value(key));
    if (!read)
        field_reading::wrongKind(kRecord, key, "a number");
    return *read;
}

double numberAt(const QVariantMap &map, const QString &key)
{
    return field_reading::number(kRecord, key, map.value(key)).value_or(0);
}

// A text that is no ISO date, or a value of another kind, gives none: a line's expiry is a hint
// for the receipt, never a reason to lose the whole order.
std::optional<Timestamp> readExpiry(const QVariant &value)
{
    if (field_reading::isAbsent(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? std::optional(Timestamp::fromDateTime(dateTime)) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QString)
        return Timestamp::fromIso(value.toString());
    return std::nullopt;
}

} // namespace

QString PurchaseOrderItem::lineKey(const QString &productId, const std::optional<QString> &variantId)
{
    return productId + u"__"_s + variantId.value_or(QString());
}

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

PurchaseOrderItem PurchaseOrderItem::fromMap(const QVariantMap &map)
{
    using field_reading::text;
    PurchaseOrderItem item;
    item.productId = requiredText(map, u"productId"_s);
    item.productName = requiredText(map, u"productName"_s);
    item.variantId = text(kRecord, u"variantId"_s, map.value(u"variantId"_s));
    item.variantDisplayName = text(kRecord, u"variantDisplayName"_s, map.value(u"variantDisplayName"_s));
    item.unit = text(kRecord, u"unit"_s, map.value(u"unit"_s));
    item.batchNumber = text(kRecord, u"batchNumber"_s, map.value(u"batchNumber"_s));
    item.quantity = requiredWhole(map, u"quantity"_s);
    item.receivedQuantity = field_reading::whole(kRecord, u"receivedQuantity"_s, map.value(u"receivedQuantity"_s)).value_or(0);

    // Older lines carry "costPriceIqd" (a dinar cost) and "costPriceUsd" instead of the two costs.
    if (hasValue(map, u"costPriceInTransactionCurrency"_s))
        item.costPriceInTransactionCurrency = numberAt(map, u"costPriceInTransactionCurrency"_s);
    else if (hasValue(map, u"costPriceIqd"_s))
        item.costPriceInTransactionCurrency = numberAt(map, u"costPriceIqd"_s);
    else
        item.costPriceInTransactionCurrency = numberAt(map, u"costPriceUsd"_s);
    if (hasValue(map, u"costPriceInPrimaryCurrency"_s))
        item.costPriceInPrimaryCurrency = numberAt(map, u"costPriceInPrimaryCurrency"_s);
    else
        item.costPriceInPrimaryCurrency = numberAt(map, u"costPriceIqd"_s);

    item.expiryDate = readExpiry(map.value(u"expiryDate"_s));
    return item;
}

PurchaseOrderItem PurchaseOrderItem::copyWith(const PurchaseOrderItemChanges &c) const
{
    PurchaseOrderItem copy = *this;
    if (c.batchNumber)
        copy.batchNumber = c.batchNumber;
    if (c.costPriceInPrimaryCurrency)
        copy.costPriceInPrimaryCurrency = *c.costPriceInPrimaryCurrency;
    if (c.costPriceInTransactionCurrency)
        copy.costPriceInTransactionCurrency = *c.costPriceInTransactionCurrency;
    if (c.expiryDate)
        copy.expiryDate = c.expiryDate;
    if (c.quantity)
        copy.quantity = *c.quantity;
    if (c.receivedQuantity)
        copy.receivedQuantity = *c.receivedQuantity;
    return copy;
}

} // namespace norvale
