// The selling screen's search and scan over 300,000 products, each goal 16 ms (one frame):
// - one search keystroke: from the delayed write of the search text through the filtered grid
//   list, the category and brand lists, the suggestions and the bars, to the repainted grid;
// - one scan: from Enter in the search field to the cart holding the new line;
// - the first scan after a start: the same on a screen just made over the delivered catalogue,
//   whose barcode index is made by that scan (target 100 ms; five fresh screens).
// The screen is the search bar, the two bars and the product grid, wired to the providers as the
// selling screen wires them, on a fake clock so the 180 ms delay costs no waiting.

#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/filtered_products.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/product_facets.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/pos_brands_bar.h"
#include "features/pos/presentation/widgets/pos_categories_bar.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/pos/presentation/widgets/pos_products_view.h"
#include "features/pos/presentation/widgets/pos_search_bar.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/pos_search_query.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <optional>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kProducts = 300'000;

QList<Product> makeCatalogueOnce()
{
    const QStringList kinds{u"شاي"_s, u"سُكَّر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s,
                            u"جبن أبيض"_s, u"قهوة عربية"_s, u"بسكويت"_s, u"عصير برتقال"_s, u"مناديل"_s, u"صابون"_s};
    const QStringList makers{u"أحمد"_s, u"الوزة"_s, u"المراعي"_s, u"نستله"_s, u"الخيرات"_s, u"الأمير"_s,
                             u"البركة"_s, u"ليبتون"_s, u"الأصيل"_s};
    const QStringList categories{u"مواد غذائية"_s, u"منظفات"_s, u"مشروبات"_s, u"ألبان"_s, u"حلويات"_s};
    QList<Product> products;
    products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        Product p;
        p.id = u"prod"_s + QString::number(i);
        p.shopId = u"u1"_s;
        p.name = kinds[i % kinds.size()] + u' ' + makers[(i / 7) % makers.size()] + u" رقم "_s + QString::number(i);
        p.barcode = QString::number(2'000'000'000'000LL + i);
        p.category = categories[i % categories.size()];
        p.brand = makers[(i / 7) % makers.size()];
        p.stock = 50;
        p.pricesIqd = {{u"retail"_s, 1000.0 + (i % 40) * 250}};
        p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + qint64(kProducts - i) * 1000);
        products.append(p);
    }
    return products;
}

// Made once and shared by every screen the bench makes.
const QList<Product> &makeCatalogue()
{
    static const QList<Product> catalogue = makeCatalogueOnce();
    return catalogue;
}

// The search bar, the bars and the grid over the whole catalogue, as the wide selling screen
// shows them.
struct Screen {
    Screen()
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        container.overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, BaseProducts::fixed(makeCatalogue()));
        container.overrideWithValue(cartNotifierProvider,
                                    std::make_shared<CartNotifier>(CartNotifier::Services{
                                        std::make_shared<SelectedClient>(), nullptr, nullptr, nullptr, &clock}));
        cart = container.read(cartNotifierProvider);
        filtered = container.read(filteredProductsProvider);
        categories = container.read(productCategoriesProvider);
        brands = container.read(productBrandsProvider);

        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        PosSearchBar::Services search;
        search.container = &container;
        bar = new PosSearchBar(std::move(search), &window);
        column->addWidget(bar);
        categoriesBar = new PosCategoriesBar(container, {}, false, false, &window);
        column->addWidget(categoriesBar);
        brandsBar = new PosBrandsBar(container, {}, false, &window);
        column->addWidget(brandsBar);
        PosProductsGrid::Services services;
        services.cart = cart.get();
        services.viewMode = container.read(posViewModeProvider);
        services.loadVariants = [](const VariantQuery &) -> QCoro::Task<QList<ProductVariant>> { co_return {}; };
        grid = new PosProductsGrid(std::move(services), &window);
        grid->setShopId(u"u1"_s);
        grid->setScreenWidth(1280);
        column->addWidget(grid, 1);
        // As the selling screen: the grid follows the filtered list, the bars their lists.
        QObject::connect(filtered.get(), &FilteredProducts::changed, grid,
                         [this] { grid->setProducts(filtered->state().products); });
        const auto bars = [this] {
            categoriesBar->setCategories(categories->value(), false);
            brandsBar->setBrands(brands->value());
        };
        QObject::connect(categories.get(), &ProductFacets::changed, categoriesBar, bars);
        QObject::connect(brands.get(), &ProductFacets::changed, brandsBar, bars);
        grid->setProducts(filtered->state().products);
        bars();
        window.resize(1280, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        bar->field()->setFocus();
    }

    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, bar->field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    std::shared_ptr<ManualShopSource> shop =
        std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{u"u1"_s, u"u1"_s, {}}));
    ProviderContainer container;
    std::shared_ptr<CartNotifier> cart;
    std::shared_ptr<FilteredProducts> filtered;
    std::shared_ptr<ProductFacets> categories;
    std::shared_ptr<ProductFacets> brands;
    QWidget window;
    PosSearchBar *bar = nullptr;
    PosCategoriesBar *categoriesBar = nullptr;
    PosBrandsBar *brandsBar = nullptr;
    PosProductsGrid *grid = nullptr;
};

// Made on first use and destroyed by main while the application still exists: its widgets may
// not outlive it.
std::optional<Screen> g_screen;

Screen &screen()
{
    if (!g_screen)
        g_screen.emplace();
    return *g_screen;
}

// One key typed or deleted in turn (a narrowing and a widening step), timed from the delayed
// write to the repainted grid.
void BM_OneSearchKeystroke(benchmark::State &state)
{
    Screen &s = screen();
    s.bar->field()->clear();
    s.bar->_setSearchQuery(QString(), true);
    s.type(u"شاي أحمد رقم 1"_s);
    s.clock.advance(std::chrono::milliseconds(PosSearchBar::kQueryDelay));
    QCoreApplication::processEvents();
    bool typed = false;
    qsizetype shown = 0;
    double lists = 0;
    double paint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (typed)
            QTest::keyClick(s.bar->field(), Qt::Key_Backspace);
        else
            s.type(u"2"_s);
        typed = !typed;
        state.ResumeTiming();
        QElapsedTimer spent;
        spent.start();
        s.clock.advance(std::chrono::milliseconds(PosSearchBar::kQueryDelay));
        const qint64 listed = spent.nsecsElapsed();
        // One frame of the whole screen: the bar, the chips and the grid.
        s.window.repaint();
        const qint64 all = spent.nsecsElapsed();
        lists += double(listed) / 1e6;
        paint += double(all - listed) / 1e6;
        state.SetIterationTime(double(all) / 1e9);
        shown = s.filtered->state().products.size();
    }
    // The share of the lists (search, filters, facets, suggestions, bars' chips) and of the paint.
    state.counters["lists_ms"] = lists / double(state.iterations());
    state.counters["paint_ms"] = paint / double(state.iterations());
    state.counters["shown"] = double(shown);
    state.counters["suggested"] = double(s.bar->offeredSuggestions().size());
}
BENCHMARK(BM_OneSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// Each part of that frame drawn alone into a picture (no window flush), to tell their shares:
// 0 the search bar, 1 the category bar, 2 the brand bar, 3 the product grid.
void BM_PartsDrawn(benchmark::State &state)
{
    Screen &s = screen();
    const int part = int(state.range(0));
    QWidget *widget = part == 0 ? static_cast<QWidget *>(s.bar) : part == 1 ? static_cast<QWidget *>(s.categoriesBar)
                                                            : part == 2 ? static_cast<QWidget *>(s.brandsBar)
                                                                        : static_cast<QWidget *>(s.grid);
    QImage picture(widget->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer spent;
        spent.start();
        widget->render(&picture);
        state.SetIterationTime(double(spent.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PartsDrawn)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A reader's code and Enter, timed from Enter to the cart holding the new line.
void BM_OneScan(benchmark::State &state)
{
    Screen &s = screen();
    s.bar->field()->clear();
    s.bar->_setSearchQuery(QString(), true);
    QCoreApplication::processEvents();
    int next = 150'000;
    for (auto _ : state) {
        state.PauseTiming();
        if (s.cart->state().items.size() >= 20)
            s.cart->clearCart();
        const qsizetype before = s.cart->state().items.size();
        s.bar->field()->setText(QString::number(2'000'000'000'000LL + next++));
        state.ResumeTiming();
        QElapsedTimer spent;
        spent.start();
        QTest::keyClick(s.bar->field(), Qt::Key_Return);
        const bool added = s.cart->state().items.size() == before + 1;
        state.SetIterationTime(double(spent.nsecsElapsed()) / 1e9);
        if (!added)
            state.SkipWithError("the scan added no line");
    }
}
BENCHMARK(BM_OneScan)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

bench::Figure g_firstScan("pos_search_bench", "the first scan after a start, Enter to the cart line, 300,000 products",
                          100, "ms");

// A screen made anew over the delivered catalogue, as after a start, and its first scan.
void BM_FirstScanAfterAStart(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_screen.reset();
        Screen &s = screen();
        s.bar->field()->setText(QString::number(2'000'000'000'000LL + 123'456));
        state.ResumeTiming();
        QElapsedTimer spent;
        spent.start();
        QTest::keyClick(s.bar->field(), Qt::Key_Return);
        const bool added = s.cart->state().items.size() == 1;
        const double seconds = double(spent.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        g_firstScan.add(seconds * 1000);
        if (!added)
            state.SkipWithError("the first scan added no line");
    }
}
BENCHMARK(BM_FirstScanAfterAStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_firstScan.runs()) {
        std::printf("\n");
        g_firstScan.report();
    }
    g_screen.reset();
    return 0;
}
