// One 80 mm receipt page to the thermal printer's bytes: the page view laid out at the printable
// width, captured at the printer's 576 dots, turned into 1-bit raster and written as ESC/POS
// bands. Target: at most 50 ms a page. The page view's capture and the encoding are measured
// alone beside it.

#include "../support/bench_figures.h"

#include <QElapsedTimer>

#include "features/discounts/domain/discount.h"
#include "features/receipt_customizer/receipt_fixtures.h"
#include "features/thermal_printing/application/escpos_raster_encoder.h"
#include "features/thermal_printing/presentation/thermal_roll_capture.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// The capture and the encoder both take this width, so the encoder is handed a roll captured at
// the dot count it is told.
constexpr int kDots80 = 576;

// Builds the heaviest single page: as many items as a page holds, with a very long name, a 10
// percent discount and a variant on the first three, so the list needs at least three. The cash
// entry of 5000 and the credit entry of 6900 add up to the 11900 given to receiptSale, and
// capture() hands the same 6900 to receiptClient; change these numbers together.
Sale fullPageSale()
{
    QList<CartItem> lines = test::receiptLines(ReceiptCanvas::kMaxItemsPerPage);
    lines[0].name = u"مكيف هواء سبليت انفرتر ١٨ ألف وحدة مع التركيب المجاني والضمان لمدة سنتين"_s;
    lines[1].appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
    lines[2].variantDisplayName = u"أزرق · XL"_s;
    Sale sale = test::receiptSale(lines, 11900, 5000);
    sale.paymentMethods = {test::entryOf(u"cash"_s, 5000), test::entryOf(u"credit"_s, 6900)};
    return sale;
}

// Shared by the three cases, so that the part figures are taken on the same page as the whole.
QImage capture(const Sale &sale)
{
    return ThermalRollCapture::captureReceipt(sale, test::receiptShop(), test::receiptClient(6900), u"سارة"_s,
                                              ReceiptCanvasExtras{}, ThermalPaperWidth::Mm80, kDots80);
}

void BM_ThermalReceiptPage80(benchmark::State &state)
{
    const Sale sale = fullPageSale();
    qint64 bytes = 0;
    bench::Figure figure("printing_bench", "one 80 mm receipt page to thermal printer bytes", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The capture is nested in the encoder's argument, so this one timing spans both steps;
        // the sale is built before the loop and stays out of it.
        const QByteArray job = EscPosRasterEncoder::encode(capture(sale), kDots80);
        figure.add(timer.nsecsElapsed() / 1e6);
        bytes = job.size();
        // Marks the result as used, so that the compiler cannot drop the work being timed.
        benchmark::DoNotOptimize(job.constData());
    }
    state.counters["job_kb"] = double(bytes) / 1024;
    figure.report();
}
BENCHMARK(BM_ThermalReceiptPage80)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ThermalRollCapture80(benchmark::State &state)
{
    const Sale sale = fullPageSale();
    bench::Figure figure("printing_bench", "of it the page's capture", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QImage roll = capture(sale);
        figure.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(roll.constBits());
    }
    figure.report();
}
BENCHMARK(BM_ThermalRollCapture80)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ThermalRasterEncode80(benchmark::State &state)
{
    // Captured once ahead of the loop, which leaves the encoding as the only timed step.
    const QImage roll = capture(fullPageSale());
    bench::Figure figure("printing_bench", "and its raster encoding", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray job = EscPosRasterEncoder::encode(roll, kDots80);
        figure.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(job.constData());
    }
    // The height of the roll in pixel rows, to read the encoding time against.
    state.counters["rows"] = roll.height();
    figure.report();
}
BENCHMARK(BM_ThermalRasterEncode80)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
