/*
 * Turns a purchase order into its stored map and back, and makes changed copies of one. The
 * fromFirestore forms all end in readOrder, which takes the id apart from the map, since one
 * caller has it in the map and another passes it separately. toFirestore writes the key names that
 * readOrder looks up, so a name changed in one must change in the other. Stored dates are read by
 * _timestampFromMap, while QDateTime values handed in by the application pass through toTimestamp.
 * A value of the wrong kind throws for some fields and falls back to a default for others.
 */
#include "features/purchase_orders/domain/purchase_order.h"

#include "core/base/field_reading.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"purchase order";

// The null holds a nullptr, which makes it a valid QVariant, unlike a default-built one, so the
// stored key carries an explicit null.
QVariant orNull(const std::optional<Timestamp> &time)
{
    return time ? QVariant::fromValue(*time) : QVariant::fromValue(nullptr);
}

// A map that is set but empty stays an empty map; only an unset one becomes null.
QVariant orNull(const std::optional<QVariantMap> &map)
{
    return map ? QVariant(*map) : QVariant::fromValue(nullptr);
}

QString textOrEmpty(const QVariantMap &m, const QString &key)
{
    return field_reading::text(kRecord, key, m.value(key)).value_or(QString());
}

// A value that holds no number gives none instead of an error, so the fallback at the call
// decides.
std::optional<double> numberIfNumber(const QVariant &value)
{
    return holdsNumber(value) ? std::optional(value.toDouble()) : std::nullopt;
}

// Only a none turns into the clock's now; a FormatError from an unreadable date still passes out.
// The argument of value_or is evaluated first, so the clock is asked even when the date is there.
Timestamp timeOrNow(const QVariantMap &m, const QString &key, const Clock &clock)
{
    return PurchaseOrder::_timestampFromMap(m.value(key)).value_or(clock.now());
}

// An invalid QDateTime counts as not given. A default-built one is invalid, so a date left
// untouched in the arguments gives none.
std::optional<Timestamp> toTimestamp(const std::optional<QDateTime> &dateTime)
{
    if (!dateTime || !dateTime->isValid())
        return std::nullopt;
    return Timestamp::fromDateTime(*dateTime);
}

} // namespace

double PurchaseOrder::unpaidInPrimaryCurrency() const
{
    // A total of 100000 with 120000 paid gives -20000, which is raised to 0.
    return std::max(0.0, totalInPrimaryCurrency - paidInPrimaryCurrency);
}

QVariantMap PurchaseOrder::toFirestore() const
{
    QVariantList lines;
    lines.reserve(items.size());
    for (const PurchaseOrderItem &item : items)
        lines.append(item.toMap());
    using field_reading::orNull;
    // The using-declaration above takes over the bare name orNull in this function, so norvale::
    // is needed to pick this file's own overloads for timestamps and maps.
    return {{u"orderNumber"_s, orderNumber},
            {u"supplierId"_s, supplierId},
            {u"supplierName"_s, supplierName},
            {u"items"_s, lines},
            {u"status"_s, purchaseOrderStatusName(status)},
            {u"orderDate"_s, QVariant::fromValue(orderDate)},
            {u"shopId"_s, shopId},
            {u"createdAt"_s, QVariant::fromValue(createdAt)},
            {u"updatedAt"_s, QVariant::fromValue(updatedAt)},
            {u"transactionCurrency"_s, transactionCurrency},
            {u"totalAmount"_s, totalAmount},
            {u"exchangeRateUsed"_s, norvale::orNull(exchangeRateUsed)},
            {u"totalInPrimaryCurrency"_s, totalInPrimaryCurrency},
            {u"paidInPrimaryCurrency"_s, paidInPrimaryCurrency},
            {u"supplierInvoiceNumber"_s, orNull(supplierInvoiceNumber)},
            {u"internalReferenceNumber"_s, orNull(internalReferenceNumber)},
            {u"notes"_s, orNull(notes)},
            {u"expectedDeliveryDate"_s, norvale::orNull(expectedDeliveryDate)},
            {u"paymentTerms"_s, orNull(paymentTerms)},
            {u"paymentDate"_s, norvale::orNull(paymentDate)},
            {u"attachmentImageUrl"_s, orNull(attachmentImageUrl)}};
}

std::optional<Timestamp> PurchaseOrder::_timestampFromMap(const QVariant &value)
{
    if (field_reading::isAbsent(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    // Read as 64 bits, because present-day milliseconds don't fit in 32. The value 1500 is one and
    // a half seconds after the epoch.
    if (holdsInteger(value))
        return Timestamp::fromMillis(value.toLongLong());
    if (value.typeId() == QMetaType::QString) {
        const std::optional<Timestamp> read = Timestamp::fromIso(value.toString());
        if (!read)
            throw FormatError(u"purchase order: the date "_s + value.toString() + u" is no ISO-8601 text"_s);
        return read;
    }
    if (const std::optional<QVariantMap> map = field_reading::textKeyedMap(value)) {
        // A map without both keys is some other kind of map and gives none, while one that has
        // them but holds unusable values throws. With "_seconds" 90 and "_nanoseconds" 500000000
        // the result is 90.5 seconds after the epoch.
        if (!map->contains(u"_seconds"_s) || !map->contains(u"_nanoseconds"_s))
            return std::nullopt;
        const QVariant seconds = map->value(u"_seconds"_s);
        const QVariant nanos = map->value(u"_nanoseconds"_s);
        if (!holdsInteger(seconds) || !holdsInteger(nanos))
            throw FormatError(u"purchase order: a seconds map must hold whole numbers"_s);
        // The range is checked on the 64-bit values before the cast below: 5000000000 nanoseconds
        // cut to 32 bits would become 705032704 and pass for a plausible fraction.
        if (!Timestamp::isInRange(seconds.toLongLong(), nanos.toLongLong()))
            throw FormatError(u"purchase order: a seconds map out of the timestamp's range"_s);
        return Timestamp(seconds.toLongLong(), static_cast<std::int32_t>(nanos.toLongLong()));
    }
    return std::nullopt;
}

PurchaseOrder PurchaseOrder::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // A document without data reads as an empty map, so it yields an order of defaults.
    QVariantMap data = document.data().value_or(QVariantMap());
    // Replaces an "id" the data itself may carry: the document's own id wins.
    data.insert(u"id"_s, document.id());
    return fromFirestore(data, clock);
}

namespace {

PurchaseOrder readOrder(const QVariantMap &m, std::optional<QString> id, const Clock &clock)
{
    using field_reading::text;
    PurchaseOrder o;
    o.id = std::move(id);
    o.orderNumber = text(kRecord, u"orderNumber"_s, m.value(u"orderNumber"_s)).value_or(PurchaseOrder::kUnknownNumber);
    o.supplierId = textOrEmpty(m, u"supplierId"_s);
    o.supplierName = textOrEmpty(m, u"supplierName"_s);
    o.shopId = textOrEmpty(m, u"shopId"_s);

    const QVariant lines = m.value(u"items"_s);
    // A list of texts is let in as well, so its entries meet the map check below instead of the
    // list passing for a missing one. Any other kind leaves the order without lines.
    if (lines.typeId() == QMetaType::QVariantList || lines.typeId() == QMetaType::QStringList) {
        const QVariantList list = lines.toList();
        o.items.reserve(list.size());
        for (const QVariant &line : list) {
            const std::optional<QVariantMap> map = field_reading::textKeyedMap(line);
            if (!map)
                field_reading::wrongKind(kRecord, u"items"_s, "a list of maps");
            o.items.append(PurchaseOrderItem::fromMap(*map));
        }
    }

    // A status of another kind, like a missing one, reads as pending.
    const QVariant status = m.value(u"status"_s);
    o.status = status.typeId() == QMetaType::QString ? purchaseOrderStatusFromName(status.toString())
                                                     : PurchaseOrderStatus::pending;
    // The three dates ask the clock separately, so dates missing together can differ by the time
    // between the calls.
    o.orderDate = timeOrNow(m, u"orderDate"_s, clock);
    o.createdAt = timeOrNow(m, u"createdAt"_s, clock);
    o.updatedAt = timeOrNow(m, u"updatedAt"_s, clock);
    o.transactionCurrency = text(kRecord, u"transactionCurrency"_s, m.value(u"transactionCurrency"_s)).value_or(u"IQD"_s);

    // Older documents carry one "totalAmountIqd" in place of both totals.
    const std::optional<double> legacyTotal = numberIfNumber(m.value(u"totalAmountIqd"_s));
    // With only "totalAmountIqd" 150000 stored, both totals become 150000. If "totalAmount" 100 is
    // there too, it wins for the first total and the second still takes 150000. With none of them,
    // both are 0.
    o.totalAmount = numberIfNumber(m.value(u"totalAmount"_s)).value_or(legacyTotal.value_or(0));
    o.totalInPrimaryCurrency = numberIfNumber(m.value(u"totalInPrimaryCurrency"_s)).value_or(legacyTotal.value_or(0));
    o.paidInPrimaryCurrency = numberIfNumber(m.value(u"paidInPrimaryCurrency"_s)).value_or(0);

    const QVariant rate = m.value(u"exchangeRateUsed"_s);
    // A missing rate is normal and stays none, but a present one that is no map is refused rather
    // than dropped.
    if (!field_reading::isAbsent(rate)) {
        o.exchangeRateUsed = field_reading::textKeyedMap(rate);
        if (!o.exchangeRateUsed)
            field_reading::wrongKind(kRecord, u"exchangeRateUsed"_s, "a map");
    }
    o.supplierInvoiceNumber = text(kRecord, u"supplierInvoiceNumber"_s, m.value(u"supplierInvoiceNumber"_s));
    o.internalReferenceNumber = text(kRecord, u"internalReferenceNumber"_s, m.value(u"internalReferenceNumber"_s));
    o.notes = text(kRecord, u"notes"_s, m.value(u"notes"_s));
    o.paymentTerms = text(kRecord, u"paymentTerms"_s, m.value(u"paymentTerms"_s));
    o.attachmentImageUrl = text(kRecord, u"attachmentImageUrl"_s, m.value(u"attachmentImageUrl"_s));
    o.expectedDeliveryDate = PurchaseOrder::_timestampFromMap(m.value(u"expectedDeliveryDate"_s));
    o.paymentDate = PurchaseOrder::_timestampFromMap(m.value(u"paymentDate"_s));
    return o;
}

} // namespace

PurchaseOrder PurchaseOrder::fromFirestore(const QVariantMap &m, const Clock &clock)
{
    return readOrder(m, field_reading::text(kRecord, u"id"_s, m.value(u"id"_s)), clock);
}

// An "id" inside the map is ignored here; the argument is used as it is.
PurchaseOrder PurchaseOrder::fromFirestore(const QVariantMap &m, const QString &id, const Clock &clock)
{
    return readOrder(m, id, clock);
}

// Fields the arguments don't carry keep the struct's defaults: no id, an empty order number and
// "IQD" as currency. No clock is at hand, so a date that is invalid becomes a default Timestamp
// and not the present time.
PurchaseOrder PurchaseOrder::forController(const PurchaseOrderControllerArgs &a)
{
    PurchaseOrder o;
    o.attachmentImageUrl = a.attachmentImageUrl;
    o.createdAt = toTimestamp(a.createdAt).value_or(Timestamp());
    o.items = a.items;
    o.orderDate = toTimestamp(a.orderDate).value_or(Timestamp());
    o.paidInPrimaryCurrency = a.paidInPrimaryCurrency;
    o.paymentTerms = a.paymentTerms;
    o.shopId = a.shopId;
    o.status = a.status;
    o.supplierId = a.supplierId;
    o.supplierInvoiceNumber = a.supplierInvoiceNumber;
    o.supplierName = a.supplierName;
    o.totalAmount = a.totalAmount;
    o.totalInPrimaryCurrency = a.totalInPrimaryCurrency;
    o.updatedAt = toTimestamp(a.updatedAt).value_or(Timestamp());
    return o;
}

// New items don't change the totals, and updatedAt stays as it was: a caller that replaces items
// passes the matching dinar total itself.
PurchaseOrder PurchaseOrder::copyWith(const PurchaseOrderChanges &c) const
{
    PurchaseOrder copy = *this;
    if (c.exchangeRateUsed)
        copy.exchangeRateUsed = c.exchangeRateUsed;
    if (c.id)
        copy.id = c.id;
    if (c.items)
        copy.items = *c.items;
    if (c.notes)
        copy.notes = c.notes;
    if (c.orderNumber)
        copy.orderNumber = *c.orderNumber;
    if (c.paidInPrimaryCurrency)
        copy.paidInPrimaryCurrency = *c.paidInPrimaryCurrency;
    // An invalid date counts as not given, so the copy keeps the earlier payment date.
    if (const std::optional<Timestamp> paid = toTimestamp(c.paymentDateTime))
        copy.paymentDate = paid;
    if (c.status)
        copy.status = *c.status;
    if (c.totalInPrimaryCurrency)
        copy.totalInPrimaryCurrency = *c.totalInPrimaryCurrency;
    return copy;
}

std::optional<QDateTime> PurchaseOrder::expectedDeliveryDateTime() const
{
    if (!expectedDeliveryDate)
        return std::nullopt;
    return expectedDeliveryDate->toDateTime();
}

} // namespace norvale
