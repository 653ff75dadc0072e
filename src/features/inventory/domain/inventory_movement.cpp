#include "features/inventory/domain/inventory_movement.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"

#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr std::array<std::pair<InventoryMovementType, QStringView>, 7> kTypes{{
    {InventoryMovementType::purchase, u"purchase"},
    {InventoryMovementType::sale, u"sale"},
    {InventoryMovementType::adjustmentIn, u"adjustmentIn"},
    {InventoryMovementType::adjustmentOut, u"adjustmentOut"},
    {InventoryMovementType::initialStock, u"initialStock"},
    {InventoryMovementType::recount, u"recount"},
    {InventoryMovementType::returnIn, u"returnIn"},
}};

constexpr QStringView kTypePrefix = u"InventoryMovementType.";

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

[[noreturn]] void refuse(const QString &key, const char16_t *expected)
{
    throw FormatError(u"inventory movement: the field "_s + key + u" must be "_s + QString::fromUtf16(expected));
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        refuse(key, u"text");
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        refuse(key, u"text or absent");
    return value.toString();
}

int wholeNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!holdsNumber(value))
        refuse(key, u"a number");
    if (holdsInteger(value))
        return static_cast<int>(value.toLongLong());
    return static_cast<int>(std::trunc(value.toDouble()));
}

std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return std::nullopt;
    if (!holdsNumber(value))
        refuse(key, u"a number or absent");
    return value.toDouble();
}

// The stored instant at the microsecond the cloud keeps; none when it can't be read.
std::optional<Timestamp> storedInstant(const QVariant &value)
{
    if (isNull(value))
        return std::nullopt;
    try {
        const std::optional<Timestamp> read = RepositoryDateHelpers::parseLegacyDate(value);
        if (!read)
            return std::nullopt;
        return Timestamp::fromMicros(read->toMicros());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}

template<typename T>
void insertWhenSet(QVariantMap &map, const QString &key, const std::optional<T> &value)
{
    if (value)
        map.insert(key, QVariant::fromValue(*value));
}

} // namespace

QString inventoryMovementTypeName(InventoryMovementType type)
{
    for (const auto &[value, name] : kTypes) {
        if (value == type)
            return name.toString();
    }
    return u"adjustmentOut"_s;
}

QString inventoryMovementTypeText(InventoryMovementType type)
{
    return kTypePrefix.toString() + inventoryMovementTypeName(type);
}

InventoryMovementType inventoryMovementTypeFromText(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QString)
        return InventoryMovementType::adjustmentOut;
    const QString text = stored.toString();
    const QStringView name = text.startsWith(kTypePrefix) ? QStringView(text).mid(kTypePrefix.size()) : QStringView(text);
    for (const auto &[value, known] : kTypes) {
        if (known == name)
            return value;
    }
    return InventoryMovementType::adjustmentOut;
}

QVariantMap InventoryMovement::toFirestore() const
{
    QVariantMap map{{u"productId"_s, productId},
                    {u"shopId"_s, shopId},
                    {u"type"_s, inventoryMovementTypeText(type)},
                    {u"quantityChange"_s, quantityChange},
                    {u"stockBefore"_s, stockBefore},
                    {u"stockAfter"_s, stockAfter},
                    {u"timestamp"_s, QVariant::fromValue(timestamp)}};
    insertWhenSet(map, u"variantId"_s, variantId);
    insertWhenSet(map, u"userId"_s, userId);
    insertWhenSet(map, u"notes"_s, notes);
    insertWhenSet(map, u"relatedSaleId"_s, relatedSaleId);
    insertWhenSet(map, u"relatedReturnId"_s, relatedReturnId);
    insertWhenSet(map, u"relatedPurchaseOrderId"_s, relatedPurchaseOrderId);
    insertWhenSet(map, u"relatedSupplierId"_s, relatedSupplierId);
    insertWhenSet(map, u"relatedBulkAdjustmentId"_s, relatedBulkAdjustmentId);
    insertWhenSet(map, u"reasonCode"_s, reasonCode);
    insertWhenSet(map, u"purchaseCurrency"_s, purchaseCurrency);
    insertWhenSet(map, u"unitCostInPurchaseCurrency"_s, unitCostInPurchaseCurrency);
    insertWhenSet(map, u"unitCostInPrimaryCurrency"_s, unitCostInPrimaryCurrency);
    insertWhenSet(map, u"exchangeRate"_s, exchangeRate);
    insertWhenSet(map, u"unit"_s, unit);
    return map;
}

QVariantMap InventoryMovement::toMap() const
{
    QVariantMap map{{u"id"_s, orNull(id)},
                    {u"productId"_s, productId},
                    {u"shopId"_s, shopId},
                    {u"type"_s, inventoryMovementTypeText(type)},
                    {u"quantityChange"_s, quantityChange},
                    {u"stockBefore"_s, stockBefore},
                    {u"stockAfter"_s, stockAfter},
                    // A shop's clock, read back as the same instant whatever zone the machine has.
                    {u"timestamp"_s, RepositoryDateHelpers::timestampToIraqIso8601(timestamp)},
                    {u"userId"_s, orNull(userId)},
                    {u"notes"_s, orNull(notes)},
                    {u"relatedSaleId"_s, orNull(relatedSaleId)},
                    {u"relatedReturnId"_s, orNull(relatedReturnId)},
                    {u"relatedPurchaseOrderId"_s, orNull(relatedPurchaseOrderId)},
                    {u"relatedSupplierId"_s, orNull(relatedSupplierId)},
                    {u"relatedBulkAdjustmentId"_s, orNull(relatedBulkAdjustmentId)},
                    {u"reasonCode"_s, orNull(reasonCode)},
                    {u"purchaseCurrency"_s, orNull(purchaseCurrency)},
                    {u"unitCostInPurchaseCurrency"_s, orNull(unitCostInPurchaseCurrency)},
                    {u"unitCostInPrimaryCurrency"_s, orNull(unitCostInPrimaryCurrency)},
                    {u"exchangeRate"_s, orNull(exchangeRate)}};
    insertWhenSet(map, u"variantId"_s, variantId);
    insertWhenSet(map, u"unit"_s, unit);
    return map;
}

std::optional<Timestamp> InventoryMovement::storedTimestamp(const QVariant &value)
{
    return storedInstant(value);
}

InventoryMovement InventoryMovement::_fromMap(const QString &id, const QVariantMap &map, const Clock &clock)
{
    InventoryMovement m;
    m.id = id;
    m.productId = requiredText(map, u"productId"_s);
    m.variantId = optionalText(map, u"variantId"_s);
    m.shopId = requiredText(map, u"shopId"_s);
    m.type = inventoryMovementTypeFromText(map.value(u"type"_s));
    m.quantityChange = wholeNumber(map, u"quantityChange"_s);
    m.stockBefore = wholeNumber(map, u"stockBefore"_s);
    m.stockAfter = wholeNumber(map, u"stockAfter"_s);
    const std::optional<Timestamp> at = storedTimestamp(map.value(u"timestamp"_s));
    m.timestamp = at ? *at : Timestamp::fromMicros(clock.now().toMicros());
    m.userId = optionalText(map, u"userId"_s);
    m.notes = optionalText(map, u"notes"_s);
    m.relatedSaleId = optionalText(map, u"relatedSaleId"_s);
    m.relatedReturnId = optionalText(map, u"relatedReturnId"_s);
    m.relatedPurchaseOrderId = optionalText(map, u"relatedPurchaseOrderId"_s);
    m.relatedSupplierId = optionalText(map, u"relatedSupplierId"_s);
    m.relatedBulkAdjustmentId = optionalText(map, u"relatedBulkAdjustmentId"_s);
    m.reasonCode = optionalText(map, u"reasonCode"_s);
    m.purchaseCurrency = optionalText(map, u"purchaseCurrency"_s);
    m.unitCostInPurchaseCurrency = optionalNumber(map, u"unitCostInPurchaseCurrency"_s);
    m.unitCostInPrimaryCurrency = optionalNumber(map, u"unitCostInPrimaryCurrency"_s);
    m.exchangeRate = optionalNumber(map, u"exchangeRate"_s);
    m.unit = optionalText(map, u"unit"_s);
    return m;
}

InventoryMovement InventoryMovement::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    return _fromMap(id, map, clock);
}

InventoryMovement InventoryMovement::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw CloudError(u"unknown"_s, u"InventoryMovement data is null for document "_s + document.id());
    return _fromMap(document.id(), *document.data(), clock);
}

} // namespace norvale
