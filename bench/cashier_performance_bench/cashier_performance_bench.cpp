// The employee performance report over a busy shop's year (bench/report_year_fixture: 200,000
// sales of ten sellers, 5,000 returns, 3,000 online orders, 10,000 products) with 1,500 drawer
// sessions of 30 employees, in the local store, offline. Timed: the report's load of the 365 days
// (the period through the sales facts, the sessions, the returns charged to their sellers), target
// 1 s; beside it, in the same run, a plain decode of the same records.

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/employees/data/employee_local_records.h"
#include "features/employees/domain/employee.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/cashier_performance_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"
#include "shared/utils/shop_date_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/report_year_till.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::bench::ReportYearFixture;

// Shared out by employeeOf this gives 1,500 / 30 = 50 sessions for each employee, and BM_Report
// checks both totals exactly, so a change here changes what it expects.
constexpr int kSessions = 1'500;
constexpr int kEmployees = 30;

// The number wraps at kEmployees, so any session number maps to a seeded employee: session 31
// belongs to seller-1.
QString employeeOf(int n)
{
    return QStringLiteral("seller-%1").arg(n % kEmployees);
}

// The report's sources hold this object's address and pointers into the base's till and clock, so
// a World must stay where it was built. The report is declared last and so destroyed first, before
// the drawer it reads from.
struct World : bench::ReportYearTill {
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> drawer;
    std::unique_ptr<CashierPerformanceController> report;

    World()
    {
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        drawer = std::make_shared<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                        *till->ids, movements, environment);
        // The staff and sessions are stored before the controller exists, so a load it starts on
        // construction already finds them.
        seedStaff();

        CashierPerformanceController::Sources sources;
        sources.facts = facts;
        sources.sessions = [this](QString shop, Timestamp start, Timestamp end) {
            return drawer->getSessionsForDateRange(std::move(shop), start, end);
        };
        LocalStorageService *local = till->local.get();
        sources.employees = [local](const QString &shop) { return EmployeeLocalRecords(*local).getAllEmployees(shop); };
        sources.storedSale = [local](const QString &shop, const QString &saleId) {
            return SaleLocalRecords(*local).getSale(shop, saleId);
        };
        // The clock is a member of the base, not a heap object of its own, so the shared pointer
        // gets a deleter that does nothing.
        sources.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        report = std::make_unique<CashierPerformanceController>(ReportYearFixture::kShop, std::move(sources));
        // A load begun by the constructor ends here, outside the time BM_Report measures.
        settle();
    }

    // The sessions spread over the year, one a shift of 8 hours, a fifth of them counted short.
    void seedStaff()
    {
        for (int e = 0; e < kEmployees; ++e)
            EmployeeLocalRecords(*till->local)
                .saveEmployee(ReportYearFixture::kShop, Employee{employeeOf(e), ReportYearFixture::kShop,
                                                                 QStringLiteral("موظف %1").arg(e), u"Cashier"_s,
                                                                 std::nullopt, true, ReportYearFixture::yearAgo()});
        // With a day of 86,400,000 ms the step is 20,966,400 ms, about 5.8 hours, so neighbouring
        // 8-hour shifts overlap, each under a different employee. The last one opens less than 364
        // days after the first.
        const qint64 step = 364 * ReportYearFixture::kDayMs / kSessions;
        for (int n = 0; n < kSessions; ++n) {
            CashDrawerSession session;
            session.id = u"session-"_s + QString::number(n);
            session.shopId = ReportYearFixture::kShop;
            session.openedByUserId = employeeOf(n);
            session.openedAt = ReportYearFixture::yearAgo().addMillis(ReportYearFixture::kDayMs + n * step);
            session.status = CashDrawerStatus::closed;
            session.endedAt = session.openedAt.addMillis(8 * 3'600'000);
            // Every fifth session closes 2,500 under its expected cash, 300 in all. As 30 is a
            // multiple of 5, they all fall on the same six employees: seller-0, 5, 10, 15, 20 and
            // 25.
            session.closingCashIqd = session.expectedIqd() + (n % 5 == 0 ? -2'500.0 : 0.0);
            session.settleClosingFigures();
            CashDrawerLocalRecords(*till->local).saveCashDrawerSession(session);
        }
    }

    // Runs the event loop on this thread until the controller stops loading, and returns at once
    // if it is idle. It has no time limit, so a load that never ends hangs the program.
    void settle()
    {
        while (report->state().isLoading)
            QCoreApplication::processEvents();
    }

    qsizetype plainDecode()
    {
        return ReportYearTill::plainDecode(
            {u"sales"_s, u"returns"_s, u"online_orders"_s, u"cash_drawer_sessions"_s},
            [](const QString &, const QVariantMap &map, const QString &) -> qsizetype {
                // The result depends on a decoded field, 1 for a session with an opener and 0
                // without, so the decoding has a use the caller can count.
                return CashDrawerSession::fromJson(map).openedByUserId.size() > 0;
            });
    }
};

// Built on the first call and shared by both benchmarks, so the year is seeded once and both read
// the same store. That first call must come after main has made the QCoreApplication, because
// settle processes its events.
World &world()
{
    static World w;
    return w;
}

bench::Figure g_report("cashier_performance_bench", "the employee performance report over 365 days", 1000, "ms");
bench::Figure g_decode("cashier_performance_bench", "a plain decode of the same records", bench::kNoTarget, "ms");

void BM_Report(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QDate last = World::last();
        // Both end days count, so going back 364 days covers 365: a last day of 31 December 2023
        // starts the period on 1 January 2023.
        World::wait(w.report->loadReport(ShopDateUtils::startOfDayIraq(last.addDays(-364)), ShopDateUtils::endOfDayIraq(last)));
        // Taken before the rows are added up, so the check below is not part of the figure.
        g_report.add(timer.nsecsElapsed() / 1e6);
        const auto &report = w.report->state().report;
        int sessions = 0;
        int returned = 0;
        int sold = 0;
        if (report) {
            for (const CashierPerformance &row : report->employees) {
                sessions += row.sessionsCount;
                returned += row.returnsCount;
                sold += row.salesCount;
            }
        }
        // Guards against a fast but incomplete report. Employees and sessions must match exactly,
        // while returns may fall to 4,500 of 5,000 and sales to 198,000 of 200,000.
        if (!report || report->employees.size() != kEmployees || sessions != kSessions ||
            returned < ReportYearFixture::kReturns * 0.9 || sold < ReportYearFixture::kSales * 0.99)
            state.SkipWithError("the report missed the year's sales, returns or sessions");
    }
}
// Each iteration adds one load to g_report, so the fixed count gives the figure exactly kRuns
// runs.
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PlainDecode(benchmark::State &state)
{
    World &w = world();
    bench::timePlainDecode(state, g_decode, [&w] { return w.plainDecode(); });
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe employee performance report of a year\n");
    g_report.report();
    g_decode.report();
    return 0;
}
