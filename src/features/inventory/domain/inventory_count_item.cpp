/*
 * Turns one stock count line into a map and back, and makes the counted copy of a line. The
 * session code calls toMap for each line it writes and fromMap for each stored element it reads.
 * The local helpers pass this record's name to the shared readers, and a value of the wrong kind
 * ends the whole read.
 */
#include "features/inventory/domain/inventory_count_item.h"

#include "core/base/variant_numbers.h"
#include "features/inventory/domain/inventory_count_fields.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

using count_fields::isAbsent;
using count_fields::nullable;

constexpr const char *kRecord = "stock count line";

[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    count_fields::wrongKind(kRecord, key, kind);
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    return count_fields::optionalText(map, key, kRecord);
}

QString text(const QVariantMap &map, const QString &key)
{
    return optionalText(map, key).value_or(QString());
}

// Absent and wrong are kept apart: a missing or null value gives none, while a present value that
// is no number ends the read instead of passing as 0.
std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!holdsNumber(value))
        wrongKind(key, "a number");
    return value.toDouble();
}

} // namespace

QVariantMap InventoryCountItem::toMap() const
{
    // An uncounted line is written as null, since 0 is a real count: 0 found against a systemStock
    // of 5 is a variance of -5.
    return {{u"productId"_s, productId},
            {u"productName"_s, productName},
            {u"barcode"_s, nullable(barcode)},
            {u"sku"_s, nullable(sku)},
            {u"systemStock"_s, systemStock},
            {u"countedStock"_s, countedStock ? QVariant(*countedStock) : QVariant::fromValue(nullptr)},
            {u"variance"_s, variance},
            {u"varianceValue"_s, varianceValue},
            {u"unitCost"_s, unitCost},
            {u"variantId"_s, nullable(variantId)},
            {u"variantName"_s, nullable(variantName)},
            {u"notes"_s, nullable(notes)},
            {u"countedAt"_s, countedAt ? QVariant::fromValue(*countedAt) : QVariant::fromValue(nullptr)},
            {u"countedBy"_s, nullable(countedBy)}};
}

InventoryCountItem InventoryCountItem::fromMap(const QVariantMap &map)
{
    InventoryCountItem item;
    item.productId = text(map, u"productId"_s);
    item.productName = text(map, u"productName"_s);
    item.barcode = optionalText(map, u"barcode"_s);
    item.sku = optionalText(map, u"sku"_s);
    item.systemStock = optionalNumber(map, u"systemStock"_s).value_or(0);
    item.countedStock = optionalNumber(map, u"countedStock"_s);
    item.variance = optionalNumber(map, u"variance"_s).value_or(0);
    item.varianceValue = optionalNumber(map, u"varianceValue"_s).value_or(0);
    item.unitCost = optionalNumber(map, u"unitCost"_s).value_or(0);
    item.variantId = optionalText(map, u"variantId"_s);
    item.variantName = optionalText(map, u"variantName"_s);
    item.notes = optionalText(map, u"notes"_s);
    const QVariant counted = map.value(u"countedAt"_s);
    if (!isAbsent(counted)) {
        // The type is checked first because value<Timestamp>() gives a default timestamp, without
        // an error, when it can't convert.
        if (counted.metaType() != QMetaType::fromType<Timestamp>())
            wrongKind(u"countedAt"_s, "a timestamp");
        item.countedAt = counted.value<Timestamp>();
    }
    item.countedBy = optionalText(map, u"countedBy"_s);
    return item;
}

// The figures are stored as given, so the caller works them out: systemStock 10, counted 7 and
// unitCost 2.5 need -3 and -7.5. None for `counted` or `at` clears the old value.
InventoryCountItem InventoryCountItem::copyWith(std::optional<double> counted, double newVariance,
                                                double newVarianceValue, std::optional<Timestamp> at) const
{
    InventoryCountItem copy = *this;
    copy.countedStock = counted;
    copy.variance = newVariance;
    copy.varianceValue = newVarianceValue;
    copy.countedAt = at;
    return copy;
}

} // namespace norvale
