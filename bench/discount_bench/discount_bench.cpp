// The discounts overview's two computations over a busy shop's year as the sales list hands it
// over: 200,000 three-line sales spread over 365 days, one in five with a line discount, one in ten
// with a cart discount, one line in twenty in dollars. Timed: the dashboard's discount figures of
// the Iraq day, and today's discounted-sales list (filtered, newest first). Target: each at most 1 s.

#include "../support/bench_figures.h"

#include "features/dashboard/application/dashboard_controller.h"
#include "features/discounts/application/sale_discount_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

constexpr int kSales = 200'000;
constexpr qint64 kDayMs = 86'400'000;
// A fixed moment, so each run builds the same sales and asks about the same day. It must stand
// above kYearAgo, which is computed from it.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL);
const Timestamp kYearAgo = kNow.addMillis(-365 * kDayMs);

// Sets the value and the labels only; the kind of discount stays at the type's default.
Discount percent(double value)
{
    Discount d;
    d.id = u"disc"_s;
    d.label = u"خصم"_s;
    d.value = value;
    d.shopId = u"shop1"_s;
    return d;
}

CartItem lineOf(int sale, int n)
{
    CartItem line;
    line.productId = u"p%1"_s.arg((sale * 3 + n) % 5000, 5, 10, QChar(u'0'));
    line.name = u"منتج رقم %1"_s.arg(n);
    line.quantity = 1 + n;
    line.pricesIqd = {{u"retail"_s, 2500.0}};
    line.pricesUsd = {{u"retail"_s, 1.75}};
    line.selectedCurrency = (sale + n) % 20 == 0 ? u"USD"_s : u"IQD"_s;
    if (sale % 5 == 0 && n == 0)
        line.appliedDiscount = percent(10);
    return line;
}

QList<Sale> year()
{
    QList<Sale> sales;
    sales.reserve(kSales);
    for (int i = 0; i < kSales; ++i) {
        Sale sale;
        sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
        sale.shopId = u"shop1"_s;
        sale.employeeId = u"seller"_s;
        sale.items = {lineOf(i, 0), lineOf(i, 1), lineOf(i, 2)};
        // The step is 31,536,000,000 / 200,000 = 157,680 ms, about 548 sales in 24 hours. The last
        // sale lies one step before kNow, so none is in the future.
        sale.createdAt = kYearAgo.addMillis(static_cast<qint64>(i) * (365 * kDayMs / kSales));
        // Three dinar lines of 1, 2 and 3 pieces at 2,500 make 15,000. The total stays the same
        // for sales with a dollar line or a discount.
        sale.totalInPrimaryCurrency = 15'000;
        // Each multiple of 10 is also a multiple of 5, so these sales carry a line discount too,
        // and one sale in five has a discount of either kind.
        if (i % 10 == 0)
            sale.cartLevelDiscountInPrimaryCurrency = 500;
        sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1450.0}};
        sales.append(sale);
    }
    // The list's order: newest first.
    std::reverse(sales.begin(), sales.end());
    return sales;
}

// Generated once on first use; both benchmarks read the same list and fetch it before their loops.
const QList<Sale> &sales()
{
    static const QList<Sale> s = year();
    return s;
}

bench::Figure g_metrics("discount_bench", "the day's discount figures over a year of 200,000 sales", 1000, "ms");
bench::Figure g_list("discount_bench", "the day's discounted-sales list over a year of 200,000 sales", 1000, "ms");

void BM_DiscountFiguresOfTheDay(benchmark::State &state)
{
    const QList<Sale> &all = sales();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DashboardMetrics m = DashboardMetrics::compute(all, {}, kNow, 1500);
        g_metrics.add(timer.nsecsElapsed() / 1e6);
        // A result of zero would mean that the day matched no sales and the time measured nothing
        // useful.
        if (m.totalDiscountsGiven <= 0 || m.totalSales <= 0)
            state.SkipWithError("the day's figures came out empty");
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_DiscountFiguresOfTheDay)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_TodaysDiscountedSales(benchmark::State &state)
{
    const QList<Sale> &all = sales();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<Sale> today = salesWithDiscountsOn(all, kNow, 1500);
        g_list.add(timer.nsecsElapsed() / 1e6);
        if (today.isEmpty())
            state.SkipWithError("no discounted sale today");
        // The size of the list goes into the output, so a change in what is selected shows beside
        // the time.
        state.counters["listed"] = static_cast<double>(today.size());
    }
}
BENCHMARK(BM_TodaysDiscountedSales)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_metrics.report();
    g_list.report();
    return 0;
}
