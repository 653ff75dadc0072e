// Recording stock movements and reading them back, local, in one run:
// - the 100 sale movements of a 100-line sale inside one saga, committed, within 20 ms, the sale
//   taking its 100 movement ids at once; "staged_ms" is the part before the commit,
//   "write_group_ms" one write group that makes the same puts (movements, products and their
//   queue records) directly: the commit's own floor; "ids_one_by_one_ms" the same saga with every
//   movement taking its own id (one durable counter write each);
// - getAllInventoryMovements over 200,000 local movements (a busy shop's year), offline, within 1 s,
//   as after a start: each run closes the box and makes a new repository, and its timing holds the
//   box's opening and the first read, which decodes the box into the repository's index, with the
//   movements shared (getAllInventoryMovementsShared); beside it a later read of the index, the
//   same read copying every movement out (getAllInventoryMovements) and the local store's own
//   listing of them.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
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
constexpr int kLines = 100;
constexpr int kYearOfMovements = 200'000;

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CostLayerRepository> layers;
    std::unique_ptr<InventoryRepository> inventory;
    QMap<QString, QVariant> freshProducts;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, environment);
        makeInventory();
        for (int i = 0; i < kLines; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            p.stock = 50;
            p.costPriceInPrimaryCurrency = 1000;
            freshProducts.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        reset();
    }

    // A new repository over the store, as the application makes one at a start.
    void makeInventory()
    {
        inventory.reset();
        inventory = std::make_unique<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, RepositoryEnvironment{&clock, &till->connectivity});
    }

    // Every product at its stock again, no movements, an empty queue.
    void reset()
    {
        till->local->box(u"products"_s)->putAll(freshProducts);
        till->local->box(InventoryRepository::kMovementsBox)->clear();
        till->queueBox->clear();
    }
};

InventoryMovementRequest saleLine(int i)
{
    InventoryMovementRequest r;
    r.shopId = kShop;
    r.productId = u"p"_s + QString::number(i);
    r.type = InventoryMovementType::sale;
    r.quantityChange = -2;
    r.notes = u"Sale transaction"_s;
    r.userId = u"emp1"_s;
    r.relatedSaleId = u"bench-sale"_s;
    return r;
}

void BM_MovementsOfAHundredLineSale(benchmark::State &state)
{
    World w;
    bench::Figure sagaFigure("inventory_movement_bench", "the 100 movements of a 100-line sale in one saga", 20, "ms");
    bench::Figure staged("inventory_movement_bench", "of it the part before the commit", bench::kNoTarget, "ms");
    bench::Figure group("inventory_movement_bench", "one write group of the same puts, the commit's floor", bench::kNoTarget, "ms");
    bench::Figure aloneTimer("inventory_movement_bench", "the same saga with every movement taking its own id", bench::kNoTarget, "ms");
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        {
            SagaScope saga = w.inventory->beginSaga(u"sale_bench"_s);
            const QStringList ids = w.till->ids->generateIds(DocumentType::inventoryMovement, kLines);
            for (int i = 0; i < kLines; ++i) {
                InventoryMovementRequest line = saleLine(i);
                line.movementId = ids[i];
                norvale::waitFor(w.inventory->addInventoryMovement(line, &saga));
            }
            staged.add(timer.nsecsElapsed() / 1e6);
            saga.commit();
        }
        sagaFigure.add(timer.nsecsElapsed() / 1e6);
        if (rounds < bench::kRuns) {
            state.PauseTiming();
            w.reset();
            QElapsedTimer alone;
            alone.start();
            {
                SagaScope scope = w.inventory->beginSaga(u"sale_bench_alone"_s);
                for (int i = 0; i < kLines; ++i)
                    norvale::waitFor(w.inventory->addInventoryMovement(saleLine(i), &scope));
                scope.commit();
            }
            aloneTimer.add(alone.nsecsElapsed() / 1e6);
            state.ResumeTiming();
        }

        state.PauseTiming();
        const QList<InventoryMovement> movements = InventoryLocalRecords(*w.till->local).getAllInventoryMovements(kShop);
        if (movements.size() != kLines)
            state.SkipWithError("a line recorded no movement");
        QList<Product> products;
        for (int i = 0; i < kLines; ++i)
            products.append(*ProductLocalRecords(*w.till->local).getProduct(kShop, u"p"_s + QString::number(i)));
        w.reset();
        state.ResumeTiming();
        timer.restart();
        {
            // The same puts by hand in one write group: what the commit can't go below.
            WriteGroup writes(*w.till->local->store());
            for (qsizetype i = 0; i < movements.size(); ++i) {
                const InventoryMovement &m = movements[i];
                InventoryLocalRecords(*w.till->local).saveInventoryMovement(kShop, m);
                w.till->sync->queueTransaction(SyncOperation::addInventoryMovement, kShop,
                                               u"products/"_s + m.productId + u"/inventoryMovements"_s, *m.id,
                                               m.toFirestore());
                ProductLocalRecords(*w.till->local).saveProduct(kShop, products[i]);
                SyncService::QueueOptions options;
                options.queueIdOverride = *m.id + u"_prod_stock"_s;
                w.till->sync->queueTransaction(SyncOperation::update, kShop, u"products"_s, m.productId,
                                               {{u"stock"_s, -2}}, options);
            }
            writes.commit();
        }
        group.add(timer.nsecsElapsed() / 1e6);
        ++rounds;
    }
    sagaFigure.report();
    staged.report();
    group.report();
    aloneTimer.report();
}
BENCHMARK(BM_MovementsOfAHundredLineSale)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AllMovementsOfAYear(benchmark::State &state)
{
    World w;
    QMap<QString, QVariant> year;
    for (int i = 0; i < kYearOfMovements; ++i) {
        InventoryMovement m;
        m.id = u"m"_s + QString::number(i).rightJustified(6, u'0');
        m.productId = u"p"_s + QString::number(i % 2000);
        m.shopId = kShop;
        m.type = i % 10 == 0 ? InventoryMovementType::adjustmentIn : InventoryMovementType::sale;
        m.quantityChange = i % 10 == 0 ? 12 : -1;
        m.stockBefore = 40;
        m.stockAfter = 40 + m.quantityChange;
        m.timestamp = Timestamp::fromMillis(1'735'689'600'000 + qint64(i) * 157'000);
        m.userId = u"emp1"_s;
        m.notes = u"Sale transaction"_s;
        m.relatedSaleId = u"sale"_s + QString::number(i / 3);
        m.unit = u"حبة"_s;
        year.insert(kShop + u'_' + *m.id, m.toFirestore());
    }
    w.till->local->box(InventoryRepository::kMovementsBox)->putAll(year);
    bench::Figure first("inventory_movement_bench",
                        "the first full read of 200,000 local movements after a start, the box's opening included", 1000, "ms");
    bench::Figure later("inventory_movement_bench", "a later full read of the same", bench::kNoTarget, "ms");
    bench::Figure copiedFigure("inventory_movement_bench", "a later read copying every movement out", bench::kNoTarget, "ms");
    bench::Figure listing("inventory_movement_bench", "the local store's own listing of them", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        // As after a start: the box closed, nothing decoded, a new repository.
        w.till->local->store()->closeBox(InventoryRepository::kMovementsBox);
        w.makeInventory();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const InventoryRepository::SharedMovements all =
            norvale::waitFor(w.inventory->getAllInventoryMovementsShared(kShop));
        first.add(timer.nsecsElapsed() / 1e6);
        if (all.size() != kYearOfMovements || all.first()->id != u"m000000"_s)
            state.SkipWithError("movements went missing");
        state.PauseTiming();
        timer.restart();
        benchmark::DoNotOptimize(norvale::waitFor(w.inventory->getAllInventoryMovementsShared(kShop)).size());
        later.add(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const QList<InventoryMovement> copied = norvale::waitFor(w.inventory->getAllInventoryMovements(kShop));
        copiedFigure.add(timer.nsecsElapsed() / 1e6);
        if (copied.size() != kYearOfMovements)
            state.SkipWithError("copied movements went missing");
        timer.restart();
        benchmark::DoNotOptimize(InventoryLocalRecords(*w.till->local).getAllInventoryMovements(kShop));
        listing.add(timer.nsecsElapsed() / 1e6);
        state.ResumeTiming();
    }
    first.report();
    later.report();
    copiedFigure.report();
    listing.report();
}
BENCHMARK(BM_AllMovementsOfAYear)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
