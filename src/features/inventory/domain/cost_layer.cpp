#include "features/inventory/domain/cost_layer.h"

#include "core/base/app_error.h"
#include "core/base/record_hash.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"

#include <QHashFunctions>
#include <QLoggingCategory>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCostLayer, "norvale.inventory.cost_layer")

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

double requiredNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!holdsNumber(value))
        throw FormatError(u"cost layer: the field "_s + key + u" must be a number"_s);
    return value.toDouble();
}

template<typename T>
QString shown(const std::optional<T> &value)
{
    if (!value)
        return u"null"_s;
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else if constexpr (std::is_same_v<T, Timestamp>)
        return value->toIso();
    else
        return QString::number(*value, 'g', 17);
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

CostLayer CostLayer::fromJson(const QVariantMap &map, const Clock &clock)
{
    CostLayer layer;
    layer.id = optionalText(map, u"id"_s);
    layer.productId = requiredText(map, u"productId"_s);
    layer.shopId = requiredText(map, u"shopId"_s);
    layer.purchaseOrderId = requiredText(map, u"purchaseOrderId"_s);
    layer.costInPrimaryCurrency = requiredNumber(map, u"costInPrimaryCurrency"_s);
    layer.costInSecondaryCurrency = optionalNumber(map, u"costInSecondaryCurrency"_s);
    layer.exchangeRate = optionalNumber(map, u"exchangeRate"_s);
    layer.purchaseCurrency = optionalText(map, u"purchaseCurrency"_s);
    layer.initialQuantity = static_cast<int>(std::trunc(requiredNumber(map, u"initialQuantity"_s)));
    layer.remainingQuantity = static_cast<int>(std::trunc(requiredNumber(map, u"remainingQuantity"_s)));
    const QVariant created = map.value(u"createdAt"_s);
    if (isNullValue(created))
        throw FormatError(u"cost layer: createdAt is required"_s);
    if (const std::optional<Timestamp> at = instant(created)) {
        layer.createdAt = *at;
    } else {
        qCWarning(lcCostLayer) << "[TimestampConverter] Unrecognized timestamp value (" << created << ")";
        layer.createdAt = clock.now();
    }
    layer.expiryDate = instant(map.value(u"expiryDate"_s));
    layer.batchNumber = optionalText(map, u"batchNumber"_s);
    layer.variantId = optionalText(map, u"variantId"_s);
    return layer;
}

CostLayer CostLayer::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"cost layer: the document "_s + document.id() + u" has no data"_s);
    QVariantMap map = *document.data();
    map.insert(u"id"_s, document.id());
    return fromJson(map, clock);
}

QString CostLayer::toString() const
{
    const QStringList parts{
        u"id: "_s + shown(id),
        u"productId: "_s + productId,
        u"shopId: "_s + shopId,
        u"purchaseOrderId: "_s + purchaseOrderId,
        u"costInPrimaryCurrency: "_s + shown(std::optional<double>(costInPrimaryCurrency)),
        u"costInSecondaryCurrency: "_s + shown(costInSecondaryCurrency),
        u"exchangeRate: "_s + shown(exchangeRate),
        u"purchaseCurrency: "_s + shown(purchaseCurrency),
        u"initialQuantity: "_s + QString::number(initialQuantity),
        u"remainingQuantity: "_s + QString::number(remainingQuantity),
        u"createdAt: "_s + createdAt.toIso(),
        u"expiryDate: "_s + shown(expiryDate),
        u"batchNumber: "_s + shown(batchNumber),
        u"variantId: "_s + shown(variantId),
    };
    return u"CostLayer("_s + parts.join(u", "_s) + u')';
}

size_t qHash(const CostLayer &l, size_t seed) noexcept
{
    seed = hashOptional(l.id, seed);
    seed = qHashMulti(seed, l.productId, l.shopId, l.purchaseOrderId, l.costInPrimaryCurrency);
    seed = hashOptional(l.costInSecondaryCurrency, seed);
    seed = hashOptional(l.exchangeRate, seed);
    seed = hashOptional(l.purchaseCurrency, seed);
    seed = qHashMulti(seed, l.initialQuantity, l.remainingQuantity);
    seed = hashInstant(l.createdAt, seed);
    seed = l.expiryDate ? hashInstant(*l.expiryDate, ::qHash(true, seed)) : ::qHash(false, seed);
    seed = hashOptional(l.batchNumber, seed);
    return hashOptional(l.variantId, seed);
}

} // namespace norvale
