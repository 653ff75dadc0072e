#include "features/purchase_orders/domain/purchase_order_item.h"

#include "core/base/field_reading.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"purchase order line";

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
    using field_reading::isAbsent;
    using field_reading::text;
    // One pass over the line's keys: an order list reads many thousands of lines at once.
    QVariant productId, productName, quantity, received, transactionCost, primaryCost, iqd, usd, expiry;
    PurchaseOrderItem item;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == u"productId")
            productId = value;
        else if (key == u"productName")
            productName = value;
        else if (key == u"quantity")
            quantity = value;
        else if (key == u"receivedQuantity")
            received = value;
        else if (key == u"costPriceInTransactionCurrency")
            transactionCost = value;
        else if (key == u"costPriceInPrimaryCurrency")
            primaryCost = value;
        else if (key == u"costPriceIqd")
            iqd = value;
        else if (key == u"costPriceUsd")
            usd = value;
        else if (key == u"expiryDate")
            expiry = value;
        else if (key == u"variantId")
            item.variantId = text(kRecord, key, value);
        else if (key == u"variantDisplayName")
            item.variantDisplayName = text(kRecord, key, value);
        else if (key == u"unit")
            item.unit = text(kRecord, key, value);
        else if (key == u"batchNumber")
            item.batchNumber = text(kRecord, key, value);
    }
    const auto required = [](const QVariant &value, const char16_t *key) {
        const std::optional<QString> read = text(kRecord, QString::fromUtf16(key), value);
        if (!read)
            field_reading::wrongKind(kRecord, QString::fromUtf16(key), "text");
        return *read;
    };
    item.productId = required(productId, u"productId");
    item.productName = required(productName, u"productName");
    const std::optional<int> ordered = field_reading::whole(kRecord, u"quantity"_s, quantity);
    if (!ordered)
        field_reading::wrongKind(kRecord, u"quantity"_s, "a number");
    item.quantity = *ordered;
    item.receivedQuantity = field_reading::whole(kRecord, u"receivedQuantity"_s, received).value_or(0);

    const auto number = [](const QVariant &value, const char16_t *key) {
        return field_reading::number(kRecord, QString::fromUtf16(key), value).value_or(0);
    };
    // Older lines carry "costPriceIqd" (a dinar cost) and "costPriceUsd" instead of the two costs.
    if (!isAbsent(transactionCost))
        item.costPriceInTransactionCurrency = number(transactionCost, u"costPriceInTransactionCurrency");
    else if (!isAbsent(iqd))
        item.costPriceInTransactionCurrency = number(iqd, u"costPriceIqd");
    else
        item.costPriceInTransactionCurrency = number(usd, u"costPriceUsd");
    if (!isAbsent(primaryCost))
        item.costPriceInPrimaryCurrency = number(primaryCost, u"costPriceInPrimaryCurrency");
    else
        item.costPriceInPrimaryCurrency = number(iqd, u"costPriceIqd");

    item.expiryDate = readExpiry(expiry);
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
