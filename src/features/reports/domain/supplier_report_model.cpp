/*
 * Converts a supplier report and its product rows to and from a QVariantMap. Writing checks
 * nothing, while reading tests the stored type of the values and throws at the first that does not
 * fit, so a caller gets a whole model or none. The helpers split that work: numbers and texts must
 * be there, dates may be missing. The month key is made separately, from an order's instant in
 * Iraq's calendar.
 */
#include "features/reports/domain/supplier_report_model.h"

#include "core/base/app_error.h"
#include "shared/utils/shop_date_utils.h"

#include <QMetaType>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// An absent key yields an invalid QVariant, which fails the same test, so a missing figure and one
// of the wrong type raise the same error.
double requiredNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!isNumber(value))
        throw FormatError(u"supplier report: \"%1\" is not a number"_s.arg(key));
    return value.toDouble();
}

// Only the type is checked; an empty text passes.
QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"supplier report: \"%1\" is not a text"_s.arg(key));
    return value.toString();
}

// No date becomes an empty text, which readDate turns back into no date.
QString dateText(const std::optional<Timestamp> &date) { return date ? date->toIso() : QString(); }

// Absent, null and empty all mean no date; a value of another type, or a text that does not parse,
// throws.
std::optional<Timestamp> readDate(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"supplier report: \"%1\" is not a date text"_s.arg(key));
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Timestamp> date = Timestamp::fromIso(text);
    if (!date)
        throw FormatError(u"supplier report: \"%1\" is no ISO date"_s.arg(key));
    return date;
}

} // namespace

QVariantMap SupplierProductDetail::toMap() const
{
    return {{u"id"_s, id}, {u"name"_s, name}, {u"latestCostPriceInPrimaryCurrency"_s, latestCostPriceInPrimaryCurrency}};
}

SupplierProductDetail SupplierProductDetail::fromMap(const QVariantMap &map)
{
    // Braced initialisers are evaluated left to right, so a row lacking several values is reported
    // for "id" first.
    return {requiredText(map, u"id"_s), requiredText(map, u"name"_s),
            requiredNumber(map, u"latestCostPriceInPrimaryCurrency"_s)};
}

QVariantMap SupplierReportModel::toMap() const
{
    QVariantList products;
    products.reserve(productDetails.size());
    for (const SupplierProductDetail &p : productDetails)
        products.append(p.toMap());
    QVariantMap monthly;
    for (auto it = monthlyPurchasesInPrimaryCurrency.cbegin(); it != monthlyPurchasesInPrimaryCurrency.cend(); ++it)
        monthly.insert(it.key(), it.value());
    // A report without an id is stored with an empty text, so in this form no id and an empty id
    // are the same.
    return {
        {u"id"_s, id.value_or(QString())},
        {u"supplier"_s, supplier.toMap()},
        {u"totalPurchasesInPrimaryCurrency"_s, totalPurchasesInPrimaryCurrency},
        {u"purchaseOrderCount"_s, purchaseOrderCount},
        {u"productCount"_s, productCount},
        {u"productDetails"_s, products},
        {u"outstandingAmountInPrimaryCurrency"_s, outstandingAmountInPrimaryCurrency},
        {u"totalPaymentsInPrimaryCurrency"_s, totalPaymentsInPrimaryCurrency},
        {u"firstPurchaseDate"_s, dateText(firstPurchaseDate)},
        {u"lastPurchaseDate"_s, dateText(lastPurchaseDate)},
        {u"monthlyPurchasesInPrimaryCurrency"_s, monthly},
    };
}

SupplierReportModel SupplierReportModel::fromMap(const QVariantMap &map)
{
    SupplierReportModel m;
    // The id is the lenient member: when missing, empty or not a text it is left unset instead of
    // throwing.
    const QVariant id = map.value(u"id"_s);
    if (id.typeId() == QMetaType::QString && !id.toString().isEmpty())
        m.id = id.toString();
    const QVariant supplier = map.value(u"supplier"_s);
    if (supplier.typeId() != QMetaType::QVariantMap)
        throw FormatError(u"supplier report: \"supplier\" is not a map"_s);
    // The supplier's id is handed over beside its map; a missing one arrives as an empty text.
    const QVariantMap supplierMap = supplier.toMap();
    m.supplier = Supplier::fromMap(supplierMap, supplierMap.value(u"id"_s).toString());
    m.totalPurchasesInPrimaryCurrency = requiredNumber(map, u"totalPurchasesInPrimaryCurrency"_s);
    // Counts are read through double, so any numeric type is accepted; the cast cuts off a
    // fraction.
    m.purchaseOrderCount = static_cast<int>(requiredNumber(map, u"purchaseOrderCount"_s));
    m.productCount = static_cast<int>(requiredNumber(map, u"productCount"_s));
    const QVariant products = map.value(u"productDetails"_s);
    if (products.typeId() != QMetaType::QVariantList)
        throw FormatError(u"supplier report: \"productDetails\" is not a list"_s);
    // One bad row throws and gives up the whole report rather than being skipped.
    for (const QVariant &p : products.toList()) {
        if (p.typeId() != QMetaType::QVariantMap)
            throw FormatError(u"supplier report: a product detail is not a map"_s);
        m.productDetails.append(SupplierProductDetail::fromMap(p.toMap()));
    }
    m.outstandingAmountInPrimaryCurrency = requiredNumber(map, u"outstandingAmountInPrimaryCurrency"_s);
    m.totalPaymentsInPrimaryCurrency = requiredNumber(map, u"totalPaymentsInPrimaryCurrency"_s);
    m.firstPurchaseDate = readDate(map, u"firstPurchaseDate"_s);
    m.lastPurchaseDate = readDate(map, u"lastPurchaseDate"_s);
    const QVariant monthly = map.value(u"monthlyPurchasesInPrimaryCurrency"_s);
    if (monthly.typeId() != QMetaType::QVariantMap)
        throw FormatError(u"supplier report: \"monthlyPurchasesInPrimaryCurrency\" is not a map"_s);
    const QVariantMap months = monthly.toMap();
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        if (!isNumber(it.value()))
            throw FormatError(u"supplier report: a monthly figure is not a number"_s);
        m.monthlyPurchasesInPrimaryCurrency.insert(it.key(), it.value().toDouble());
    }
    return m;
}

QString SupplierReportModel::monthKey(Timestamp orderDate)
{
    // The Iraq day decides the month: 22:00 UTC on 31 March 2024 is already 1 April there, so the
    // key is "2024-04".
    const QDate day = ShopDateUtils::iraqDate(orderDate.toDateTime());
    // The padding makes text order equal calendar order in the sorted map; unpadded, "2024-3"
    // would come after "2024-11".
    return QString::number(day.year()) + u'-' + QString::number(day.month()).rightJustified(2, u'0');
}

} // namespace norvale
