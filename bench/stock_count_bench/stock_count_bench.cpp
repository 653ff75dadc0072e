// The stock count controller on large counts, local, in one run:
// - one updateItemCount, with the summary it recomputes, on an open count of 300,000 lines, within
//   16 ms (one frame);
// - filteredItems for a search over those lines, within 50 ms;
// - the completion of a count with 1,000 differences, offline (every recount movement, adjustment,
//   stock log and the count's progress, in as many sagas as the cloud's commit limit asks for),
//   within 1 s.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kLargeCount = 300'000;
// The products of the completion are p0 to p999, and its final check names p999, so the two change
// together.
constexpr int kDifferences = 1'000;

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    // One lock is given to both the cost layers and the counts; with a lock each, neither would
    // hold the other back. The initializer runs before the constructor's body, so it is ready when
    // the layers are built.
    std::shared_ptr<KeyedLock> lock = std::make_shared<KeyedLock>();
    std::shared_ptr<InventoryCountRepository> counts;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, environment, lock);
        inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, environment);
        counts = std::make_shared<InventoryCountRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                            inventory, lock, *till->ids, environment);
    }

    // Each call gives a new controller over the same repositories. The caller owns it and must
    // drop it before this World, whose clock it points to.
    std::unique_ptr<InventoryCountController> controller()
    {
        return std::make_unique<InventoryCountController>(InventoryCountController::Services{counts, &clock});
    }
};

// Builds an open count in which no line has been counted yet: each product has 50 in the system at
// a unit cost of 1,000. Ids run from p0, and the benchmarks rebuild them from the index.
InventoryCountSession countOf(int lines)
{
    InventoryCountSession s;
    s.id = u"bench-count"_s;
    s.shopId = kShop;
    s.name = u"جرد نهاية السنة"_s;
    s.startedAt = Timestamp::fromMillis(1'765'000'000'000);
    s.items.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        InventoryCountItem line;
        line.productId = u"p"_s + QString::number(i);
        line.productName = u"صنف "_s + QString::number(i);
        line.barcode = u"20"_s + QString::number(1'000'000 + i);
        line.sku = u"SKU-"_s + QString::number(i);
        line.systemStock = 50;
        line.unitCost = 1000;
        s.items.append(line);
    }
    // The summary is derived from the lines, so it comes after the loop and has to be made again
    // whenever the lines change.
    s.summary = InventoryCountSummary::of(s.items);
    // Kept here with entries not sent: the count opens from this machine's copy, offline.
    s.hasUnsentEntries = true;
    return s;
}

// The large count opened once for both measures.
struct LargeCount {
    World world;
    std::unique_ptr<InventoryCountController> controller;

    LargeCount()
    {
        // The count is saved before the controller exists, then loaded by the id that countOf()
        // gave it.
        InventoryLocalRecords(*world.till->local).saveInventoryCount(countOf(kLargeCount));
        controller = world.controller();
        norvale::waitFor(controller->loadSession(kShop, u"bench-count"_s));
    }
};

LargeCount &largeCount()
{
    // Left to the process's end: its controller would queue 300,000 lines after the application.
    static LargeCount *count = new LargeCount;
    return *count;
}

void BM_UpdateItemCountOn300000Lines(benchmark::State &state)
{
    LargeCount &large = largeCount();
    // Checked before the loop because the code after it reads activeSession without asking again.
    // The return is needed, as SkipWithError does not leave the function.
    if (!large.controller->state().activeSession || large.controller->state().activeSession->items.size() != kLargeCount) {
        state.SkipWithError("the count did not open");
        return;
    }
    int i = 0;
    bench::Figure figure("stock_count_bench", "one entry, with its summary, on a count of 300,000 lines", 16, "ms");
    for (auto _ : state) {
        // 7,919 shares no factor with 300,000, so the 200 rounds touch 200 different lines,
        // scattered over the count: 0, 7,919, 15,838, and in round 38 the index wraps from 300,922
        // to 922.
        const QString productId = u"p"_s + QString::number((i * 7919) % kLargeCount);
        QElapsedTimer timer;
        timer.start();
        // Entries run from 40 to 59 around the system's 50, so shortages, surpluses and, when i %
        // 20 is 10, an exact match all occur.
        large.controller->updateItemCount(productId, std::nullopt, 40 + (i % 20));
        figure.add(timer.nsecsElapsed() / 1e6);
        ++i;
    }
    figure.report();
    if (large.controller->state().activeSession->summary->countedProducts == 0)
        state.SkipWithError("no entry was taken");
}
BENCHMARK(BM_UpdateItemCountOn300000Lines)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SearchOver300000Lines(benchmark::State &state)
{
    LargeCount &large = largeCount();
    const QStringList queries{u"صنف 12345"_s, u"sku-29999"_s, u"2001299"_s};
    int i = 0;
    qsizetype found = 0;
    bench::Figure figure("stock_count_bench", "a search over those lines", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The query changes each round, so no round can answer with the previous round's result.
        // Setting it is timed together with the filtering.
        large.controller->setSearchQuery(queries[i % queries.size()]);
        found += large.controller->filteredItems().size();
        figure.add(timer.nsecsElapsed() / 1e6);
        ++i;
    }
    if (found == 0)
        state.SkipWithError("the search found nothing");
    figure.report();
}
BENCHMARK(BM_SearchOver300000Lines)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_CompleteAThousandDifferencesOffline(benchmark::State &state)
{
    // A World of its own, since every round resets the products, the movements and the queue.
    World w;
    QMap<QString, QVariant> freshProducts;
    for (int i = 0; i < kDifferences; ++i) {
        Product p;
        p.id = u"p"_s + QString::number(i);
        p.name = u"صنف "_s + QString::number(i);
        p.shopId = kShop;
        p.stock = 50;
        p.costPriceInPrimaryCurrency = 1000;
        freshProducts.insert(kShop + u'_' + *p.id, p.toFirestore());
    }
    InventoryCountSession counted = countOf(kDifferences);
    // 47 counted against 50 in the system is a difference of -3, worth -3 * 1,000 = -3,000. These
    // figures go in as given, so they must agree with the stock and cost set above.
    for (qsizetype i = 0; i < counted.items.size(); ++i)
        counted.items[i] = counted.items[i].copyWith(47, -3, -3000, w.clock.now());
    counted.summary = InventoryCountSummary::of(counted.items);
    counted.hasUnsentEntries = false;

    bench::Figure figure("stock_count_bench", "the completion of a count with 1,000 differences, offline", 1000, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        // Completion changes the stock and the count, so each round first puts the stock back to
        // 50, empties the movements and the queue, and saves the count as still open. Otherwise
        // the second round would find its work done.
        w.till->local->box(u"products"_s)->putAll(freshProducts);
        w.till->local->box(InventoryRepository::kMovementsBox)->clear();
        w.till->queueBox->clear();
        InventoryLocalRecords(*w.till->local).saveInventoryCount(counted);
        // A new controller loads the count just saved, so no state is carried over from the round
        // before.
        auto controller = w.controller();
        norvale::waitFor(controller->loadSession(kShop, counted.id));
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        const bool done = norvale::waitFor(controller->completeAndApplyAdjustments(kShop));
        figure.add(timer.nsecsElapsed() / 1e6);

        state.PauseTiming();
        // The product is read only if the completion reported success. The last of the thousand
        // must have gone from 50 to the counted 47.
        if (!done || ProductLocalRecords(*w.till->local).getProduct(kShop, u"p999"_s)->stock != 47)
            state.SkipWithError("the completion did not apply every difference");
        // Destroyed while the timing is paused, so the benchmark's own time leaves the teardown
        // out.
        controller.reset();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_CompleteAThousandDifferencesOffline)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
