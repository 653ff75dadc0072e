// The product list over 300,000 products in the local store, in one run:
// - opening the list (the catalogue follows the shop's product stream, the screen draws its first
//   page) within 2x of the product stream's own first emission measured in the same run, and
//   within 1 s;
// - a search keystroke to the repainted page (search and filter over the whole catalogue, the
//   stock figures, the page) within 50 ms;
// - a page change to the repainted page within 16 ms.

#include "features/products/product_store_machine.h"
#include "../support/bench_figures.h"
#include "../support/catalogue_first_emission.h"

#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"
#include "features/products/presentation/product_table_view.h"
#include "features/products/presentation/unified_products_screen.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

constexpr int kLocalProducts = 300000;
const QString kShop = StoreMachine::kShop;

Product productNumber(int i)
{
    const QStringList kinds{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s,
                            u"جبن أبيض"_s, u"قهوة عربية"_s, u"بسكويت"_s, u"عصير برتقال"_s, u"مناديل"_s, u"صابون"_s};
    Product p;
    p.id = u"منتج-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
    p.name = kinds[i % kinds.size()] + u" صنف "_s + QString::number(i);
    p.shopId = kShop;
    p.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    if (i % 5 != 0)
        p.category = u"مواد غذائية"_s;
    p.brand = u"النور"_s;
    p.pricesIqd = {{u"retail"_s, 2500.0 + i % 100}, {u"wholesale"_s, 2250.0}};
    p.costPriceInPrimaryCurrency = 1800;
    p.stock = i % 40;
    p.lowStockThreshold = 5;
    p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return p;
}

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
        for (int first = 0; first < kLocalProducts; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i)
                entries.insert(kShop + u'_' + *productNumber(i).id, productNumber(i).toFirestore());
            box->putAll(entries);
        }
    }

    std::shared_ptr<BaseProducts> catalogue()
    {
        ProductRepository *products = till->products.get();
        return std::make_shared<BaseProducts>(shop, [products](const QString &shopId) {
            return products->getProductsStream(shopId);
        });
    }

    UnifiedProductsServices services(BaseProducts *products)
    {
        UnifiedProductsServices s;
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.products = products;
        return s;
    }
};

World &world()
{
    static World w;
    return w;
}

// The drawer entry: a catalogue that follows the shop's stream and the screen over it, until the
// first page is painted.
void BM_OpenToFirstPaintedPage(benchmark::State &state)
{
    World &w = world();
    // Both from a box read again from disk, as at the first opening after a start: the stream's
    // first emission decodes the box, and so does the list's first page.
    bench::Figure stream("product_list_bench", "the product stream's own first emission of 300,000 products", bench::kNoTarget, "ms");
    bench::catalogueFirstEmissions(stream, *w.till->local, *w.till->products, kShop, kLocalProducts);
    bench::Figure open("product_list_bench", "the product list opened to its first painted page, 300,000 products", 1000, "ms");
    bench::Figure ratio("product_list_bench", "the same, against the stream's first emission (its median)", 2, "x");
    for (auto _ : state) {
        state.PauseTiming();
        w.till->local->store()->closeBox(u"products"_s);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto base = w.catalogue();
        QWidget window;
        window.resize(1280, 800);
        auto *screen = new UnifiedProductsScreen(w.services(base.get()), &window);
        screen->resize(window.size());
        window.show();
        while (screen->pageProducts().isEmpty())
            QCoreApplication::processEvents();
        window.repaint();
        open.add(timer.nsecsElapsed() / 1e6);
        ratio.add(timer.nsecsElapsed() / 1e6 / stream.median());
        if (screen->filteredCount() != kLocalProducts)
            state.SkipWithError("the list does not hold the whole catalogue");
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
BENCHMARK(BM_OpenToFirstPaintedPage)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

struct OpenScreen {
    std::shared_ptr<BaseProducts> base;
    std::shared_ptr<ProductSearchKeys> keys;
    QWidget window;
    UnifiedProductsScreen *screen = nullptr;

    OpenScreen()
    {
        World &w = world();
        base = w.catalogue();
        // The keys follow the catalogue as the application's provider makes them.
        keys = std::make_shared<ProductSearchKeys>(base);
        window.resize(1280, 800);
        UnifiedProductsServices services = w.services(base.get());
        services.searchKeys = keys.get();
        screen = new UnifiedProductsScreen(services, &window);
        screen->resize(window.size());
        window.show();
        while (screen->pageProducts().isEmpty())
            QCoreApplication::processEvents();
    }
};

void BM_SearchKeystrokeToRepaintedPage(benchmark::State &state)
{
    OpenScreen open;
    const QStringList texts{u"ش"_s, u"شا"_s, u"شاي"_s, u"شاي "_s, u"شاي ص"_s};
    int i = 0;
    qsizetype shown = 0;
    bench::Figure figure("product_list_bench", "a search keystroke to the repainted page", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        open.screen->setSearchText(texts[i++ % texts.size()]);
        open.window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        shown = open.screen->filteredCount();
    }
    state.counters["shown"] = double(shown);
    figure.report();
}
BENCHMARK(BM_SearchKeystrokeToRepaintedPage)->Unit(benchmark::kMillisecond)->Iterations(20);

// The search and filter alone over the catalogue, for the share of a keystroke that is theirs.
void BM_SearchRuleAlone(benchmark::State &state)
{
    OpenScreen open;
    const QList<Product> all = open.base->state().products;
    const QStringList texts{u"ش"_s, u"شا"_s, u"شاي"_s, u"شاي "_s, u"شاي ص"_s};
    int i = 0;
    bench::Figure figure("product_list_bench", "of it the search and filter alone", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(
            ProductListRules::applySmartFilter(all, {texts[i++ % texts.size()], u"all"_s, false}, open.keys.get()).size());
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_SearchRuleAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageChangeToRepaintedPage(benchmark::State &state)
{
    OpenScreen open;
    int page = 1;
    bench::Figure figure("product_list_bench", "a page change to the repainted page", 16, "ms");
    for (auto _ : state) {
        page = page % 50 + 1;
        QElapsedTimer timer;
        timer.start();
        open.screen->setPage(page);
        open.window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    state.counters["page"] = page;
    figure.report();
}
BENCHMARK(BM_PageChangeToRepaintedPage)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
