// The stock overview over 300,000 products in the local store, in one run:
// - opening the screen (the catalogue follows the shop's product stream, the overview paints its
//   figures and alerts, the products tab its first cards) within 1 s;
// - a search keystroke, once its pause is over, to the rebuilt and repainted card list within
//   100 ms.

#include "features/products/product_store_machine.h"
#include "../support/bench_figures.h"
#include "../support/catalogue_first_emission.h"

#include "features/inventory/application/stock_overview_rules.h"
#include "features/inventory/presentation/inventory_management_screen.h"
#include "features/inventory/presentation/product_stock_cards.h"
#include "features/products/application/base_products.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Must stay a multiple of 20,000, as the seeding writes whole batches of that size. With 310,000
// it would store 320,000 products, and the loops that wait for exactly this count would not end.
constexpr int kLocalProducts = 300000;
const QString kShop = StoreMachine::kShop;

// The product depends on i alone, so the seeding can ask for the same one twice and get equal
// records. Number 42 takes kind 42 % 12 = 6, and each kind has 25,000 products.
Product productNumber(int i)
{
    const QStringList kinds{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s,
                            u"جبن أبيض"_s, u"قهوة عربية"_s, u"بسكويت"_s, u"عصير برتقال"_s, u"مناديل"_s, u"صابون"_s};
    Product p;
    p.id = u"منتج-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
    p.name = kinds[i % kinds.size()] + u" صنف "_s + QString::number(i);
    p.shopId = kShop;
    // Thirteen digits, 2000000000042 for number 42. Since i has at most six digits, each barcode
    // starts with 2000000, and the search text 2000 is found in all of them.
    p.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    p.brand = u"النور"_s;
    p.pricesIqd = {{u"retail"_s, 2500.0 + i % 100}};
    p.costPriceInPrimaryCurrency = 1800;
    // Runs from -2 to 37. Of each 40 products, 3 are at zero or below and 5 more are at 1 to 5,
    // within the threshold, so 60,000 of the 300,000 are low or out and the alerts have real work.
    p.stock = i % 40 - 2;
    p.lowStockThreshold = 5;
    p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return p;
}

// Holds what the screens only point to: the store, the clock and the three access sources. It must
// therefore outlive each catalogue and screen made from it.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const std::shared_ptr<Box> box = till->local->box(u"products"_s);
        // Fifteen batches of 20,000, so that one map does not have to hold the whole catalogue
        // before it is written.
        for (int first = 0; first < kLocalProducts; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i)
                entries.insert(kShop + u'_' + *productNumber(i).id, productNumber(i).toFirestore());
            box->putAll(entries);
        }
    }

    // Each call makes a new catalogue with its own subscription to the product stream. The
    // caller's pointer decides how long it lives, which lets one benchmark start afresh in each
    // run and another keep a single catalogue throughout.
    std::shared_ptr<BaseProducts> catalogue()
    {
        ProductRepository *products = till->products.get();
        return std::make_shared<BaseProducts>(shop, [products](const QString &shopId) {
            return products->getProductsStream(shopId);
        });
    }

    // The catalogue is passed as a bare pointer, so the caller has to keep it alive until the
    // screen is deleted.
    InventoryScreensServices services(BaseProducts *products)
    {
        InventoryScreensServices s;
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.products = products;
        s.clock = &clock;
        return s;
    }
};

// Built at the first call and shared by the benchmarks here, so the seeding is paid once, ahead of
// a timed loop. The clock is shared too and keeps the time earlier benchmarks advanced it to.
World &world()
{
    static World w;
    return w;
}

void BM_OpenToPaintedFiguresAndFirstCards(benchmark::State &state)
{
    World &w = world();
    bench::Figure stream("stock_overview_bench", "the product stream's own first emission of 300,000 products", bench::kNoTarget, "ms");
    // Has to run before the loop, because each run divides by the median of these samples.
    bench::catalogueFirstEmissions(stream, *w.till->local, *w.till->products, kShop, kLocalProducts);
    bench::Figure open("stock_overview_bench",
                       "the stock overview opened to its painted figures and first cards, 300,000 products, the box read from disk",
                       1000, "ms");
    bench::Figure ratio("stock_overview_bench", "the same, against the stream's first emission (its median)", bench::kNoTarget, "x");
    for (auto _ : state) {
        state.PauseTiming();
        // A box read again from disk, as at the first opening after a start.
        w.till->local->store()->closeBox(u"products"_s);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // Made inside the timed span: following the stream is what brings the closed box back from
        // disk.
        auto base = w.catalogue();
        QWidget window;
        window.resize(1280, 800);
        auto *screen = new InventoryManagementScreen(w.services(base.get()), &window);
        screen->resize(window.size());
        window.show();
        while (screen->frame() != InventoryManagementScreen::Frame::tabs)
            QCoreApplication::processEvents();
        // repaint paints at once, where update would only queue it, so the overview's figures are
        // drawn within the measured time before the tab changes. The second repaint does the same
        // for the cards.
        window.repaint();
        screen->setCurrentTab(1);
        window.repaint();
        open.add(timer.nsecsElapsed() / 1e6);
        // An opening of 900 ms against a median emission of 600 ms gives 1.5.
        ratio.add(timer.nsecsElapsed() / 1e6 / stream.median());
        if (screen->cardModel()->rowCount() != kLocalProducts)
            state.SkipWithError("the cards do not cover the whole catalogue");
        // The screen goes before the catalogue it points to. Dropping the catalogue here also ends
        // its subscription before the next run closes the box.
        state.PauseTiming();
        delete screen;
        base.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    open.report();
    ratio.report();
    stream.report();
}
BENCHMARK(BM_OpenToPaintedFiguresAndFirstCards)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The drawer entry as the running till takes it: the shell follows the shop's catalogue from the
// start (the selling screen and the home page read it), so the screen opens over a catalogue that
// is already there and pays only for its own figures, alerts and cards.
void BM_OpenOverTheFollowedCatalogue(benchmark::State &state)
{
    World &w = world();
    auto base = w.catalogue();
    // The wait for the whole catalogue is over before the first timer starts, so loading it is not
    // in the figure.
    while (base->state().products.size() != kLocalProducts)
        QCoreApplication::processEvents();
    bench::Figure figure("stock_overview_bench", "the same over the catalogue the shell already follows", 1000, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget window;
        window.resize(1280, 800);
        auto *screen = new InventoryManagementScreen(w.services(base.get()), &window);
        screen->resize(window.size());
        window.show();
        while (screen->frame() != InventoryManagementScreen::Frame::tabs)
            QCoreApplication::processEvents();
        window.repaint();
        screen->setCurrentTab(1);
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        if (screen->cardModel()->rowCount() != kLocalProducts)
            state.SkipWithError("the cards do not cover the whole catalogue");
        // Only the screen is taken down. The catalogue stays for the next run, which is what sets
        // this measure apart from the one above.
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_OpenOverTheFollowedCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchKeystrokeToRebuiltList(benchmark::State &state)
{
    World &w = world();
    auto base = w.catalogue();
    QWidget window;
    window.resize(1280, 800);
    auto *screen = new InventoryManagementScreen(w.services(base.get()), &window);
    screen->resize(window.size());
    window.show();
    while (screen->frame() != InventoryManagementScreen::Frame::tabs)
        QCoreApplication::processEvents();
    screen->setCurrentTab(1);
    screen->setSearchVisible(true);
    // The first typed search of the list makes its lower-cased names; the keystrokes after it are
    // measured.
    screen->searchField()->setText(u"ش"_s);
    // The pause runs on the fake clock, so advancing it by the debounce sets off the search
    // without real waiting.
    w.clock.advance(InventoryManagementScreen::kSearchDebounce);
    // The first five grow and narrow as a typed word does. Of the others, نفد is in no seeded
    // name, brand or barcode, النور is the brand of each product, and 2000 is in each barcode, so
    // both empty and full matches are asked for. Sixteen runs go through the eight texts twice.
    const QStringList texts{u"ش"_s, u"شا"_s, u"شاي"_s, u"شاي "_s, u"شاي ص"_s, u"نفد"_s, u"النور"_s, u"2000"_s};
    int i = 0;
    qsizetype shown = 0;
    bench::Figure figure("stock_overview_bench", "a search keystroke, after its pause, to the rebuilt and repainted cards", 100, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        // Setting the text only starts the pause, so it stays outside the timer.
        screen->searchField()->setText(texts[i++ % texts.size()]);
        state.ResumeTiming();
        // From the end of the pause to the repainted list.
        QElapsedTimer timer;
        timer.start();
        w.clock.advance(InventoryManagementScreen::kSearchDebounce);
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        // Overwritten in each run, so the counter reported is the row count of the last text,
        // 2000.
        shown = screen->cardModel()->rowCount();
    }
    figure.report();
    state.counters["shown"] = double(shown);
    // Deleted by hand while the window and the catalogue still stand; the window then has no child
    // left to delete.
    delete screen;
}
BENCHMARK(BM_SearchKeystrokeToRebuiltList)->Unit(benchmark::kMillisecond)->Iterations(16);

} // namespace

namespace {

// The search and the chip counts alone over the catalogue, for their share of a keystroke.
void BM_SearchRuleAlone(benchmark::State &state)
{
    World &w = world();
    auto base = w.catalogue();
    while (base->state().listOrEmpty().size() != kLocalProducts)
        QCoreApplication::processEvents();
    // A QList copy shares its data, so holding the products here does not duplicate 300,000
    // records.
    const QList<Product> all = base->state().products;
    const QStringList texts{u"ش"_s, u"شا"_s, u"شاي"_s, u"شاي "_s, u"شاي ص"_s, u"نفد"_s, u"النور"_s, u"2000"_s};
    // Made once, outside the loop, as the screen's keystroke measure also leaves out the first
    // search. It must come from the same list that is searched with it.
    const StockOverviewRules::SearchIndex index = StockOverviewRules::searchIndex(all);
    int i = 0;
    bench::Figure figure("stock_overview_bench", "of it the search and chip counts alone", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<int> rows = StockOverviewRules::searchRows(all, texts[i++ % texts.size()], &index);
        // The rows are indexes into the list, so the counts take that same list. Using one count
        // is enough to keep the compiler from dropping the work.
        benchmark::DoNotOptimize(StockOverviewRules::chipCounts(all, rows).low);
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_SearchRuleAlone)->Unit(benchmark::kMillisecond)->Iterations(16);

} // namespace
