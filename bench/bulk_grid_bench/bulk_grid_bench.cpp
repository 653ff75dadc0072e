// The bulk adjustment screen with 500 rows, local, in one run:
// - the preview dialog opens within 200 ms of its call ("preview_ms");
// - a run from the "تنفيذ" button to its outcome within 1.3x of the same batch handed to the
//   controller alone in the same run ("ratio"); the grid is built before either is timed.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/inventory/application/inventory_controller.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"
#include "features/products/application/base_products.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kRows = 500;
// The figures outlive the benchmark function: each iteration adds one sample to each of them, and
// main reports them after the runs. The last two carry no target and show the two times that the
// ratio is made of.
bench::Figure g_preview("bulk_grid_bench", "the preview dialog of 500 rows opened", 200, "ms");
bench::Figure g_ratio("bulk_grid_bench", "a 500-row run from the button to its outcome, against the controller alone", 1.3, "x");
bench::Figure g_screenRun("bulk_grid_bench", "the run from the button", bench::kNoTarget, "ms");
bench::Figure g_alone("bulk_grid_bench", "the same batch handed to the controller alone", bench::kNoTarget, "ms");

// The order of the members matters. They are destroyed from the last to the first, so the
// controller and the repositories go before the till whose database, storage and sync they were
// built from, and the till goes before its clock and directories.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<SupplierRepository> suppliers;
    std::unique_ptr<InventoryController> controller;
    QList<Product> products;
    QMap<QString, QVariant> freshProducts;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        auto layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                            *till->ids, consumed, environment);
        inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, environment);
        suppliers = std::make_shared<SupplierRepository>(till->database, *till->local, *till->sync, *till->ids, environment);
        // The shop and the employee are given as callables that return fixed values, so no sign-in
        // or shop lookup enters the timed run.
        controller = std::make_unique<InventoryController>(InventoryController::Services{
            inventory, suppliers, [] { return std::optional<QString>(kShop); },
            [] { return std::optional<QString>(u"emp1"_s); }});
        // Builds p0 to p499, each with 50 in stock and a cost of 1000. The list feeds the screen's
        // product picker, while the map holds the same products as stored records for reset().
        for (int i = 0; i < kRows; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            p.stock = 50;
            p.costPriceInPrimaryCurrency = 1000;
            p.pricesIqd = {{u"cost"_s, 1000}};
            products.append(p);
            // The storage key joins the shop and the product id with an underscore, so p7 lies
            // under the shop's id followed by _p7.
            freshProducts.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        reset();
    }
    // Puts the store back to its starting state: the 500 products overwrite whatever a run left
    // under their keys, and the movements, cost layers and queue are emptied. Both timed runs and
    // the next iteration need this, or the later one would start from changed stock and fuller
    // boxes.
    void reset()
    {
        till->local->box(u"products"_s)->putAll(freshProducts);
        till->local->box(InventoryRepository::kMovementsBox)->clear();
        till->local->box(u"cost_layers"_s)->clear();
        till->queueBox->clear();
    }
    // Builds a shown screen with 500 filled rows. Its execute service captures this World and
    // calls the same controller that is later timed alone, so the ratio compares two ways into the
    // same code. The screen must be destroyed before the World.
    std::unique_ptr<InventoryBulkAdjustScreenV3> screen()
    {
        BulkAdjustServices s;
        s.products = BaseProducts::fixed(products);
        s.shopId = [] { return std::optional<QString>(kShop); };
        s.exchangeRate = [] { return std::optional<double>(1500); };
        s.execute = [this](QList<BulkInventoryAdjustment> rows, QList<SupplierAdjustment> entries) {
            return controller->executeBulkAdjustmentBatch(std::move(rows), std::move(entries));
        };
        auto screen = std::make_unique<InventoryBulkAdjustScreenV3>(std::move(s));
        BulkAdjustPlan &plan = screen->plan();
        // Starting from no rows keeps index i equal to the row just added, which pickProduct and
        // the two assignments below rely on.
        plan.rows.clear();
        for (int i = 0; i < kRows; ++i) {
            plan._addEmptyRow();
            // The rate 1500 is the one the exchangeRate service returns and the one the benchmark
            // passes to batch(), so the screen and the direct call work on equal figures.
            plan.pickProduct(i, products[i], 1500);
            plan.rows[i].quantity = 3;
            plan.rows[i].reasonCode = BulkAdjustReasonCode::correction;
        }
        // The rows were written into the plan directly, so the table is built from them here,
        // before any timer starts.
        screen->_buildDataTable();
        screen->resize(1400, 800);
        screen->show();
        // Lets the events of showing the window run now, so that they do not fall into the
        // preview's time.
        QCoreApplication::processEvents();
        return screen;
    }
};

// Each iteration times the preview, then the run from the button, then the same batch through the
// controller. The figures come from a QElapsedTimer of their own, so pausing the benchmark's state
// affects its own clock and not them.
void BM_PreviewAndRunOfFiveHundredRows(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<InventoryBulkAdjustScreenV3> screen = w.screen();
        // A copy of the batch is taken while the screen still exists, because the screen is gone
        // by the time the controller gets it.
        const BulkAdjustPlan::Batch batch = screen->plan().batch(1500);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        screen->_showPreview();
        QCoreApplication::processEvents();
        // Nanoseconds become milliseconds: 150,000,000 ns is recorded as 150.
        g_preview.add(timer.nsecsElapsed() / 1e6);
        if (!screen->previewDialog())
            state.SkipWithError("no preview");
        screen->previewDialog()->accept();
        QCoreApplication::processEvents();

        bool finished = false;
        // Connected before the click, so an outcome signalled during the click itself is also
        // caught. The flag is captured by reference, and the screen is destroyed in the same
        // iteration, before the flag goes out of scope.
        QObject::connect(screen.get(), &InventoryBulkAdjustScreenV3::executionFinished, [&] { finished = true; });
        // Restarting here keeps the accepting of the preview out of the run's time.
        timer.restart();
        screen->executeButton()->click();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double screenMs = timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        // The screen goes first and the store is reset after it, so the controller alone starts
        // from the same stock and empty boxes as the screen did.
        screen.reset();
        w.reset();
        state.ResumeTiming();
        timer.restart();
        const BulkAdjustBatchOutcome outcome =
            norvale::waitFor(w.controller->executeBulkAdjustmentBatch(batch.adjustments, batch.entries));
        const double aloneMs = timer.nsecsElapsed() / 1e6;
        g_screenRun.add(screenMs);
        g_alone.add(aloneMs);
        // Both times come from the same iteration, so a slow machine weighs on both: 130 ms
        // against 100 ms gives 1.3, exactly the target.
        g_ratio.add(screenMs / aloneMs);
        // A batch with failed rows may have done less work, and its time would make the ratio
        // meaningless.
        if (!outcome.result || outcome.result->successCount != kRows)
            state.SkipWithError("a row failed");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
// With the iteration count fixed, the library does not search for one by repeating the function,
// and each figure gets one sample per iteration.
BENCHMARK(BM_PreviewAndRunOfFiveHundredRows)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Widgets need the application object, so it is created before any benchmark runs.
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_preview.report();
    g_ratio.report();
    g_screenRun.report();
    g_alone.report();
    return 0;
}
