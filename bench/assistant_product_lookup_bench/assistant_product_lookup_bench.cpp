// The assistant's product lookup for a name with no exact match over a large catalogue: every
// stock and price confirmation waits on it, and the suggestions run over the whole list. As in the
// application, the executor reads the catalogue's search keys, made once when the catalogue came.

#include "features/ai_assistant/application/agent_action_executor.h"

#include "core/base/app_error.h"
#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"
#include "../support/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Large enough that work growing with the whole list shows plainly in each timing.
constexpr int kProducts = 300'000;

// Builds the catalogue from the index alone, with no randomness, so each run searches the same
// names.
QList<norvale::Product> catalogue()
{
    static const QStringList words{u"شاي"_s, u"سكر"_s, u"رز"_s, u"زيت"_s, u"معجون"_s, u"صابون"_s, u"حليب"_s,
                                   u"جبن"_s, u"فلتر"_s, u"بطارية"_s, u"Samsung"_s, u"كيبل"_s, u"شاحن"_s, u"عصير"_s};
    static const QStringList sizes{u"صغير"_s, u"كبير"_s, u"وسط"_s, u"1 كغم"_s, u"500 غم"_s, u"لتر"_s};
    QList<norvale::Product> products;
    products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        norvale::Product p;
        p.id = u"p"_s + QString::number(i);
        // Dividing the index by 7 and by 3 makes the parts turn at different speeds, which mixes
        // the combinations. For i = 25 the words are entries 11 and 3, the size is entry 8 % 6 =
        // 2, and the closing 25 makes the name unique.
        p.name = words.at(i % words.size()) + u' ' + words.at((i / 7) % words.size()) + u' '
                 + sizes.at((i / 3) % sizes.size()) + u' ' + QString::number(i);
        p.stock = i % 50;
        products.append(p);
    }
    return products;
}

norvale::bench::Figure g_lookup("assistant_product_lookup_bench",
                                "a name with no exact match, suggestions included, 300,000 products", 100, "ms");

void BM_NameWithoutAnExactMatch(benchmark::State &state)
{
    const QList<norvale::Product> products = catalogue();
    norvale::AgentActionExecutor::Services services;
    // The lambda refers to the local list, which is declared before the executor and so outlives
    // it. Returning a QList shares its data, so no product is copied per call.
    services.products = [&products] { return products; };
    const std::shared_ptr<norvale::BaseProducts> base = norvale::BaseProducts::fixed(products);
    // Made before the loop, so building the keys stays out of the timing.
    services.productKeys = std::make_shared<norvale::ProductSearchKeys>(base);
    norvale::AgentActionExecutor executor(std::move(services));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString message;
        try {
            // The last word has a doubled letter and no number follows, so no catalogue name
            // equals the query. The expected way out is the AppError, whose message carries the
            // suggestions.
            executor._resolveSingleProduct(u"شاي سكر كبيرر"_s);
        } catch (const norvale::AppError &error) {
            message = error.message();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(message);
        // If nothing was thrown, the message is still empty and this fails too, so an unexpected
        // match cannot pass as a fast lookup.
        if (!message.contains(u"هل تقصد"_s))
            state.SkipWithError("no suggestions were made");
        // The library takes seconds: 40 ms is handed over as 0.04.
        state.SetIterationTime(ms / 1000);
        g_lookup.add(ms);
    }
}
BENCHMARK(BM_NameWithoutAnExactMatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(norvale::bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figure has its values only once the benchmarks have run.
    g_lookup.report();
    return 0;
}
