#include "features/sales/domain/sale.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "features/sales/domain/payment_entry.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kRecord = u"sale"_s;

using field_reading::isAbsent;
using field_reading::textKeyedMap;

[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    field_reading::wrongKind(kRecord, key, kind);
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, "text");
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    return field_reading::text(kRecord, key, map.value(key));
}

bool flag(const QVariantMap &map, const QString &key)
{
    return field_reading::flag(kRecord, key, map.value(key)).value_or(false);
}

std::optional<QVariantMap> optionalMap(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    std::optional<QVariantMap> read = textKeyedMap(value);
    if (!read)
        wrongKind(key, "a map");
    return read;
}

QVariantList requiredList(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(key, "a list");
    return value.toList();
}

// The map elements of an optional list; other elements are passed over.
QList<QVariantMap> mapsOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    QList<QVariantMap> out;
    if (isAbsent(value))
        return out;
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(key, "a list");
    for (const QVariant &element : value.toList()) {
        if (std::optional<QVariantMap> read = textKeyedMap(element))
            out.append(*std::move(read));
    }
    return out;
}

QMap<QString, int> returnedQuantities(const QVariantMap &map)
{
    QMap<QString, int> out;
    const QVariant value = map.value(u"returnedItemQuantities"_s);
    if (isAbsent(value))
        return out;
    const std::optional<QVariantMap> read = textKeyedMap(value);
    if (!read)
        wrongKind(u"returnedItemQuantities"_s, "a map");
    for (auto it = read->cbegin(); it != read->cend(); ++it) {
        const QString key = u"returnedItemQuantities."_s + it.key();
        const std::optional<int> quantity = field_reading::whole(kRecord, key, it.value());
        if (!quantity)
            wrongKind(key, "a number");
        out.insert(it.key(), *quantity);
    }
    return out;
}

Timestamp micros(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

Timestamp dateOrNow(const QVariant &value, const Clock &clock)
{
    try {
        if (const std::optional<std::int64_t> read = timestamp_detail::parseMicros(value))
            return Timestamp::fromMicros(*read);
    } catch (const std::exception &) {
        // a damaged date reads like a missing one
    }
    return micros(clock.now());
}

QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<QVariantMap> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariantList maskedPayments(const QList<QVariantMap> &entries)
{
    QVariantList out;
    out.reserve(entries.size());
    for (const QVariantMap &entry : entries)
        out.append(withMaskedCardNumber(entry));
    return out;
}

QVariantList mapList(const QList<QVariantMap> &maps)
{
    QVariantList out;
    out.reserve(maps.size());
    for (const QVariantMap &map : maps)
        out.append(map);
    return out;
}

QVariantMap quantitiesMap(const QMap<QString, int> &quantities)
{
    QVariantMap out;
    for (auto it = quantities.cbegin(); it != quantities.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

Sale Sale::forController(const SaleInput &input)
{
    Sale sale;
    sale.shopId = input.shopId;
    sale.employeeId = input.employeeId;
    sale.items = input.items;
    sale.createdAt = micros(Timestamp::fromDateTime(input.createdAt.toUTC()));
    sale.clientId = input.clientId;
    for (const QVariantMap &entry : input.paymentMethods)
        sale.paymentMethods.append(withMaskedCardNumber(entry));
    sale.finalTotalAmount = input.finalTotalAmount;
    sale.exchangeRateUsed = input.exchangeRateUsed;
    sale.totalInPrimaryCurrency = input.totalInPrimaryCurrency;
    sale.paidInPrimaryCurrency = input.paidInPrimaryCurrency;
    sale.dueInPrimaryCurrency = input.dueInPrimaryCurrency;
    sale.costInPrimaryCurrency = input.costInPrimaryCurrency;
    sale.consumedCostLayers = input.consumedCostLayers;
    sale.cartLevelDiscountInPrimaryCurrency = input.cartLevelDiscountInPrimaryCurrency;
    sale.cartLevelDiscountMeta = input.cartLevelDiscountMeta;
    sale.itemLevelDiscountInPrimaryCurrency = input.itemLevelDiscountInPrimaryCurrency;
    sale.cashierName = input.cashierName;
    return sale;
}

QVariantMap Sale::toFirestore() const
{
    QVariantList lines;
    lines.reserve(items.size());
    for (const CartItem &item : items) {
        QVariantMap line = item.toMap();
        line.remove(u"imageUrl"_s);
        lines.append(line);
    }
    QVariantMap map{{u"shopId"_s, shopId},
                    {u"employeeId"_s, employeeId},
                    {u"items"_s, lines},
                    {u"createdAt"_s, QVariant::fromValue(micros(createdAt))},
                    {u"paymentMethods"_s, maskedPayments(paymentMethods)},
                    {u"transactionCurrency"_s, transactionCurrency},
                    {u"finalTotalAmount"_s, finalTotalAmount},
                    {u"exchangeRateUsed"_s, orNull(exchangeRateUsed)},
                    {u"totalInPrimaryCurrency"_s, totalInPrimaryCurrency},
                    {u"paidInPrimaryCurrency"_s, paidInPrimaryCurrency},
                    {u"dueInPrimaryCurrency"_s, dueInPrimaryCurrency},
                    {u"costInPrimaryCurrency"_s, costInPrimaryCurrency},
                    {u"refundedInPrimaryCurrency"_s, refundedInPrimaryCurrency},
                    {u"hasReturns"_s, hasReturns},
                    {u"returnedItemQuantities"_s, quantitiesMap(returnedItemQuantities)},
                    {u"consumedCostLayers"_s, mapList(consumedCostLayers)},
                    {u"saleType"_s, saleType}};
    if (clientId)
        map.insert(u"clientId"_s, *clientId);
    if (cashDrawerSessionId)
        map.insert(u"cashDrawerSessionId"_s, *cashDrawerSessionId);
    if (cartLevelDiscountInPrimaryCurrency)
        map.insert(u"cartLevelDiscountInPrimaryCurrency"_s, *cartLevelDiscountInPrimaryCurrency);
    if (cartLevelDiscountMeta)
        map.insert(u"cartLevelDiscountMeta"_s, *cartLevelDiscountMeta);
    if (itemLevelDiscountInPrimaryCurrency)
        map.insert(u"itemLevelDiscountInPrimaryCurrency"_s, *itemLevelDiscountInPrimaryCurrency);
    if (customerInfo)
        map.insert(u"customerInfo"_s, *customerInfo);
    if (cashierName)
        map.insert(u"cashierName"_s, *cashierName);
    return map;
}

QVariantMap Sale::toMap() const
{
    QVariantList lines;
    lines.reserve(items.size());
    for (const CartItem &item : items)
        lines.append(item.toMap());
    QVariantMap map{{u"id"_s, orNull(id)},
                    {u"shopId"_s, shopId},
                    {u"employeeId"_s, employeeId},
                    {u"items"_s, lines},
                    {u"createdAt"_s, createdAt.toIso()},
                    {u"clientId"_s, orNull(clientId)},
                    {u"paymentMethods"_s, maskedPayments(paymentMethods)},
                    {u"transactionCurrency"_s, transactionCurrency},
                    {u"finalTotalAmount"_s, finalTotalAmount},
                    {u"exchangeRateUsed"_s, orNull(exchangeRateUsed)},
                    {u"totalInPrimaryCurrency"_s, totalInPrimaryCurrency},
                    {u"paidInPrimaryCurrency"_s, paidInPrimaryCurrency},
                    {u"dueInPrimaryCurrency"_s, dueInPrimaryCurrency},
                    {u"costInPrimaryCurrency"_s, costInPrimaryCurrency},
                    {u"refundedInPrimaryCurrency"_s, refundedInPrimaryCurrency},
                    {u"hasReturns"_s, hasReturns},
                    {u"returnedItemQuantities"_s, quantitiesMap(returnedItemQuantities)},
                    {u"cashDrawerSessionId"_s, orNull(cashDrawerSessionId)},
                    {u"consumedCostLayers"_s, mapList(consumedCostLayers)},
                    {u"cartLevelDiscountInPrimaryCurrency"_s, orNull(cartLevelDiscountInPrimaryCurrency)},
                    {u"cartLevelDiscountMeta"_s, orNull(cartLevelDiscountMeta)},
                    {u"itemLevelDiscountInPrimaryCurrency"_s, orNull(itemLevelDiscountInPrimaryCurrency)},
                    {u"saleType"_s, saleType},
                    {u"customerInfo"_s, orNull(customerInfo)}};
    if (cashierName)
        map.insert(u"cashierName"_s, *cashierName);
    return map;
}

Sale Sale::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"Missing data for sale "_s + document.id());
    return _fromMap(*document.data(), document.id(), clock);
}

Sale Sale::fromMap(const QVariantMap &map, const Clock &clock)
{
    return _fromMap(map, optionalText(map, u"id"_s), clock);
}

Sale Sale::_fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    Sale sale;
    sale.id = id;
    sale.shopId = requiredText(map, u"shopId"_s);
    sale.employeeId = requiredText(map, u"employeeId"_s);
    for (const QVariant &element : requiredList(map, u"items"_s)) {
        if (const std::optional<QVariantMap> line = textKeyedMap(element))
            sale.items.append(CartItem::fromMap(*line));
    }
    sale.createdAt = dateOrNow(map.value(u"createdAt"_s), clock);
    sale.clientId = optionalText(map, u"clientId"_s);
    sale.cashDrawerSessionId = optionalText(map, u"cashDrawerSessionId"_s);
    sale.cashierName = optionalText(map, u"cashierName"_s);
    sale.transactionCurrency = optionalText(map, u"transactionCurrency"_s).value_or(u"IQD"_s);
    sale.saleType = optionalText(map, u"saleType"_s).value_or(u"local"_s);
    sale.hasReturns = flag(map, u"hasReturns"_s);
    // Sales stored before card numbers were cut still hold them whole.
    for (const QVariantMap &entry : mapsOf(map, u"paymentMethods"_s))
        sale.paymentMethods.append(withMaskedCardNumber(entry));
    sale.consumedCostLayers = mapsOf(map, u"consumedCostLayers"_s);
    sale.exchangeRateUsed = optionalMap(map, u"exchangeRateUsed"_s);
    sale.cartLevelDiscountMeta = optionalMap(map, u"cartLevelDiscountMeta"_s);
    sale.customerInfo = optionalMap(map, u"customerInfo"_s);
    sale.returnedItemQuantities = returnedQuantities(map);
    sale.finalTotalAmount = getDouble(map.value(u"finalTotalAmount"_s));
    sale.cartLevelDiscountInPrimaryCurrency = getDouble(map.value(u"cartLevelDiscountInPrimaryCurrency"_s));
    sale.itemLevelDiscountInPrimaryCurrency = getDouble(map.value(u"itemLevelDiscountInPrimaryCurrency"_s));

    // Earlier versions of the format kept the money under other keys.
    sale.totalInPrimaryCurrency = _getMigratedAmount(map, u"totalInPrimaryCurrency"_s,
                                                     {u"totalIqd"_s, u"totalAmount"_s, u"total"_s, u"finalTotalAmount"_s});
    sale.paidInPrimaryCurrency =
        _getMigratedAmount(map, u"paidInPrimaryCurrency"_s, {u"amountPaidIqd"_s, u"amountPaid"_s, u"paid"_s});
    sale.dueInPrimaryCurrency =
        _getMigratedAmount(map, u"dueInPrimaryCurrency"_s, {u"amountDueIqd"_s, u"amountDue"_s, u"due"_s});
    if (sale.dueInPrimaryCurrency == 0)
        sale.dueInPrimaryCurrency = std::max(sale.totalInPrimaryCurrency - sale.paidInPrimaryCurrency, 0.0);
    sale.costInPrimaryCurrency = _getMigratedAmount(map, u"costInPrimaryCurrency"_s,
                                                    {u"totalCostPriceIqd"_s, u"totalCostPrice"_s, u"cost"_s});
    if (sale.costInPrimaryCurrency == 0)
        sale.costInPrimaryCurrency = _calculateLegacyCost(map);
    sale.refundedInPrimaryCurrency = _getMigratedAmount(
        map, u"refundedInPrimaryCurrency"_s, {u"totalRefundedAmountIqd"_s, u"totalRefunded"_s, u"refunded"_s});
    return sale;
}

double Sale::_getMigratedAmount(const QVariantMap &map, const QString &key, const QStringList &legacyKeys)
{
    const double current = getDouble(map.value(key));
    if (current != 0)
        return current;
    for (const QString &legacy : legacyKeys) {
        const double value = getDouble(map.value(legacy));
        if (value != 0)
            return value;
    }
    return 0;
}

double Sale::_calculateLegacyCost(const QVariantMap &map)
{
    double total = 0;
    for (const QVariant &element : map.value(u"items"_s).toList()) {
        const std::optional<QVariantMap> line = textKeyedMap(element);
        if (!line)
            continue;
        const double quantity = getDouble(line->value(u"quantity"_s), 1);
        double unitCost = getDouble(line->value(u"costPrice"_s));
        if (unitCost == 0)
            unitCost = getDouble(line->value(u"cost"_s));
        if (unitCost == 0)
            unitCost = getDouble(line->value(u"costPriceIqd"_s));
        total += quantity * unitCost;
    }
    return total;
}

Sale Sale::copyWith(const SaleChanges &changes) const
{
    Sale copy = *this;
    if (changes.id)
        copy.id = changes.id;
    if (changes.items)
        copy.items = *changes.items;
    if (changes.totalInPrimaryCurrency)
        copy.totalInPrimaryCurrency = *changes.totalInPrimaryCurrency;
    if (changes.dueInPrimaryCurrency)
        copy.dueInPrimaryCurrency = *changes.dueInPrimaryCurrency;
    if (changes.costInPrimaryCurrency)
        copy.costInPrimaryCurrency = *changes.costInPrimaryCurrency;
    if (changes.refundedInPrimaryCurrency)
        copy.refundedInPrimaryCurrency = *changes.refundedInPrimaryCurrency;
    if (changes.hasReturns)
        copy.hasReturns = *changes.hasReturns;
    if (changes.cashDrawerSessionId)
        copy.cashDrawerSessionId = changes.cashDrawerSessionId;
    return copy;
}

double Sale::getDouble(const QVariant &value, double fallback)
{
    return holdsNumber(value) ? value.toDouble() : fallback;
}

std::optional<QString> Sale::paymentMethod() const
{
    if (paymentMethods.isEmpty())
        return std::nullopt;
    return paymentKindOf(paymentMethods.first());
}

QString Sale::invoiceNumber() const
{
    return id ? id->toUpper() : u"N/A"_s;
}

QDateTime Sale::createdAtDate() const
{
    return ShopDateUtils::toIraqTime(createdAt.toDateTime());
}

} // namespace norvale
