// One receipt page of twelve lines, built, laid out and rendered to an image, as the receipt
// renderer does for every page: at A4 with a pixel ratio of 3 and on the 80 mm roll with a
// ratio of 4. Target: at most 100 ms a page.

#include "../support/bench_figures.h"

#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/receipt_customizer/receipt_busy_sale.h"
#include "shared/theme/app_fonts.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

void renderPage(benchmark::State &state, const char *what, double width, double ratio)
{
    bench::Figure figure("receipt_canvas_bench", what, 100, "ms");
    const Sale sale = test::busyReceiptSale(ReceiptCanvas::kMaxItemsPerPage, 11900);
    const Shop shop = test::busyReceiptShop();
    qint64 pixels = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReceiptCanvas page(sale, shop, test::receiptClient(6900), u"سارة"_s, sale.items, 1, 1, width);
        const QImage image = WidgetCaptureService::renderOffscreen(page, int(std::lround(width)), ratio);
        figure.add(timer.nsecsElapsed() / 1e6);
        pixels = qint64(image.width()) * image.height();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["megapixels"] = double(pixels) / 1e6;
    figure.report();
}

void BM_ReceiptPageA4(benchmark::State &state)
{
    renderPage(state, "a twelve-line receipt page built and rendered at A4 (ratio 3)", ReceiptCanvas::kA4Width, 3);
}
BENCHMARK(BM_ReceiptPageA4)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReceiptPageRoll80(benchmark::State &state)
{
    renderPage(state, "the same on the roll (ratio 4)", ReceiptCanvas::kRollWidth, 4);
}
BENCHMARK(BM_ReceiptPageRoll80)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
