/*
 * Carries a supplier between its in-memory form and two stored ones, the local map and the cloud
 * document. Each direction shares one core: toFirestore starts from toMap and replaces what the
 * cloud holds differently, while fromFirestore fills a gap in the data and hands over to fromMap.
 * Reading is strict about the kinds of text and number fields but lenient about dates, which fall
 * back to none.
 */
#include "features/suppliers/domain/supplier.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"supplier";

// None becomes a variant holding nullptr, which is still valid, so the key stays in the map with
// an explicit null.
QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

QVariant nullable(const std::optional<Timestamp> &time)
{
    return time ? QVariant::fromValue(*time) : QVariant::fromValue(nullptr);
}

QVariant isoOrNull(const std::optional<Timestamp> &time)
{
    const std::optional<QString> text = RepositoryDateHelpers::timestampToIso8601(time);
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

QString orNone(const std::optional<QString> &text)
{
    return text ? *text : u"null"_s;
}

QString orNone(const std::optional<Timestamp> &time)
{
    return time ? time->toIso() : u"null"_s;
}

QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// A date that can't be read is none: a supplier's dates are never a reason to lose his account.
std::optional<Timestamp> readTime(const QVariant &value)
{
    if (field_reading::isAbsent(value))
        return std::nullopt;
    return RepositoryDateHelpers::parseLegacyDate(value);
}

} // namespace

const QList<std::pair<QString, QString>> &Supplier::supplierTypes()
{
    // Built once, on the first call, and alive until the program ends, so the returned reference
    // can be kept.
    static const QList<std::pair<QString, QString>> types{
        {u"manufacturer"_s, u"مصنع"_s},   {u"wholesaler"_s, u"موزع/جملة"_s}, {u"importer"_s, u"مستورد"_s},
        {u"local_market"_s, u"سوق محلي"_s}, {u"services"_s, u"خدمات"_s},     {u"other"_s, u"أخرى"_s},
    };
    return types;
}

QString Supplier::supplierTypeLabel(const std::optional<QString> &type)
{
    if (type) {
        // The match is exact and case-sensitive: "importer" gives "مستورد", while "Importer" runs
        // through the whole list and ends at the fallback label.
        for (const auto &[value, label] : supplierTypes()) {
            if (value == *type)
                return label;
        }
    }
    return u"غير محدد"_s;
}

QVariantMap Supplier::toMap() const
{
    return {{u"id"_s, nullable(id)},
            {u"name"_s, name},
            {u"contactPerson"_s, nullable(contactPerson)},
            {u"phoneNumber"_s, nullable(phoneNumber)},
            {u"email"_s, nullable(email)},
            {u"address"_s, nullable(address)},
            {u"notes"_s, nullable(notes)},
            {u"createdAt"_s, isoOrNull(createdAt)},
            {u"updatedAt"_s, isoOrNull(updatedAt)},
            {u"supplierType"_s, nullable(supplierType)},
            {u"debtInPrimaryCurrency"_s, debtInPrimaryCurrency},
            {u"totalDebtInPrimaryCurrency"_s, totalDebtInPrimaryCurrency},
            {u"totalPaidInPrimaryCurrency"_s, totalPaidInPrimaryCurrency},
            {u"primaryCurrency"_s, primaryCurrency},
            {u"lastPaymentDate"_s, isoOrNull(lastPaymentDate)},
            {u"totalPurchaseOrders"_s, totalPurchaseOrders},
            {u"averagePaymentDays"_s, averagePaymentDays}};
}

QVariantMap Supplier::toFirestore() const
{
    QVariantMap m = toMap();
    m.remove(u"id"_s);
    // insert replaces the ISO text that toMap put under the same key. A missing payment date
    // becomes null and not the server-time marker, which would record a payment that did not
    // happen.
    m.insert(u"lastPaymentDate"_s, nullable(lastPaymentDate));
    // Only a missing time gives the marker; a time already set is written as it stands.
    m.insert(u"createdAt"_s, createdAt ? QVariant::fromValue(*createdAt) : QVariant(serverTimeMarker()));
    m.insert(u"updatedAt"_s, updatedAt ? QVariant::fromValue(*updatedAt) : QVariant(serverTimeMarker()));
    return m;
}

Supplier Supplier::fromMap(const QVariantMap &m, const std::optional<QString> &id)
{
    using namespace field_reading;
    // A missing key gives an invalid variant, whose type is not QString, so it is refused just as
    // a number would be. An empty text passes.
    const QVariant name = m.value(u"name"_s);
    if (name.typeId() != QMetaType::QString)
        wrongKind(kRecord, u"name"_s, "text");
    Supplier s;
    // A given id wins even when the map holds another one, and the map's "id" is then not read, so
    // its kind is not checked either.
    s.id = id ? id : text(kRecord, u"id"_s, m.value(u"id"_s));
    s.name = name.toString();
    s.contactPerson = text(kRecord, u"contactPerson"_s, m.value(u"contactPerson"_s));
    s.phoneNumber = text(kRecord, u"phoneNumber"_s, m.value(u"phoneNumber"_s));
    s.email = text(kRecord, u"email"_s, m.value(u"email"_s));
    s.address = text(kRecord, u"address"_s, m.value(u"address"_s));
    s.notes = text(kRecord, u"notes"_s, m.value(u"notes"_s));
    s.createdAt = readTime(m.value(u"createdAt"_s));
    s.updatedAt = readTime(m.value(u"updatedAt"_s));
    s.supplierType = text(kRecord, u"supplierType"_s, m.value(u"supplierType"_s));
    s.debtInPrimaryCurrency = number(kRecord, u"debtInPrimaryCurrency"_s, m.value(u"debtInPrimaryCurrency"_s)).value_or(0);
    s.totalDebtInPrimaryCurrency =
        number(kRecord, u"totalDebtInPrimaryCurrency"_s, m.value(u"totalDebtInPrimaryCurrency"_s)).value_or(0);
    s.totalPaidInPrimaryCurrency =
        number(kRecord, u"totalPaidInPrimaryCurrency"_s, m.value(u"totalPaidInPrimaryCurrency"_s)).value_or(0);
    s.primaryCurrency = text(kRecord, u"primaryCurrency"_s, m.value(u"primaryCurrency"_s)).value_or(u"IQD"_s);
    s.lastPaymentDate = readTime(m.value(u"lastPaymentDate"_s));
    s.totalPurchaseOrders = whole(kRecord, u"totalPurchaseOrders"_s, m.value(u"totalPurchaseOrders"_s)).value_or(0);
    s.averagePaymentDays = number(kRecord, u"averagePaymentDays"_s, m.value(u"averagePaymentDays"_s)).value_or(0);
    return s;
}

Supplier Supplier::fromFirestore(const DocumentSnapshot &document)
{
    QVariantMap data = document.data().value_or(QVariantMap());
    // fromMap refuses a map without a text name, so an absent one is filled with an empty string
    // first. A name that is present but of another kind still fails there.
    if (field_reading::isAbsent(data.value(u"name"_s)))
        data.insert(u"name"_s, QString());
    return fromMap(data, document.id());
}

Supplier Supplier::forController(const QString &name, const QDateTime &createdAt, const QDateTime &updatedAt)
{
    Supplier s;
    s.name = name;
    // An invalid date stays none, which toMap later writes as null and toFirestore as the
    // server-time marker.
    if (createdAt.isValid())
        s.createdAt = Timestamp::fromDateTime(createdAt);
    if (updatedAt.isValid())
        s.updatedAt = Timestamp::fromDateTime(updatedAt);
    return s;
}

// None in the changes means keep, so this can set a field but not clear one. What counts is
// whether a value was given, not what it is: with a debt of 250, a given 0 makes it 0 and none
// leaves 250.
Supplier Supplier::copyWith(const SupplierChanges &c) const
{
    Supplier copy = *this;
    if (c.id)
        copy.id = c.id;
    if (c.createdAt)
        copy.createdAt = c.createdAt;
    if (c.updatedAt)
        copy.updatedAt = c.updatedAt;
    if (c.debtInPrimaryCurrency)
        copy.debtInPrimaryCurrency = *c.debtInPrimaryCurrency;
    if (c.totalDebtInPrimaryCurrency)
        copy.totalDebtInPrimaryCurrency = *c.totalDebtInPrimaryCurrency;
    if (c.totalPaidInPrimaryCurrency)
        copy.totalPaidInPrimaryCurrency = *c.totalPaidInPrimaryCurrency;
    if (c.lastPaymentDate)
        copy.lastPaymentDate = c.lastPaymentDate;
    return copy;
}

// Debts, type, currency and payment figures are left out, so two suppliers that == tells apart can
// print the same text.
QString Supplier::toString() const
{
    return u"Supplier(id: "_s + orNone(id) + u", name: "_s + name + u", contactPerson: "_s + orNone(contactPerson)
           + u", phoneNumber: "_s + orNone(phoneNumber) + u", email: "_s + orNone(email) + u", address: "_s
           + orNone(address) + u", notes: "_s + orNone(notes) + u", createdAt: "_s + orNone(createdAt)
           + u", updatedAt: "_s + orNone(updatedAt) + u")"_s;
}

} // namespace norvale
