// The stock count screen over a count of 100,000 lines kept on this machine, offline, in one run:
// - opening the count from its card in the list to its first painted lines (the counting view
//   with its summary), within 500 ms;
// - a keystroke in a line's counted input to the redrawn line and summary, within 16 ms (one
//   frame), beside the controller's own update of one line and the summary, measured on the same
//   open count.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/count/count_line_list.h"
#include "features/inventory/presentation/count/inventory_count_screen.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kLines = 100'000;

InventoryCountSession countOf(int lines)
{
    InventoryCountSession s;
    s.id = u"bench-count"_s;
    s.shopId = kShop;
    s.name = u"جرد نهاية السنة"_s;
    s.startedAt = Timestamp::fromMillis(1'765'000'000'000);
    s.items.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        InventoryCountItem line;
        line.productId = u"p"_s + QString::number(i);
        line.productName = u"صنف رقم "_s + QString::number(i);
        line.barcode = u"20"_s + QString::number(1'000'000 + i);
        line.sku = u"SKU-"_s + QString::number(i);
        line.systemStock = 50 + i % 7;
        line.unitCost = 1000;
        s.items.append(line);
    }
    s.summary = InventoryCountSummary::of(s.items);
    // Kept here and sent: it opens from this machine's copy offline, and leaving it unchanged
    // queues nothing.
    return s;
}

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<KeyedLock> lock = std::make_shared<KeyedLock>();
    std::shared_ptr<InventoryCountRepository> counts;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {{u"inventoryCounts"_s, true}}})};

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        auto consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync,
                                                                      &till->auth, environment);
        auto layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                            *till->ids, consumed, environment, lock);
        auto inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                               layers, *till->ids, environment);
        counts = std::make_shared<InventoryCountRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                            inventory, lock, *till->ids, environment);
        InventoryLocalRecords(*till->local).saveInventoryCount(countOf(kLines));
    }

    InventoryCountScreen::Services services()
    {
        InventoryCountScreen::Services s;
        s.shop = &shop;
        s.controller = std::make_shared<InventoryCountController>(InventoryCountController::Services{counts, &clock});
        s.clock = &clock;
        return s;
    }
};

World &world()
{
    // Left to the process's end: its controllers would queue 100,000 lines after the application.
    static World *w = new World;
    return *w;
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The screen showing the list, its count's card not yet tapped.
InventoryCountScreen *listShown(World &w, QWidget &window)
{
    auto *screen = new InventoryCountScreen(w.services(), &window);
    screen->resize(window.size());
    window.show();
    waitUntil([&] { return screen->view() == InventoryCountScreen::View::sessions && !screen->sessionCards().isEmpty(); });
    return screen;
}

void BM_OpenCountToFirstPaintedLines(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("stock_count_screen_bench", "a count of 100,000 lines opened from its card to its first painted lines", 500, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        window.resize(1280, 800);
        InventoryCountScreen *screen = listShown(w, window);
        window.repaint();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(screen->sessionCards().first(), Qt::LeftButton);
        waitUntil([&] { return screen->view() == InventoryCountScreen::View::counting; });
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        if (screen->lineModel()->rowCount() != kLines)
            state.SkipWithError("the count did not open whole");
        state.PauseTiming();
        // Left without a change: nothing to queue.
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_OpenCountToFirstPaintedLines)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// One screen with the count open, for the two keystroke measures.
struct OpenCount {
    QWidget window;
    InventoryCountScreen *screen = nullptr;
    OpenCount()
    {
        window.resize(1280, 800);
        screen = listShown(world(), window);
        QTest::mouseClick(screen->sessionCards().first(), Qt::LeftButton);
        waitUntil([&] { return screen->view() == InventoryCountScreen::View::counting; });
        window.repaint();
    }
};

OpenCount &openCount()
{
    static OpenCount *open = new OpenCount;
    return *open;
}

void BM_KeystrokeToRedrawnLineAndSummary(benchmark::State &state)
{
    OpenCount &open = openCount();
    QLineEdit *input = open.screen->openCountInput(3);
    if (!input) {
        state.SkipWithError("no input opened");
        return;
    }
    input->clear();
    int i = 0;
    bench::Figure figure("stock_count_screen_bench", "a keystroke in a line's counted input to the redrawn line and summary", 16, "ms");
    for (auto _ : state) {
        // A digit typed, then taken back, so the text stays short.
        if (input->text().size() >= 3) {
            state.PauseTiming();
            input->clear();
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(input, char('0' + (i++ % 10)));
        open.window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    if (!open.screen->controller()->state().activeSession->items.at(3).isCounted())
        state.SkipWithError("the keystroke did not count the line");
}
BENCHMARK(BM_KeystrokeToRedrawnLineAndSummary)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ControllerUpdateOfOneLine(benchmark::State &state)
{
    OpenCount &open = openCount();
    InventoryCountController *controller = open.screen->controller();
    // The screen's redraw is not part of this measure.
    const QSignalBlocker quiet(controller);
    int i = 0;
    bench::Figure figure("stock_count_screen_bench", "the controller's own update of one line and the summary", bench::kNoTarget, "ms");
    for (auto _ : state) {
        const QString productId = u"p"_s + QString::number((i * 7919) % kLines);
        QElapsedTimer timer;
        timer.start();
        controller->updateItemCount(productId, std::nullopt, double(40 + i % 20));
        figure.add(timer.nsecsElapsed() / 1e6);
        ++i;
    }
    state.counters["lines"] = kLines;
    figure.report();
}
BENCHMARK(BM_ControllerUpdateOfOneLine)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
