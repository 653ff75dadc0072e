#include "features/inventory/domain/cost_layer.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "shared/utils/repository_date_helpers.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}


QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"cost layer: the field "_s + key + u" must be text"_s);
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return std::nullopt;
    return value.toString();
}

std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!holdsNumber(value))
        return std::nullopt;
    return value.toDouble();
}

int wholeNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? static_cast<int>(std::trunc(value.toDouble())) : 0;
}

std::optional<Timestamp> instant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (isNullValue(value))
        return std::nullopt;
    try {
        return RepositoryDateHelpers::parseLegacyDate(value);
    } catch (const AppError &) {
        return std::nullopt;
    }
}

template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}

} // namespace

QVariantMap CostLayer::toFirestore() const
{
    return {{u"productId"_s, productId},
            {u"shopId"_s, shopId},
            {u"purchaseOrderId"_s, purchaseOrderId},
            {u"costInPrimaryCurrency"_s, costInPrimaryCurrency},
            {u"costInSecondaryCurrency"_s, orNull(costInSecondaryCurrency)},
            {u"exchangeRate"_s, orNull(exchangeRate)},
            {u"purchaseCurrency"_s, orNull(purchaseCurrency)},
            {u"initialQuantity"_s, initialQuantity},
            {u"remainingQuantity"_s, remainingQuantity},
            {u"createdAt"_s, QVariant::fromValue(createdAt)},
            {u"expiryDate"_s, orNull(expiryDate)},
            {u"batchNumber"_s, orNull(batchNumber)},
            {u"variantId"_s, orNull(variantId)}};
}

QVariantMap CostLayer::toMap() const
{
    QVariantMap map = toFirestore();
    if (id)
        map.insert(u"id"_s, *id);
    return map;
}

CostLayer CostLayer::fromMap(const QVariantMap &map, const std::optional<QString> &id)
{
    CostLayer layer;
    layer.id = id ? id : optionalText(map, u"id"_s);
    layer.productId = requiredText(map, u"productId"_s);
    layer.shopId = requiredText(map, u"shopId"_s);
    layer.purchaseOrderId = requiredText(map, u"purchaseOrderId"_s);
    const QVariant cost = map.value(u"costInPrimaryCurrency"_s);
    if (!holdsNumber(cost))
        throw FormatError(u"cost layer: costInPrimaryCurrency must be a number"_s);
    layer.costInPrimaryCurrency = cost.toDouble();
    layer.costInSecondaryCurrency = optionalNumber(map, u"costInSecondaryCurrency"_s);
    layer.exchangeRate = optionalNumber(map, u"exchangeRate"_s);
    layer.purchaseCurrency = optionalText(map, u"purchaseCurrency"_s);
    layer.initialQuantity = wholeNumber(map, u"initialQuantity"_s);
    layer.remainingQuantity = wholeNumber(map, u"remainingQuantity"_s);
    layer.createdAt = instant(map.value(u"createdAt"_s)).value_or(Timestamp());
    layer.expiryDate = instant(map.value(u"expiryDate"_s));
    layer.batchNumber = optionalText(map, u"batchNumber"_s);
    layer.variantId = optionalText(map, u"variantId"_s);
    return layer;
}

} // namespace norvale
