// Taking a sale's stock out of the cost layers, local, in one run: a 100-line sale whose lines
// each take from 3 layers, consumed and committed as one saga (the sale's, as the sale repository
// will run it), within 20 ms, and within 2x of one write group that makes the same puts (the
// layers, the consumed-layer rows and their queue records) directly. "staged_ms" is the part
// before the commit.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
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
constexpr int kLines = 100;
constexpr int kLayersPerLine = 3;
constexpr int kUnitsPerLayer = 3;

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<CostLayerRepository> layers;
    std::shared_ptr<Box> layerBox, rowBox, queueBox;
    QMap<QString, QVariant> freshLayers;
    Sale sale;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth,
                                                                      RepositoryEnvironment{&clock, &till->connectivity});
        layers = std::make_unique<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, RepositoryEnvironment{&clock, &till->connectivity});
        layerBox = till->local->box(u"cost_layers"_s);
        rowBox = till->local->box(u"consumed_cost_layers"_s);
        queueBox = till->queueBox;
        sale.id = u"bench-sale"_s;
        sale.shopId = kShop;
        for (int i = 0; i < kLines; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            p.costPriceInPrimaryCurrency = 1000;
            ProductLocalRecords(*till->local).saveProduct(kShop, p);
            for (int n = 0; n < kLayersPerLine; ++n) {
                CostLayer l;
                l.id = *p.id + u"-l"_s + QString::number(n);
                l.productId = *p.id;
                l.shopId = kShop;
                l.purchaseOrderId = u"po"_s;
                l.costInPrimaryCurrency = 1000 + n;
                l.purchaseCurrency = u"IQD"_s;
                l.initialQuantity = l.remainingQuantity = kUnitsPerLayer;
                l.createdAt = Timestamp::fromMillis(1'700'000'000'000 + n);
                freshLayers.insert(kShop + u'_' + *l.id, l.toMap());
            }
            CartItem line;
            line.productId = *p.id;
            line.quantity = kLayersPerLine * kUnitsPerLayer;
            sale.items.append(line);
        }
        reset();
    }

    // Every layer full again, no rows, an empty queue; then the quiet moment a till has between
    // two sales, when the store moves its log into the database (rounds that follow each other at
    // once would pay for that inside a commit every few rounds, which a till only does when its
    // writes never pause).
    void reset()
    {
        layerBox->putAll(freshLayers);
        rowBox->clear();
        queueBox->clear();
        till->local->store()->checkpoint();
    }
};

void BM_ConsumeAHundredLineSale(benchmark::State &state)
{
    World w;
    bench::Figure saga("stock_consumption_bench", "a 100-line sale taking from 3 layers a line, consumed and committed", 20, "ms");
    bench::Figure ratio("stock_consumption_bench", "the same against one write group of the same puts", 2, "x");
    bench::Figure staged("stock_consumption_bench", "of it the part before the commit", bench::kNoTarget, "ms");
    bench::Figure group("stock_consumption_bench", "the write group", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        {
            SagaScope scope = w.layers->beginSaga(u"sale_bench"_s);
            norvale::waitFor(w.layers->consumeCostLayersForSale(w.sale, kShop, &scope));
            staged.add(timer.nsecsElapsed() / 1e6);
            scope.commit();
        }
        const double sagaMs = timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        // What the saga left, written again by hand: the same puts in one write group.
        const QList<CostLayer> taken = InventoryLocalRecords(*w.till->local).getAllCostLayers(kShop);
        const QList<ConsumedCostLayer> rows = InventoryLocalRecords(*w.till->local).getAllConsumedCostLayers(kShop);
        if (rows.size() != kLines * kLayersPerLine)
            state.SkipWithError("a line did not take from three layers");
        w.reset();
        state.ResumeTiming();
        timer.restart();
        {
            WriteGroup writes(*w.till->local->store());
            for (const CostLayer &l : taken) {
                InventoryLocalRecords(*w.till->local).saveCostLayer(kShop, l);
                w.till->sync->queueTransaction(SyncOperation::update, kShop, u"products/"_s + l.productId + u"/cost_layers"_s,
                                               *l.id, {{u"remainingQuantity"_s, -kUnitsPerLayer}});
            }
            for (const ConsumedCostLayer &row : rows) {
                InventoryLocalRecords(*w.till->local).saveConsumedCostLayer(kShop, row);
                w.till->sync->queueTransaction(SyncOperation::add, kShop, u"consumed_cost_layers"_s, row.id,
                                               row.toFirestore());
            }
            writes.commit();
        }
        const double groupMs = timer.nsecsElapsed() / 1e6;
        saga.add(sagaMs);
        group.add(groupMs);
        ratio.add(sagaMs / groupMs);
    }
    saga.report();
    ratio.report();
    staged.report();
    group.report();
}
BENCHMARK(BM_ConsumeAHundredLineSale)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with.
    norvale::useLargePageHeap(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
