// The variant manager and the size-colour matrix on one offline till:
// - a product with 1,000 variants: the manager's first painted list within 300 ms, and a search
//   keystroke to the repainted list within 16 ms;
// - the matrix of 14 sizes by 14 colours (196 variants with stock) created within 1.2x of
//   addVariants of the same variants called directly in the same run.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/products/application/product_variant_controller.h"
#include "features/products/application/size_color_variants.h"
#include "features/products/presentation/variant_manager_screen.h"
#include "features/products/presentation/widgets/size_color_matrix_dialog.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Drives the real variant screens over an offline store and times them up to the finished result.
// One World holds the repository and a single controller that the manager screen, the direct calls
// and the matrix dialog share, so what one benchmark loads is visible to the next. The manager
// benchmarks read one seeded product, while the creation benchmarks take a fresh product for each
// run. The direct creation times are kept in a vector for the matrix benchmark to divide by, so
// the direct benchmark has to run first.
constexpr int kVariants = 1000;
const QString kShop = StoreMachine::kShop;
const QString kBig = u"big-product"_s;

// Size and colour come from the remainder and the quotient by 14, so no two variants share a pair:
// 999 gives size 41 and colour number 71.
ProductVariant variantNumber(int i)
{
    ProductVariant v;
    v.id = u"var"_s + QString::number(i).rightJustified(6, QChar(u'0'));
    v.productId = kBig;
    v.shopId = kShop;
    v.sku = u"BIG-"_s + QString::number(i);
    v.attributes = {{u"المقاس"_s, QString::number(36 + i % 14)}, {u"اللون"_s, u"لون "_s + QString::number(i / 14)}};
    v.pricesIqd = {{u"retail"_s, 15000.0 + i}, {u"wholesale"_s, 13000.0}};
    v.costPriceInPrimaryCurrency = 9000;
    v.stock = i % 30;
    v.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    v.createdAt = v.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return v;
}

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<ProductVariantRepository> variants;
    std::shared_ptr<ProductVariantController> controller;
    // The sources are plain members handed out by address in services(), so the world must outlive
    // each screen built on them. The advancedVariants feature is switched on for the shop.
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {{u"advancedVariants"_s, true}}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    int products = 0;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        variants = std::make_shared<ProductVariantRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                              *till->ids,
                                                              RepositoryEnvironment{&till->clock, &till->connectivity});
        controller = std::make_shared<ProductVariantController>(variants);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < kVariants; ++i) {
            const ProductVariant v = variantNumber(i);
            entries.insert(kShop + u'_' + *v.id, v.toMap());
        }
        till->local->box(ProductVariantRepository::kBox)->putAll(entries);
    }

    // Builds the product in memory only; nothing here saves it to the store.
    Product product(const QString &id)
    {
        Product p;
        p.id = id;
        p.name = u"حذاء رياضي"_s;
        p.shopId = kShop;
        p.barcode = u"B"_s + id;
        p.pricesIqd = {{u"retail"_s, 20000}};
        p.costPriceInPrimaryCurrency = 12000;
        p.hasVariants = true;
        return p;
    }

    VariantManagerServices services()
    {
        VariantManagerServices s;
        s.shop = &shop;
        s.employee = &employee;
        s.account = &account;
        s.controller = controller;
        return s;
    }

    // Both creation benchmarks draw from this one counter, so matrix-1, matrix-2 and so on are
    // never used twice and no run meets pairs that an earlier run created.
    QString freshProduct() { return u"matrix-"_s + QString::number(++products); }
};

World &world()
{
    static World w;
    return w;
}

void BM_ManagerFirstPaintedList(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("variant_manager_bench", "the variant manager's first painted list of 1,000 variants", 300, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        // The clock starts before the window exists, so the sample covers building the screen,
        // loading the variants and painting them.
        timer.start();
        QWidget window;
        window.resize(1280, 800);
        auto *screen = new VariantManagerScreen(w.services(), w.product(kBig), kShop, &window);
        screen->resize(window.size());
        window.show();
        // Events must be processed for the load to finish and the screen to change state; the loop
        // ends only when the list is showing.
        while (screen->areaState() != u"list"_s)
            QCoreApplication::processEvents();
        // repaint() paints at once, while update() would only queue the painting and leave it out
        // of the sample.
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        if (screen->listed().size() != kVariants)
            state.SkipWithError("the list does not hold every variant");
        state.PauseTiming();
        // The screen goes before the controller loads another product, so it does not spend time
        // following that change.
        delete screen;
        // The shared list holds another product again, so the next page loads its own.
        norvale::waitFor(w.controller->loadVariants(u"other"_s, kShop));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_ManagerFirstPaintedList)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_SearchKeystroke(benchmark::State &state)
{
    World &w = world();
    QWidget window;
    window.resize(1280, 800);
    auto *screen = new VariantManagerScreen(w.services(), w.product(kBig), kShop, &window);
    screen->resize(window.size());
    window.show();
    // Loading and the first painting finish before the loop, which leaves only the filtering of a
    // list already shown.
    while (screen->areaState() != u"list"_s)
        QCoreApplication::processEvents();
    // Each text extends the one before, as typing does, and the empty one brings the full list
    // back. Thirty iterations go through the six texts five times.
    const QStringList texts{u"4"_s, u"42"_s, u"42 "_s, u"42 -"_s, u"42 - لون 1"_s, u""_s};
    int i = 0;
    bench::Figure figure("variant_manager_bench", "a search keystroke to the repainted list of 1,000 variants", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // No events are processed between setText() and repaint(), so the sample holds the work
        // done inside these two calls.
        screen->searchField()->setText(texts[i++ % texts.size()]);
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(30);

QStringList allSizes()
{
    return SizeColorMatrixDialog::presetSizes();
}

// The two sides of the matrix's figure, one run an iteration each.
std::vector<double> g_directMs;

void BM_AddVariantsDirect(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = w.freshProduct();
        // The 2 must agree with the 2 typed into the dialog's stock field, so that both sides
        // create the same variants. The list is built while timing is paused, so only
        // addVariants() is measured.
        const QList<ProductVariant> list =
            buildSizeColorVariants(w.product(id), kShop, allSizes(), SizeColorMatrixDialog::paletteNames(), 2, 0);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const VariantBatchResult r = norvale::waitFor(w.controller->addVariants(id, kShop, list));
        g_directMs.push_back(timer.nsecsElapsed() / 1e6);
        // 196 is 14 sizes by 14 colours; a change to either preset list changes the number here
        // and in BM_MatrixCreate.
        if (r.createdCount() != 196)
            state.SkipWithError("not every pair was created");
    }
}
// Benchmarks run in the order they are registered, so this line has to stay above the registration
// of BM_MatrixCreate.
BENCHMARK(BM_AddVariantsDirect)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_MatrixCreate(benchmark::State &state)
{
    World &w = world();
    QWidget window;
    window.resize(1280, 800);
    window.show();
    bench::Figure ratio("variant_manager_bench", "the 14 x 14 matrix (196 variants with stock), against addVariants of the same", 1.2, "x");
    bench::Figure matrix("variant_manager_bench", "the matrix's creation", bench::kNoTarget, "ms");
    bench::Figure direct("variant_manager_bench", "addVariants of the same variants", bench::kNoTarget, "ms");
    for (const double ms : g_directMs)
        direct.add(ms);
    std::size_t run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *dialog = new SizeColorMatrixDialog(w.controller, w.product(w.freshProduct()), kShop, &window);
        // All sizes are selected once on each side of the mode switch, so the selection is made in
        // both modes.
        dialog->selectAllSizes();
        dialog->setNumbersMode(true);
        dialog->selectAllSizes();
        for (const QString &colour : SizeColorMatrixDialog::paletteNames())
            dialog->toggleColour(colour);
        dialog->stockField()->setText(u"2"_s);
        dialog->show();
        // Lets the dialog finish showing itself before the timer starts, so its first painting is
        // not charged to the creation.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        dialog->_createVariants();
        // Creation goes on through the event loop after the call returns, and the result stays
        // empty until it is over.
        while (!dialog->result())
            QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        matrix.add(ms);
        // Without a direct time for this run no ratio is added, which avoids reading past the end
        // of the vector. For example, 60 ms against 50 ms gives 1.2, right at the target.
        if (run < g_directMs.size())
            ratio.add(ms / g_directMs[run]);
        ++run;
        state.PauseTiming();
        if (*dialog->result() != 196)
            state.SkipWithError("not every pair was created");
        // The result is read before the dialog is deleted, and events left over are handled while
        // timing is paused, so they do not spill into the next run.
        delete dialog;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ratio.report();
    matrix.report();
    direct.report();
}
BENCHMARK(BM_MatrixCreate)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace
