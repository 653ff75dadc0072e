/*
 * Gathers one employee's sales, returns and cash movements for a date range and reduces them to
 * figures. The report's constructor reads the cash movements directly, then starts two detached
 * coroutines for the sales and the returns. Each coroutine fills its own list, marks its own part
 * as finished and emits changed(), in whichever order they end. The figures are computed from the
 * lists held at that moment, so before isSettled() they can be partial.
 */
#include "features/employees/application/employee_sales_report.h"

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeReport, "norvale.employees.report")

namespace norvale {

EmployeeReportSources EmployeeReportSources::from(ProviderContainer &container)
{
    return {container.read(salesRepositoryProvider), container.read(returnRepositoryProvider),
            container.read(cashMovementRepositoryProvider)};
}

QCoro::Task<QList<Sale>> salesByEmployeeProvider(EmployeeReportSources sources, EmployeeReportKey key)
{
    const QList<Sale> all =
        co_await sources.sales->getSalesForDateRange(key.shopId, key.startDate, key.endDate, key.employeeId);
    // The repository answers the seller's sales alone; a list that holds others is sifted here.
    const auto isMine = [&key](const Sale &sale) { return sale.employeeId == key.employeeId; };
    // An empty list also leaves here, since all_of holds for no elements. The list is implicitly
    // shared, so returning it whole copies no sales.
    if (std::all_of(all.cbegin(), all.cend(), isMine))
        co_return all;
    QList<Sale> mine;
    for (const Sale &sale : all) {
        if (sale.employeeId == key.employeeId)
            mine.append(sale);
    }
    co_return mine;
}

QCoro::Task<QList<ReturnTransaction>> returnsByEmployeeProvider(EmployeeReportSources sources, EmployeeReportKey key)
{
    // The query is given no employee, so it answers for the whole shop and the loop below picks
    // out this employee's returns.
    const QList<ReturnTransaction> all =
        co_await sources.returns->getReturnsForDateRange(key.shopId, key.startDate, key.endDate);
    QList<ReturnTransaction> mine;
    for (const ReturnTransaction &r : all) {
        if (r.processedByEmployeeId == key.employeeId)
            mine.append(r);
    }
    co_return mine;
}

QList<CashMovement> cashMovementsByEmployeeProvider(const CashMovementRepository &movements, const EmployeeReportKey &key)
{
    const Timestamp start = Timestamp::fromDateTime(key.startDate);
    // The time of day in endDate doesn't matter: an end of 10 March 15:00 in Iraq gives a bound of
    // 11 March 00:00, so movements later on the 10th still count.
    const Timestamp endBound = Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(key.endDate));
    QList<CashMovement> mine = movements.movementsInWindow(key.shopId, start, endBound, key.employeeId);
    // The comparison is reversed to put the newest first; being stable, the sort leaves movements
    // with equal times in the order the repository gave them.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const CashMovement &a, const CashMovement &b) { return b.createdAt < a.createdAt; });
    return mine;
}

EmployeeReportStatistics EmployeeReportStatistics::compute(const QList<Sale> &sales,
                                                           const QList<ReturnTransaction> &returns,
                                                           const QList<CashMovement> &cash)
{
    EmployeeReportStatistics s;
    s.salesCount = static_cast<int>(sales.size());
    for (const Sale &sale : sales)
        s.revenue += sale.totalInPrimaryCurrency;
    // Without the check an empty report would show 0/0, which is NaN. Sales of 10, 20 and 30 give
    // a revenue of 60 and an average of 20.
    s.averageSale = s.salesCount > 0 ? s.revenue / s.salesCount : 0;
    s.returnsCount = static_cast<int>(returns.size());
    for (const ReturnTransaction &r : returns)
        s.refundedTotal += r.refundAmountInPrimaryCurrency;
    s.cashMovementCount = static_cast<int>(cash.size());
    for (const CashMovement &m : cash)
        s.cashNet += m.signedAmountInPrimaryCurrency();
    return s;
}

EmployeeSalesReport::EmployeeSalesReport(EmployeeReportSources sources, EmployeeReportKey key, QObject *parent)
    : QObject(parent), m_key(std::move(key))
{
    // The local store answers at once; a failure leaves the movements out rather than the report.
    try {
        m_cash = cashMovementsByEmployeeProvider(*sources.cashMovements, m_key);
    } catch (const std::exception &e) {
        qCWarning(lcEmployeeReport) << "cash movements of" << m_key.employeeId << "unreadable:" << e.what();
    }
    // Both coroutines get their own copies of the sources and the key, because they can outlive
    // this object and a reference to m_key would then dangle.
    startDetached(loadSales(this, sources, m_key), u"employee report sales"_s);
    startDetached(loadReturns(this, sources, m_key), u"employee report returns"_s);
}

QCoro::Task<void> EmployeeSalesReport::loadSales(QPointer<EmployeeSalesReport> self, EmployeeReportSources sources,
                                                 EmployeeReportKey key)
{
    QList<Sale> sales;
    bool failed = false;
    try {
        sales = co_await salesByEmployeeProvider(sources, key);
    } catch (const std::exception &e) {
        qCWarning(lcEmployeeReport) << "sales of" << key.employeeId << "unreadable:" << e.what();
        failed = true;
    }
    // The report may have been destroyed during the await. The QPointer is then null and the
    // result is dropped; no member may be touched before this check.
    if (!self)
        co_return;
    self->m_sales = sales;
    // A failed read also leaves an empty list, so the status is what tells an error from a range
    // without sales.
    self->m_salesStatus = failed ? Status::error : Status::data;
    Q_EMIT self->changed();
}

QCoro::Task<void> EmployeeSalesReport::loadReturns(QPointer<EmployeeSalesReport> self, EmployeeReportSources sources,
                                                   EmployeeReportKey key)
{
    QList<ReturnTransaction> returns;
    try {
        returns = co_await returnsByEmployeeProvider(sources, key);
    } catch (const std::exception &e) {
        qCWarning(lcEmployeeReport) << "returns of" << key.employeeId << "unreadable:" << e.what();
    }
    if (!self)
        co_return;
    self->m_returns = returns;
    // Set after a failure too, otherwise isSettled() would stay false for good.
    self->m_returnsSettled = true;
    Q_EMIT self->changed();
}

} // namespace norvale
