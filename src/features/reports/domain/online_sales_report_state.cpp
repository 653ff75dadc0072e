/*
 * Builds, copies, compares, hashes and prints the value shown by the online sales report. A state
 * starts from initial(), and copyWith() derives a new one by copying the whole state and then
 * overwriting the fields that the changes carry. Equality, qHash and toString() list the fields by
 * hand, so a new variable field has to be added to each of them, and to copyWith() with its
 * changes struct. Orders and products are hashed through their stored map form but compared with
 * their own operators.
 */
#include "features/reports/domain/online_sales_report_state.h"

#include "features/reports/domain/report_state_form.h"

#include "shared/utils/shop_date_utils.h"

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

// For `error` and the previous-period dates T is itself an optional: an outer value holding an
// inner none clears the field, while an unset outer one leaves it alone.
template<typename T>
void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// The local form writes the dates as text, so two orders of different times hash apart.
size_t hashOrders(const QList<OnlineOrder> &orders, size_t seed)
{
    for (const OnlineOrder &order : orders)
        seed = hashVariant(QVariant(order.toLocalStorageMap()), qHash(order.id, seed));
    // The running seed makes the hash depend on the order of the list, and the count is mixed in
    // last, so an empty list still leaves its mark.
    return qHash(orders.size(), seed);
}

// By key order, so that two equal maps hash alike whatever order their buckets hold.
size_t hashProducts(const QHash<QString, Product> &products, size_t seed)
{
    QStringList keys = products.keys();
    std::sort(keys.begin(), keys.end());
    // The keys come from this same map, so constFind always finds an entry to dereference. A value
    // whose type hashVariant does not know adds only its type id; products that differ just there
    // may share a hash, and == tells them apart.
    for (const QString &key : std::as_const(keys))
        seed = hashVariant(QVariant(products.constFind(key)->toFirestore()), qHash(key, seed));
    return qHash(products.size(), seed);
}

// Only the ids, in list order, to keep the debug text short: orders a and b give "[a, b]", no
// orders "[]".
QString ids(const QList<OnlineOrder> &orders)
{
    QStringList out;
    out.reserve(orders.size());
    for (const OnlineOrder &order : orders)
        out.append(order.id);
    return u'[' + out.join(u", "_s) + u']';
}

} // namespace

// These four ignore their argument because each enum has a single value. A second enumerator needs
// a real choice here, or it would print under the first one's name.
QString onlineStatusFilterName(OnlineStatusFilter) { return u"all"_s; }
QString onlinePaymentFilterName(OnlinePaymentFilter) { return u"all"_s; }
QString onlineGroupByOptionName(OnlineGroupByOption) { return u"day"_s; }
QString onlineSortableFieldName(OnlineSortableField) { return u"date"_s; }

OnlineSalesReportState OnlineSalesReportState::initial(const QString &shopId, const QDateTime &now)
{
    OnlineSalesReportState s;
    s.shopId = shopId;
    // The day is taken once, in Iraq time, and both bounds follow from it. At 22:30 UTC it is
    // already 01:30 of the next day in Iraq, so that next day counts as today.
    const QDate today = ShopDateUtils::iraqDate(now);
    // Thirty days back as seconds, which lands on a day's start because Iraq keeps one offset all
    // year. If today is 31 March, the period opens on 1 March and covers 31 days, both ends
    // included.
    s.startDate = ShopDateUtils::startOfDayIraq(today).addSecs(-30LL * 86'400);
    s.endDate = ShopDateUtils::endOfDayIraq(today);
    return s;
}

OnlineSalesReportState OnlineSalesReportState::copyWith(const OnlineSalesReportStateChanges &c) const
{
    // shopId has no entry in the changes, so the copy stays with its shop.
    OnlineSalesReportState s = *this;
    take(s.startDate, c.startDate);
    take(s.endDate, c.endDate);
    take(s.isLoading, c.isLoading);
    take(s.isComputingComparison, c.isComputingComparison);
    take(s.error, c.error);
    take(s.orders, c.orders);
    take(s.products, c.products);
    take(s.previousPeriodStartDate, c.previousPeriodStartDate);
    take(s.previousPeriodEndDate, c.previousPeriodEndDate);
    take(s.previousPeriodOrders, c.previousPeriodOrders);
    take(s.fromThisMachineOnly, c.fromThisMachineOnly);
    return s;
}

bool operator==(const OnlineSalesReportState &a, const OnlineSalesReportState &b)
{
    // The constant fields are equal in every state.
    return a.shopId == b.shopId && a.startDate == b.startDate && a.endDate == b.endDate && a.isLoading == b.isLoading
           && a.isComputingComparison == b.isComputingComparison && a.error == b.error && a.orders == b.orders
           && a.products == b.products && a.previousPeriodStartDate == b.previousPeriodStartDate
           && a.previousPeriodEndDate == b.previousPeriodEndDate && a.previousPeriodOrders == b.previousPeriodOrders
           && a.fromThisMachineOnly == b.fromThisMachineOnly;
}

size_t qHash(const OnlineSalesReportState &s, size_t seed)
{
    using ::qHash;
    // Each result seeds the next call, so the same value in two different fields, such as a
    // swapped start and end, mixes in differently.
    seed = qHash(s.shopId, seed);
    // QDateTime's == compares instants, so the hash takes epoch milliseconds: equal times kept in
    // different zones must hash alike.
    seed = qHash(s.startDate.toMSecsSinceEpoch(), seed);
    seed = qHash(s.endDate.toMSecsSinceEpoch(), seed);
    seed = qHash(s.isLoading, seed);
    seed = qHash(s.isComputingComparison, seed);
    // A static constant, like the product, filter, search, sort and page fields below: it shifts
    // every hash the same way and cannot separate two states.
    seed = qHash(s.showComparison, seed);
    seed = hashOptional(s.error, seed);
    seed = hashOrders(s.orders, seed);
    seed = hashProducts(s.products, seed);
    seed = hashOptional(s.previousPeriodStartDate, seed);
    seed = hashOptional(s.previousPeriodEndDate, seed);
    seed = hashOrders(s.previousPeriodOrders, seed);
    seed = hashOptional(s.selectedProductId, seed);
    seed = qHash(static_cast<int>(s.statusFilter), seed);
    seed = qHash(static_cast<int>(s.paymentFilter), seed);
    seed = qHash(s.searchQuery, seed);
    seed = qHash(static_cast<int>(s.groupBy), seed);
    seed = qHash(static_cast<int>(s.sortField), seed);
    seed = qHash(s.sortAscending, seed);
    seed = qHash(s.currentPage, seed);
    seed = qHash(s.pageSize, seed);
    return qHash(s.fromThisMachineOnly, seed);
}

QString OnlineSalesReportState::toString() const
{
    // text() quotes a string that is present, so an empty shopId or searchQuery shows as "" while
    // a missing error shows as null.
    const QStringList fields{
        u"shopId: "_s + text(std::optional<QString>(shopId)),
        u"startDate: "_s + text(startDate),
        u"endDate: "_s + text(endDate),
        u"isLoading: "_s + text(isLoading),
        u"isComputingComparison: "_s + text(isComputingComparison),
        u"showComparison: "_s + text(showComparison),
        u"error: "_s + text(error),
        u"orders: "_s + ids(orders),
        u"products: "_s + keys(products),
        u"previousPeriodStartDate: "_s + text(previousPeriodStartDate),
        u"previousPeriodEndDate: "_s + text(previousPeriodEndDate),
        u"previousPeriodOrders: "_s + ids(previousPeriodOrders),
        u"selectedProductId: "_s + text(selectedProductId),
        u"statusFilter: "_s + onlineStatusFilterName(statusFilter),
        u"paymentFilter: "_s + onlinePaymentFilterName(paymentFilter),
        u"searchQuery: "_s + text(std::optional<QString>(searchQuery)),
        u"groupBy: "_s + onlineGroupByOptionName(groupBy),
        u"sortField: "_s + onlineSortableFieldName(sortField),
        u"sortAscending: "_s + text(sortAscending),
        u"currentPage: "_s + QString::number(currentPage),
        u"pageSize: "_s + QString::number(pageSize),
        u"fromThisMachineOnly: "_s + text(fromThisMachineOnly),
    };
    return u"OnlineSalesReportState("_s + fields.join(u", "_s) + u')';
}

} // namespace norvale
