// The checkout's benchmarks share one program: an offscreen, right-to-left application with the
// application's fonts, as the checkout runs.

#include "shared/theme/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>

using namespace norvale;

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
