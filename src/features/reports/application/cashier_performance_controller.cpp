/*
 * Adds up a shop's sales, drawer sessions and returns per person for a period and publishes the
 * resulting report as state. loadReport marks the state as loading, awaits the sales facts and
 * then the sessions, and passes them with the employee list to the static buildReport. That fills
 * one set of running sums per person, derives ratios and names from them, sorts the rows and takes
 * the team totals. m_loads numbers the loads, so one overtaken by a newer load writes neither its
 * report nor its error.
 */
#include "features/reports/application/cashier_performance_controller.h"

#include "core/base/async.h"
#include "core/data/list_delta_stream.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/data/employee_local_records.h"
#include "features/employees/domain/employee.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/domain/sale.h"
#include "shared/utils/shop_date_utils.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCashierPerformance, "norvale.reports.cashier_performance")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A record without an employee id belongs to the owner. Sales and returns both go through here, so
// the owner's sale and its return meet in the same row.
QString sellerKeyOf(const QString &employeeId)
{
    return employeeId.isEmpty() ? CashierPerformance::kOwnerKey : employeeId;
}

// One row while the period's records are added up.
struct RowSums {
    CashierPerformance row;
    // Cost of the sales less the cost of returned goods; it reaches the row only through the gross
    // profit.
    double cost = 0;
    // Sales with any discount, each counted once, for the discount rate.
    int discountedSales = 0;
    std::optional<QString> cashierName;
    // Time of the sale that gave cashierName; it means nothing while that is empty.
    Timestamp cashierNameAt;
};

} // namespace

// The first load starts inside the constructor, before anyone can connect to stateChanged. A
// listener therefore has to read state() once after connecting.
CashierPerformanceController::CashierPerformanceController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_sources(std::move(sources)),
      m_state(CashierPerformanceState::initial(*m_sources.clock))
{
    loadThisMonth();
}

CashierPerformanceController::~CashierPerformanceController() = default;

// The state is stored before the signal goes out, so a slot that calls state() sees the new one.
void CashierPerformanceController::setState(CashierPerformanceState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void CashierPerformanceController::loadThisWeek()
{
    const QDate today = ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime());
    // Qt numbers Monday 1 to Sunday 7: a Thursday goes back 4 - 1 = 3 days, a Monday none and a
    // Sunday 6.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    startDetached(loadReport(ShopDateUtils::startOfDayIraq(monday), ShopDateUtils::endOfDayIraq(today)),
                  u"cashier performance: this week"_s);
}

void CashierPerformanceController::loadThisMonth()
{
    const QDate today = ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime());
    startDetached(loadReport(ShopDateUtils::startOfDayIraq(QDate(today.year(), today.month(), 1)),
                             ShopDateUtils::endOfDayIraq(today)),
                  u"cashier performance: this month"_s);
}

QCoro::Task<void> CashierPerformanceController::loadReport(std::optional<QDateTime> startDate,
                                                           std::optional<QDateTime> endDate)
{
    // The controller may be destroyed during either await, so self is checked before members are
    // used again.
    QPointer<CashierPerformanceController> self(this);
    // Whole Iraq days: a picker's last day arrives as its first instant, and its sessions count.
    const QDateTime from =
        ShopDateUtils::startOfDayIraq(ShopDateUtils::iraqDate(startDate.value_or(m_state.startDate)));
    const QDateTime to = ShopDateUtils::endOfDayIraq(ShopDateUtils::iraqDate(endDate.value_or(m_state.endDate)));
    const int load = m_loads.begin();
    {
        CashierPerformanceStateChanges loading;
        loading.isLoading = true;
        // The new period goes in with the loading flag, so the state names it while its figures
        // are still being read, and a later call without dates falls back to it.
        loading.startDate = from;
        loading.endDate = to;
        setState(m_state.copyWith(loading));
    }
    // Copies in the coroutine's frame stay valid across the awaits even if the controller goes;
    // the lambda below refers to them too.
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    try {
        const SalesPeriodData period = co_await sources.facts->loadSalesPeriod(shopId, from, to);
        if (!self)
            co_return;
        const QList<CashDrawerSession> sessions =
            co_await sources.sessions(shopId, Timestamp::fromDateTime(from), Timestamp::fromDateTime(to));
        // self is tested first because m_loads is a member of the object that may be gone.
        if (!self || !m_loads.isLatest(load))
            co_return;
        CashierPerformanceInputs inputs;
        inputs.sales = period.sales;
        // buildReport pairs costs with sales by position, so one cost is appended for each sale in
        // the same order.
        inputs.costsAsSold.reserve(period.sales.size());
        for (const Sale &sale : period.sales)
            inputs.costsAsSold.append(posSaleFactOf(sale, period.inputs).cost);
        inputs.returns = period.returns;
        inputs.sessions = sessions;
        inputs.employees = sources.employees(shopId);
        // No value means the sale is not stored here, which is different from a stored sale
        // without an employee id: that one yields the owner's key. The captures by reference hold
        // because buildReport finishes within this frame.
        inputs.sellerOfStoredSale = [&sources, &shopId](const QString &saleId) -> std::optional<QString> {
            if (!sources.storedSale)
                return std::nullopt;
            const std::optional<Sale> sale = sources.storedSale(shopId, saleId);
            return sale ? std::optional<QString>(sellerKeyOf(sale->employeeId)) : std::nullopt;
        };
        inputs.periodEnd = Timestamp::fromDateTime(to);
        inputs.now = sources.clock->now();
        inputs.fromThisMachineOnly = period.fromThisMachineOnly;
        CashierPerformanceStateChanges done;
        done.report = buildReport(inputs);
        if (!m_loads.finish(load))
            co_return;
        setState(m_state.copyWith(done));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        // A load that was overtaken, or whose controller is gone, ends quietly: no log entry and
        // no error over the newer load's state.
        if (!self || !m_loads.finish(load))
            co_return;
        qCWarning(lcCashierPerformance).noquote() << "the cashier performance of" << shopId << "was not loaded:" << what;
        CashierPerformanceStateChanges failed;
        // The state gets a fixed message; the exception's own text goes only to the log.
        failed.errorMessage = CashierPerformanceState::kError;
        setState(m_state.copyWith(failed));
    }
}

// The order of the passes matters. Sales come first because returns look up their seller in
// sellerBySale, and ratios wait until returns have lowered net sales and cost.
CashierPerformanceReportModel CashierPerformanceController::buildReport(const CashierPerformanceInputs &in)
{
    QList<RowSums> rows;
    // Holds positions, not pointers, because appending to rows may move its elements. For the same
    // reason a reference from rowOf is good only until the next call that may add a row.
    QHash<QString, qsizetype> rowAt;
    const auto rowOf = [&rows, &rowAt](const QString &key) -> RowSums & {
        auto at = rowAt.constFind(key);
        if (at == rowAt.cend()) {
            // The size before the append is the position the new row will take, 0 for the first.
            at = rowAt.insert(key, rows.size());
            RowSums fresh;
            fresh.row.employeeId = key;
            rows.append(fresh);
        }
        return rows[*at];
    };

    QHash<QString, QString> sellerBySale;
    sellerBySale.reserve(in.sales.size());
    for (qsizetype i = 0; i < in.sales.size(); ++i) {
        const Sale &sale = in.sales[i];
        const QString key = sellerKeyOf(sale.employeeId);
        RowSums &sums = rowOf(key);
        ++sums.row.salesCount;
        sums.row.netSales += sale.totalInPrimaryCurrency;
        // If the cost list is shorter than the sales, the cost stored on the sale is used.
        sums.cost += in.costsAsSold.value(i, sale.costInPrimaryCurrency);
        const double cart = sale.cartLevelDiscountInPrimaryCurrency.value_or(0);
        const double item = sale.itemLevelDiscountInPrimaryCurrency.value_or(0);
        // A sale with a cart discount of 1,000 and an item discount of 500 adds 1,500 to the total
        // but counts as one discounted sale.
        if (cart > 0 || item > 0) {
            ++sums.discountedSales;
            sums.row.discountTotal += cart + item;
        }
        // The newest sale that carries a name names its seller.
        if (sale.cashierName && !sale.cashierName->isEmpty() &&
            (!sums.cashierName || sums.cashierNameAt < sale.createdAt)) {
            // Decided by createdAt, not by list order; of two named sales at the same instant the
            // first one met keeps the name.
            sums.cashierName = sale.cashierName;
            sums.cashierNameAt = sale.createdAt;
        }
        if (sale.id)
            sellerBySale.insert(*sale.id, key);
    }

    // An open drawer counts to the end of the period, or to now while the period runs: a drawer
    // left open over a weekend gives nobody days of work in a closed period.
    const Timestamp openUntil = std::min(in.periodEnd, in.now);
    for (const CashDrawerSession &session : in.sessions) {
        // Whoever opened a drawer gets a row even without a sale.
        RowSums &sums = rowOf(session.openedByUserId);
        ++sums.row.sessionsCount;
        // Added with its sign: -5,000 in one session and 2,000 in another leave -3,000. A session
        // without a recorded difference adds nothing.
        if (session.differenceIqd)
            sums.row.cashDifference += *session.differenceIqd;
        const Timestamp end = session.endedAt ? *session.endedAt : openUntil;
        const std::int64_t millis = end.millisSince(session.openedAt);
        // A session whose end is not after its opening still counts as a session but adds no
        // working time.
        if (millis > 0)
            sums.row.workDuration += std::chrono::milliseconds(millis);
    }

    // A return comes off its seller's figures in the period the goods came back.
    for (const ReturnTransaction &r : in.returns) {
        // The period's own sales are searched first, then the sales stored here from outside it;
        // the key stays empty when neither knows the sale.
        std::optional<QString> key;
        if (const auto seller = sellerBySale.constFind(r.originalSaleId); seller != sellerBySale.cend())
            key = *seller;
        else if (in.sellerOfStoredSale && !r.originalSaleId.isEmpty())
            key = in.sellerOfStoredSale(r.originalSaleId);
        // A sale this machine does not hold: whoever took the goods back answers for them.
        RowSums &sums = rowOf(key.value_or(sellerKeyOf(r.processedByEmployeeId)));
        ++sums.row.returnsCount;
        sums.row.refundedAmount += r.refundAmountInPrimaryCurrency;
        // Returns of older sales can take a row's net sales below 0.
        sums.row.netSales -= r.refundAmountInPrimaryCurrency;
        // The returned goods' cost comes off as well, so a sale of 100 with a cost of 60, fully
        // refunded, ends at a profit of 0 and not -60. Without a recorded cost the whole refund
        // lowers the profit.
        sums.cost -= r.refundedCogsInPrimaryCurrency.value_or(0);
    }

    // The pointers lead into in.employees, which must stay unchanged while the map is in use.
    QHash<QString, const Employee *> employees;
    for (const Employee &e : in.employees) {
        if (!e.id.isEmpty())
            employees.insert(e.id, &e);
    }

    CashierPerformanceReportModel report;
    report.fromThisMachineOnly = in.fromThisMachineOnly;
    report.employees.reserve(rows.size());
    for (RowSums &sums : rows) {
        CashierPerformance &row = sums.row;
        // A double, so that the rates below are not cut to whole numbers: 1 discounted sale out of
        // 4 gives 25, not 0.
        const double sales = row.salesCount;
        row.averageSale = row.salesCount > 0 ? row.netSales / sales : 0;
        row.grossProfit = row.netSales - sums.cost;
        // Net sales of 200 with a cost of 150 give 25. At zero or negative net sales the ratio
        // would be undefined or misleading, so the margin is 0.
        row.profitMargin = row.netSales > 0 ? row.grossProfit / row.netSales * 100 : 0;
        // Returns can belong to sales from outside the period, so this may pass 100: 3 returns
        // against 2 sales give 150.
        row.returnRate = row.salesCount > 0 ? row.returnsCount / sales * 100 : 0;
        row.discountRate = row.salesCount > 0 ? sums.discountedSales / sales * 100 : 0;
        const double hours = row.hoursWorked();
        row.salesPerHour = hours > 0 ? row.salesCount / hours : 0;
        const Employee *record = row.employeeId == CashierPerformance::kOwnerKey ? nullptr
                                                                                  : employees.value(row.employeeId);
        // The name on a sale goes before the employee record, so the record's name serves people
        // without a named sale, such as someone who only ran a drawer.
        if (row.employeeId == CashierPerformance::kOwnerKey)
            row.employeeName = CashierPerformance::kOwnerName;
        else if (sums.cashierName)
            row.employeeName = *sums.cashierName;
        else if (record && !record->name.isEmpty())
            row.employeeName = record->name;
        else
            row.employeeName = CashierPerformance::kUnknownName;
        if (record)
            row.role = record->role;
        report.employees.append(row);
    }
    // Being stable, the sort leaves people with equal net sales in the order they were first met:
    // from sales, then sessions, then returns.
    std::stable_sort(report.employees.begin(), report.employees.end(),
                     [](const CashierPerformance &a, const CashierPerformance &b) { return a.netSales > b.netSales; });

    CashierPerformanceTotals &t = report.totals;
    double margins = 0;
    double returnRates = 0;
    for (const CashierPerformance &row : std::as_const(report.employees)) {
        t.totalSalesCount += row.salesCount;
        t.totalNetSales += row.netSales;
        t.totalGrossProfit += row.grossProfit;
        t.totalReturns += row.returnsCount;
        t.totalDiscounts += row.discountTotal;
        // The averages count each person equally, whatever they sold: margins of 10 and 30 average
        // 20. Rows without sales take part with a return rate of 0.
        margins += row.profitMargin;
        returnRates += row.returnRate;
    }
    // With no rows there is nothing to divide by, and the averages keep their initial values.
    if (!report.employees.isEmpty()) {
        const double n = static_cast<double>(report.employees.size());
        t.averageProfitMargin = margins / n;
        t.averageReturnRate = returnRates / n;
    }
    return report;
}

const ProviderFamily<CashierPerformanceController, QString> cashierPerformanceControllerProvider{
    "cashierPerformanceControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        CashierPerformanceController::Sources s;
        s.facts = c.read(financialFactsServiceProvider);
        const std::shared_ptr<CashDrawerRepository> drawer = c.read(cashDrawerRepositoryProvider);
        s.sessions = [drawer](QString shop, Timestamp start, Timestamp end) {
            return drawer->getSessionsForDateRange(std::move(shop), start, end);
        };
        const std::shared_ptr<LocalStorageService> local = c.read(localStorageServiceProvider);
        // The shop's employee stream (kept for the run) holds the list as it first stood and then
        // as the cloud's changes merged into it.
        const std::shared_ptr<ListDeltaStream<Employee>> stream = c.read(employeesProvider, shopId);
        auto holder = std::make_shared<QObject>();
        // The listener ignores what it receives, since the report asks for latest() when it needs
        // the list. The lambda below captures holder and subscription so that they last as long as
        // the source.
        auto subscription =
            std::make_shared<DeltaSubscription>(stream->listen(holder.get(), [](const QList<Employee> &) {}));
        s.employees = [stream, holder, subscription, local](const QString &shop) {
            // Until the stream has a list, the employees come from the records stored on this
            // machine.
            if (stream->latest())
                return *stream->latest();
            return EmployeeLocalRecords(*local).getAllEmployees(shop);
        };
        s.storedSale = [local](const QString &shop, const QString &saleId) {
            return SaleLocalRecords(*local).getSale(shop, saleId);
        };
        s.clock = c.read(clockProvider);
        return std::make_shared<CashierPerformanceController>(shopId, std::move(s));
    }};

} // namespace norvale
