/*
 * Converts a serial-tracked unit between its struct and its stored maps, and works out its sale
 * and warranty dates. Reading goes through fromMap, which fromFirestore also ends in; writing
 * starts at toFirestore, whose result toMap turns into plain text dates. Small helpers keep the
 * two directions matched: absent values are written as null and read back as empty optionals.
 * markAsSold builds its set of changes and leaves the copying to copyWith, so the original object
 * is not modified.
 */
#include "features/inventory/domain/serial_number.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/calendar_months.h"
#include "shared/utils/repository_date_helpers.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kRecord = u"serial number"_s;

// A missing key gives an invalid QVariant, which is passed on to the reader like any stored value.
// An error raised there is not caught here and so leaves fromMap.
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

// Unlike the text and number helpers, this one swallows the parse error, so one damaged date does
// not make the whole record unreadable.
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

// A present value is stored as a Timestamp inside the QVariant, the exact type isoOrNull looks
// for.
QVariant orNull(const std::optional<Timestamp> &value)
{
    return value ? QVariant::fromValue(Timestamp::fromMicros(value->toMicros())) : QVariant::fromValue(nullptr);
}

// Chooses by the held type rather than by key, so a date added to toFirestore is converted in
// toMap without further work. Text, numbers and nulls pass through as they are.
QVariant isoOrNull(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return *RepositoryDateHelpers::timestampToIso8601(value.value<Timestamp>());
    return value;
}

// 86,400,000,000 microseconds, too large for a 32-bit int; the LL suffix makes the whole product
// 64-bit.
constexpr std::int64_t kMicrosPerDay = 24LL * 3600 * 1000 * 1000;

} // namespace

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

// Fields are read one after another, and the first value of the wrong kind ends the read with an
// exception, so a half-filled serial is not returned.
SerialNumber SerialNumber::fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    SerialNumber s;
    // When an id is given, the map's own "id" is not looked at, so a bad value there does no harm.
    s.id = id ? id : optionalText(map, u"id"_s);
    s.shopId = optionalText(map, u"shopId"_s).value_or(QString());
    s.productId = optionalText(map, u"productId"_s).value_or(QString());
    s.serialNumber = optionalText(map, u"serialNumber"_s).value_or(QString());
    // Two fallbacks lead to inStock: a missing status takes the default text here, and an unknown
    // text is mapped by serialStatusFromString.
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
    // Read once, so a record lacking both dates gets the same instant for createdAt and updatedAt.
    const Timestamp now = Timestamp::fromMicros(clock.now().toMicros());
    s.createdAt = optionalDate(map, u"createdAt"_s).value_or(now);
    s.updatedAt = optionalDate(map, u"updatedAt"_s).value_or(now);
    return s;
}

// Only fields with an entry in Changes can differ in the copy; the others, such as the purchase
// and return fields, carry over.
SerialNumber SerialNumber::copyWith(const Changes &c) const
{
    SerialNumber copy = *this;
    if (c.id)
        copy.id = c.id;
    if (c.status)
        copy.status = *c.status;
    if (c.saleDate)
        copy.saleDate = c.saleDate;
    if (c.saleId)
        copy.saleId = c.saleId;
    if (c.salePrice)
        copy.salePrice = c.salePrice;
    if (c.clientId)
        copy.clientId = c.clientId;
    if (c.warrantyStartDate)
        copy.warrantyStartDate = c.warrantyStartDate;
    if (c.warrantyEndDate)
        copy.warrantyEndDate = c.warrantyEndDate;
    if (c.warrantyMonths)
        copy.warrantyMonths = c.warrantyMonths;
    if (c.updatedAt)
        copy.updatedAt = *c.updatedAt;
    return copy;
}

// The end instant itself no longer counts as valid.
bool SerialNumber::isWarrantyValid(const Clock &clock) const
{
    return warrantyEndDate && clock.now() < *warrantyEndDate;
}

int SerialNumber::warrantyDaysRemaining(const Clock &clock) const
{
    if (!warrantyEndDate)
        return 0;
    const std::int64_t left = warrantyEndDate->toMicros() - clock.now().toMicros();
    // Integer division drops the started day: 36 hours left gives 1, and 23 hours gives 0 although
    // isWarrantyValid is still true.
    return left <= 0 ? 0 : static_cast<int>(left / kMicrosPerDay);
}

SerialNumber SerialNumber::markAsSold(const std::optional<QString> &buyer, const QString &sale,
                                      const std::optional<int> &months, double price, const Clock &clock) const
{
    const Timestamp now = clock.now();
    Changes c;
    c.status = SerialStatus::sold;
    c.saleId = sale;
    c.salePrice = price;
    c.clientId = buyer;
    c.saleDate = now;
    c.warrantyStartDate = now;
    c.warrantyMonths = months;
    if (months && *months >= 1) {
        // The shop's calendar day, whatever zone the machine is set to.
        const QDate today = ShopDateUtils::iraqDate(now.toDateTime());
        // With a sale on 31 January and 1 month, February has no day 31, so the end day becomes 3
        // March in a common year.
        const QDate endDay = CalendarMonths::addMonthsWithOverflow(today, *months);
        c.warrantyEndDate = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(endDay));
    }
    // A second clock reading, so updatedAt can be slightly later than saleDate.
    c.updatedAt = clock.now();
    SerialNumber sold = copyWith(c);
    // A unit sold again after a return carries this sale's buyer and warranty only, never the
    // earlier sale's.
    sold.clientId = buyer;
    // copyWith skips absent entries and would keep the old months and end date, so these are
    // assigned directly, even when empty.
    sold.warrantyMonths = months;
    sold.warrantyEndDate = c.warrantyEndDate;
    return sold;
}

QVariantMap SerialNumber::toMap() const
{
    QVariantMap map = toFirestore();
    // Only values are replaced during the walk, not keys, so the iterator stays valid; the id is
    // inserted after it.
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = isoOrNull(it.value());
    if (id)
        map.insert(u"id"_s, *id);
    return map;
}

SerialNumber SerialNumber::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"serial number "_s + document.id() + u" has no data"_s);
    return fromMap(*document.data(), document.id(), clock);
}

} // namespace norvale
