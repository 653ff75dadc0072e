// Product intake in a shop of 300,000 local products, offline:
// - the duplicate index of a batch is built once, within 1 s: each run closes the products box, so
//   its build is the first after the store opened, the box's opening and the catalogue's decoding
//   included; a later build over the decoded catalogue is reported beside it;
// - addOrUpdateMany of 1,000 drafts costs at most 5 ms a draft, opening stock included;
// - validateMany of 1,000 drafts takes at most 100 ms once the index is there.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/brands/data/brand_repository.h"
#include "features/products/application/product_entry_service.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/access_sources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

constexpr int kLocalProducts = 300000;
constexpr int kDrafts = 1000;
const QString kShop = StoreMachine::kShop;

Product productNumber(int i)
{
    Product p;
    p.id = u"منتج-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
    p.name = u"صنف رقم "_s + QString::number(i);
    p.shopId = kShop;
    p.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    p.category = u"مواد غذائية"_s;
    p.brand = u"النور"_s;
    p.pricesIqd = {{u"retail"_s, 2500.0 + i % 100}, {u"wholesale"_s, 2250.0}, {u"vip"_s, 2400.0}};
    p.costPriceInPrimaryCurrency = 1800;
    p.stock = i % 40;
    p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return p;
}

// A spreadsheet of drafts: new names, a brand on some, dollar costs on some, a printed code on
// some, and one name in fifty the shop already has.
QList<ProductDraft> draftsOfRound(int round)
{
    QList<ProductDraft> drafts;
    for (int i = 0; i < kDrafts; ++i) {
        ProductDraft d;
        d.name = u"بضاعة جديدة "_s + QString::number(round) + u"-"_s + QString::number(i);
        if (i % 50 == 0)
            d.name = u"صنف رقم "_s + QString::number(i * 7);
        d.pricesIqd = {{u"retail"_s, 3000}};
        d.cost = 2000;
        d.initialStock = 1 + i % 12;
        if (i % 5 == 0)
            d.brand = u"ماركة "_s + QString::number(i % 20);
        if (i % 4 == 1) {
            d.lastPurchaseCurrency = u"USD"_s;
            d.lastUnitCostInPurchaseCurrency = 1.5;
        }
        if (i % 3 == 0)
            d.barcode = u"6"_s + QString::number(round * kDrafts + i).rightJustified(11, QChar(u'0'));
        drafts.append(d);
    }
    return drafts;
}

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<BrandRepository> brands;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ProviderContainer container;
    std::unique_ptr<ProductEntryService> service;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const std::shared_ptr<Box> box = till->local->box(u"products"_s);
        for (int first = 0; first < kLocalProducts; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i)
                entries.insert(kShop + u'_' + *productNumber(i).id, productNumber(i).toFirestore());
            box->putAll(entries);
        }
        brands = std::make_unique<BrandRepository>(till->database, *till->local, *till->sync, *till->ids,
                                                   RepositoryEnvironment{&clock, &till->connectivity});
        auto rates = std::make_shared<ExchangeRateRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                              RepositoryEnvironment{&clock, &till->connectivity});
        till->local->saveExchangeRate(kShop, ExchangeRate{1460, clock.now()}.toMap());
        container.overrideWithValue<ExchangeRateRepository>(exchangeRateRepositoryProvider, rates);
        auto controller = std::make_shared<ExchangeRateController>(rates, &shop);
        till->runUntil([&] { return controller->currentRate().has_value(); });
        container.overrideWithValue<ExchangeRateController>(exchangeRateControllerProvider, controller);
        service = std::make_unique<ProductEntryService>(container);
    }
};

World &world()
{
    static World w;
    return w;
}

// The first build after the store opened decodes the shop's products as well (the app's product
// stream does that at start); a build after it reads the decoded catalogue, as a later batch does.
void BM_IndexOfTheShop(benchmark::State &state)
{
    World &w = world();
    bench::Figure first("product_entry_bench", "the intake batch's index after the store opened, 300,000 products", 1000, "ms");
    bench::Figure later("product_entry_bench", "a later build over the decoded catalogue", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        w.till->local->closeBox(u"products"_s);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const ProductEntryService::_ExistingIndex index = w.service->_loadExisting(kShop, *w.till->products);
        first.add(timer.nsecsElapsed() / 1e6);
        if (index.size() < kLocalProducts)
            state.SkipWithError("the index misses products");
        timer.restart();
        benchmark::DoNotOptimize(w.service->_loadExisting(kShop, *w.till->products).size());
        later.add(timer.nsecsElapsed() / 1e6);
    }
    first.report();
    later.report();
}
BENCHMARK(BM_IndexOfTheShop)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_AddOrUpdateManyOf1000(benchmark::State &state)
{
    World &w = world();
    int round = 0;
    // The first batch of the run also builds the store's own name index for its duplicate test.
    bench::Figure figure("product_entry_bench", "a 1,000-draft batch with opening stock, a draft", 5, "ms");
    bench::Figure firstBatch("product_entry_bench", "the run's first batch, which builds the store's name index, a draft",
                             bench::kNoTarget, "ms");
    for (auto _ : state) {
        const QList<ProductDraft> drafts = draftsOfRound(++round);
        QElapsedTimer timer;
        timer.start();
        const QList<ProductEntryResult> results =
            norvale::waitFor(w.service->addOrUpdateMany(*w.brands, drafts, *w.till->products, kShop));
        const double ms = timer.nsecsElapsed() / 1e6;
        figure.add(ms / kDrafts);
        if (round == 1)
            firstBatch.add(ms / kDrafts);
        int created = 0;
        for (const ProductEntryResult &r : results)
            created += r.action == ProductEntryAction::created ? 1 : 0;
        if (created != kDrafts - kDrafts / 50)
            state.SkipWithError("not every new draft was created");
    }
    figure.report();
    firstBatch.report();
}
BENCHMARK(BM_AddOrUpdateManyOf1000)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_ValidateManyOf1000AfterTheIndex(benchmark::State &state)
{
    World &w = world();
    const ProductEntryService::_ExistingIndex index = w.service->_loadExisting(kShop, *w.till->products);
    const QList<ProductDraft> drafts = draftsOfRound(1000);
    bench::Figure figure("product_entry_bench", "the dry run of 1,000 drafts", 100, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<ProductEntryResult> results = w.service->validateMany(drafts, index);
        figure.add(timer.nsecsElapsed() / 1e6);
        if (results.size() != kDrafts || results[0].action != ProductEntryAction::skipped)
            state.SkipWithError("the dry run gave the wrong rows");
    }
    figure.report();
}
BENCHMARK(BM_ValidateManyOf1000AfterTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
