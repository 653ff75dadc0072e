/*
 * Turns a customer report into a variant map and back. Reading is strict about types: the small
 * readers take a value by key, give a default when it is absent and throw through wrongKind when
 * its type does not fit. The client is the exception, since a report without one is refused. The
 * keys are spelled out in both directions, so a renamed key must change in toMap and
 * customerReportFromMap together.
 */
#include "features/reports/domain/customer_report_model.h"

#include "core/base/app_error.h"

#include <QMetaType>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isInteger(const QVariant &v)
{
    // The type itself is tested because QVariant would also convert text or a bool to a number
    // without complaint.
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}
bool isNumber(const QVariant &v) { return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }
// Covers a missing key, for which QVariantMap::value gives an invalid variant, as well as a key
// that holds a null.
bool absent(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Being noreturn, it lets the readers go straight on after a failed check, with no return value of
// their own for that path.
[[noreturn]] void wrongKind(const QString &key)
{
    throw FormatError(u"customer report: \"%1\" holds another kind of value"_s.arg(key));
}

double real(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (absent(v))
        return 0;
    // An integer is refused here, even one that would convert exactly: 5 throws where 5.0 is read.
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
        wrongKind(key);
    return v.toDouble();
}

int integer(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (absent(v))
        return 0;
    if (!isInteger(v))
        wrongKind(key);
    return static_cast<int>(v.toLongLong());
}

std::optional<Timestamp> date(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    // No date stays apart from the epoch: an absent key gives nullopt, while a stored 0 gives the
    // instant at 0 milliseconds.
    if (absent(v))
        return std::nullopt;
    if (!isInteger(v))
        wrongKind(key);
    return Timestamp::fromMillis(v.toLongLong());
}

QVariantMap mapOf(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (absent(v))
        return {};
    if (v.typeId() != QMetaType::QVariantMap)
        wrongKind(key);
    return v.toMap();
}

QMap<QString, double> reals(const QVariantMap &map, const QString &key)
{
    QMap<QString, double> out;
    const QVariantMap m = mapOf(map, key);
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        // Entries are treated more loosely than single figures, as integers pass too. An invalid
        // entry throws instead of reading as 0, and the error names the outer key, not the
        // entry's.
        if (!isNumber(it.value()))
            wrongKind(key);
        out.insert(it.key(), it.value().toDouble());
    }
    return out;
}

// Copies a typed map into a QVariantMap entry by entry, each value becoming a variant of its own
// type, so amounts stay doubles and counts stay ints for the readers.
template<typename T>
QVariantMap written(const QMap<QString, T> &m)
{
    QVariantMap out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariant millisOrNone(const std::optional<Timestamp> &t)
{
    return t ? QVariant(static_cast<qlonglong>(t->toMillis())) : QVariant();
}

} // namespace

QVariantMap CustomerReportModelSerialization::toMap(const CustomerReportModel &m)
{
    QVariantMap out{
        {u"client"_s, m.client.toMap()},
        {u"totalSalesInPrimaryCurrency"_s, m.totalSalesInPrimaryCurrency},
        {u"salesCount"_s, m.salesCount},
        {u"totalCostInPrimaryCurrency"_s, m.totalCostInPrimaryCurrency},
        {u"profitInPrimaryCurrency"_s, m.profitInPrimaryCurrency},
        {u"profitMarginPercentage"_s, m.profitMarginPercentage},
        {u"monthlySalesInPrimaryCurrency"_s, written(m.monthlySalesInPrimaryCurrency)},
        {u"monthlySalesCount"_s, written(m.monthlySalesCount)},
        {u"averagePurchaseValueInPrimaryCurrency"_s, m.averagePurchaseValueInPrimaryCurrency},
        {u"customerLifetimeValueInPrimaryCurrency"_s, m.customerLifetimeValueInPrimaryCurrency},
        {u"daysSinceFirstPurchase"_s, m.daysSinceFirstPurchase},
        {u"averageDaysToPayment"_s, m.averageDaysToPayment},
        {u"percentPaidOnTime"_s, m.percentPaidOnTime},
        {u"paymentHistory"_s, written(m.paymentHistory)},
    };
    // A date that is not set leaves its key out altogether, which date() reads back as none.
    if (m.lastPurchaseDate)
        out.insert(u"lastPurchaseDate"_s, millisOrNone(m.lastPurchaseDate));
    if (m.firstPurchaseDate)
        out.insert(u"firstPurchaseDate"_s, millisOrNone(m.firstPurchaseDate));
    return out;
}

CustomerReportModel customerReportFromMap(const QVariantMap &map, const Clock &clock)
{
    const QVariant clientValue = map.value(u"client"_s);
    // Tested directly instead of through mapOf, which would let a missing client pass as an empty
    // map. An invalid variant fails this test too.
    if (clientValue.typeId() != QMetaType::QVariantMap)
        wrongKind(u"client"_s);
    const QVariantMap clientMap = clientValue.toMap();
    const QVariant id = clientMap.value(u"id"_s);
    // The id must be known to be text before Client::fromMap runs, since it is passed on as a
    // separate argument; toString alone would also accept a number.
    if (id.typeId() != QMetaType::QString)
        throw FormatError(u"customer report: the client has no text id"_s);
    CustomerReportModel m;
    m.client = Client::fromMap(clientMap, id.toString(), clock);
    m.totalSalesInPrimaryCurrency = real(map, u"totalSalesInPrimaryCurrency"_s);
    m.salesCount = integer(map, u"salesCount"_s);
    m.lastPurchaseDate = date(map, u"lastPurchaseDate"_s);
    m.totalCostInPrimaryCurrency = real(map, u"totalCostInPrimaryCurrency"_s);
    m.profitInPrimaryCurrency = real(map, u"profitInPrimaryCurrency"_s);
    m.profitMarginPercentage = real(map, u"profitMarginPercentage"_s);
    m.monthlySalesInPrimaryCurrency = reals(map, u"monthlySalesInPrimaryCurrency"_s);
    const QVariantMap counts = mapOf(map, u"monthlySalesCount"_s);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Counts may arrive as integers or reals; the cast drops any fraction, so 3.0 reads as 3.
        if (!isNumber(it.value()))
            wrongKind(u"monthlySalesCount"_s);
        m.monthlySalesCount.insert(it.key(), static_cast<int>(it.value().toDouble()));
    }
    m.averagePurchaseValueInPrimaryCurrency = real(map, u"averagePurchaseValueInPrimaryCurrency"_s);
    m.customerLifetimeValueInPrimaryCurrency = real(map, u"customerLifetimeValueInPrimaryCurrency"_s);
    m.daysSinceFirstPurchase = integer(map, u"daysSinceFirstPurchase"_s);
    m.firstPurchaseDate = date(map, u"firstPurchaseDate"_s);
    m.averageDaysToPayment = real(map, u"averageDaysToPayment"_s);
    m.percentPaidOnTime = real(map, u"percentPaidOnTime"_s);
    m.paymentHistory = reals(map, u"paymentHistory"_s);
    // Reached only when every reader succeeded: a throw on the way discards the partly filled
    // model.
    return m;
}

} // namespace norvale
