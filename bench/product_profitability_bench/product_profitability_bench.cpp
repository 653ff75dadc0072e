// The product profitability report over a busy shop's year (bench/report_year_fixture: 200,000
// three-line sales, 30 % with a cart discount, a tenth with a dollar line; 5,000 returns; 3,000
// online orders, 2,400 of them delivered; 10,000 products) in the local store, offline. Timed:
// the screen's load of the 365 days, from the chip to its first cards (the period read through
// loadSalesPeriod, every line's share by product, the ranking, the totals), target 1 s; apart,
// the split by product of an already read period; beside them, in the same run, a plain decode of
// the same records.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/product_sales_figures.h"
#include "features/reports/presentation/product_profitability/product_profitability_screen.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/report_year_till.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::bench::ReportYearFixture;

// Drives the profitability screen and its calculation over a year of stored sales, and times them
// in three benchmarks that share one lazily built World. Its constructor fills that World
// completely: it shows the screen, waits out the first load and reads the year once more for the
// split benchmark, so none of this setup falls inside a timer. Each benchmark adds its samples to
// a namespace-level figure, and main prints the figures after the World is gone.
class FixedShop : public CurrentShopSource {
public:
    ShopState shopState() const override
    {
        return ShopState::of(ShopAccess{ReportYearFixture::kShop, ReportYearFixture::kShop, {}, u"IQD"_s});
    }
};

// The screen holds pointers to the shop and the base's clock. Members are destroyed in reverse
// order and before the base, so the screen goes before both; keep it declared after the shop.
struct World : bench::ReportYearTill {
    FixedShop shop;
    std::unique_ptr<ProductProfitabilityScreen> screen;
    SalesPeriodData year;

    World()
    {

        ProductProfitabilityScreen::Services services;
        services.shop = &shop;
        // The empty deleter makes this a non-owning handle: the clock belongs to the base, and a
        // normal deleter would free it a second time.
        services.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        // The callbacks capture this shared pointer by value, so the service lives as long as the
        // screen keeps them.
        const std::shared_ptr<const FinancialFactsService> f = facts;
        services.period = [f](QString id, QDateTime start, QDateTime end) {
            return f->loadSalesPeriod(std::move(id), std::move(start), std::move(end));
        };
        services.currentRate = [f] { return f->currentRate(); };
        screen = std::make_unique<ProductProfitabilityScreen>(services);
        screen->resize(900, 800);
        screen->show();
        waitUntilLoaded();
        year = waitFor(facts->loadSalesPeriod(ReportYearFixture::kShop, ShopDateUtils::startOfDayIraq(first()),
                                              ShopDateUtils::endOfDayIraq(last())));
    }

    // Both ends count, so 364 days back gives 365 days: a last day of 31 December 2023 gives 1
    // January 2023.
    static QDate first() { return last().addDays(-364); }

    void waitUntilLoaded()
    {
        // Events are processed once before the body is first checked, so a load that starts from
        // the event loop isn't taken for a finished one.
        do
            QCoreApplication::processEvents();
        while (screen->body() == ProductProfitabilityScreen::Body::loading);
    }

    template <typename T>
    static T waitFor(QCoro::Task<T> task)
    {
        // The detached coroutine writes here by reference, which holds because the function
        // returns only once the value is set.
        std::optional<T> out;
        auto run = [](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> { o = co_await std::move(t); };
        startDetached(run(std::move(task), out), u"bench read"_s);
        while (!out)
            QCoreApplication::processEvents();
        return std::move(*out);
    }

    // The base call is qualified because this method hides the base's name; unqualified, it would
    // find only the version without arguments.
    qsizetype plainDecode() { return ReportYearTill::plainDecode({u"sales"_s, u"returns"_s, u"online_orders"_s}); }
};

// Built on first use, because the screen is a widget and needs the application object that main
// creates.
std::unique_ptr<World> g_world;

World &world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

bench::Figure g_screen("product_profitability_bench", "the product profitability of 365 days, chip to cards", 1000, "ms");
bench::Figure g_split("product_profitability_bench", "the split by product of a read year", bench::kNoTarget, "ms");
bench::Figure g_decode("product_profitability_bench", "a plain decode of the same records", bench::kNoTarget, "ms");

void BM_Screen(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.screen->pickDays(World::first(), World::last());
        w.waitUntilLoaded();
        g_screen.add(timer.nsecsElapsed() / 1e6);
        // Leaving the loading state doesn't prove success, so the run must also end in the report
        // with at least 1000 products and a full page of cards. The sample is taken first, which
        // keeps these checks out of the time.
        if (w.screen->body() != ProductProfitabilityScreen::Body::report || w.screen->stats().size() < 1000
            || w.screen->cards().size() != ProductProfitabilityScreen::kCardsPerPage)
            state.SkipWithError("the report missed the year's products");
    }
}
// The fixed iteration count makes the number of samples in the figure known, instead of letting
// the library choose it.
BENCHMARK(BM_Screen)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_Split(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ProductSalesFigures figures = ProductSalesFigures::of(w.year, 1500);
        g_split.add(timer.nsecsElapsed() / 1e6);
        // Allows a difference of up to 1 for floating-point summing: 0.4 passes, 2 fails.
        if (std::abs(figures.total().revenue - w.year.facts.netRevenue) > 1)
            state.SkipWithError("the products do not add up to the year's revenue");
    }
}
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PlainDecode(benchmark::State &state)
{
    World &w = world();
    bench::timePlainDecode(state, g_decode, [&w] { return w.plainDecode(); });
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which reads the variable as it is constructed. A
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The screen goes while the application object still stands.
    g_world.reset();
    std::printf("\nThe product profitability of a year\n");
    g_screen.report();
    g_split.report();
    g_decode.report();
    return 0;
}
