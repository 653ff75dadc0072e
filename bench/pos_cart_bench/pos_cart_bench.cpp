// The counter with 300,000 products, each goal in one frame or less:
// - one search keystroke: the selling screen's filtered grid and the suggestions made again
//   (16 ms);
// - one scan of a barcode to its cart line (16 ms);
// - the first scan after a start, whose look-up builds the barcode index over the whole catalogue
//   (100 ms): each run makes a new index, as a start does, over the catalogue already delivered;
// - one line added to a cart of 100 lines and every total read (1 ms).
// Each is run five times and told as the median and the slowest of those runs.

#include "../support/run_figures.h"

#include "core/base/async.h"
#include "features/pos/application/barcode_index.h"
#include "features/pos/application/autocomplete_suggestions.h"
#include "features/pos/application/barcode_lookup_service.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/filtered_products.h"
#include "features/pos/application/selected_client.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/pos_search_query.h"
#include "shared/features/current_shop_source_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

constexpr int kProducts = 300'000;

QString barcodeOf(int i) { return u"62"_s + QString::number(1'000'000'000LL + i * 7919LL).rightJustified(11, QChar(u'0')); }

// Names as a shop types them; most products have a barcode, a category and a brand.
QList<Product> makeCatalogue()
{
    const QStringList kinds{u"شاي"_s, u"سُكَّر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s,
                            u"جبن أبيض"_s, u"قهوة عربية"_s, u"Pepsi Cola"_s, u"Tide Detergent"_s, u"بسكويت"_s,
                            u"عصير برتقال"_s, u"مناديل"_s, u"صابون"_s, u"شامبو"_s, u"معجون أسنان"_s};
    const QStringList makers{u"أحمد"_s, u"الوزة"_s, u"المراعي"_s, u"نستله"_s, u"الخيرات"_s, u"Al Amir"_s,
                             u"إيران"_s, u"تركي"_s, u"Lipton"_s, u"الأصيل"_s, u"البركة"_s};
    const QStringList sizes{u"250غم"_s, u"500غم"_s, u"1كغم"_s, u"5كغم"_s, u"330مل"_s, u"1لتر"_s, u"12 قطعة"_s};
    QList<Product> products;
    products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        Product p;
        p.id = u"prod"_s + QString::number(i).rightJustified(7, QChar(u'0'));
        p.shopId = u"shop1"_s;
        p.name = kinds[i % kinds.size()] + u' ' + makers[(i / 7) % makers.size()] + u' '
                 + sizes[(i / 3) % sizes.size()] + u" رقم "_s + QString::number(i);
        if (i % 4 != 0)
            p.barcode = barcodeOf(i);
        p.category = kinds[i % kinds.size()];
        p.brand = makers[(i / 7) % makers.size()];
        p.stock = i % 50;
        p.pricesIqd = {{u"retail"_s, 1000.0 + (i % 40) * 250}};
        p.pricesUsd = {{u"retail"_s, 1.0 + (i % 40)}};
        p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + qint64(kProducts - i) * 1000);
        products.append(p);
    }
    return products;
}

struct Counter {
    Counter()
    {
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, BaseProducts::fixed(makeCatalogue()));
        container.overrideWithValue(cartNotifierProvider, cart);
        // Plain products only: no variant is looked up.
        container.overrideWith<BarcodeLookupService>(barcodeLookupServiceProvider, [](ProviderContainer &c) {
            return std::make_shared<BarcodeLookupService>(BarcodeLookupService::Inputs{
                c.read(baseProductsProvider), c.read(barcodeIndexProvider), c.read(cartNotifierProvider),
                c.read(currentShopSourceProvider), c.read(posDisplayCurrencyProvider),
                c.read(posSelectedPriceTypeProvider), {}});
        });
        filtered = container.read(filteredProductsProvider);
        suggestions = container.read(autocompleteSuggestionsProvider);
        query = container.read(posSearchQueryProvider);
        container.read(barcodeLookupServiceProvider);
    }

    std::shared_ptr<ManualShopSource> shop =
        std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{u"shop1"_s, u"owner"_s, {}}));
    std::shared_ptr<CartNotifier> cart =
        std::make_shared<CartNotifier>(CartNotifier::Services{std::make_shared<SelectedClient>(), nullptr, nullptr, nullptr, nullptr});
    ProviderContainer container;
    std::shared_ptr<FilteredProducts> filtered;
    std::shared_ptr<AutocompleteSuggestions> suggestions;
    std::shared_ptr<PosSearchQuery> query;
};

Counter &counter()
{
    static Counter c;
    return c;
}

// One keystroke: the text grows by one letter, and the grid and suggestions follow it.
void keystroke(benchmark::State &state, const QString &before, const QString &after, bool withCategory)
{
    Counter &c = counter();
    c.container.read(selectedMultiCategoriesProvider)->set(withCategory ? QStringList{u"شاي"_s} : QStringList());
    qsizetype shown = 0;
    qsizetype suggested = 0;
    for (auto _ : state) {
        c.query->setText(before);
        QElapsedTimer timer;
        timer.start();
        c.query->setText(after);
        shown = c.filtered->state().products.size();
        suggested = c.suggestions->value().size();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
    state.counters["suggested"] = double(suggested);
    c.query->setText(QString());
    c.container.read(selectedMultiCategoriesProvider)->set({});
}

void BM_Keystroke_TwoArabicLetters(benchmark::State &state) { keystroke(state, u"ش"_s, u"شا"_s, false); }
void BM_Keystroke_FirstLetterMatchingMost(benchmark::State &state) { keystroke(state, u""_s, u"ا"_s, false); }
void BM_Keystroke_WordWithACategory(benchmark::State &state) { keystroke(state, u"شا"_s, u"شاي"_s, true); }
void BM_Keystroke_BarcodeDigits(benchmark::State &state) { keystroke(state, u"100"_s, u"1007"_s, false); }
void BM_Keystroke_NothingMatches(benchmark::State &state) { keystroke(state, u"zq"_s, u"zqx"_s, false); }

// One scan, with a search text typed that the product doesn't match, to its new cart line.
void BM_ScanToCartLine(benchmark::State &state)
{
    Counter &c = counter();
    c.query->setText(u"Pepsi"_s);
    int i = 1;
    for (auto _ : state) {
        c.cart->clearCart();
        const QString code = barcodeOf(i);
        i = (i + 7919) % kProducts;
        if (i % 4 == 0)
            ++i;
        QElapsedTimer timer;
        timer.start();
        const BarcodeLookupResult result = norvale::waitFor(resolveBarcode(c.container, code));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (result.status != BarcodeLookupStatus::added || c.cart->state().items.size() != 1)
            state.SkipWithError("the scan did not add its line");
    }
    c.cart->clearCart();
    c.query->setText(QString());
}

// The first scan after a start: a new index, not yet built, over the delivered catalogue; the
// scan's look-up builds it, then finds the code and adds its line.
void BM_FirstScanAfterAStart(benchmark::State &state)
{
    Counter &c = counter();
    const std::shared_ptr<BaseProducts> products = c.container.read(baseProductsProvider);
    bench::Figure figure("pos_cart_bench", "the first scan after a start to its cart line, the barcode index built on demand", 100,
                         "ms");
    int i = 11;
    for (auto _ : state) {
        state.PauseTiming();
        c.cart->clearCart();
        BarcodeLookupService lookup(BarcodeLookupService::Inputs{
            products, std::make_shared<BarcodeIndex>(products), c.cart, c.container.read(currentShopSourceProvider),
            c.container.read(posDisplayCurrencyProvider), c.container.read(posSelectedPriceTypeProvider), {}});
        const QString code = barcodeOf(i);
        i = (i + 104'729) % kProducts;
        if (i % 4 == 0)
            ++i;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const BarcodeLookupResult result = norvale::waitFor(lookup.resolve(code));
        figure.add(timer.nsecsElapsed() / 1e6);
        if (result.status != BarcodeLookupStatus::added || c.cart->state().items.size() != 1)
            state.SkipWithError("the first scan did not add its line");
    }
    c.cart->clearCart();
    figure.report();
}

// A cart of 100 lines gets its 101st, and the screen reads every total.
void BM_AddLineTo100LineCartAndReadTotals(benchmark::State &state)
{
    Counter &c = counter();
    const QList<Product> &products = c.container.read(baseProductsProvider)->state().products;
    double sum = 0;
    for (auto _ : state) {
        c.cart->clearCart();
        for (int line = 0; line < 100; ++line)
            c.cart->addProduct(products[line * 3 + 1], line % 5 == 0 ? u"USD"_s : u"IQD"_s, u"retail"_s);
        QElapsedTimer timer;
        timer.start();
        c.cart->addProduct(products[1000], u"IQD"_s, u"retail"_s);
        const CartState &cart = c.cart->state();
        sum = cart.totalItems() + cart.rawSubtotalIqd() + cart.subtotalIqd() + cart.subtotalUsd()
              + cart.totalDiscountIqd() + cart.totalDiscountUsd() + cart.cartLevelDiscountIqd()
              + cart.cartLevelDiscountUsd() + cart.grandTotalIqd() + cart.grandTotalUsd();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(sum);
        if (cart.items.size() != 101)
            state.SkipWithError("the line was not added");
    }
    c.cart->clearCart();
}

} // namespace

const bench::DeclareRunFigure g_figures[] = {
    {"BM_Keystroke_TwoArabicLetters", bench::Figure("pos_cart_bench", "a search keystroke with the grid and the suggestions, two Arabic letters", 16, "ms")},
    {"BM_Keystroke_FirstLetterMatchingMost", bench::Figure("pos_cart_bench", "the same, a first letter matching most", 16, "ms")},
    {"BM_Keystroke_WordWithACategory", bench::Figure("pos_cart_bench", "the same, a word with a category", 16, "ms")},
    {"BM_Keystroke_BarcodeDigits", bench::Figure("pos_cart_bench", "the same, barcode digits", 16, "ms")},
    {"BM_Keystroke_NothingMatches", bench::Figure("pos_cart_bench", "the same, a text nothing matches", 16, "ms")},
    {"BM_ScanToCartLine", bench::Figure("pos_cart_bench", "a scan to its cart line", 16000, "us"), 1e6},
    {"BM_AddLineTo100LineCartAndReadTotals", bench::Figure("pos_cart_bench", "the 101st line added to a cart, with every total read", 1000, "us"), 1e6},
};

BENCHMARK(BM_Keystroke_TwoArabicLetters)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(bench::kRuns);
BENCHMARK(BM_Keystroke_FirstLetterMatchingMost)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(bench::kRuns);
BENCHMARK(BM_Keystroke_WordWithACategory)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(bench::kRuns);
BENCHMARK(BM_Keystroke_BarcodeDigits)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(bench::kRuns);
// Its timed part is so short that the benchmark's own choice of runs would spend minutes on the
// untimed text before it.
BENCHMARK(BM_Keystroke_NothingMatches)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(500)->Repetitions(bench::kRuns);
BENCHMARK(BM_ScanToCartLine)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(bench::kRuns);
BENCHMARK(BM_FirstScanAfterAStart)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);
BENCHMARK(BM_AddLineTo100LineCartAndReadTotals)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(bench::kRuns);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RunFiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::RunFiguresReporter::reportAll();
    return 0;
}
