// The re-valuation after a new dollar rate, while the owner waits in the rate dialog: 5,000
// products with 20,000 dollar layers, revalueUsdCostLayers to its commit, within 3x of one write
// group of the same layers and cost fields written directly (with their queue records), measured
// in the same run.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/data/saga_scope.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/settings/application/exchange_revaluation_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Times the re-valuation service against a hand-written saga over the same records and reports how
// many times longer the service takes. World fills the boxes first. The layers are then read once,
// before the loop, and serve every direct write as a template. Each round runs the service and
// then the saga on the same store, which is never reset. The rate moves up before each half, so
// neither half writes the values that already stand there.
const QString kShop = StoreMachine::kShop;
constexpr int kProducts = 5000;
constexpr int kLayersPerProduct = 4;

// Member order matters: destruction runs backwards, so both repositories go before the till, and
// the till before the clock and the directories it was built on.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<ProductRepository> products;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       nullptr, RepositoryEnvironment{&clock, &till->connectivity});
        // The till keeps ownership of this repository. The empty deleter stops the shared pointer
        // from deleting it a second time, so the pointer is valid just as long as the till lives.
        products = std::shared_ptr<ProductRepository>(till->products.get(), [](ProductRepository *) {});
        const std::shared_ptr<Box> productBox = till->local->box(u"products"_s);
        const std::shared_ptr<Box> layerBox = till->local->box(u"cost_layers"_s);
        QMap<QString, QVariant> productEntries, layerEntries;
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.name = u"صنف "_s + QString::number(i);
            p.shopId = kShop;
            // The stock equals what the layers hold together: four layers of 3 pieces make 12.
            p.stock = 3 * kLayersPerProduct;
            p.pricesIqd = {{u"retail"_s, 20000}, {u"cost"_s, 13000}};
            p.profitMargins = PriceMap{{u"retail"_s, 0.25}};
            productEntries.insert(kShop + u'_' + *p.id, p.toFirestore());
            for (int n = 0; n < kLayersPerProduct; ++n) {
                CostLayer l;
                l.id = *p.id + u"-l"_s + QString::number(n);
                l.productId = *p.id;
                l.shopId = kShop;
                l.purchaseOrderId = u"po"_s;
                l.purchaseCurrency = u"USD"_s;
                // The layers cost 10, 11, 12 and 13 dollars, which at 1300 gives 13000, 14300,
                // 15600 and 16900. The first matches the product's cost price above.
                l.costInSecondaryCurrency = 10 + n;
                l.exchangeRate = 1300;
                l.costInPrimaryCurrency = (10 + n) * 1300.0;
                l.initialQuantity = l.remainingQuantity = 3;
                // One millisecond apart, so a product's layers have a definite order by age, with
                // the ten-dollar layer the oldest.
                l.createdAt = Timestamp::fromMillis(1'700'000'000'000 + n);
                layerEntries.insert(kShop + u'_' + *l.id, l.toMap());
            }
        }
        productBox->putAll(productEntries);
        layerBox->putAll(layerEntries);
    }
};

void BM_RevaluationAgainstOneDirectWriteGroup(benchmark::State &state)
{
    World w;
    ExchangeRevaluationService service(w.layers, w.products);
    // These copies keep the starting rate for the whole run. That does no harm, because the direct
    // half takes the dollar cost from them and works out the rest anew.
    const QList<CostLayer> all = InventoryLocalRecords(*w.till->local).getAllCostLayers(kShop);
    bench::Figure ratio("revaluation_bench", "a new dollar rate over 5,000 products with 20,000 dollar layers, against one write group",
                        3, "x");
    bench::Figure revalue("revaluation_bench", "the re-valuation to its commit", bench::kNoTarget, "ms");
    bench::Figure direct("revaluation_bench", "the same records written directly", bench::kNoTarget, "ms");
    int rounds = 0;
    double rate = 1450;
    for (auto _ : state) {
        // The first round gives the service 1460 and the direct half 1470, the second 1480 and
        // 1490.
        rate += 10;
        QElapsedTimer timer;
        timer.start();
        const RevaluationResult result = norvale::waitFor(service.revalueUsdCostLayers(kShop, rate));
        const double revalueMs = timer.nsecsElapsed() / 1e6;
        // Checked after the time is taken, so it costs the figure nothing. A run that left
        // products out would look fast, and the error keeps it from counting as a result.
        if (!result.success || result.productsAffected != kProducts)
            state.SkipWithError("the revaluation did not cover every product");

        // The same records written straight: every layer's map and every product's cost fields,
        // with one queue record each, in one commit.
        rate += 10;
        timer.restart();
        {
            // The round number gives each saga its own name. The block also ends the saga's life
            // before the time is read, so its cleanup is measured too.
            SagaScope saga = w.layers->beginSaga(u"direct_"_s + QString::number(rounds));
            const std::shared_ptr<Box> layerBox = w.till->local->box(u"cost_layers"_s);
            const std::shared_ptr<Box> productBox = w.till->local->box(u"products"_s);
            for (const CostLayer &layer : all) {
                CostLayer revalued = layer;
                // At 1470 the ten-dollar layer becomes 14700 and the thirteen-dollar one 19110.
                // The dollar cost must be set, as it is for all layers built in World.
                revalued.costInPrimaryCurrency = *layer.costInSecondaryCurrency * rate;
                revalued.exchangeRate = rate;
                QVariantMap data = revalued.toFirestore();
                // The update sent through the queue leaves the remaining quantity out, since a new
                // rate changes a layer's cost and not its count. The map for the local box is
                // taken separately, without this removal.
                data.remove(u"remainingQuantity"_s);
                const QVariantMap stored = revalued.toMap();
                const QString key = kShop + u'_' + *layer.id;
                saga.write(SyncOperation::update, kShop, u"products/"_s + layer.productId + u"/cost_layers"_s, *layer.id,
                           data, [layerBox, key, stored] { layerBox->put(key, stored); });
            }
            for (int i = 0; i < kProducts; ++i) {
                const QString id = u"p"_s + QString::number(i);
                const QString key = kShop + u'_' + id;
                // Ten dollars is the cost of the product's oldest layer, so at 1470 the cost price
                // becomes 14700.
                const double cost = 10 * rate;
                saga.write(SyncOperation::update, kShop, u"products"_s, id,
                           {{u"costPriceInPrimaryCurrency"_s, cost}, {u"lastPurchaseCurrency"_s, u"USD"_s},
                            {u"lastUnitCostInPurchaseCurrency"_s, 10.0}},
                           [productBox, key, cost] {
                               // Reads the product back and changes one field, so its name, stock
                               // and prices survive the put.
                               QVariantMap p = productBox->get(key).toMap();
                               p.insert(u"costPriceInPrimaryCurrency"_s, cost);
                               productBox->put(key, p);
                           });
            }
            saga.commit();
        }
        const double directMs = timer.nsecsElapsed() / 1e6;
        revalue.add(revalueMs);
        direct.add(directMs);
        // Divided round by round, so both times come from the same moment of the machine: 90 ms
        // against 45 ms adds 2.
        ratio.add(revalueMs / directMs);
        ++rounds;
    }
    ratio.report();
    revalue.report();
    direct.report();
}
// A fixed count keeps the library from calling the function again with growing counts, which would
// build the whole World each time.
BENCHMARK(BM_RevaluationAgainstOneDirectWriteGroup)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
