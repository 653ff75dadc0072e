/*
 * Converts the record of stock taken from a cost layer to its map and back. The id is not written
 * into the map, so fromMap has to be given it; fromFirestore takes it from the document and leaves
 * the rest to fromMap. Texts and the time are read strictly and throw FormatError, while the
 * amounts fall back to zero.
 */
#include "features/inventory/domain/consumed_cost_layer.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// A missing key gives an invalid QVariant, which is not text either, so it throws like a wrong
// type; an empty text passes.
QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"consumed cost layer: the field "_s + key + u" must be text"_s);
    return value.toString();
}

// A value that holdsNumber refuses reads as 0 and the record is still accepted.
double amount(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? value.toDouble() : 0.0;
}
} // namespace

QVariantMap ConsumedCostLayer::toFirestore() const
{
    QVariantMap map{{u"originalCostLayerId"_s, originalCostLayerId},
                    {u"saleId"_s, saleId},
                    {u"productId"_s, productId},
                    {u"quantityConsumed"_s, quantityConsumed},
                    {u"costAtTimeOfConsumption"_s, costAtTimeOfConsumption},
                    {u"createdAt"_s, QVariant::fromValue(createdAt)}};
    if (variantId)
        map.insert(u"variantId"_s, *variantId);
    return map;
}

ConsumedCostLayer ConsumedCostLayer::fromMap(const QVariantMap &map, const QString &id)
{
    ConsumedCostLayer row;
    row.id = id;
    row.originalCostLayerId = requiredText(map, u"originalCostLayerId"_s);
    row.saleId = requiredText(map, u"saleId"_s);
    row.productId = requiredText(map, u"productId"_s);
    const QVariant variant = map.value(u"variantId"_s);
    // The writer leaves the key out when there is no variant; a stored null is taken to mean the
    // same.
    if (variant.isValid() && variant.typeId() != QMetaType::Nullptr) {
        if (variant.typeId() != QMetaType::QString)
            throw FormatError(u"consumed cost layer: variantId must be text"_s);
        row.variantId = variant.toString();
    }
    row.quantityConsumed = amount(map, u"quantityConsumed"_s);
    row.costAtTimeOfConsumption = amount(map, u"costAtTimeOfConsumption"_s);
    const QVariant created = map.value(u"createdAt"_s);
    // Only a Timestamp passes. A date held as text throws here, whereas the cost layer readers try
    // to parse one.
    if (created.metaType() != QMetaType::fromType<Timestamp>())
        throw FormatError(u"consumed cost layer: createdAt must be a timestamp"_s);
    row.createdAt = created.value<Timestamp>();
    return row;
}

ConsumedCostLayer ConsumedCostLayer::fromFirestore(const DocumentSnapshot &document)
{
    if (!document.data())
        throw FormatError(u"consumed cost layer: the document "_s + document.id() + u" has no data"_s);
    return fromMap(*document.data(), document.id());
}

} // namespace norvale
