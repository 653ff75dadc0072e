/*
 * Converts online orders between the record and its two stored forms, and holds the table behind
 * the status texts. Writing goes through one builder, formOf, which both toMap and
 * toLocalStorageMap call with a different date form. Reading goes through fromMap for either form,
 * with fromFirestore first making sure that the document has data. Amounts, texts and lists are
 * read strictly and throw on a wrong type, while dates and unknown status texts fall back to a
 * default.
 */
#include "features/online_store/domain/online_order.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "features/online_store/domain/order_map_reading.h"
#include "shared/utils/timestamp_converter.h"

#include <QDateTime>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Ties a status to its stored text, its Arabic label and its emoji, so the lookups in both
// directions share one source.
struct StatusRow {
    OrderStatus status;
    const char16_t *value;
    const char16_t *label;
    const char16_t *emoji;
};

// A new OrderStatus member needs a row here, or rowOf will present it as pending. The second
// column is what stored orders contain: changing a text there makes existing orders with the old
// text read as pending. The first row is also rowOf's fallback, so its position matters.
constexpr StatusRow kStatuses[] = {
    {OrderStatus::pending, u"pending", u"قيد الانتظار", u"🔵"},
    {OrderStatus::accepted, u"accepted", u"تم القبول", u"✅"},
    {OrderStatus::preparing, u"preparing", u"قيد التحضير", u"👨\u200D🍳"},
    {OrderStatus::ready, u"ready", u"جاهز", u"📦"},
    {OrderStatus::outForDelivery, u"out_for_delivery", u"في الطريق", u"🚚"},
    {OrderStatus::delivered, u"delivered", u"تم التوصيل", u"✅"},
    {OrderStatus::cancelled, u"cancelled", u"ملغى", u"❌"},
};

const StatusRow &rowOf(OrderStatus status)
{
    for (const StatusRow &row : kStatuses) {
        if (row.status == status)
            return row;
    }
    // Reached just for a value without a row; returning a table entry keeps the reference valid
    // after the call.
    return kStatuses[0];
}

// Picks how formOf writes dates: as Timestamp values for the cloud, or as text for local storage.
enum class DateForm { cloud, local };

QVariant dateValue(const Timestamp &at, DateForm form)
{
    return form == DateForm::cloud ? QVariant::fromValue(at) : QVariant(OnlineOrder::localDateText(at));
}

// An optional date: absent stays absent; an unreadable one reads as absent.
std::optional<Timestamp> optionalDate(const QVariantMap &map, const QString &key)
{
    return OnlineOrder::_parseTimestamp(map.value(key));
}

// Builds both stored forms in one place, so their keys and omission rules cannot drift apart; only
// the date values depend on the form. A key added here also needs a reader in fromMap, or its
// value is lost on the next load.
QVariantMap formOf(const OnlineOrder &o, DateForm form)
{
    QVariantMap map;
    map.insert(u"shopId"_s, o.shopId);
    map.insert(u"orderNumber"_s, o.orderNumber);
    map.insert(u"customer"_s, o.customer.toMap());
    QVariantList items;
    items.reserve(o.items.size());
    for (const OrderItem &item : o.items)
        items.append(item.toMap());
    map.insert(u"items"_s, items);
    map.insert(u"status"_s, orderStatusValue(o.status));
    map.insert(u"paymentMethod"_s, paymentMethodValue(o.paymentMethod));
    map.insert(u"subtotal"_s, o.subtotal);
    map.insert(u"deliveryFee"_s, o.deliveryFee);
    map.insert(u"discount"_s, o.discount);
    // Zero is expressed by leaving the key out, and fromMap reads the missing key back as 0. The
    // booked cost below follows the same rule.
    if (o.itemDiscountTotal > 0)
        map.insert(u"itemDiscountTotal"_s, o.itemDiscountTotal);
    map.insert(u"total"_s, o.total);
    map.insert(u"currency"_s, o.currency);
    map.insert(u"createdAt"_s, dateValue(o.createdAt, form));
    map.insert(u"updatedAt"_s, dateValue(o.updatedAt, form));
    if (o.estimatedDelivery)
        map.insert(u"estimatedDelivery"_s, dateValue(*o.estimatedDelivery, form));
    if (o.deliveredAt)
        map.insert(u"deliveredAt"_s, dateValue(*o.deliveredAt, form));
    order_map::putWhenSet(map, u"cancellationReason"_s, o.cancellationReason);
    order_map::putWhenSet(map, u"shopNotes"_s, o.shopNotes);
    map.insert(u"source"_s, o.source);
    map.insert(u"createdBy"_s, o.createdBy);
    if (o.costInPrimaryCurrency > 0)
        map.insert(u"costInPrimaryCurrency"_s, o.costInPrimaryCurrency);
    order_map::putWhenSet(map, u"clientId"_s, o.clientId);
    order_map::putWhenSet(map, u"clientOrderId"_s, o.clientOrderId);
    if (o.exchangeRateUsed)
        map.insert(u"exchangeRateUsed"_s, *o.exchangeRateUsed);
    return map;
}

} // namespace

QString orderStatusValue(OrderStatus status)
{
    return QString::fromUtf16(rowOf(status).value);
}

QString orderStatusLabel(OrderStatus status)
{
    return QString::fromUtf16(rowOf(status).label);
}

QString orderStatusEmoji(OrderStatus status)
{
    return QString::fromUtf16(rowOf(status).emoji);
}

OrderStatus orderStatusFromValue(QStringView text)
{
    for (const StatusRow &row : kStatuses) {
        if (text == QStringView(row.value))
            return row.status;
    }
    return OrderStatus::pending;
}

QList<OrderStatus> nextStatuses(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
        return {OrderStatus::accepted};
    case OrderStatus::accepted:
        return {OrderStatus::preparing};
    case OrderStatus::preparing:
        return {OrderStatus::ready};
    case OrderStatus::ready:
        // A ready order may skip the delivery trip and go straight to delivered, for example when
        // nothing is sent out.
        return {OrderStatus::outForDelivery, OrderStatus::delivered};
    case OrderStatus::outForDelivery:
        return {OrderStatus::delivered};
    // Both end states offer no further move, so the list is empty.
    case OrderStatus::delivered:
    case OrderStatus::cancelled:
        break;
    }
    return {};
}

// Gives a rate that a caller can multiply or divide by, or nothing. A missing map, a missing key
// and an unusable value all end the same way.
std::optional<double> OnlineOrder::usdToIqdRate() const
{
    if (!exchangeRateUsed)
        return std::nullopt;
    const QVariant value = exchangeRateUsed->value(u"usdToIqdRate"_s);
    bool ok = false;
    const double rate = value.toDouble(&ok);
    if (!ok || value.typeId() == QMetaType::QString || !std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

QVariantMap OnlineOrder::toMap() const
{
    return formOf(*this, DateForm::cloud);
}

QVariantMap OnlineOrder::toLocalStorageMap() const
{
    return formOf(*this, DateForm::local);
}

// Fills a fresh record key by key. A FormatError from any reader leaves the function before the
// return, so the caller gets a whole order or none.
OnlineOrder OnlineOrder::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    OnlineOrder o;
    o.id = id;
    o.shopId = order_map::text(map, u"shopId"_s);
    const qint64 number = order_map::integer(map, u"orderNumber"_s, 0);
    // The number is read as 64 bits and checked before narrowing. For example, 3000000000 is a
    // valid whole number for the reader but exceeds the int maximum of 2147483647, so it throws
    // instead of turning into another number.
    if (number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min())
        throw FormatError(u"online order: the order number is out of range"_s);
    o.orderNumber = static_cast<int>(number);
    o.customer = CustomerInfo::fromMap(order_map::map(map, u"customer"_s));
    // Items keep their stored order, and one damaged item fails the whole order.
    for (const QVariantMap &item : order_map::listOfMaps(map, u"items"_s))
        o.items.append(OrderItem::fromMap(item));
    o.status = orderStatusFromValue(order_map::text(map, u"status"_s, u"pending"_s));
    o.paymentMethod = paymentMethodFromValue(order_map::text(map, u"paymentMethod"_s, u"cash_on_delivery"_s));
    o.subtotal = order_map::real(map, u"subtotal"_s);
    o.deliveryFee = order_map::real(map, u"deliveryFee"_s);
    o.discount = order_map::real(map, u"discount"_s);
    o.itemDiscountTotal = order_map::real(map, u"itemDiscountTotal"_s);
    o.total = order_map::real(map, u"total"_s);
    o.currency = order_map::text(map, u"currency"_s, u"IQD"_s);
    // The argument of value_or is evaluated even when a date was stored. The two fields ask the
    // clock separately, so two missing dates need not get the same instant.
    o.createdAt = _parseTimestamp(map.value(u"createdAt"_s)).value_or(clock.now());
    o.updatedAt = _parseTimestamp(map.value(u"updatedAt"_s)).value_or(clock.now());
    o.estimatedDelivery = optionalDate(map, u"estimatedDelivery"_s);
    o.deliveredAt = optionalDate(map, u"deliveredAt"_s);
    o.cancellationReason = order_map::optionalText(map, u"cancellationReason"_s);
    o.shopNotes = order_map::optionalText(map, u"shopNotes"_s);
    o.costInPrimaryCurrency = order_map::real(map, u"costInPrimaryCurrency"_s);
    o.source = order_map::text(map, u"source"_s, u"web"_s);
    o.createdBy = order_map::text(map, u"createdBy"_s);
    o.clientId = order_map::optionalText(map, u"clientId"_s);
    o.clientOrderId = order_map::optionalText(map, u"clientOrderId"_s);
    const QVariant rate = map.value(u"exchangeRateUsed"_s);
    // The check keeps "no rate stored" apart from an empty map. Reading without it would set the
    // optional to an empty map, and formOf would then write a key that the order never had.
    if (!order_map::isAbsent(rate))
        o.exchangeRateUsed = order_map::map(map, u"exchangeRateUsed"_s);
    return o;
}

OnlineOrder OnlineOrder::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // Checked before the dereference below; an order without data is an error here, unlike a map
    // that merely lacks some keys.
    if (!document.data())
        throw FormatError(u"Missing data for OrderId: "_s + document.id());
    return fromMap(*document.data(), document.id(), clock);
}

OnlineOrder OnlineOrder::copyWith(const OnlineOrderChanges &changes) const
{
    OnlineOrder copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.orderNumber)
        copy.orderNumber = *changes.orderNumber;
    if (changes.createdAt)
        copy.createdAt = *changes.createdAt;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}

std::optional<Timestamp> OnlineOrder::_parseTimestamp(const QVariant &value)
{
    // The try covers both the parsing and the building of the Timestamp, so a failure in either
    // gives nothing. That lets fromMap use value_or for the required dates.
    try {
        const std::optional<std::int64_t> micros = timestamp_detail::parseMicros(value);
        if (!micros)
            return std::nullopt;
        return Timestamp::fromMicros(*micros);
    } catch (const std::exception &) {
        // A damaged date is no date: the reader's fallback applies.
        return std::nullopt;
    }
}

QString OnlineOrder::localDateText(const Timestamp &at)
{
    // Drops what is finer than a microsecond: 123456789 nanoseconds become 123456 microseconds.
    const std::int64_t micros = at.nanos() / 1000;
    QString text = QDateTime::fromSecsSinceEpoch(at.seconds(), Qt::UTC).toString(u"yyyy-MM-ddTHH:mm:ss"_s);
    // Padding keeps the fraction's place value: 5 milliseconds must be written as ".005", since
    // ".5" would mean 500.
    text += u'.' + QString::number(micros / 1000).rightJustified(3, u'0');
    // With 123456 microseconds the remainder 456 is added and the text ends in ".123456Z". With
    // 123000 the remainder is 0 and it ends in ".123Z".
    if (micros % 1000 != 0)
        text += QString::number(micros % 1000).rightJustified(3, u'0');
    text += u'Z';
    return text;
}

} // namespace norvale
