// The discount analysis and the returns analysis over a busy shop's year (bench/report_year_fixture:
// 200,000 three-line sales, 30 % with a cart discount, a tenth with a dollar line; 5,000 returns;
// 3,000 online orders; 10,000 products) in the local store, offline. Timed: each report's load of
// the 365 days (the discount attribution over every line; the returned lines' shares of their
// refunds), target 1 s each; beside them, in the same run, a plain decode of the same records.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/discount_analysis_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/returns_analysis_controller.h"
#include "features/returns/data/return_repository.h"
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

// Wraps the local product read as the task the controllers' sources expect. The shop is taken by
// value so the coroutine frame owns its copy, while the storage service is only pointed to and
// must stay alive until the task ends.
QCoro::Task<QList<Product>> productsOf(LocalStorageService *local, QString shop)
{
    co_return ProductLocalRecords(*local).getAllProducts(shop);
}

// Adds the two report controllers to the shared year fixture. Both read through the same facts
// service, and as members of the derived type they are destroyed before the till and clock they
// depend on.
struct World : bench::ReportYearTill {
    std::unique_ptr<DiscountAnalysisController> discounts;
    std::unique_ptr<ReturnsAnalysisController> returnsReport;

    World()
    {
        LocalStorageService *local = till->local.get();
        // The clock is a member and not a heap object, so the shared pointer gets a deleter that
        // does nothing; the default one would delete it when the last controller lets go.
        const std::shared_ptr<const Clock> clockRef(&clock, [](const Clock *) {});
        discounts = std::make_unique<DiscountAnalysisController>(
            ReportYearFixture::kShop,
            DiscountAnalysisController::Sources{facts, [local](QString shop) { return productsOf(local, shop); }, clockRef});
        returnsReport = std::make_unique<ReturnsAnalysisController>(
            ReportYearFixture::kShop,
            ReturnsAnalysisController::Sources{facts, [local](QString shop) { return productsOf(local, shop); }, clockRef});
        // Each controller loads once before anything is measured, so the timed loads below are not
        // the first ones it makes.
        wait(discounts->loadThisMonth());
        wait(returnsReport->loadThisMonth());
    }

    // The baseline for both reports. The callback builds a product from the map and returns 1 if
    // it has a name, otherwise 0, so the outcome depends on the decoded data.
    qsizetype plainDecode()
    {
        return ReportYearTill::plainDecode({u"sales"_s, u"returns"_s, u"online_orders"_s, u"products"_s},
                                           [](const QString &, const QVariantMap &map, const QString &id) -> qsizetype {
                                               return Product::fromMap(map, id).name.size() > 0;
                                           });
    }
};

// Built on the first call, after main has made the application object, and shared by the three
// benchmarks; seeding the year falls outside their loops.
World &world()
{
    static World w;
    return w;
}

// The figures live outside the benchmark functions because main prints them together once all have
// run.
bench::Figure g_discounts("discount_analysis_bench", "the discount analysis over 365 days", 1000, "ms");
bench::Figure g_returns("discount_analysis_bench", "the returns analysis over 365 days", 1000, "ms");
bench::Figure g_decode("discount_analysis_bench", "a plain decode of the same records", bench::kNoTarget, "ms");

void BM_Discounts(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Both ends count, so going back 364 days covers 365: with 31 December as the last day of
        // a common year, the range starts on 1 January.
        World::wait(w.discounts->loadDays(World::last().addDays(-364), World::last()));
        g_discounts.add(timer.nsecsElapsed() / 1e6);
        const auto &report = w.discounts->state().report;
        // Guards against a fast but empty report. About 30 % of 200,000 sales carry a cart
        // discount, some 60,000, so the floor of 50,000 leaves room. The timer has been read
        // already, so the check costs the figure nothing.
        if (!report || report->summary.discountedSalesCount < ReportYearFixture::kSales / 4 || report->topProducts.isEmpty())
            state.SkipWithError("the discount analysis missed the year's discounts");
    }
}
BENCHMARK(BM_Discounts)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_Returns(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        World::wait(w.returnsReport->loadDays(World::last().addDays(-364), World::last()));
        g_returns.add(timer.nsecsElapsed() / 1e6);
        const auto &report = w.returnsReport->state().report;
        // The floor is 4,500 of the 5,000 returns, and a load that left no report fails as well.
        if (!report || report->summary.returnsCount < ReportYearFixture::kReturns * 0.9)
            state.SkipWithError("the returns analysis missed the year's returns");
    }
}
BENCHMARK(BM_Returns)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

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
    std::printf("\nThe discount and returns analyses of a year\n");
    // Reported after Shutdown, so these lines follow the library's own table.
    g_discounts.report();
    g_returns.report();
    g_decode.report();
    return 0;
}
