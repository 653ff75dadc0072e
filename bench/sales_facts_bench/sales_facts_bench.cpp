// The sales facts of a busy shop's year (bench/report_year_fixture: 200,000 three-line sales,
// 600,000 consumed rows, 5,000 returns, 3,000 online orders, 10,000 products) in the local store,
// offline. Timed: FinancialFactsService::coreSalesFacts over the 365 days with the boxes as the
// application holds them after its first report (target: at most 1 s); beside it, from the same
// run, a plain decode of the same records (the sales, returns, orders and rows read from their
// boxes into records), and the facts right after a start (the boxes opened again, nothing decoded).

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::bench::ReportYearFixture;
using norvale::test::StoreMachine;

// close() shuts these four, and plainDecode() lists the same names itself, so a box added to one
// list belongs in the other too, or the cold facts and the decode stop covering the same records.
const QStringList kBoxes{u"sales"_s, u"returns"_s, u"online_orders"_s, u"consumed_cost_layers"_s};

// One offline till holding the fixture's year, shared by the three benchmarks. The order of the
// fields matters: the clock and the two directories stand before the till that uses them, and the
// repositories after it, so destruction runs from the service back to the directories.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{ReportYearFixture::now()};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::unique_ptr<FinancialFactsService> service;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        // The till goes offline before the repositories are made and the year is seeded, so the
        // timings hold no network work.
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        sales = std::make_shared<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        orders = std::make_shared<OnlineOrdersRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        returns = std::make_shared<ReturnRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        FinancialFactsService::Sources s{sales, orders, returns, till->local.get(), [] { return 1500.0; }, {}};
        service = std::make_unique<FinancialFactsService>(std::move(s));
        // The first lambda gives an online order's key and the second its stored map. An order 7
        // of shop s is kept as order_s_7, and plainDecode() gets the 7 back by cutting after the
        // last underscore, so the two have to agree.
        ReportYearFixture::seed(
            *till->local, [](const OnlineOrder &o) -> QString { return u"order_"_s + o.shopId + u'_' + o.id; },
            [](const OnlineOrder &o) { return o.toLocalStorageMap(); });
        // This comes after the seeding, when the box holds the year's sales, and before the first
        // call of facts().
        sales->markSalesBoxWhole(ReportYearFixture::kShop);
    }

    // Closing a box drops its decoded entries, so the next read opens it again and pays for the
    // decoding, as after a start.
    void close()
    {
        for (const QString &box : kBoxes)
            till->local->store()->closeBox(box);
    }

    // Turns the asynchronous facts into a plain call: the coroutine is started detached and the
    // event loop is turned until it has set done. The coroutine writes to result and done by
    // reference, and both live in this frame, so the function must not return before done is true.
    CoreSalesFacts facts()
    {
        CoreSalesFacts result;
        bool done = false;
        auto run = [](FinancialFactsService &service, CoreSalesFacts &out, bool &d) -> QCoro::Task<void> {
            out = co_await service.coreSalesFacts(ReportYearFixture::kShop, ReportYearFixture::yearAgo().toDateTime(),
                                                  ReportYearFixture::now().toDateTime());
            // Set last, after the result has been assigned, because the loop below returns the
            // result as soon as it sees this.
            d = true;
        };
        // The lambda captures nothing and gets all it needs as parameters, so the suspended
        // coroutine does not depend on captures kept in the lambda object.
        startDetached(run(*service, result, done), u"bench facts"_s);
        while (!done)
            QCoreApplication::processEvents();
        return result;
    }

    // The same records read from their boxes into records, with nothing kept between reads.
    qsizetype plainDecode()
    {
        // The sum gives each decoded record a visible use, so the decoding cannot be dropped as
        // dead work. Sales, returns and orders add their number of lines, and a consumed row adds
        // 1 when its quantity is above zero: a sale of three lines adds 3.
        qsizetype read = 0;
        for (const QString &name : {u"sales"_s, u"returns"_s, u"online_orders"_s, u"consumed_cost_layers"_s}) {
            const std::shared_ptr<Box> box = till->local->box(name);
            for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it) {
                const QVariantMap map = it.value().toMap();
                // The id is what follows the last underscore, so order_s_7 gives 7. A key without
                // an underscore gives -1 + 1 = 0 and is taken whole.
                const QString id = it.key().mid(it.key().lastIndexOf(u'_') + 1);
                if (name == u"sales"_s)
                    read += Sale::fromMap(map).items.size();
                else if (name == u"returns"_s)
                    read += ReturnTransaction::fromMap(map).returnedItems.size();
                else if (name == u"online_orders"_s)
                    read += OnlineOrder::fromMap(map, id).items.size();
                else
                    read += ConsumedCostLayer::fromMap(map, id).quantityConsumed > 0;
            }
        }
        return read;
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the seeding is not
// measured.
World &world()
{
    static World w;
    return w;
}

// The figures live outside the benchmarks so that main can print them together after the run. This
// is the one with a target; the other two are there for comparison.
bench::Figure g_warm("sales_facts_bench", "coreSalesFacts over 365 days, the boxes as after the first report", 1000, "ms");
bench::Figure g_decode("sales_facts_bench", "a plain decode of the same records", bench::kNoTarget, "ms");
bench::Figure g_cold("sales_facts_bench", "coreSalesFacts over 365 days right after a start", bench::kNoTarget, "ms");

// Guards against a fast but incomplete answer. With 200,000 sales in the fixture, fewer than
// 198,000 counted is an error, and so are no delivered orders, no refunds used or a cost of goods
// that is practically zero.
void checked(benchmark::State &state, const CoreSalesFacts &f)
{
    if (f.posSaleCount < ReportYearFixture::kSales * 0.99 || f.deliveredOnlineOrderCount == 0 || f.refundsUsed <= 0
        || std::abs(f.posCogs) < 1)
        state.SkipWithError("the facts missed records of the year");
}

// Each iteration closes the boxes with the timing paused, so the decoding falls inside the
// measured call whatever ran before.
void BM_FactsAfterAStart(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const CoreSalesFacts f = w.facts();
        g_cold.add(timer.nsecsElapsed() / 1e6);
        // The check follows the reading of the timer, so it is not part of the reported figure.
        checked(state, f);
    }
}
BENCHMARK(BM_FactsAfterAStart)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The untimed call before the loop decodes the boxes and fills whatever the service keeps, so even
// the first measured call finds them as after an earlier report. Without it the first run would
// carry the decoding if this benchmark were run alone.
void BM_FactsAsHeld(benchmark::State &state)
{
    World &w = world();
    (void)w.facts();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const CoreSalesFacts f = w.facts();
        g_warm.add(timer.nsecsElapsed() / 1e6);
        checked(state, f);
    }
}
BENCHMARK(BM_FactsAsHeld)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The boxes are closed before each run here too; otherwise later runs would read entries already
// decoded and the comparison with the cold facts would not hold.
void BM_PlainDecode(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(w.plainDecode());
        g_decode.add(timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

// The application object comes first because facts() turns its event loop. The figures are printed
// after the benchmarks have finished, below the library's own table.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe sales facts of a year\n");
    g_warm.report();
    g_decode.report();
    g_cold.report();
    return 0;
}
