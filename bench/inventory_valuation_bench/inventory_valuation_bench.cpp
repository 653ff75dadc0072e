// The inventory valuation over a large shop in the local store, offline: 30,000 products, 90,000
// cost layers and 300,000 stock movements. A generation, from the controller's start to its ready
// state, is held to at most 3x reading the same records from the box in the same run (the three
// local listings, decoded).

#include "../support/bench_figures.h"
#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/inventory_valuation_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
// With these sizes each product gets three cost layers and ten movements, because both are dealt
// out by index modulo kProducts. Keep the two larger counts multiples of kProducts, or some
// products end up with one record more than others.
constexpr int kProducts = 30'000;
constexpr int kLayers = 90'000;
constexpr int kMovements = 300'000;

// The figures live outside the benchmark function so that main can report them after the library
// has shut down.
bench::Figure g_ratio("inventory_valuation_bench", "a generation over reading the same records from the box", 3,
                      "x");
bench::Figure g_generation("inventory_valuation_bench", "a generation, start to ready", bench::kNoTarget, "ms");
bench::Figure g_read("inventory_valuation_bench", "reading the products, layers and movements from the box",
                     bench::kNoTarget, "ms");

// Members are destroyed in reverse order, so the repositories go before the till they refer to,
// and the till before the clock and the two directories it was built on.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        // The till goes offline before any repository is made, so neither the seeding nor the
        // timed reads see a connected shop.
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, environment);
        inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, environment);
        QMap<QString, QVariant> products;
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            // Stock runs from 6 to 10 and isn't tied to the layers. Product 3 has a stock of 6 + 3
            // = 9, while its three layers hold 4 units each, 12 in all.
            p.stock = 6 + i % 5;
            p.costPriceInPrimaryCurrency = 1000 + i % 7;
            p.categoryId = u"c"_s + QString::number(i % 40);
            p.category = u"فئة "_s + QString::number(i % 40);
            p.createdAt = Timestamp::fromMillis(1'735'689'600'000 + qint64(i) * 1000);
            products.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        till->local->box(ProductRepository::kBox)->putAll(products);
        {
            // The 90,000 saves go into one write group with a single commit after the loop,
            // instead of each save being a write of its own.
            WriteGroup group(*till->local->store());
            InventoryLocalRecords records(*till->local);
            for (int i = 0; i < kLayers; ++i) {
                CostLayer l;
                l.id = u"l"_s + QString::number(i);
                l.productId = u"p"_s + QString::number(i % kProducts);
                l.shopId = kShop;
                l.costInPrimaryCurrency = 900 + i % 13;
                l.initialQuantity = 5;
                // 30,000 divides by 4, so the three layers of one product hold the same quantity:
                // layers 1, 30,001 and 60,001 of product 1 hold 2 units each.
                l.remainingQuantity = 1 + i % 4;
                l.createdAt = Timestamp::fromMillis(1'735'689'600'000 + qint64(i) * 60'000);
                records.saveCostLayer(kShop, l);
            }
            group.commit();
        }
        QMap<QString, QVariant> movements;
        for (int i = 0; i < kMovements; ++i) {
            InventoryMovement m;
            // Padding to six digits makes the map's text order the same as the order in time. It
            // holds up to index 999,999.
            m.id = u"m"_s + QString::number(i).rightJustified(6, u'0');
            m.productId = u"p"_s + QString::number(i % kProducts);
            m.shopId = kShop;
            // 30,000 also divides by 20, so a product's ten movements share one type: p0, p20, p40
            // and so on have ten recounts of +1, the others ten sales of -1.
            m.type = i % 20 == 0 ? InventoryMovementType::recount : InventoryMovementType::sale;
            m.quantityChange = i % 20 == 0 ? 1 : -1;
            m.stockBefore = 10;
            m.stockAfter = 10 + m.quantityChange;
            m.timestamp = Timestamp::fromMillis(1'735'689'600'000 + qint64(i) * 100'000);
            m.userId = u"emp1"_s;
            m.notes = u"Sale transaction"_s;
            movements.insert(kShop + u'_' + *m.id, m.toFirestore());
        }
        till->local->box(InventoryRepository::kMovementsBox)->putAll(movements);
    }

    // The callbacks capture this world and a bare product repository pointer, so the world has to
    // outlive a controller built from them.
    InventoryValuationController::Sources sources()
    {
        InventoryValuationController::Sources s;
        ProductRepository *products = till->products.get();
        s.products = [products](QString shop) { return products->getProducts(std::move(shop)); };
        s.costLayers = [this](QString shop) { return layers->getAllCostLayers(std::move(shop)); };
        s.movements = [this](QString shop) { return inventory->getAllInventoryMovementsShared(std::move(shop)); };
        // The clock is a member of the world, so the shared pointer gets a deleter that does
        // nothing; the default one would delete a member.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }
};

// Built at the first call, which comes from inside the benchmark and before its loop, so the
// seeding isn't timed and the application object already exists.
World &world()
{
    static World w;
    return w;
}

void BM_GenerationAgainstTheBoxRead(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The three listings are timed as one sum. Each result is a temporary, so freeing it
        // counts as part of the read.
        benchmark::DoNotOptimize(w.till->products->localProducts(kShop));
        benchmark::DoNotOptimize(InventoryLocalRecords(*w.till->local).getAllCostLayers(kShop));
        benchmark::DoNotOptimize(InventoryLocalRecords(*w.till->local).getAllInventoryMovements(kShop));
        const double readMs = timer.nsecsElapsed() / 1e6;

        // The restart comes before the constructor because constructing the controller is what
        // starts the generation; no separate call follows.
        timer.restart();
        InventoryValuationController controller(w.sources(), kShop);
        // Both conditions matter: the report is dereferenced right after the loop, so an end of
        // loading alone isn't enough.
        while (controller.state().isLoading || !controller.state().report)
            QCoreApplication::processEvents();
        const double generationMs = timer.nsecsElapsed() / 1e6;
        if (controller.state().report->productCount != kProducts)
            state.SkipWithError("products went missing");
        g_read.add(readMs);
        g_generation.add(generationMs);
        // The ratio is taken per run, against the read just made on the same machine: a read of
        // 400 ms and a generation of 1,000 ms give 2.5, within the 3 allowed.
        g_ratio.add(generationMs / readMs);
    }
}
BENCHMARK(BM_GenerationAgainstTheBoxRead)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the benchmarks run, as the wait for the report
    // pumps its events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_ratio.report();
    g_generation.report();
    g_read.report();
    return 0;
}
