// The employee sales report over a 365-day range of a busy shop's local store: 200,000 three-line
// sales, 5,000 returns and 50,000 cash movements, spread over a year and ten sellers, offline.
// Timed: the report as the screen runs it (its three lists read anew, then the statistics), from
// the store as it stands after a start (the boxes opened again, nothing decoded yet) and again
// with the boxes' entries already decoded. Target: at most 1 s.

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/storage/box_store.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/employees/application/employee_sales_report.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_entry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
// Changing these counts changes what checked() expects, since it derives the seller's sales from
// kSales and kSellers.
constexpr int kSales = 200'000;
constexpr int kReturns = 5'000;
constexpr int kMovements = 50'000;
constexpr int kSellers = 10;
constexpr qint64 kDayMs = 86'400'000;
// "Now": the end of the year the records are spread over.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL);
const Timestamp kYearAgo = kNow.addMillis(-365 * kDayMs);

// Deals records out in turn: seller-3 gets 3, 13, 23 and so on, which is 20,000 sales and 500
// returns.
QString sellerOf(int i)
{
    return u"seller-"_s + QString::number(i % kSellers);
}

// Places record i at an even step from kYearAgo: 157,680 ms for the sales, 6,307,200 ms for the
// returns, 630,720 ms for the movements. Index 0 falls on kYearAgo itself and the last one a step
// before kNow.
Timestamp spread(int i, int count)
{
    return kYearAgo.addMillis(static_cast<qint64>(i) * (365 * kDayMs / count));
}

// Quantities are 1, 2 and 3, so a sale has six pieces: 6 x 2,500 = 15,000 in retail price and 6 x
// 1,800 = 10,800 in cost, the totals saleOf writes.
CartItem lineOf(int sale, int n)
{
    CartItem line;
    line.productId = u"p%1"_s.arg((sale * 3 + n) % 5000, 5, 10, QChar(u'0'));
    line.name = u"منتج رقم %1"_s.arg(n);
    line.quantity = 1 + n;
    line.pricesIqd = {{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}, {u"vip"_s, 2300.0}};
    line.pricesUsd = {{u"retail"_s, 1.75}};
    line.costInPrimaryCurrency = 1800;
    line.unit = u"piece"_s;
    return line;
}

// The stored totals are constants that agree with the three lines above. A change to a price, cost
// or quantity in lineOf has to be carried over here by hand.
Sale saleOf(int i)
{
    Sale sale;
    sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
    sale.shopId = kShop;
    sale.employeeId = sellerOf(i);
    sale.items = {lineOf(i, 0), lineOf(i, 1), lineOf(i, 2)};
    sale.createdAt = spread(i, kSales);
    sale.paymentMethods = {PaymentEntry::cash(15'000).toMap()};
    sale.finalTotalAmount = 15'000;
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    sale.costInPrimaryCurrency = 10'800;
    return sale;
}

// An offline till with the year's records in its local boxes, and the three repositories the
// report reads. The sources are declared after the till and the clock, so they are released before
// the objects they refer to.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{kNow};
    std::unique_ptr<StoreMachine> till;
    EmployeeReportSources sources;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        // Taken offline before the repositories exist, so the reports are served from local data.
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        sources.sales = std::make_shared<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        sources.returns = std::make_shared<ReturnRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        sources.cashMovements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync,
                                                                         *till->queue, *till->ids, &till->auth,
                                                                         environment);
        seed();
    }

    // Writes the maps straight into the boxes instead of recording 255,000 entries through the
    // repositories.
    void seed()
    {
        const auto inBatches = [](const std::shared_ptr<Box> &box, int count, auto entryOf) {
            QMap<QString, QVariant> batch;
            for (int i = 0; i < count; ++i) {
                const auto [key, value] = entryOf(i);
                batch.insert(key, value);
                // Flushes at 20,000 entries and at the last index, so a remainder is not lost: the
                // sales take ten puts, the movements 20,000, 20,000 and 10,000, and the 5,000
                // returns one.
                if (batch.size() >= 20'000 || i == count - 1) {
                    box->putAll(batch);
                    batch.clear();
                }
            }
        };
        inBatches(till->local->box(u"sales"_s), kSales, [](int i) {
            const Sale sale = saleOf(i);
            // Sales and returns are keyed by shop and id, as in the shop's key followed by
            // _s000003; the movements below use only their own id as key.
            return std::pair{QString(kShop + u"_"_s + *sale.id), QVariant(sale.toMap())};
        });
        inBatches(till->local->box(u"returns"_s), kReturns, [](int i) {
            const ReturnTransaction r{.id = u"r"_s + QString::number(i), .shopId = kShop, .refundAmountInPrimaryCurrency = 2500,
                                      .processedByEmployeeId = sellerOf(i), .createdAt = spread(i, kReturns)};
            return std::pair{QString(kShop + u"_"_s + *r.id), QVariant(r.toMap())};
        });
        inBatches(till->local->box(u"cash_movements"_s), kMovements, [](int i) {
            CashMovement m;
            m.shopId = kShop;
            // 500 movements to a session, which makes 100 sessions.
            m.sessionId = u"session-"_s + QString::number(i / 500);
            // Each seventh movement belongs to the system and not to a seller. Of the 5,000 that
            // would fall to seller-3, 714 go this way and 4,286 remain.
            m.employeeId = i % 7 == 0 ? u"system"_s : sellerOf(i);
            m.type = CashMovementType::salePayment;
            m.amountIqd = 15'000;
            m.amountInPrimaryCurrency = 15'000;
            m.createdAt = spread(i, kMovements);
            return std::pair{QString(u"cash-"_s + QString::number(i)), QVariant(m.toMap())};
        });
    }

    // As after a start: the three boxes closed; the timed part opens them again (none of their
    // entries decoded) as the report's first read would.
    void close()
    {
        // The names must match those in open(); a box missing here would stay decoded and make the
        // cold figure too low.
        for (const QString &box : {u"sales"_s, u"returns"_s, u"cash_movements"_s})
            till->local->store()->closeBox(box);
    }
    void open()
    {
        // Only the opening matters, so the returned box is dropped.
        for (const QString &box : {u"sales"_s, u"returns"_s, u"cash_movements"_s})
            (void)till->local->box(box);
    }

    // The report of one seller over the last 365 days, as the screen builds it.
    EmployeeReportStatistics report()
    {
        // seller-3 owns neither the first nor the last sale of the year, so its count does not
        // depend on whether the ends of the range are included.
        const EmployeeReportKey key{sellerOf(3), kNow.toDateTime(), kShop, kYearAgo.toDateTime()};
        // A new report object for each call, so no round reuses the lists or statistics of the one
        // before.
        EmployeeSalesReport report(sources, key);
        // The lists arrive through events, which nobody else is running here. The statistics are
        // read only once the report has settled, and are returned by value because the report dies
        // with this call.
        while (!report.isSettled())
            QCoreApplication::processEvents();
        return report.statistics();
    }
};

// One seeded store for both benchmarks. The cold one closes and reopens its boxes but leaves the
// records as they are.
World &world()
{
    static World w;
    return w;
}

bench::Figure g_cold("employee_report_bench",
                     "the employee report over 365 days right after a start (the boxes opened inside)", 1000, "ms");
bench::Figure g_warm("employee_report_bench", "the same with the boxes already decoded", 1000, "ms");

// Sales must come to exactly 200,000 / 10 = 20,000. The other two counts need only be above zero,
// which is enough to show that their lists were read.
void checked(benchmark::State &state, const EmployeeReportStatistics &s)
{
    if (s.salesCount != kSales / kSellers || s.returnsCount == 0 || s.cashMovementCount == 0)
        state.SkipWithError("the report missed records of the range");
}

void BM_EmployeeReportAfterAStart(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        // Closing the boxes prepares the round and is left out of the library's time; the elapsed
        // timer starts later still, just before they are opened.
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        w.open();
        const EmployeeReportStatistics s = w.report();
        g_cold.add(timer.nsecsElapsed() / 1e6);
        checked(state, s);
    }
    // Set after the loop, when the figure has the samples of all rounds.
    state.counters["median_ms"] = g_cold.median();
}
BENCHMARK(BM_EmployeeReportAfterAStart)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_EmployeeReportDecoded(benchmark::State &state)
{
    // One report runs before the loop, so the entries are decoded even when a filter selects this
    // benchmark alone.
    World &w = world();
    (void)w.report();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const EmployeeReportStatistics s = w.report();
        g_warm.add(timer.nsecsElapsed() / 1e6);
        checked(state, s);
    }
    state.counters["median_ms"] = g_warm.median();
}
BENCHMARK(BM_EmployeeReportDecoded)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures are printed here and not in the benchmarks, so cold and warm stand together
    // under one heading.
    std::printf("\nThe report over 365 days (three lists and statistics)\n");
    g_cold.report();
    g_warm.report();
    return 0;
}
