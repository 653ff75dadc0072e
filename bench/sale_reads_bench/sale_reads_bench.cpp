// Sale reads over a busy shop's local store: 200,000 three-line sales spread over a year, on a
// till whose sales box the live list has filled (so the reads answer from the box), offline.
// Timed: getSalesForDateRange over the whole year, from the store as it stands after a start (the
// box opened again, nothing decoded yet) and with the box's entries already decoded; and one
// day's range beside it. Target: the year at most 1 s.
//
// "After a start" is a start's state as far as one process can make it: a new repository over the
// box opened again, on the application's heap, with what the earlier rounds freed (the written
// box's mirror, the last round's records) handed back to the system first. Otherwise the first
// large allocation of the read pays for merging millions of freed chunks, and a round pays for
// freeing the round before it: neither happens after a real start.
//
// The shop's discount figures and today's discounted sales over the same year belong here too, on
// the same store: add their benchmark functions below the marked place and their lines to the
// summary in main().

#include "features/products/product_store_machine.h"

#include "core/base/async.h"
#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_entry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kSales = 200'000;
constexpr qint64 kDayMs = 86'400'000;
// "Now": the end of the year the sales are spread over.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL);
const Timestamp kYearAgo = kNow.addMillis(-365 * kDayMs);

Timestamp spread(int i)
{
    return kYearAgo.addMillis(static_cast<qint64>(i) * (365 * kDayMs / kSales));
}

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

Sale saleOf(int i)
{
    Sale sale;
    sale.id = u"s%1"_s.arg(i, 6, 10, QChar(u'0'));
    sale.shopId = kShop;
    sale.employeeId = u"seller-"_s + QString::number(i % 10);
    sale.items = {lineOf(i, 0), lineOf(i, 1), lineOf(i, 2)};
    sale.createdAt = spread(i);
    sale.paymentMethods = {PaymentEntry::cash(15'000).toMap()};
    sale.finalTotalAmount = 15'000;
    sale.totalInPrimaryCurrency = 15'000;
    sale.paidInPrimaryCurrency = 15'000;
    sale.costInPrimaryCurrency = 10'800;
    return sale;
}

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{kNow};
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<SalesRepository> sales;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        sales = newRepository();
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        QMap<QString, QVariant> batch;
        for (int i = 0; i < kSales; ++i) {
            const Sale sale = saleOf(i);
            batch.insert(kShop + u"_"_s + *sale.id, sale.toMap());
            if (batch.size() >= 20'000 || i == kSales - 1) {
                box->putAll(batch);
                batch.clear();
            }
        }
        sales->markSalesBoxWhole(kShop);
    }

    std::unique_ptr<SalesRepository> newRepository()
    {
        return std::make_unique<SalesRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                 RepositoryEnvironment{&clock, &till->connectivity});
    }

    // As after a start: the sales box closed, so the read opens it again, and a repository that has
    // read nothing yet; the memory freed on the way goes back to the system.
    void reopen()
    {
        sales.reset();
        till->local->store()->closeBox(u"sales"_s);
        sales = newRepository();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    QList<Sale> range(const Timestamp &from, const Timestamp &to)
    {
        return norvale::waitFor(sales->getSalesForDateRange(kShop, from.toDateTime(), to.toDateTime()));
    }
    QList<Sale> year() { return range(kYearAgo, kNow); }
    // The last whole Iraq day of the year: from its midnight, the end on that same day.
    QList<Sale> oneDay()
    {
        const Timestamp dayStart = kNow.addMillis(-2 * kDayMs);
        return range(dayStart, dayStart.addMillis(kDayMs / 2));
    }
};

World &world()
{
    static World w;
    return w;
}

bench::Figure g_yearCold("sale_reads_bench", "a year of 200,000 local sales right after a start (the box opened inside)",
                         1000, "ms");
bench::Figure g_yearWarm("sale_reads_bench", "the same with the box already decoded", 1000, "ms");
bench::Figure g_day("sale_reads_bench", "one day's range beside them", bench::kNoTarget, "ms");
qsizetype g_daySales = 0;

template<typename Read>
double timed(Read read, qsizetype &count)
{
    QElapsedTimer timer;
    timer.start();
    count = read().size();
    return timer.nsecsElapsed() / 1e6;
}

void BM_YearRangeAfterAStart(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.reopen();
        state.ResumeTiming();
        qsizetype count = 0;
        g_yearCold.add(timed([&] { return w.year(); }, count));
        if (count != kSales)
            state.SkipWithError("the year's range missed sales");
    }
    state.counters["median_ms"] = g_yearCold.median();
}
BENCHMARK(BM_YearRangeAfterAStart)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_YearRangeDecoded(benchmark::State &state)
{
    World &w = world();
    (void)w.year();
    for (auto _ : state) {
        qsizetype count = 0;
        g_yearWarm.add(timed([&] { return w.year(); }, count));
        if (count != kSales)
            state.SkipWithError("the year's range missed sales");
    }
    state.counters["median_ms"] = g_yearWarm.median();
}
BENCHMARK(BM_YearRangeDecoded)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_OneDayRange(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        g_day.add(timed([&] { return w.oneDay(); }, g_daySales));
        if (g_daySales == 0)
            state.SkipWithError("the day's range is empty");
    }
    state.counters["median_ms"] = g_day.median();
}
BENCHMARK(BM_OneDayRange)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the shop's discount figures over the same year: their benchmark functions go here ----

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with.
    norvale::useLargePageHeap(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\ngetSalesForDateRange over a year of %d sales (one day: %lld sales)\n", kSales,
                static_cast<long long>(g_daySales));
    g_yearCold.report();
    g_yearWarm.report();
    g_day.report();
    return 0;
}
