// The catalogue's search over 300,000 products, each goal 16 ms (one frame):
// - one keystroke of the point-of-sale filter (productsProvider) for a few kinds of text;
// - the product picker's search (first 20 matches of the whole catalogue, and a text that
//   matches nothing, which scans the whole lower-cased name index);
// - a new delivery of the list in which one product changed, with the stream's report of that
//   entry: its search key is made again, the other 299,999 keep theirs (the "recomputed" counter
//   shows how many were made); and the same delivery without a report, which walks the list.

#include "../support/bench_figures.h"

#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_search_keys.h"
#include "features/products/presentation/product_typeahead_field.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

constexpr int kProducts = 300'000;

// Names as a shop types them: a kind of goods, a maker, a size, some with harakat or hamza.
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
        p.name = kinds[i % kinds.size()] + u' ' + makers[(i / 7) % makers.size()] + u' '
                 + sizes[(i / 3) % sizes.size()] + u" رقم "_s + QString::number(i);
        if (i % 4 != 0)
            p.barcode = u"62"_s + QString::number(1'000'000'000LL + i * 7919LL).rightJustified(11, QChar(u'0'));
        p.stock = i % 50;
        p.pricesIqd = {{u"retail"_s, 1000.0 + (i % 40) * 250}};
        p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + qint64(kProducts - i) * 1000);
        products.append(p);
    }
    return products;
}

struct World {
    QList<Product> products = makeCatalogue();
    std::shared_ptr<BaseProducts> base = BaseProducts::fixed(products);
    std::shared_ptr<ProductSearchKeys> keys = std::make_shared<ProductSearchKeys>(base);
    std::shared_ptr<PosSearchQuery> query = std::make_shared<PosSearchQuery>();
    CatalogueSearch filtered{base, keys, query};
};

World &world()
{
    static World w;
    return w;
}

// One keystroke: the text goes from its first letters to one more, and the filter runs.
void keystroke(benchmark::State &state, const QString &before, const QString &after)
{
    World &w = world();
    qsizetype shown = 0;
    bench::Figure figure("catalogue_search_bench",
                         "one keystroke of the catalogue filter, \"" + before.toStdString() + "\" to \"" + after.toStdString() + "\"",
                         16, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        w.query->setText(before);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        w.query->setText(after);
        shown = w.filtered.state().products.size();
        figure.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(shown);
    }
    figure.report();
    state.counters["shown"] = double(shown);
    w.query->setText(QString());
}

void BM_Keystroke_TwoArabicLetters(benchmark::State &state) { keystroke(state, u"ش"_s, u"شا"_s); }
void BM_Keystroke_BareAlefOfAHamzaName(benchmark::State &state) { keystroke(state, u"احم"_s, u"احمد"_s); }
void BM_Keystroke_LatinInCapitals(benchmark::State &state) { keystroke(state, u"PEP"_s, u"PEPS"_s); }
void BM_Keystroke_BarcodeDigits(benchmark::State &state) { keystroke(state, u"100"_s, u"1007"_s); }
void BM_Keystroke_OneLetterMatchingMost(benchmark::State &state) { keystroke(state, u""_s, u"ا"_s); }
void BM_Keystroke_NothingMatches(benchmark::State &state) { keystroke(state, u"zq"_s, u"zqx"_s); }

void pickerSearch(benchmark::State &state, const QString &text)
{
    World &w = world();
    qsizetype found = 0;
    bench::Figure figure("catalogue_search_bench", "the product picker's search for \"" + text.toStdString() + "\"", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<Product> results = ProductTypeaheadField::search(*w.keys, text);
        found = results.size();
        figure.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(found);
    }
    figure.report();
    state.counters["found"] = double(found);
}

void BM_PickerSearch_Empty(benchmark::State &state) { pickerSearch(state, QString()); }
void BM_PickerSearch_TwoLetters(benchmark::State &state) { pickerSearch(state, u"شا"_s); }
void BM_PickerSearch_BarcodePart(benchmark::State &state) { pickerSearch(state, u"0213"_s); }
void BM_PickerSearch_NothingMatches(benchmark::State &state) { pickerSearch(state, u"zqx"_s); }
void BM_PickerSearch_RareLatinInCapitals(benchmark::State &state) { pickerSearch(state, u"TIDE DETERGENT AL AMIR"_s); }

// A delivery of the list in which one product (somewhere in the middle) was renamed; with the
// till's text empty, and with a text the list is filtered by again.
void changeOne(benchmark::State &state, const QString &text, bool reported)
{
    World &w = world();
    bench::Figure figure("catalogue_search_bench",
                         std::string("the search keys after one ") + (reported ? "reported" : "unreported") +
                             " change" + (text.isEmpty() ? "" : ", filtered by \"" + text.toStdString() + "\" again"),
                         reported ? 16 : bench::kNoTarget, "ms");
    w.query->setText(text);
    QList<Product> changed = w.products;
    // The list being replaced is released outside the timing: making and dropping whole lists is
    // the stream's work, not the keys'.
    QList<Product> replaced = w.products;
    int round = 0;
    for (auto _ : state) {
        changed[150'000].name = u"شاي أحمد معدل "_s + QString::number(++round);
        const QList<Product> delivered = changed;  // a new list, as the stream hands one out
        QElapsedTimer timer;
        timer.start();
        // The report names the one entry, as the product stream makes it from the box key written.
        if (reported)
            w.base->setFixedList(delivered, ListChanges{false, {}, {{*changed.at(150'000).id, 150'000, 150'000}}, {}});
        else
            w.base->setFixedList(delivered);
        benchmark::DoNotOptimize(w.filtered.state().products.size());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        figure.add(timer.nsecsElapsed() / 1e6);
        replaced = delivered;
    }
    figure.report();
    state.counters["recomputed"] = double(w.keys->lastRecomputed());
    w.query->setText(QString());
    w.base->setFixedList(w.products);
}

void BM_OneProductChanges_KeysOnly(benchmark::State &state) { changeOne(state, QString(), true); }
void BM_OneProductChanges_FilteredAgain(benchmark::State &state) { changeOne(state, u"شاي"_s, true); }
void BM_OneProductChanges_Unreported_KeysOnly(benchmark::State &state) { changeOne(state, QString(), false); }
void BM_OneProductChanges_Unreported_FilteredAgain(benchmark::State &state) { changeOne(state, u"شاي"_s, false); }

// A product added at the front of the list, reported, with the till's text set; then removed.
void BM_OneProductAddedThenRemoved_FilteredAgain(benchmark::State &state)
{
    World &w = world();
    w.query->setText(u"شاي"_s);
    QList<Product> grown = w.products;
    Product added = w.products.first();
    added.id = u"added"_s;
    added.name = u"شاي جديد"_s;
    grown.prepend(added);
    bench::Figure figure("catalogue_search_bench", "one reported delivery of a product added or removed, filtered again", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.base->setFixedList(grown, ListChanges{false, {{u"added"_s, 0, -1}}, {}, {}});
        w.base->setFixedList(w.products, ListChanges{false, {}, {}, {{u"added"_s, 0, -1}}});
        benchmark::DoNotOptimize(w.filtered.state().products.size());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 2e9);  // per delivery
        figure.add(timer.nsecsElapsed() / 2e6);
    }
    figure.report();
    state.counters["shown"] = double(w.filtered.state().products.size());
    w.query->setText(QString());
}

} // namespace

// A fixed number of searches, so each figure is told once from all of them.
constexpr int kSearches = 20;
BENCHMARK(BM_Keystroke_TwoArabicLetters)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_Keystroke_BareAlefOfAHamzaName)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_Keystroke_LatinInCapitals)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_Keystroke_BarcodeDigits)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_Keystroke_OneLetterMatchingMost)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_Keystroke_NothingMatches)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_PickerSearch_Empty)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_PickerSearch_TwoLetters)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_PickerSearch_BarcodePart)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_PickerSearch_NothingMatches)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
BENCHMARK(BM_PickerSearch_RareLatinInCapitals)->Unit(benchmark::kMillisecond)->Iterations(kSearches);
// A fixed number of deliveries: the timed part of one is microseconds, while making the delivered
// list (a copy of 300,000 products) is not timed, so letting the library run until the timed
// part adds up to its minimum would copy the catalogue for hours.
constexpr int kDeliveries = 30;
BENCHMARK(BM_OneProductChanges_KeysOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDeliveries);
BENCHMARK(BM_OneProductChanges_FilteredAgain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDeliveries);
BENCHMARK(BM_OneProductChanges_Unreported_KeysOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDeliveries);
BENCHMARK(BM_OneProductChanges_Unreported_FilteredAgain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDeliveries);
BENCHMARK(BM_OneProductAddedThenRemoved_FilteredAgain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDeliveries);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
