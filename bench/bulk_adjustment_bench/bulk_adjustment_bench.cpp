// Bulk stock adjustment and the serials the point of sale offers, local, in one run:
// - a 1,000-row bulk run through the controller against a thousand single recordMovement calls
//   of the same changes, in the same run: the bulk run within 1.2x ("ratio"). Each row is its own
//   movement saga either way; the bulk run adds a product read per row for its unit conversion;
// - getAvailableSerialNumbers of one product among 50,000 stored serials, offline, within 16 ms
//   (the point-of-sale serial dialog opens within a frame), a sale of one of them between two
//   questions; "first_ms" is the run's first question, which reads the shop's serials whole.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/inventory/application/inventory_controller.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Times two stock operations against a store with no connection, taking its own readings with
// QElapsedTimer and collecting them in figures that are reported after each benchmark's loop. Each
// benchmark builds its own World, so neither sees rows the other wrote. The adjustment benchmark
// restores the store after each half of an iteration, so both halves start from the same stock.
// The serials benchmark lets its store change instead, selling one serial per iteration outside
// the timed part.
const QString kShop = StoreMachine::kShop;
constexpr int kRows = 1000;
constexpr int kSerials = 50'000;
constexpr int kSerialProducts = 500;

// Members are destroyed in reverse order, so the repositories and controller go before the till
// they were built from, and the till before the clock and directories it was given. Keep that
// order when adding a member.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<SupplierRepository> suppliers;
    std::unique_ptr<InventoryController> controller;
    std::unique_ptr<SerialNumberRepository> serials;
    QMap<QString, QVariant> freshProducts;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        // Set before any repository is built or row stored, so the timings hold local work only.
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, environment);
        inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, environment);
        suppliers = std::make_shared<SupplierRepository>(till->database, *till->local, *till->sync, *till->ids, environment);
        controller = std::make_unique<InventoryController>(InventoryController::Services{
            inventory, suppliers, [] { return std::optional<QString>(kShop); },
            [] { return std::optional<QString>(u"emp1"_s); }});
        serials = std::make_unique<SerialNumberRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                           environment);
        for (int i = 0; i < kRows; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            p.stock = 50;
            p.costPriceInPrimaryCurrency = 1000;
            // Rows are keyed by shop and id, so product 7 ends in "_p7". The map is kept as a
            // member so that reset() can write the same rows again without rebuilding them.
            freshProducts.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        reset();
    }

    // Every product at its stock again, no movements, no layers, an empty queue.
    void reset()
    {
        // putAll writes over the same 1,000 keys, which undoes the stock changes of the run
        // before. The boxes cleared below grow with each movement, and left full they would make
        // the later run work on a larger store than the earlier one.
        till->local->box(u"products"_s)->putAll(freshProducts);
        till->local->box(InventoryRepository::kMovementsBox)->clear();
        till->local->box(u"cost_layers"_s)->clear();
        till->queueBox->clear();
    }
};

// Alternately increases with a cost and decreases, as a delivery's corrections come.
int deltaOf(int i)
{
    // Rows 0, 1 and 2 add 3, row 3 takes 1, and so on: 750 increases and 250 decreases in 1,000
    // rows. With a stock of 50, a decrease leaves 49, so no row runs short.
    return i % 4 == 3 ? -1 : 3;
}

void BM_BulkRunAgainstSingleMovements(benchmark::State &state)
{
    World w;
    bench::Figure ratio("bulk_adjustment_bench", "a 1,000-row bulk stock run, against a thousand single movements", 1.2, "x");
    bench::Figure bulk("bulk_adjustment_bench", "the 1,000-row bulk run", bench::kNoTarget, "ms");
    bench::Figure singles("bulk_adjustment_bench", "the thousand single movements", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QList<BulkInventoryAdjustment> rows;
        for (int i = 0; i < kRows; ++i) {
            BulkInventoryAdjustment r;
            r.productId = u"p"_s + QString::number(i);
            r.delta = deltaOf(i);
            r.unitCostInPrimaryCurrency = 1200;
            r.reasonCode = BulkAdjustReasonCode::correction;
            rows.append(r);
        }
        // Started after the rows are built, so the figure covers the batch call alone. The
        // benchmark's own time also includes building the rows and both halves.
        QElapsedTimer timer;
        timer.start();
        const BulkAdjustBatchOutcome outcome = norvale::waitFor(w.controller->executeBulkAdjustmentBatch(rows, {}));
        const double bulkMs = timer.nsecsElapsed() / 1e6;
        // The result is tested before it is read. A partly successful batch counts as a failure
        // too, since skipped rows would make the bulk time look better than it is.
        if (!outcome.result || outcome.result->successCount != kRows)
            state.SkipWithError("a bulk row failed");

        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
        timer.restart();
        for (int i = 0; i < kRows; ++i) {
            const int delta = deltaOf(i);
            // Only an increase passes a cost: row 0 is an adjustmentIn of 3 at 1200, row 3 an
            // adjustmentOut of -1 with none. Waiting on each call keeps the movements one after
            // another.
            const bool ok = norvale::waitFor(w.controller->recordMovement(
                u"bench"_s, u"p"_s + QString::number(i), delta,
                delta < 0 ? InventoryMovementType::adjustmentOut : InventoryMovementType::adjustmentIn,
                delta < 0 ? std::nullopt : std::optional<double>(1200), u"correction"_s));
            if (!ok)
                state.SkipWithError("a single movement failed");
        }
        const double singleMs = timer.nsecsElapsed() / 1e6;
        bulk.add(bulkMs);
        singles.add(singleMs);
        // Taken per iteration, so both times come from the same moment of the machine: 600 ms
        // against 500 ms gives 1.2, just at the limit.
        ratio.add(bulkMs / singleMs);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    ratio.report();
    bulk.report();
    singles.report();
}
BENCHMARK(BM_BulkRunAgainstSingleMovements)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_AvailableSerialsAmongFiftyThousand(benchmark::State &state)
{
    World w;
    QMap<QString, QVariant> stored;
    const Timestamp intake = Timestamp::fromMillis(1'765'000'000'000);
    for (int i = 0; i < kSerials; ++i) {
        // One serial is built per call and taken from the returned list. Padding i to seven digits
        // keeps the numbers distinct and equally long: i = 42 gives 356938030000042.
        SerialNumber s = buildIntakeSerials({u"35693803"_s + QString::number(i).rightJustified(7, u'0')}, intake,
                                            u"phone"_s + QString::number(i % kSerialProducts), kShop)
                             .constFirst();
        s.id = u"sn"_s + QString::number(i);
        // phone7 owns i = 7, 507, 1007 and so on, 100 serials in all. Those divisible by three,
        // from 507 on, are 33, which leaves 67 to offer.
        if (i % 3 == 0)
            s.status = SerialStatus::sold;
        stored.insert(kShop + u'_' + *s.id, s.toMap());
    }
    // Written straight into the box, not through the repository, so the question timed next is the
    // first one the repository gets.
    w.till->local->box(SerialNumberRepository::kBox)->putAll(stored);
    // The first question of a run reads the shop's serials whole; later ones, a sale between
    // them included, only the product's.
    QElapsedTimer first;
    first.start();
    if (norvale::waitFor(w.serials->getAvailableSerialNumbers(u"phone7"_s, kShop)).isEmpty())
        state.SkipWithError("no serial offered");
    bench::Figure firstFigure("bulk_adjustment_bench", "the run's first serials question, which reads all 50,000",
                              bench::kNoTarget, "ms");
    firstFigure.add(first.nsecsElapsed() / 1e6);
    bench::Figure figure("bulk_adjustment_bench", "a product's available serials among 50,000 stored ones", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<SerialNumber> offered = norvale::waitFor(w.serials->getAvailableSerialNumbers(u"phone7"_s, kShop));
        figure.add(timer.nsecsElapsed() / 1e6);
        if (offered.isEmpty()) {
            state.SkipWithError("no serial offered");
            // SkipWithError does not leave the loop by itself, and constFirst() below needs a list
            // with at least one entry.
            break;
        }
        state.PauseTiming();
        // Sells the first serial just offered, with timing paused, so the next question follows a
        // change to the same product's serials and can't be a plain repeat.
        norvale::waitFor(w.serials->markAsSold(std::nullopt, u"bench-sale"_s, *offered.constFirst().id, kShop, 12, 1000));
        state.ResumeTiming();
    }
    figure.report();
    firstFigure.report();
}
// The count is fixed because each iteration uses up a serial: 20 sales stay well below the 67 on
// offer at the start.
BENCHMARK(BM_AvailableSerialsAmongFiftyThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Created before the benchmarks run and kept until main returns, because Qt's event handling
    // needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
