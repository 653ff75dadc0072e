// The variant repository on 100,000 local variants (2,000 products of 50), offline:
// - a barcode look-up within 16 ms;
// - a product's variants from the box within 5 ms, without reading the whole box;
// - 50 variants with stock added as one saga within 50 ms.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/products/data/product_variant_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Fills the local variant box directly and then times a look-up, a read by product and a batch
// creation through the repository. The three benchmarks share one World, built on first use, and
// pick their keys by arithmetic, so runs are repeatable. Added batches go under new product ids,
// so the seeded products keep the 50 variants that the read check expects. Each benchmark owns its
// figure and prints it when its loop ends.
constexpr int kProducts = 2000;
constexpr int kPerProduct = 50;
const QString kShop = StoreMachine::kShop;

QString productId(int p)
{
    return u"prod"_s + QString::number(p).rightJustified(5, QChar(u'0'));
}

// Gives 13 characters, a leading 2 and twelve padded digits: 42 becomes 2000000000042. The look-up
// benchmark rebuilds the barcode from the number, so seeding and searching must both use this
// function.
QString barcodeOf(int i)
{
    return u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
}

// The whole record follows from the number. For 123 the id is var0000123, the product prod00002,
// the sku prod00002_23 and the stock 3.
ProductVariant variantNumber(int i)
{
    ProductVariant v;
    v.id = u"var"_s + QString::number(i).rightJustified(7, QChar(u'0'));
    v.productId = productId(i / kPerProduct);
    v.shopId = kShop;
    v.sku = v.productId + u'_' + QString::number(i % kPerProduct);
    v.attributes = {{u"المقاس"_s, QString::number(i % kPerProduct)}, {u"اللون"_s, u"أسود"_s}};
    v.pricesIqd = {{u"retail"_s, 15000.0}, {u"wholesale"_s, 13000.0}};
    v.costPriceInPrimaryCurrency = 9000;
    v.stock = i % 12;
    v.barcode = barcodeOf(i);
    v.createdAt = v.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return v;
}

// Member order matters: the clock and the folders are declared before the till, and the till
// before the repository that refers to its parts, so destruction runs in the safe reverse order.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<ProductVariantRepository> variants;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        variants = std::make_unique<ProductVariantRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                              *till->ids,
                                                              RepositoryEnvironment{&till->clock, &till->connectivity});
        const std::shared_ptr<Box> box = till->local->box(ProductVariantRepository::kBox);
        // Writes five maps of 20,000 entries, so no single map holds all the variants. The inner
        // loop does not check the total, which must stay a multiple of 20,000.
        for (int first = 0; first < kProducts * kPerProduct; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i) {
                const ProductVariant v = variantNumber(i);
                // The box key is the shop id, an underscore and the variant id. Writing to the box
                // directly leaves out the repository's own creation path for the seed data.
                entries.insert(kShop + u'_' + *v.id, v.toMap());
            }
            box->putAll(entries);
        }
        // Builds the index once, as the first scan of a day does.
        norvale::waitFor(variants->getVariantByBarcode(u"warm-up"_s, kShop));
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_VariantByBarcode(benchmark::State &state)
{
    World &w = world();
    int i = 0;
    bench::Figure figure("variant_bench", "a barcode look-up among 100,000 local variants", 16, "ms");
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so the 1,000 iterations ask for 1,000 different
        // barcodes scattered over the box. Step 13 gives 102,947, which wraps to 2,947.
        const int n = (i++ * 7919) % (kProducts * kPerProduct);
        QElapsedTimer timer;
        timer.start();
        if (!norvale::waitFor(w.variants->getVariantByBarcode(barcodeOf(n), kShop)))
            state.SkipWithError("a stored barcode was not found");
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
// With a fixed iteration count the library does not call the function again to estimate one, so
// the figure is printed once for a run.
BENCHMARK(BM_VariantByBarcode)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_VariantsOfProductFromTheBox(benchmark::State &state)
{
    World &w = world();
    int p = 0;
    bench::Figure figure("variant_bench", "a product's variants from the box", 5, "ms");
    for (auto _ : state) {
        // 37 and 2,000 have no common factor, so 1,000 different products are read. The id is
        // built before the timer starts.
        const QString id = productId((p++ * 37) % kProducts);
        QElapsedTimer timer;
        timer.start();
        if (norvale::waitFor(w.variants->getVariantsByProduct(id, kShop)).size() != kPerProduct)
            state.SkipWithError("not every variant of the product was read");
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_VariantsOfProductFromTheBox)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_AddFiftyVariantsWithStock(benchmark::State &state)
{
    World &w = world();
    int round = 0;
    bench::Figure figure("variant_bench", "50 variants with stock added as one saga", 50, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        QList<ProductVariant> batch;
        for (int i = 0; i < kPerProduct; ++i) {
            ProductVariant v = variantNumber(i);
            // The seeded id and barcode are cleared because variants 0 to 49 are already in the
            // box with them.
            v.id.reset();
            v.barcode.reset();
            // The round and the index together make each attribute value distinct, such as 3-17.
            v.attributes = {{u"الرقم"_s, QString::number(round) + u'-' + QString::number(i)}};
            // Stock runs from 1 to 5 and is never zero, so each variant brings stock into the
            // saga.
            v.stock = 1 + i % 5;
            batch.append(v);
        }
        // The round moves on only here, after the attributes have used it, and each batch gets a
        // product of its own.
        const QString product = u"new"_s + QString::number(round++);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (norvale::waitFor(w.variants->addVariants(product, kShop, batch)).createdCount() != kPerProduct)
            state.SkipWithError("the batch was not stored");
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_AddFiftyVariantsWithStock)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
