/*
 * Converts one order line to its stored map and back, builds the key that identifies a line, and
 * makes changed copies. fromMap goes through the map once, setting the optional texts on the way
 * and holding the other values until the loop ends, because the costs depend on several keys
 * together and a required key can only be found missing once the whole map is seen. toMap writes
 * the current cost names alone, so an older line takes them on when it is read and stored again.
 */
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
    // An invalid date-time gives none here, so no meaningless instant gets into the line.
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? std::optional(Timestamp::fromDateTime(dateTime)) : std::nullopt;
    }
    // The none that fromIso gives for unreadable text is passed on, whereas the order's own dates
    // throw in that case.
    if (value.typeId() == QMetaType::QString)
        return Timestamp::fromIso(value.toString());
    return std::nullopt;
}

} // namespace

QString PurchaseOrderItem::lineKey(const QString &productId, const std::optional<QString> &variantId)
{
    // Product "p1" with variant "v2" gives "p1__v2", and without a variant "p1__". An unset
    // variant and an empty one give the same key.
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
    // An unset optional leaves its key out altogether, where the order's own map writes a null. A
    // text that is set but empty is still written.
    if (unit)
        map.insert(u"unit"_s, *unit);
    if (variantId)
        map.insert(u"variantId"_s, *variantId);
    if (variantDisplayName)
        map.insert(u"variantDisplayName"_s, *variantDisplayName);
    // Written as text, which readExpiry takes back through its string branch.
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
    // The field names as shared text: a name compares by its length first, and the list of an
    // order list reads many thousands of lines at once.
    static const QString kProductId = u"productId"_s;
    static const QString kProductName = u"productName"_s;
    static const QString kQuantity = u"quantity"_s;
    static const QString kReceived = u"receivedQuantity"_s;
    static const QString kTransactionCost = u"costPriceInTransactionCurrency"_s;
    static const QString kPrimaryCost = u"costPriceInPrimaryCurrency"_s;
    static const QString kIqd = u"costPriceIqd"_s;
    static const QString kUsd = u"costPriceUsd"_s;
    static const QString kExpiry = u"expiryDate"_s;
    static const QString kVariantId = u"variantId"_s;
    static const QString kVariantName = u"variantDisplayName"_s;
    static const QString kUnit = u"unit"_s;
    static const QString kBatch = u"batchNumber"_s;
    // One pass over the line's keys.
    QVariant productId, productName, quantity, received, transactionCost, primaryCost, iqd, usd, expiry;
    PurchaseOrderItem item;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        // A key not named in this chain is passed over without an error. A key that never turns up
        // leaves its variant invalid, which the checks after the loop treat as absent.
        if (key == kProductId)
            productId = value;
        else if (key == kProductName)
            productName = value;
        else if (key == kQuantity)
            quantity = value;
        else if (key == kReceived)
            received = value;
        else if (key == kTransactionCost)
            transactionCost = value;
        else if (key == kPrimaryCost)
            primaryCost = value;
        else if (key == kIqd)
            iqd = value;
        else if (key == kUsd)
            usd = value;
        else if (key == kExpiry)
            expiry = value;
        else if (key == kVariantId)
            item.variantId = text(kRecord, key, value);
        else if (key == kVariantName)
            item.variantDisplayName = text(kRecord, key, value);
        else if (key == kUnit)
            item.unit = text(kRecord, key, value);
        else if (key == kBatch)
            item.batchNumber = text(kRecord, key, value);
    }
    // For texts a line can't do without: a missing value is reported the same way as one of the
    // wrong kind, under the name of its key.
    const auto required = [](const QVariant &value, const QString &key) {
        std::optional<QString> read = text(kRecord, key, value);
        if (!read)
            field_reading::wrongKind(kRecord, key, "text");
        return std::move(*read);
    };
    item.productId = required(productId, kProductId);
    item.productName = required(productName, kProductName);
    // Quantity has no default, because a line without it would say nothing about what was ordered;
    // a missing received quantity just means 0.
    const std::optional<int> ordered = field_reading::whole(kRecord, kQuantity, quantity);
    if (!ordered)
        field_reading::wrongKind(kRecord, kQuantity, "a number");
    item.quantity = *ordered;
    item.receivedQuantity = field_reading::whole(kRecord, kReceived, received).value_or(0);

    // An absent cost gives 0.
    const auto number = [](const QVariant &value, const QString &key) {
        return field_reading::number(kRecord, key, value).value_or(0);
    };
    // Older lines carry "costPriceIqd" (a dinar cost) and "costPriceUsd" instead of the two costs.
    if (!isAbsent(transactionCost))
        item.costPriceInTransactionCurrency = number(transactionCost, kTransactionCost);
    else if (!isAbsent(iqd))
        item.costPriceInTransactionCurrency = number(iqd, kIqd);
    else
        item.costPriceInTransactionCurrency = number(usd, kUsd);
    // No exchange rate is applied here. An older line with "costPriceIqd" 13000 and "costPriceUsd"
    // 10 gets 13000 for both costs, since the dinar figure is tried first above. With
    // "costPriceUsd" 10 alone, the transaction cost is 10 and the primary cost 0.
    if (!isAbsent(primaryCost))
        item.costPriceInPrimaryCurrency = number(primaryCost, kPrimaryCost);
    else
        item.costPriceInPrimaryCurrency = number(iqd, kIqd);

    item.expiryDate = readExpiry(expiry);
    return item;
}

// Product, variant and unit can't be changed this way, so a copy keeps the lineKey of its source.
// As elsewhere, an optional that is not given keeps its value and can't be cleared.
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
