#include "features/inventory/domain/serial_number.h"

#include "features/products/domain/field_reading.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kRecord = u"serial number"_s;

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    return field_reading::text(kRecord, key, map.value(key));
}

std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    return field_reading::number(kRecord, key, map.value(key));
}

std::optional<int> optionalWhole(const QVariantMap &map, const QString &key)
{
    return field_reading::whole(kRecord, key, map.value(key));
}

std::optional<Timestamp> optionalDate(const QVariantMap &map, const QString &key)
{
    try {
        if (const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(map.value(key)))
            return Timestamp::fromMicros(*micros);
    } catch (const std::exception &) {
        // a damaged date reads like a missing one
    }
    return std::nullopt;
}

QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<Timestamp> &value)
{
    return value ? QVariant::fromValue(Timestamp::fromMicros(value->toMicros())) : QVariant::fromValue(nullptr);
}

struct StatusName {
    SerialStatus status;
    const char16_t *name;
};

constexpr StatusName kStatusNames[] = {
    {SerialStatus::inStock, u"inStock"},     {SerialStatus::reserved, u"reserved"},
    {SerialStatus::sold, u"sold"},           {SerialStatus::returned, u"returned"},
    {SerialStatus::defective, u"defective"}, {SerialStatus::inRepair, u"inRepair"},
};

} // namespace

QString serialStatusName(SerialStatus status)
{
    for (const StatusName &row : kStatusNames) {
        if (row.status == status)
            return QString::fromUtf16(row.name);
    }
    return u"inStock"_s;
}

SerialStatus serialStatusFromString(QStringView text)
{
    for (const StatusName &row : kStatusNames) {
        if (text == QStringView(row.name))
            return row.status;
    }
    return SerialStatus::inStock;
}

QVariantMap SerialNumber::toFirestore() const
{
    return {{u"shopId"_s, shopId},
            {u"productId"_s, productId},
            {u"serialNumber"_s, serialNumber},
            {u"status"_s, serialStatusName(status)},
            {u"variantId"_s, orNull(variantId)},
            {u"purchaseDate"_s, orNull(purchaseDate)},
            {u"purchaseOrderId"_s, orNull(purchaseOrderId)},
            {u"supplierId"_s, orNull(supplierId)},
            {u"purchaseCost"_s, orNull(purchaseCost)},
            {u"saleDate"_s, orNull(saleDate)},
            {u"saleId"_s, orNull(saleId)},
            {u"clientId"_s, orNull(clientId)},
            {u"salePrice"_s, orNull(salePrice)},
            {u"warrantyStartDate"_s, orNull(warrantyStartDate)},
            {u"warrantyEndDate"_s, orNull(warrantyEndDate)},
            {u"warrantyMonths"_s, orNull(warrantyMonths)},
            {u"warrantyNotes"_s, orNull(warrantyNotes)},
            {u"returnDate"_s, orNull(returnDate)},
            {u"returnId"_s, orNull(returnId)},
            {u"returnReason"_s, orNull(returnReason)},
            {u"notes"_s, orNull(notes)},
            {u"createdAt"_s, orNull(std::optional(createdAt))},
            {u"updatedAt"_s, orNull(std::optional(updatedAt))}};
}

SerialNumber SerialNumber::fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    SerialNumber s;
    s.id = id ? id : optionalText(map, u"id"_s);
    s.shopId = optionalText(map, u"shopId"_s).value_or(QString());
    s.productId = optionalText(map, u"productId"_s).value_or(QString());
    s.serialNumber = optionalText(map, u"serialNumber"_s).value_or(QString());
    s.status = serialStatusFromString(optionalText(map, u"status"_s).value_or(u"inStock"_s));
    s.variantId = optionalText(map, u"variantId"_s);
    s.purchaseDate = optionalDate(map, u"purchaseDate"_s);
    s.purchaseOrderId = optionalText(map, u"purchaseOrderId"_s);
    s.supplierId = optionalText(map, u"supplierId"_s);
    s.purchaseCost = optionalNumber(map, u"purchaseCost"_s);
    s.saleDate = optionalDate(map, u"saleDate"_s);
    s.saleId = optionalText(map, u"saleId"_s);
    s.clientId = optionalText(map, u"clientId"_s);
    s.salePrice = optionalNumber(map, u"salePrice"_s);
    s.warrantyStartDate = optionalDate(map, u"warrantyStartDate"_s);
    s.warrantyEndDate = optionalDate(map, u"warrantyEndDate"_s);
    s.warrantyMonths = optionalWhole(map, u"warrantyMonths"_s);
    s.warrantyNotes = optionalText(map, u"warrantyNotes"_s);
    s.returnDate = optionalDate(map, u"returnDate"_s);
    s.returnId = optionalText(map, u"returnId"_s);
    s.returnReason = optionalText(map, u"returnReason"_s);
    s.notes = optionalText(map, u"notes"_s);
    const Timestamp now = Timestamp::fromMicros(clock.now().toMicros());
    s.createdAt = optionalDate(map, u"createdAt"_s).value_or(now);
    s.updatedAt = optionalDate(map, u"updatedAt"_s).value_or(now);
    return s;
}

} // namespace norvale
