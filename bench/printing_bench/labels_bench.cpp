#include "../support/bench_figures.h"

#include <QElapsedTimer>

#include "core/base/async.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"

#include <benchmark/benchmark.h>

#include <QString>

// Target: 300 labels (30 A4 pages) to PDF bytes in at most 1 s.

namespace {

using namespace norvale;

// Keeps the document and says it was printed, so the case measures the document alone.
class KeepingPrinter : public StatementPrinter {
public:
    QByteArray document;
    QCoro::Task<Outcome> printPdf(QByteArray bytes, QString, QPageLayout) override
    {
        document = std::move(bytes);
        co_return Outcome::printed;
    }
};

void BM_LabelSheets300(benchmark::State &state)
{
    auto printer = std::make_shared<KeepingPrinter>();
    BarcodePrintingController controller(printer);
    // 30 products of 10 labels: EAN-13 codes, SKUs and Arabic names, as a shop's shelf run.
    for (int i = 0; i < 30; ++i) {
        Product product;
        product.id = QStringLiteral("p%1").arg(i);
        product.name = QStringLiteral("زيت زيتون بكر ممتاز %1 لتر").arg(i);
        product.barcode = i % 3 == 0 ? QStringLiteral("SKU-Ol-%1").arg(i) : QStringLiteral("62910415%1").arg(10000 + i);
        product.pricesIqd.insert(QStringLiteral("retail"), 12500 + 250 * i);
        controller.addProduct(product, 10);
    }
    bench::Figure figure("printing_bench", "300 barcode labels (30 pages) to PDF bytes", 1000, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool printed = norvale::waitFor(controller.printBarcodes());
        figure.add(timer.nsecsElapsed() / 1e6);
        if (!printed)
            state.SkipWithError("the label document was not built");
        benchmark::DoNotOptimize(printer->document.data());
    }
    state.counters["pdf_kib"] = double(printer->document.size()) / 1024.0;
    figure.report();
}
BENCHMARK(BM_LabelSheets300)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
