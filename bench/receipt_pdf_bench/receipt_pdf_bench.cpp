// A sale's receipt from the sale to the PDF bytes, as the receipt service makes it: the pages
// built, laid out, rendered, encoded and written. Targets: a one-page receipt on the 80 mm roll
// in at most 300 ms, a three-page A4 receipt in at most 1 s.

#include "../support/bench_figures.h"

#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/receipt_customizer/presentation/smart_receipt_service.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/receipt_customizer/receipt_busy_sale.h"
#include "core/base/async.h"
#include "shared/theme/app_fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// The shared body of the two PDF benchmarks. It builds the sale, the shop, the window and the
// service once, makes one receipt outside the loop, then adds each later receipt's time to the
// figure that is checked against the target. The line count also scales the sale's second
// argument, so 12 lines pass 12,000.
void receipt(benchmark::State &state, const char *what, double target, ReceiptPageKind kind, int lineCount)
{
    bench::Figure figure("receipt_pdf_bench", what, target, "ms");
    const Sale sale = test::busyReceiptSale(lineCount, 1000.0 * lineCount);
    const Shop shop = test::busyReceiptShop();
    QWidget window;
    SmartReceiptService service;
    // waitFor blocks until the service has delivered the bytes, so a timed call covers the whole
    // generation and not only its start. The lambda holds its inputs by reference and must not
    // outlive this function.
    const auto make = [&] {
        return norvale::waitFor(service.generateSmartReceipt(&window, test::receiptClient(6900), kind, sale, shop,
                                                             InvoiceTemplate(), u"سارة"_s));
    };
    // The session's first receipt also loads the image encoders and fills the font caches, once.
    make();
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = make();
        // Nanoseconds divided by a million give milliseconds: 250,000,000 ns is added as 250. The
        // reading is taken before the bytes are used or freed.
        figure.add(timer.nsecsElapsed() / 1e6);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pdf_kib"] = double(bytes) / 1024.0;
    figure.report();
}

void BM_RollReceiptOnePage(benchmark::State &state)
{
    // The label's page count depends on the page kind and the line count passed beside it, so
    // change them together.
    receipt(state, "a sale to the PDF bytes of a one-page roll receipt", 300, ReceiptPageKind::roll80, 12);
}
BENCHMARK(BM_RollReceiptOnePage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_A4ReceiptThreePages(benchmark::State &state)
{
    receipt(state, "a sale to the PDF bytes of a three-page A4 receipt", 1000, ReceiptPageKind::a4, 30);
}
BENCHMARK(BM_A4ReceiptThreePages)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The roll page's steps one by one, to see where its time goes.
void BM_RollPageSteps(benchmark::State &state)
{
    const int step = int(state.range(0));
    const Sale sale = test::receiptSale(test::receiptLines(12), 12000, 12000);
    const Shop shop = test::receiptShop();
    const double width = pageWidth(ReceiptPageKind::roll80);
    const QPageLayout format = SmartReceiptService::pageFormat(ReceiptPageKind::roll80);
    ReceiptCanvas page(sale, shop, std::nullopt, u"سارة"_s, sale.items, 1, 1, width);
    // The later steps' inputs are made once, before the loop, with the same 227 and 4 as the timed
    // rendering. Each step is thus timed on its own work alone, over what the step before it
    // yields.
    const QImage image = WidgetCaptureService::renderOffscreen(page, 227, 4);
    const WidgetCaptureService::Captured captured{WidgetCaptureService::encodePng(image), image.width(), image.height()};
    const char *const steps[] = {"of the roll page, its rendering", "its PNG encoding", "its PNG decoding", "its PDF writing"};
    // The index is capped at 3 to agree with the switch, whose default also takes every step from
    // 3 up: an argument of 5 would be both labelled and run as the PDF writing.
    bench::Figure figure("receipt_pdf_bench", steps[std::min(step, 3)], bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        switch (step) {
        case 0:
            benchmark::DoNotOptimize(WidgetCaptureService::renderOffscreen(page, 227, 4).constBits());
            break;
        case 1:
            benchmark::DoNotOptimize(WidgetCaptureService::encodePng(image).constData());
            break;
        case 2:
            benchmark::DoNotOptimize(QImage::fromData(captured.png, "PNG").constBits());
            break;
        default:
            benchmark::DoNotOptimize(WidgetCaptureService::writePdf({captured}, format, 4, true).constData());
            break;
        }
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_RollPageSteps)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when the QApplication is constructed, so this has to come first. It
    // replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
