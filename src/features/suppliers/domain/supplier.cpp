#include "features/suppliers/domain/supplier.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "shared/utils/repository_date_helpers.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"supplier";

QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

QVariant nullable(const std::optional<Timestamp> &time)
{
    return time ? QVariant::fromValue(*time) : QVariant::fromValue(nullptr);
}

QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

std::optional<Timestamp> readTime(const QString &key, const QVariant &value)
{
    if (field_reading::isAbsent(value))
        return std::nullopt;
    const std::optional<Timestamp> read = RepositoryDateHelpers::parseLegacyDate(value);
    if (!read)
        field_reading::wrongKind(kRecord, key, "a date");
    return read;
}

} // namespace

QVariantMap Supplier::toMap() const
{
    return {{u"id"_s, nullable(id)},
            {u"name"_s, name},
            {u"contactPerson"_s, nullable(contactPerson)},
            {u"phoneNumber"_s, nullable(phoneNumber)},
            {u"email"_s, nullable(email)},
            {u"address"_s, nullable(address)},
            {u"notes"_s, nullable(notes)},
            {u"createdAt"_s, nullable(createdAt)},
            {u"updatedAt"_s, nullable(updatedAt)},
            {u"supplierType"_s, nullable(supplierType)},
            {u"debtInPrimaryCurrency"_s, debtInPrimaryCurrency},
            {u"totalDebtInPrimaryCurrency"_s, totalDebtInPrimaryCurrency},
            {u"totalPaidInPrimaryCurrency"_s, totalPaidInPrimaryCurrency},
            {u"primaryCurrency"_s, primaryCurrency},
            {u"lastPaymentDate"_s, nullable(lastPaymentDate)},
            {u"totalPurchaseOrders"_s, totalPurchaseOrders},
            {u"averagePaymentDays"_s, averagePaymentDays}};
}

QVariantMap Supplier::toFirestore() const
{
    QVariantMap m = toMap();
    m.remove(u"id"_s);
    m.insert(u"createdAt"_s, createdAt ? QVariant::fromValue(*createdAt) : QVariant(serverTimeMarker()));
    m.insert(u"updatedAt"_s, updatedAt ? QVariant::fromValue(*updatedAt) : QVariant(serverTimeMarker()));
    return m;
}

Supplier Supplier::fromMap(const QVariantMap &m, const std::optional<QString> &id)
{
    using namespace field_reading;
    const QVariant name = m.value(u"name"_s);
    if (name.typeId() != QMetaType::QString)
        wrongKind(kRecord, u"name"_s, "text");
    Supplier s;
    s.id = id ? id : text(kRecord, u"id"_s, m.value(u"id"_s));
    s.name = name.toString();
    s.contactPerson = text(kRecord, u"contactPerson"_s, m.value(u"contactPerson"_s));
    s.phoneNumber = text(kRecord, u"phoneNumber"_s, m.value(u"phoneNumber"_s));
    s.email = text(kRecord, u"email"_s, m.value(u"email"_s));
    s.address = text(kRecord, u"address"_s, m.value(u"address"_s));
    s.notes = text(kRecord, u"notes"_s, m.value(u"notes"_s));
    s.createdAt = readTime(u"createdAt"_s, m.value(u"createdAt"_s));
    s.updatedAt = readTime(u"updatedAt"_s, m.value(u"updatedAt"_s));
    s.supplierType = text(kRecord, u"supplierType"_s, m.value(u"supplierType"_s));
    s.debtInPrimaryCurrency = number(kRecord, u"debtInPrimaryCurrency"_s, m.value(u"debtInPrimaryCurrency"_s)).value_or(0);
    s.totalDebtInPrimaryCurrency =
        number(kRecord, u"totalDebtInPrimaryCurrency"_s, m.value(u"totalDebtInPrimaryCurrency"_s)).value_or(0);
    s.totalPaidInPrimaryCurrency =
        number(kRecord, u"totalPaidInPrimaryCurrency"_s, m.value(u"totalPaidInPrimaryCurrency"_s)).value_or(0);
    s.primaryCurrency = text(kRecord, u"primaryCurrency"_s, m.value(u"primaryCurrency"_s)).value_or(u"IQD"_s);
    s.lastPaymentDate = readTime(u"lastPaymentDate"_s, m.value(u"lastPaymentDate"_s));
    s.totalPurchaseOrders = whole(kRecord, u"totalPurchaseOrders"_s, m.value(u"totalPurchaseOrders"_s)).value_or(0);
    s.averagePaymentDays = number(kRecord, u"averagePaymentDays"_s, m.value(u"averagePaymentDays"_s)).value_or(0);
    return s;
}

} // namespace norvale
