// The collection screens' benchmarks; each screen's cases are in a file of their own.

#include "../support/run_figures.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    norvale::bench::RunFiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    norvale::bench::RunFiguresReporter::reportAll();
    return 0;
}
