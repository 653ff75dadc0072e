// Cost layers, local, in one run:
// - the cost-of-goods dry run of a 100-line cart whose products hold 50 layers each, within 10 ms
//   (a fifth of the 50 ms budget of a 100-line sale);
// - the expiry scan of 300,000 products with 600,000 layers within 2x of a plain scan of the same
//   two boxes.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/inventory/application/expiry_alert_service.h"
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

// Times two readers of cost layers over an offline store filled on the spot. Each benchmark builds
// its own World, as the two need different shapes: 100 products with 50 layers, and 300,000
// products with two. The cart is held to a limit in milliseconds. The expiry scan is held to a
// ratio against a plain read made just before it in the same iteration, so the speed of the
// machine largely cancels out.
const QString kShop = StoreMachine::kShop;

// Makes layer n of a product, untouched, with initial and remaining quantity both 3. A higher n is
// a millisecond younger and costs one more, so age order and cost order agree. Dated layers expire
// n days after a common start.
CostLayer layer(const QString &productId, int n, bool dated)
{
    CostLayer l;
    l.id = productId + u"-l"_s + QString::number(n);
    l.productId = productId;
    l.shopId = kShop;
    l.purchaseOrderId = u"po"_s;
    l.costInPrimaryCurrency = 1000 + n;
    l.purchaseCurrency = u"IQD"_s;
    l.initialQuantity = l.remainingQuantity = 3;
    l.createdAt = Timestamp::fromMillis(1'700'000'000'000 + n);
    if (dated)
        l.expiryDate = Timestamp::fromMillis(1'770'000'000'000 + n * 86'400'000LL);
    return l;
}

// The repository holds on to parts of the till and to the clock, so it is declared after both and
// destroyed before them.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<CostLayerRepository> layers;

    explicit World(int products, int layersPerProduct)
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        layers = std::make_unique<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       nullptr, RepositoryEnvironment{&clock, &till->connectivity});
        const std::shared_ptr<Box> productBox = till->local->box(u"products"_s);
        const std::shared_ptr<Box> layerBox = till->local->box(u"cost_layers"_s);
        QMap<QString, QVariant> productEntries, layerEntries;
        for (int i = 0; i < products; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            // The stock equals the sum of the layers' remaining quantities: 50 layers of 3 make
            // 150.
            p.stock = 3 * layersPerProduct;
            p.expiryDate = Timestamp::fromMillis(1'780'000'000'000);
            productEntries.insert(kShop + u'_' + *p.id, p.toFirestore());
            for (int n = 0; n < layersPerProduct; ++n) {
                // Even layers have an expiry date and odd ones have none, so with two layers per
                // product half are dated.
                const CostLayer l = layer(*p.id, n, n % 2 == 0);
                layerEntries.insert(kShop + u'_' + *l.id, l.toMap());
            }
            // Writes in batches to bound the size of the maps. With two layers per product a batch
            // is 10,000 products, 30 batches in all. The small cart's 5,000 layers stay under the
            // limit and are written by the test for the last product.
            if (layerEntries.size() >= 20000 || i == products - 1) {
                productBox->putAll(productEntries);
                layerBox->putAll(layerEntries);
                productEntries.clear();
                layerEntries.clear();
            }
        }
    }
};

void BM_DryRunOfAHundredLineCart(benchmark::State &state)
{
    World w(100, 50);
    bench::Figure figure("cost_layer_bench", "the cost-of-goods dry run of a 100-line cart over 50 layers per product", 10, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int line = 0; line < 100; ++line) {
            // Asks for 70 of the 150 in stock. Taken oldest first, that is 23 whole layers of 3,
            // making 69, and one unit of the 24th.
            const FifoConsumptionResult r = norvale::waitFor(w.layers->calculateCostOfGoodsSoldWithValidation(
                u"p"_s + QString::number(line), kShop, std::nullopt, 70));
            // Also guards the dry run: if it really took stock, 150 would fall to 80, then 10, and
            // the third iteration would run short.
            if (!r.fullyConsumed)
                state.SkipWithError("a line found too little stock");
        }
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_DryRunOfAHundredLineCart)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ExpiryScan(benchmark::State &state)
{
    World w(300000, 2);
    // The service's products come from the same local records as the plain scan, so both sides of
    // the ratio read the same data. The lambda refers to w, which is declared first and so
    // outlives the service.
    ExpiryAlertService service([&w](QString shop) -> QCoro::Task<QList<Product>> {
        co_return ProductLocalRecords(*w.till->local).getAllProducts(shop);
    }, *w.till->local, w.clock);
    bench::Figure ratio("cost_layer_bench", "the expiry scan of 300,000 products with 600,000 layers, against a plain scan", 2, "x");
    bench::Figure scan("cost_layer_bench", "the expiry scan", bench::kNoTarget, "ms");
    bench::Figure plain("cost_layer_bench", "the plain scan of the two boxes", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Using both sizes keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(ProductLocalRecords(*w.till->local).getAllProducts(kShop).size() + InventoryLocalRecords(*w.till->local).getAllCostLayers(kShop).size());
        const double plainMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const ExpiryAlertReport report = norvale::waitFor(service.scanExpiringProducts(90, kShop));
        const double scanMs = timer.nsecsElapsed() / 1e6;
        plain.add(plainMs);
        scan.add(scanMs);
        // The ratio is taken within one iteration, so both times come from the same moment of the
        // run.
        ratio.add(scanMs / plainMs);
        // A scan that skipped products would look fast, so a wrong count marks the benchmark as
        // failed.
        if (report.totalProducts != 300000)
            state.SkipWithError("not every product was listed");
    }
    ratio.report();
    scan.report();
    plain.report();
}
BENCHMARK(BM_ExpiryScan)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // The application object is needed before the benchmarks wait on tasks. It keeps references to
    // argc and argv, which therefore must outlive it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
