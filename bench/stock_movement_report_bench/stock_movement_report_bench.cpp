// The stock movement report over a year of a busy shop in the local store, offline: 300,000
// movements (a tenth of them of variant products) over 30,000 products. A fetch of a 30-day window,
// start to report, is held to at most 3x reading the same movements and products from the box in
// the same run.

#include "../support/bench_figures.h"
#include "features/products/product_store_machine.h"

#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/reports/application/stock_movement_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kProducts = 30'000;
constexpr int kMovements = 300'000;
constexpr qint64 kYearStart = 1'735'689'600'000;  // 2025-01-01
// One movement each 105 s: 300,000 of them span 31,500,000 s, about 364.6 days.
constexpr qint64 kStep = 105'000;                  // 300,000 steps: a year

// The three figures stand at file scope because the benchmark adds a sample to each in its loop
// and main reports them once the library has shut down.
bench::Figure g_ratio("stock_movement_report_bench", "a 30-day fetch over reading the same records from the box", 3,
                      "x");
bench::Figure g_fetch("stock_movement_report_bench", "a 30-day fetch, start to report", bench::kNoTarget, "ms");
bench::Figure g_read("stock_movement_report_bench", "reading the movements and products from the box",
                     bench::kNoTarget, "ms");

// The records go into the boxes as the maps toFirestore makes, past the repositories' own save
// calls. The repositories are built on references and pointers into till and clock, so they are
// declared after both: members are destroyed in reverse order, and the repositories go first.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    // The clock stands one step past the last movement: number 299,999 is stamped 105 s before it,
    // so a window counted back from now has movements right up to its end.
    FakeClock clock{Timestamp::fromMillis(kYearStart + qint64(kMovements) * kStep)};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<ProductVariantRepository> variants;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        // The order is fixed by the constructors: the consumed layers go into the cost layers, and
        // the cost layers into the inventory.
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, environment);
        inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, environment);
        variants = std::make_shared<ProductVariantRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                              *till->ids, environment);
        QMap<QString, QVariant> products;
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            p.stock = 10;
            // Products p0, p10, p20 up to p29990 have variants, 3,000 in all. The movement loop
            // below counts on this same rule.
            p.hasVariants = i % 10 == 0;
            p.createdAt = Timestamp::fromMillis(kYearStart + qint64(i) * 1000);
            products.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        till->local->box(ProductRepository::kBox)->putAll(products);
        QMap<QString, QVariant> movements;
        // Movements with i a multiple of ten walk round the 3,000 variant products: 30 goes to
        // p30, and 30,010 wraps to p10. For the rest the last bit is set, so the product number is
        // odd and cannot be a multiple of ten: 42 and 43 both go to p43. The | 1 belongs to that
        // second branch only.
        for (int i = 0; i < kMovements; ++i) {
            InventoryMovement m;
            // Padded to six digits, enough for 299,999, so the ids sort in the order of time.
            m.id = u"m"_s + QString::number(i).rightJustified(6, u'0');
            // A tenth of the movements are of the variant products (every tenth product).
            m.productId = u"p"_s + QString::number(i % 10 == 0 ? (i / 10 % (kProducts / 10)) * 10 : (i % kProducts) | 1);
            if (i % 10 == 0)
                m.variantId = u"v"_s + m.productId;
            m.shopId = kShop;
            // The stock before is 40 in each record, so it is 52 after a purchase and 39 after a
            // sale. The figures agree within a movement but do not run on from one to the next.
            m.type = i % 7 == 0 ? InventoryMovementType::purchase : InventoryMovementType::sale;
            m.quantityChange = i % 7 == 0 ? 12 : -1;
            m.stockBefore = 40;
            m.stockAfter = 40 + m.quantityChange;
            m.timestamp = Timestamp::fromMillis(kYearStart + qint64(i) * kStep);
            m.userId = u"emp1"_s;
            m.notes = u"Sale transaction"_s;
            movements.insert(kShop + u'_' + *m.id, m.toFirestore());
        }
        till->local->box(InventoryRepository::kMovementsBox)->putAll(movements);
    }

    // The functions hold a bare repository pointer or this, so the world must outlive a controller
    // built on them.
    StockMovementController::Sources sources()
    {
        StockMovementController::Sources s;
        ProductRepository *products = till->products.get();
        s.products = [products](QString shop) { return products->getProducts(std::move(shop)); };
        s.movements = [this](QString shop) { return inventory->getAllInventoryMovementsShared(std::move(shop)); };
        s.variants = [this](QString productId, QString shop) {
            return variants->getVariantsByProduct(std::move(productId), std::move(shop));
        };
        // The clock is a member of the world, so the deleter does nothing: the last owner to let
        // go must not free it.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }
};

void BM_ThirtyDayFetchAgainstTheBoxRead(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // DoNotOptimize keeps the unused results from being dropped by the compiler. Each list is
        // freed at the end of its own statement, so freeing it counts in the read's time.
        benchmark::DoNotOptimize(InventoryLocalRecords(*w.till->local).getAllInventoryMovements(kShop));
        benchmark::DoNotOptimize(w.till->products->localProducts(kShop));
        const double readMs = timer.nsecsElapsed() / 1e6;

        // Restarted before the controller is built, so its construction is part of the fetch.
        timer.restart();
        StockMovementController controller(w.sources(), kShop);
        bool done = false;
        // Connected before the fetch is started, so a change sent from within updateFilter is not
        // lost. A state that is not loading but has neither report nor error does not end the
        // wait, while an error does, and the check below then rejects the run.
        QObject::connect(&controller, &StockMovementController::stateChanged, &controller, [&] {
            done = !controller.state().isLoading && (controller.state().report || controller.state().errorMessage);
        });
        controller.updateFilter({});
        while (!done)
            QCoreApplication::processEvents();
        const double fetchMs = timer.nsecsElapsed() / 1e6;
        // Thirty days of one movement per 105 s are about 24,685, so a whole window clears 20,000
        // with room to spare.
        if (!controller.state().report || controller.state().report->totalMovements < 20'000)
            state.SkipWithError("the window's movements went missing");
        g_read.add(readMs);
        g_fetch.add(fetchMs);
        // Divided run by run, so both halves come from the same moment: a fetch of 120 ms over a
        // read of 50 ms gives 2.4, within the target of 3.
        g_ratio.add(fetchMs / readMs);
    }
}
BENCHMARK(BM_ThirtyDayFetchAgainstTheBoxRead)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // The application object comes first because the benchmark spins its event loop. There are no
    // widgets, so the core one is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_ratio.report();
    g_fetch.report();
    g_read.report();
    return 0;
}
