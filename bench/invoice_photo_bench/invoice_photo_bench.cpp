// The invoice photo the owner waits on between picking it and the confirmation dialog: a
// 4000 × 3000 camera JPEG shrunk to 1600 pixels wide and re-encoded at quality 60, on the worker
// the chat page uses.

#include "../support/bench_figures.h"
#include "core/base/async.h"
#include "features/ai_assistant/presentation/chat_input.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// A photo-like picture: a paper sheet with printed lines under uneven light and sensor noise, so
// the JPEG is as heavy to decode as a real one.
QByteArray cameraPhoto()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int light = 200 + (x + y) / 140 % 40;
            const int n = int(random.bounded(24)) - 12;
            line[x] = qRgb(std::clamp(light + n, 0, 255), std::clamp(light - 8 + n, 0, 255), std::clamp(light - 30 + n, 0, 255));
        }
    }
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 40, 60), 6));
    for (int y = 300; y < 2800; y += 90)
        p.drawLine(400, y, 3600 - (y % 700), y);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

void BM_CompressA4000By3000Photo(benchmark::State &state)
{
    const QByteArray photo = cameraPhoto();
    bench::Figure figure("invoice_photo_bench", "a 4000 x 3000 photo shrunk and re-encoded on the worker", 300, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray out = norvale::waitFor(compressInvoiceOffThread(photo));
        figure.add(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(out.size());
        if (QImage::fromData(out).width() != kInvoiceMaxWidth)
            state.SkipWithError("not shrunk to 1600 wide");
    }
    figure.report();
}
BENCHMARK(BM_CompressA4000By3000Photo)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns * 2);

} // namespace
} // namespace norvale

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
