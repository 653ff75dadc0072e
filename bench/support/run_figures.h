#pragma once

// Figures told from a benchmark's repetitions, for the benchmarks the library times itself (many
// short iterations a run): each repetition's time of one iteration is one run of its figure, so
// a figure run `->Repetitions(bench::kRuns)` is told as the median and the slowest of its
// repetitions. A figure is named after the benchmark it is told from (its registered name, a
// capture's included); the reporter collects every repetition and `reportAll` prints the figures
// in the order they were declared.

#include "bench_figures.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace norvale::bench {

struct RunFigure {
    std::string benchmark;
    Figure figure;
    double perSecond;  // the figure's unit in a second: 1e3 for milliseconds, 1e6 for microseconds
};

inline std::vector<RunFigure> &runFigures()
{
    static std::vector<RunFigure> figures;
    return figures;
}

// Declares, at namespace scope, the figure one benchmark's repetitions tell.
struct DeclareRunFigure {
    DeclareRunFigure(std::string benchmark, Figure figure, double perSecond = 1e3)
    {
        runFigures().push_back({std::move(benchmark), std::move(figure), perSecond});
    }
};

class RunFiguresReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (RunFigure &f : runFigures()) {
                if (f.benchmark == run.run_name.function_name)
                    f.figure.add(seconds * f.perSecond);
            }
        }
    }

    static void reportAll()
    {
        for (const RunFigure &f : runFigures())
            f.figure.report();
    }
};

} // namespace norvale::bench
