// The cash drawer report of a month on a busy shop's local store, offline: 60 sessions opened by
// six employees and 60,000 three-line sales recorded against them. Timed: loadThisMonth until the
// report is in the state, against the two reads it is made of (the month's sessions and its
// sales, read from the same box in the same run). Target: at most 3x the reads.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/employees/data/employee_local_records.h"
#include "features/reports/application/cash_drawer_report_controller.h"
#include "features/reports/domain/report_date_range.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_entry.h"
#include "shared/utils/shop_date_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
// The three counts fit together: 60,000 sales over 60 sessions make 1,000 sales each, and six
// employees open ten sessions each.
constexpr int kSessions = 60;
constexpr int kSales = 60'000;
constexpr int kEmployees = 6;
// The 28th of a month at noon in Iraq: the month's sessions and sales lie before it.
const Timestamp kNow = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 28), QTime(9, 0), Qt::UTC));
// The start of the month is the start of the day in Iraq, not in UTC, so the first session falls
// inside the month as the shop counts it.
const Timestamp kMonthStart = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
constexpr qint64 kSpanMs = 26LL * 86'400'000;

// Employees take the sessions in turn: session 7 belongs to emp-1. The same function names the
// employee records, the openers and the sellers, so their ids match.
QString employeeOf(int i)
{
    return u"emp-"_s + QString::number(i % kEmployees);
}

// Spreads the sessions evenly over 26 days, one each 37,440,000 ms (10.4 hours). Session 59 starts
// about 25.6 days into the month, still before the clock's noon on the 28th.
Timestamp sessionStart(int s)
{
    return kMonthStart.addMillis(s * (kSpanMs / kSessions));
}

// The three lines of a sale take neighbouring products out of 5,000, wrapping at the end: sale
// 1666 has p04998, p04999 and p00000. The quantities are 1, 2 and 3.
CartItem lineOf(int sale, int n)
{
    CartItem line;
    line.productId = u"p%1"_s.arg((sale * 3 + n) % 5000, 5, 10, QChar(u'0'));
    line.name = u"منتج رقم %1"_s.arg(n);
    line.quantity = 1 + n;
    line.pricesIqd = {{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}};
    line.costInPrimaryCurrency = 1800;
    line.unit = u"piece"_s;
    return line;
}

// Deals the sales out to the sessions in turn. Sale 125 goes to session 5 and, as the third one
// there (125 / 60 = 2), is made 60,000 + 2 * 20 = 60,040 ms after its start. The last of a
// session's 1,000 sales comes 79,980 ms after the start, well within the shift of eight hours.
Sale saleOf(int i)
{
    const int session = i % kSessions;
    Sale sale;
    sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
    sale.shopId = kShop;
    sale.employeeId = employeeOf(session);
    sale.items = {lineOf(i, 0), lineOf(i, 1), lineOf(i, 2)};
    sale.createdAt = sessionStart(session).addMillis(60'000 + (i / kSessions) * 20);
    // The cash paid equals the lines at the retail price: (1 + 2 + 3) * 2,500 = 15,000. The seeded
    // session totals rest on this amount, so it has to change in both places.
    sale.paymentMethods = {PaymentEntry::cash(15'000).toMap()};
    sale.finalTotalAmount = 15'000;
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    sale.cashDrawerSessionId = u"session-"_s + QString::number(session);
    // Marks one sale in 97 as having returns; the seed writes no records of the returns
    // themselves.
    sale.hasReturns = i % 97 == 0;
    return sale;
}

// The clock handle shares the clock above it without owning it, and the repositories are declared
// after the till they are built from, so they are destroyed before it.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{kNow};
    std::shared_ptr<Clock> clockHandle{&clock, [](Clock *) {}};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> drawer;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<CashDrawerReportController> controller;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        drawer = std::make_shared<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                        *till->ids, movements, environment);
        sales = std::make_shared<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        seed();
        CashDrawerReportController::Services services;
        // The services call the World's repositories through this, so the World must stay in place
        // for as long as the controller lives.
        services.sessions = [this](QString shop, Timestamp start, Timestamp end) {
            return drawer->getSessionsForDateRange(std::move(shop), start, end);
        };
        services.sales = [this](QString shop, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        // The employees' box as the stream's first list gives it.
        services.employees = [this](const QString &shop) -> CashDrawerReportController::EmployeesNow {
            // The box is read when the returned function is called, not when it is made. The shop
            // is captured by value, because the outer parameter is a reference that may be gone by
            // then.
            return [this, shop]() -> std::optional<QList<Employee>> {
                return EmployeeLocalRecords(*till->local).getAllEmployees(shop);
            };
        };
        services.ownerId = [](const QString &) { return std::optional<QString>(kShop); };
        services.online = [] { return false; };
        services.clock = clockHandle;
        controller = std::make_shared<CashDrawerReportController>(std::move(services), kShop);
    }

    // Writes employees, sessions and sales straight into the local store, with ids that refer to
    // each other, so the report can join them.
    void seed()
    {
        for (int e = 0; e < kEmployees; ++e)
            EmployeeLocalRecords(*till->local).saveEmployee(
                kShop, Employee{employeeOf(e), kShop, u"موظف %1"_s.arg(e), u"Cashier"_s, std::nullopt, true, kMonthStart});
        // Each shift lasts 8 hours and the next one starts after 10.4, so they do not overlap.
        // Sessions 0, 5, 10 and so on up to 55 are the short ones, twelve in all, which the
        // benchmark checks for as kSessions / 5.
        for (int s = 0; s < kSessions; ++s) {
            CashDrawerSession session;
            session.id = u"session-"_s + QString::number(s);
            session.shopId = kShop;
            session.openedByUserId = employeeOf(s);
            session.openedAt = sessionStart(s);
            session.status = CashDrawerStatus::closed;
            session.endedAt = sessionStart(s).addMillis(8 * 3'600'000);
            // The cash total of a session's 1,000 sales at 15,000 each: 15,000,000. It is set
            // before the expected cash is asked for below.
            session.totalSalesCashIqd = 15'000.0 * kSales / kSessions;
            // Every fifth shift closed 2,500 short.
            session.closingCashIqd = session.expectedIqd() + (s % 5 == 0 ? -2500.0 : 0.0);
            // Called after the totals and the counted cash have been set, and before the session
            // is saved.
            session.settleClosingFigures();
            CashDrawerLocalRecords(*till->local).saveCashDrawerSession(session);
        }
        QMap<QString, QVariant> batch;
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        for (int i = 0; i < kSales; ++i) {
            const Sale sale = saleOf(i);
            // The key joins the shop and the sale id with an underscore, and the zero-padded ids
            // keep the keys in the order of the sales.
            batch.insert(kShop + u"_"_s + *sale.id, QVariant(sale.toMap()));
            // Three batches of 20,000; the second condition writes a last batch that is not full.
            if (batch.size() >= 20'000 || i == kSales - 1) {
                box->putAll(batch);
                batch.clear();
            }
        }
    }

    // Runs a task to its end by turning the event loop and returns its value. One coroutine stores
    // the result, the one around it raises the flag afterwards, so the value is there when the
    // loop ends. The optional spares T a default constructor.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        std::optional<T> value;
        // The task and the references are passed as parameters and not captured, because a
        // coroutine's frame keeps its parameters but not the captures of its lambda. The
        // referenced locals live until the flag ends the loop below.
        auto wrap = [](QCoro::Task<T> t, std::optional<T> &v) -> QCoro::Task<void> { v.emplace(co_await std::move(t)); };
        bool done = false;
        auto mark = [](QCoro::Task<void> t, bool &d) -> QCoro::Task<void> {
            co_await std::move(t);
            d = true;
        };
        startDetached(mark(wrap(std::move(task), value), done), u"bench read"_s);
        while (!done)
            QCoreApplication::processEvents();
        return std::move(*value);
    }

    // The two reads the report is made of, over the same month.
    std::pair<int, int> reads()
    {
        // The month is worked out from the same clock the controller gets, so the bare reads and
        // the report cover the same range.
        const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, clock);
        const QList<CashDrawerSession> s = run(drawer->getSessionsForDateRange(
            kShop, Timestamp::fromDateTime(month.start), Timestamp::fromDateTime(month.end)));
        const QList<Sale> l = run(sales->getSalesForDateRange(kShop, month.start, month.end));
        return {int(s.size()), int(l.size())};
    }

    const CashDrawerReportModel &report()
    {
        controller->loadThisMonth();
        // Gives the load one turn of the event loop before isLoading is first looked at, so a load
        // that raises the flag in that turn is not taken for a finished one.
        QCoreApplication::processEvents();
        while (controller->state().isLoading)
            QCoreApplication::processEvents();
        return *controller->state().report;
    }
};

// Seeded on the first call and then reused. The application object has to exist by then, since
// reads and reports turn the event loop.
World &world()
{
    static World w;
    return w;
}

bench::Figure g_report("cash_drawer_report_bench", "loadThisMonth to the ready state (60 sessions, 60,000 sales)",
                       bench::kNoTarget, "ms");
bench::Figure g_reads("cash_drawer_report_bench", "the month's sessions and sales read alone", bench::kNoTarget, "ms");
bench::Figure g_ratio("cash_drawer_report_bench", "the report against its two reads", 3, "x");

void BM_CashDrawerReportOfAMonth(benchmark::State &state)
{
    // Building the world and one round of reads come before the loop, so the costs of a first read
    // do not fall into the first sample.
    World &w = world();
    (void)w.reads();
    // The reads and the report are timed one after the other in the same iteration, so their ratio
    // depends little on the machine's speed.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::pair<int, int> counts = w.reads();
        const double readsMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const CashDrawerReportModel &m = w.report();
        const double reportMs = timer.nsecsElapsed() / 1e6;
        g_reads.add(readsMs);
        g_report.add(reportMs);
        // Reads of 100 ms and a report of 250 ms give 2.5, under the target of 3.
        g_ratio.add(reportMs / readsMs);
        // Guards against a quick but incomplete report: both reads must return their full counts,
        // and the report must hold 60 sessions, more than 60,000 transactions, twelve sessions
        // with a discrepancy and a name for the first session's employee.
        if (counts != std::pair{kSessions, kSales} || m.sessions.size() != kSessions ||
            m.totals.totalTransactions <= kSales || m.sessionsWithDiscrepancy() != kSessions / 5 ||
            m.sessions.first().employeeName == std::nullopt)
            state.SkipWithError("the report missed sessions or sales of the month");
    }
    state.counters["ratio"] = g_ratio.median();
}
BENCHMARK(BM_CashDrawerReportOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // No widgets are shown here, so the core application is enough to provide the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe cash drawer report of a month\n");
    g_report.report();
    g_reads.report();
    g_ratio.report();
    return 0;
}
