#include "shared/theme/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// The printing cases share one application: fonts and the offscreen platform are set up once.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    norvale::AppFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
