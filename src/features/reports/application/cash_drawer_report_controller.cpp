/*
 * Builds a shop's cash drawer report in three awaited steps: the sessions of the period, the names
 * of those who opened them, then the sales, which are counted per session. After each step the
 * load checks that the controller still exists and that no newer load has begun, and stops without
 * writing if either fails. The provider at the end binds the steps to the repositories, the
 * employee stream, the shop source and the connectivity monitor.
 */
#include "features/reports/application/cash_drawer_report_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/domain/employee.h"
#include "features/employees/data/employee_local_records.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/data/list_delta_stream.h"
#include "features/reports/domain/report_date_range.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sale.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCashDrawerReport, "norvale.reports.cash_drawer")

using namespace Qt::StringLiterals;

namespace norvale {

CashDrawerReportState CashDrawerReportState::initial(const Clock &clock)
{
    // Days are taken in Iraq time, whatever the machine's zone. With today the 15th, the period
    // runs from the start of the 8th to the end of the 15th.
    const QDateTime today = ShopDateUtils::todayInIraq(clock);
    CashDrawerReportState state;
    state.startDate = ShopDateUtils::startOfDayIraq(today.date().addDays(-7));
    state.endDate = ShopDateUtils::endOfDayIraq(today.date());
    return state;
}

CashDrawerReportState CashDrawerReportState::copyWith(const CashDrawerReportStateChanges &c) const
{
    CashDrawerReportState s = *this;
    s.isLoading = c.isLoading;
    // A report already on show survives both the loading copy and a failed load, as neither gives
    // a new one.
    if (c.report)
        s.report = c.report;
    s.errorMessage = c.errorMessage;
    if (c.startDate)
        s.startDate = *c.startDate;
    if (c.endDate)
        s.endDate = *c.endDate;
    return s;
}

// The initial state reads the clock out of `m_services`, so `m_services` must stay declared before
// `m_state` and the clock must not be null.
CashDrawerReportController::CashDrawerReportController(Services services, QString shopId, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_shopId(std::move(shopId)),
      m_state(CashDrawerReportState::initial(*m_services.clock))
{
}

// A suspended load holds its own pointer to this flag, so it can still read it after the
// controller is gone and stop before touching a member.
CashDrawerReportController::~CashDrawerReportController()
{
    *m_alive = false;
}

void CashDrawerReportController::setState(CashDrawerReportState state)
{
    // The state is replaced before the signal, so a slot that calls `state()` already reads the
    // new one.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

std::optional<QString> CashDrawerReportController::openerName(const QString &openedByUserId,
                                                              const QHash<QString, QString> &employees,
                                                              const std::optional<QString> &ownerId)
{
    // The employee list comes first: an owner who has an employee record is shown by that record's
    // name, not by the fall-back.
    if (const auto it = employees.constFind(openedByUserId); it != employees.constEnd())
        return *it;
    // The owner may have no employee record on this machine; the shop record names the owner.
    if (ownerId && !ownerId->isEmpty() && openedByUserId == *ownerId)
        return kOwnerFallbackName;
    return std::nullopt;
}

QCoro::Task<QHash<QString, QString>> CashDrawerReportController::employeeNames(QSet<QString> openers,
                                                                                std::optional<QString> ownerId)
{
    // Nobody to name: the list is not waited for.
    if (openers.isEmpty())
        co_return {};
    // Both are copied into the coroutine because the controller may be destroyed during a sleep;
    // the flag must outlive it.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_services.clock;
    // Held until the coroutine ends: the answer follows the employee list only while it exists, so
    // calling it anew on each turn would lose that.
    const EmployeesNow employees = m_services.employees ? m_services.employees(m_shopId) : EmployeesNow();
    if (!employees)
        co_return {};
    const auto namesOf = [](const QList<Employee> &list) {
        QHash<QString, QString> names;
        for (const Employee &e : list)
            if (!e.id.isEmpty())
                names.insert(e.id, e.name);
        return names;
    };
    // One opener without a name is enough to go on waiting. The owner counts as known even without
    // an employee record.
    const auto allKnown = [&](const QHash<QString, QString> &names) {
        for (const QString &id : openers)
            if (!openerName(id, names, ownerId))
                return false;
        return true;
    };
    // With 50 ms between reads and a limit of 5000 ms, the list is read about a hundred times at
    // most. The limit is tested after a read, so the last list read is still used.
    const Timestamp deadline = clock->now().addMillis(kEmployeesWait.count());
    for (;;) {
        if (const std::optional<QList<Employee>> latest = employees()) {
            const QHash<QString, QString> names = namesOf(*latest);
            // Offline the list can't grow from the cloud: the local one answers at once.
            const bool online = m_services.online ? m_services.online() : false;
            // Names are returned even when some are missing; `loadReport` then leaves those
            // sessions without a name instead of failing.
            if (allKnown(names) || !online || clock->now() >= deadline)
                co_return names;
        } else if (clock->now() >= deadline) {
            co_return {};
        }
        co_await clock->sleep(kEmployeesPoll);
        // Checked before the next turn, which reads `m_services` again.
        if (!*alive)
            co_return {};
    }
}

QCoro::Task<void> CashDrawerReportController::loadReport(QDateTime start, QDateTime end)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The number is taken before the loading state is published, so from here on an older load no
    // longer counts as the latest.
    const int load = m_loads.begin();
    CashDrawerReportStateChanges loading;
    loading.isLoading = true;
    loading.startDate = start;
    loading.endDate = end;
    setState(m_state.copyWith(loading));
    // Stays empty if any step throws; after the try block this alone decides between report and
    // error.
    std::optional<CashDrawerReportModel> made;
    try {
        const QList<CashDrawerSession> sessions =
            co_await m_services.sessions(m_shopId, Timestamp::fromDateTime(start), Timestamp::fromDateTime(end));
        // The flag is tested first, since `m_loads` is itself a member of the controller.
        if (!*alive || !m_loads.isLatest(load))
            co_return;
        // A set, so someone who opened several sessions is looked up once.
        QSet<QString> openers;
        for (const CashDrawerSession &s : sessions)
            openers.insert(s.openedByUserId);
        const std::optional<QString> ownerId = m_services.ownerId ? m_services.ownerId(m_shopId) : std::nullopt;
        const QHash<QString, QString> names = co_await employeeNames(openers, ownerId);
        if (!*alive || !m_loads.isLatest(load))
            co_return;
        const QList<Sale> sales = co_await m_services.sales(m_shopId, start, end);
        if (!*alive || !m_loads.isLatest(load))
            co_return;
        // By session id: the number of sales, then how many of them have returns. Three sales of
        // which one has returns give 3 and 1, however many returns that one sale had.
        QHash<QString, std::pair<int, int>> counts;
        for (const Sale &sale : sales) {
            // Sales outside a session are left out. Counted under an empty id, they would land on
            // a session without an id in the lookup below.
            if (!sale.cashDrawerSessionId || sale.cashDrawerSessionId->isEmpty())
                continue;
            // The first sale of a session creates its entry at 0 and 0.
            std::pair<int, int> &c = counts[*sale.cashDrawerSessionId];
            ++c.first;
            c.second += sale.hasReturns ? 1 : 0;
        }
        CashDrawerReportModel model;
        model.sessions.reserve(sessions.size());
        for (const CashDrawerSession &s : sessions) {
            CashDrawerSessionSummary summary;
            summary.employeeName = openerName(s.openedByUserId, names, ownerId);
            summary.startedAt = s.openedAt;
            summary.endedAt = s.endedAt;
            summary.isClosed = s.status == CashDrawerStatus::closed;
            summary.salesCash = s.totalSalesCashIqd;
            summary.difference = s.differenceIqd;
            // A session without sales, or without an id, finds no entry and gets 0 and 0.
            const std::pair<int, int> c = counts.value(s.id.value_or(QString()));
            summary.salesCount = c.first;
            summary.returnsCount = c.second;
            model.sessions.append(summary);
        }
        // Newest session first; sessions that started at the same instant keep the order they were
        // read in.
        std::stable_sort(model.sessions.begin(), model.sessions.end(),
                         [](const CashDrawerSessionSummary &a, const CashDrawerSessionSummary &b) {
                             return b.startedAt < a.startedAt;
                         });
        model.totals = CashDrawerReportModel::totalsOf(model.sessions);
        qCDebug(lcCashDrawerReport).noquote() << "cash report of" << m_shopId << ":" << model.sessions.size()
                                              << "sessions," << model.sessionsWithDiscrepancy() << "with a discrepancy";
        made = std::move(model);
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!*alive)
            co_return;
        // Needs the check above, as it reads `m_shopId`. A superseded load that fails is still
        // logged, but writes no error.
        qCWarning(lcCashDrawerReport).noquote() << "cash report of" << m_shopId << "not made:" << what;
    }
    // Reached by success and failure alike, so a superseded load can neither end the loading state
    // of the newer one nor replace its result.
    if (!*alive || !m_loads.finish(load))
        co_return;
    CashDrawerReportStateChanges done;
    done.isLoading = false;
    if (made)
        done.report = std::move(made);
    else
        done.errorMessage = CashDrawerReportState::kError;
    // No dates are given here, so the period set at the start of the load stays for `reload`.
    setState(m_state.copyWith(done));
}

// The load runs on its own and the caller gets no result; a failed read shows up as the state's
// error.
void CashDrawerReportController::start(QDateTime start, QDateTime end)
{
    startDetached(loadReport(std::move(start), std::move(end)), u"cash drawer report"_s);
}

void CashDrawerReportController::loadToday()
{
    // The range is worked out from the clock at each call, so a controller kept past midnight uses
    // the new day.
    const ReportDateRange range = ReportDateRange::forPreset(ReportQuickRange::today, *m_services.clock);
    start(range.start, range.end);
}

void CashDrawerReportController::loadThisWeek()
{
    const ReportDateRange range = ReportDateRange::forPreset(ReportQuickRange::thisWeek, *m_services.clock);
    start(range.start, range.end);
}

void CashDrawerReportController::loadThisMonth()
{
    const ReportDateRange range = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *m_services.clock);
    start(range.start, range.end);
}

void CashDrawerReportController::reload()
{
    start(m_state.startDate, m_state.endDate);
}

// The repositories are held by shared pointer, the shop source and the connectivity monitor only
// weakly, so this controller doesn't prolong the life of those two.
const ProviderFamily<CashDrawerReportController, QString> cashDrawerReportControllerProvider{
    "cashDrawerReportControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        CashDrawerReportController::Services services;
        const std::shared_ptr<CashDrawerRepository> drawer = c.read(cashDrawerRepositoryProvider);
        const std::shared_ptr<SalesRepository> sales = c.read(salesRepositoryProvider);
        services.sessions = [drawer](QString shop, Timestamp start, Timestamp end) {
            return drawer->getSessionsForDateRange(std::move(shop), start, end);
        };
        services.sales = [sales](QString shop, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        const std::shared_ptr<LocalStorageService> local = c.read(localStorageServiceProvider);
        // The container is captured by reference and read at each load, so it must outlive the
        // controller's loads.
        services.employees = [&c, local](const QString &shop) -> CashDrawerReportController::EmployeesNow {
            const std::shared_ptr<ListDeltaStream<Employee>> stream = c.read(employeesProvider, shop);
            // A listener keeps the stream's box watch and cloud listener running while the load
            // holds the answer.
            auto holder = std::make_shared<QObject>();
            auto subscription =
                std::make_shared<DeltaSubscription>(stream->listen(holder.get(), [](const QList<Employee> &) {}));
            return [stream, holder, subscription, local, shop]() -> std::optional<QList<Employee>> {
                if (stream->latest())
                    return stream->latest();
                // Before the stream's first list: the local list it would deliver.
                return EmployeeLocalRecords(*local).getAllEmployees(shop);
            };
        };
        const std::weak_ptr<CurrentShopSource> source = c.read(currentShopSourceProvider);
        // No owner is given once the source is gone or when it holds another shop, so one shop's
        // owner never names a session of another.
        services.ownerId = [source](const QString &shop) -> std::optional<QString> {
            const std::shared_ptr<CurrentShopSource> s = source.lock();
            const std::optional<ShopAccess> current = s ? s->shopState().shop : std::nullopt;
            if (!current || current->id != shop)
                return std::nullopt;
            // A shop record without an owner id answers with the shop's own id.
            return current->ownerId.isEmpty() ? current->id : current->ownerId;
        };
        const std::weak_ptr<ConnectivityMonitor> monitor = c.read(connectivityMonitorProvider);
        // A monitor that is gone counts as offline, which ends the wait for employees at the first
        // list.
        services.online = [monitor] {
            const std::shared_ptr<ConnectivityMonitor> m = monitor.lock();
            return m && ConnectivityMonitor::isOnline(m->current());
        };
        services.clock = c.read(clockProvider);
        return std::make_shared<CashDrawerReportController>(std::move(services), shopId);
    }};

} // namespace norvale
