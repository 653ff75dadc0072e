/*
 * Gives the advanced sales report's state its value behaviour: changed copies, equality, hashing
 * and a text form, plus the names and ordered lists of its enums. copyWith, ==, qHash and toString
 * each spell out the fields by hand, so a new field has to be added to each of them. Equality and
 * hashing must agree, which is why sales are both compared and hashed through their maps. The
 * helpers for hashing thread one running seed through the fields, so the order of the steps is
 * part of the result.
 */
#include "features/reports/domain/advanced_sales_report_state.h"

#include "features/reports/domain/report_state_form.h"

#include <QHashFunctions>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Qt's own hashes, which the state's qHash below would hide.
using ::qHash;
using report_state_form::hashOptional;
using report_state_form::hashVariant;
using report_state_form::keys;
using report_state_form::text;

// Uses the enum value as an index. QList::value returns an empty string for an index outside the
// list, so an unknown value gives no name instead of a crash.
template<typename E>
QString nameIn(const QList<QString> &names, E value)
{
    return names.value(static_cast<int>(value));
}

// The position in each of these three lists must match the enumerator's place in its enum:
// SortableField::total is 3 and finds "total". Reordering one without the other gives wrong names
// silently.
const QList<QString> kSortNames{u"date"_s, u"invoiceNumber"_s, u"client"_s, u"total"_s, u"profit"_s, u"margin"_s};
const QList<QString> kGroupNames{u"day"_s, u"week"_s, u"month"_s, u"quarter"_s, u"product"_s, u"category"_s, u"client"_s};
const QList<QString> kPaymentNames{u"all"_s, u"cash"_s, u"credit"_s, u"card"_s, u"qr"_s};

// For an optional field T is itself an optional, so the change has two levels. Assigning plain
// std::nullopt to a change's `error` empties the outer level and keeps the old error; clearing it
// takes an empty std::optional<QString>, which fills the outer level with an inner none.
template<typename T>
void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

size_t hashMap(const QVariantMap &map, size_t seed)
{
    return hashVariant(QVariant(map), seed);
}

// Hashes the same map that sameSales compares, so two sales equal there also hash alike.
size_t hashOf(const Sale &sale, size_t seed)
{
    return hashMap(sale.toMap(), seed);
}
size_t hashOf(const ReturnTransaction &record, size_t seed)
{
    return hashMap(record.toMap(), seed);
}
// The id is hashed in a step of its own beside the map; a product without an id counts as having
// an empty one.
size_t hashOf(const Product &product, size_t seed)
{
    return hashMap(product.toFirestore(), qHash(product.id.value_or(QString()), seed));
}
size_t hashOf(const Client &client, size_t seed)
{
    return hashMap(client.toMap(), seed);
}

// Each element's hash seeds the next, so the order of the elements counts. The size goes in last,
// so an empty list still contributes and the boundary between neighbouring lists is marked.
template<typename T>
size_t hashList(const QList<T> &list, size_t seed)
{
    for (const T &element : list)
        seed = hashOf(element, seed);
    return qHash(list.size(), seed);
}

// By key order, so that two equal maps hash alike whatever order their buckets hold.
template<typename T>
size_t hashRecords(const QHash<QString, T> &map, size_t seed)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    // The key is mixed in before its record, so the same record under another key changes the
    // hash. The lookup can't miss, as the keys come from this very map.
    for (const QString &key : std::as_const(keys))
        seed = hashOf(*map.constFind(key), qHash(key, seed));
    return qHash(map.size(), seed);
}

// Compares sales through their maps, element by element in order. Building the maps is the costly
// part, so the two cheap tests come first.
bool sameSales(const QList<Sale> &a, const QList<Sale> &b)
{
    if (a.size() != b.size())
        return false;
    // Lists that share storage hold the same elements. A copy made by copyWith without new sales
    // takes this way out: for 1,000 sales it saves building 2,000 maps.
    if (a.isSharedWith(b))
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].toMap() != b[i].toMap())
            return false;
    }
    return true;
}

// Ids only, in list order: records with the ids "a" and none give "[a, ?]", and an empty list
// gives "[]".
template<typename T>
QString ids(const QList<T> &records)
{
    QStringList out;
    for (const T &record : records)
        out.append(record.id.value_or(u"?"_s));
    return u'[' + out.join(u", "_s) + u']';
}

} // namespace

QString sortableFieldName(SortableField field)
{
    return nameIn(kSortNames, field);
}
QString groupByOptionName(GroupByOption option)
{
    return nameIn(kGroupNames, option);
}
QString paymentMethodFilterName(PaymentMethodFilter filter)
{
    return nameIn(kPaymentNames, filter);
}

// This list and the two below are built on the first call and live until the program ends, so
// callers may hold the reference.
const QList<SortableField> &sortableFields()
{
    static const QList<SortableField> all{SortableField::date,  SortableField::invoiceNumber, SortableField::client,
                                          SortableField::total, SortableField::profit,        SortableField::margin};
    return all;
}
const QList<GroupByOption> &groupByOptions()
{
    static const QList<GroupByOption> all{GroupByOption::day,     GroupByOption::week,     GroupByOption::month,
                                          GroupByOption::quarter, GroupByOption::product,  GroupByOption::category,
                                          GroupByOption::client};
    return all;
}
const QList<PaymentMethodFilter> &paymentMethodFilters()
{
    static const QList<PaymentMethodFilter> all{PaymentMethodFilter::all, PaymentMethodFilter::cash,
                                                PaymentMethodFilter::credit, PaymentMethodFilter::card,
                                                PaymentMethodFilter::qr};
    return all;
}

// Applies just the changes that are set and leaves this state untouched. The shop can't be changed
// this way, as the changes have no shopId. No field follows from another: a new filter or page
// size leaves currentPage where it was unless the caller sets that too.
AdvancedSalesReportState AdvancedSalesReportState::copyWith(const AdvancedSalesReportStateChanges &c) const
{
    // Cheap even with many sales, because Qt's containers share their data until one side is
    // modified.
    AdvancedSalesReportState s = *this;
    take(s.startDate, c.startDate);
    take(s.endDate, c.endDate);
    take(s.isLoading, c.isLoading);
    take(s.isComputingComparison, c.isComputingComparison);
    take(s.showComparison, c.showComparison);
    take(s.error, c.error);
    // A list or map in the changes replaces the old one whole; nothing is merged.
    take(s.sales, c.sales);
    take(s.returns, c.returns);
    take(s.products, c.products);
    take(s.clients, c.clients);
    take(s.previousPeriodStartDate, c.previousPeriodStartDate);
    take(s.previousPeriodEndDate, c.previousPeriodEndDate);
    take(s.previousPeriodSales, c.previousPeriodSales);
    take(s.previousPeriodReturns, c.previousPeriodReturns);
    take(s.selectedProductId, c.selectedProductId);
    take(s.selectedClientId, c.selectedClientId);
    take(s.selectedCategoryId, c.selectedCategoryId);
    take(s.selectedBrandId, c.selectedBrandId);
    take(s.paymentMethodFilter, c.paymentMethodFilter);
    take(s.searchQuery, c.searchQuery);
    take(s.groupBy, c.groupBy);
    take(s.sortField, c.sortField);
    take(s.sortAscending, c.sortAscending);
    take(s.currentPage, c.currentPage);
    take(s.pageSize, c.pageSize);
    take(s.totalInstallmentPaymentsInPrimaryCurrency, c.totalInstallmentPaymentsInPrimaryCurrency);
    take(s.installmentPaymentCount, c.installmentPaymentCount);
    take(s.fromThisMachineOnly, c.fromThisMachineOnly);
    return s;
}

// The && chain stops at the first difference, so the plain fields at the front can spare the
// comparison of the sales. The installment total is compared exactly, without a tolerance.
bool operator==(const AdvancedSalesReportState &a, const AdvancedSalesReportState &b)
{
    return a.shopId == b.shopId && a.startDate == b.startDate && a.endDate == b.endDate && a.isLoading == b.isLoading
           && a.isComputingComparison == b.isComputingComparison && a.showComparison == b.showComparison
           && a.error == b.error && sameSales(a.sales, b.sales) && a.returns == b.returns && a.products == b.products
           && a.clients == b.clients && a.previousPeriodStartDate == b.previousPeriodStartDate
           && a.previousPeriodEndDate == b.previousPeriodEndDate
           && sameSales(a.previousPeriodSales, b.previousPeriodSales)
           && a.previousPeriodReturns == b.previousPeriodReturns && a.selectedProductId == b.selectedProductId
           && a.selectedClientId == b.selectedClientId && a.selectedCategoryId == b.selectedCategoryId
           && a.selectedBrandId == b.selectedBrandId && a.paymentMethodFilter == b.paymentMethodFilter
           && a.searchQuery == b.searchQuery && a.groupBy == b.groupBy && a.sortField == b.sortField
           && a.sortAscending == b.sortAscending && a.currentPage == b.currentPage && a.pageSize == b.pageSize
           && a.totalInstallmentPaymentsInPrimaryCurrency == b.totalInstallmentPaymentsInPrimaryCurrency
           && a.installmentPaymentCount == b.installmentPaymentCount
           && a.fromThisMachineOnly == b.fromThisMachineOnly;
}

// Equal states must give equal hashes for the same seed, so a field may be hashed only in a form
// that == treats alike.
size_t qHash(const AdvancedSalesReportState &s, size_t seed)
{
    using ::qHash;
    seed = qHash(s.shopId, seed);
    // QDateTime's == compares moments, not time zones: 12:00 UTC equals 15:00 at UTC+3.
    // Milliseconds since the epoch are the same number for both, so the hashes agree as well.
    seed = qHash(s.startDate.toMSecsSinceEpoch(), seed);
    seed = qHash(s.endDate.toMSecsSinceEpoch(), seed);
    seed = qHash(s.isLoading, seed);
    seed = qHash(s.isComputingComparison, seed);
    seed = qHash(s.showComparison, seed);
    seed = hashOptional(s.error, seed);
    seed = hashList(s.sales, seed);
    seed = hashList(s.returns, seed);
    seed = hashRecords(s.products, seed);
    seed = hashRecords(s.clients, seed);
    seed = hashOptional(s.previousPeriodStartDate, seed);
    seed = hashOptional(s.previousPeriodEndDate, seed);
    seed = hashList(s.previousPeriodSales, seed);
    seed = hashList(s.previousPeriodReturns, seed);
    seed = hashOptional(s.selectedProductId, seed);
    seed = hashOptional(s.selectedClientId, seed);
    seed = hashOptional(s.selectedCategoryId, seed);
    seed = hashOptional(s.selectedBrandId, seed);
    // The enums are hashed as their integer values, so reordering the enumerators changes the
    // hash.
    seed = qHash(static_cast<int>(s.paymentMethodFilter), seed);
    seed = qHash(s.searchQuery, seed);
    seed = qHash(static_cast<int>(s.groupBy), seed);
    seed = qHash(static_cast<int>(s.sortField), seed);
    seed = qHash(s.sortAscending, seed);
    seed = qHash(s.currentPage, seed);
    seed = qHash(s.pageSize, seed);
    seed = qHash(s.totalInstallmentPaymentsInPrimaryCurrency, seed);
    seed = qHash(s.installmentPaymentCount, seed);
    return qHash(s.fromThisMachineOnly, seed);
}

// Records appear by id and maps by key, which keeps the text short. Two different states can
// therefore print the same, so the text is no substitute for ==.
QString AdvancedSalesReportState::toString() const
{
    // The order here is the order of the output. The two plain strings are wrapped in an optional
    // to go through the same text helper as the optional ones. The installment total has two
    // decimals: 1234.5 prints as 1234.50.
    const QStringList fields{
        u"shopId: "_s + text(std::optional<QString>(shopId)),
        u"startDate: "_s + text(startDate),
        u"endDate: "_s + text(endDate),
        u"isLoading: "_s + text(isLoading),
        u"isComputingComparison: "_s + text(isComputingComparison),
        u"showComparison: "_s + text(showComparison),
        u"error: "_s + text(error),
        u"sales: "_s + ids(sales),
        u"returns: "_s + ids(returns),
        u"products: "_s + keys(products),
        u"clients: "_s + keys(clients),
        u"previousPeriodStartDate: "_s + text(previousPeriodStartDate),
        u"previousPeriodEndDate: "_s + text(previousPeriodEndDate),
        u"previousPeriodSales: "_s + ids(previousPeriodSales),
        u"previousPeriodReturns: "_s + ids(previousPeriodReturns),
        u"selectedProductId: "_s + text(selectedProductId),
        u"selectedClientId: "_s + text(selectedClientId),
        u"selectedCategoryId: "_s + text(selectedCategoryId),
        u"selectedBrandId: "_s + text(selectedBrandId),
        u"paymentMethodFilter: "_s + paymentMethodFilterName(paymentMethodFilter),
        u"searchQuery: "_s + text(std::optional<QString>(searchQuery)),
        u"groupBy: "_s + groupByOptionName(groupBy),
        u"sortField: "_s + sortableFieldName(sortField),
        u"sortAscending: "_s + text(sortAscending),
        u"currentPage: "_s + QString::number(currentPage),
        u"pageSize: "_s + QString::number(pageSize),
        u"totalInstallmentPaymentsInPrimaryCurrency: "_s + QString::number(totalInstallmentPaymentsInPrimaryCurrency, 'f', 2),
        u"installmentPaymentCount: "_s + QString::number(installmentPaymentCount),
        u"fromThisMachineOnly: "_s + text(fromThisMachineOnly),
    };
    return u"AdvancedSalesReportState("_s + fields.join(u", "_s) + u')';
}

} // namespace norvale
