#pragma once

// One figure of a bench, told the same way by every bench: the median and the slowest of its runs
// (at least kRuns of them) beside its target, met or missed on the median. Best-of figures hide a
// slow run; a mean hides how slow the slowest was. Each printed figure also goes, as one line, to
// the file NORVALE_BENCH_REPORT names, from which `scripts/bench --report` writes its row in
// docs/performance.md.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace norvale::bench {

// The fewest runs a figure is told from.
inline constexpr int kRuns = 5;
// The target of a figure told beside others without one of its own.
inline constexpr double kNoTarget = NAN;

class Figure {
public:
    // Lower: a time or a size, the target a ceiling. Higher: a rate or a ratio, the target a floor.
    enum class Better { Lower, Higher };

    Figure(std::string bench, std::string what, double target, std::string unit, Better better = Better::Lower)
        : m_bench(std::move(bench)), m_what(std::move(what)), m_unit(std::move(unit)), m_target(target),
          m_better(better)
    {
    }

    void add(double sample) { m_samples.push_back(sample); }
    int runs() const { return static_cast<int>(m_samples.size()); }

    double median() const
    {
        if (m_samples.empty())
            return 0;
        std::vector<double> sorted = m_samples;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    // The worst run: the longest time, or the lowest rate.
    double slowest() const
    {
        if (m_samples.empty())
            return 0;
        return m_better == Better::Lower ? *std::max_element(m_samples.begin(), m_samples.end())
                                         : *std::min_element(m_samples.begin(), m_samples.end());
    }

    bool hasTarget() const { return !std::isnan(m_target); }
    bool met() const { return m_better == Better::Lower ? median() <= m_target : median() >= m_target; }
    // Within twice the target: recorded and not holding the work up, but still missed.
    bool withinTwice() const
    {
        return m_better == Better::Lower ? median() <= 2 * m_target : median() * 2 >= m_target;
    }

    // Prints the figure and appends its report line. A figure told from fewer than kRuns runs says
    // so instead of passing for one.
    void report() const
    {
        const char *verdict = runs() == 0     ? "NO RUNS"
                              : !hasTarget()  ? "beside the others"
                              : met()         ? "met"
                              : withinTwice() ? "MISSED (within 2x)"
                                              : "MISSED";
        const std::string sign = !hasTarget() ? "no target" : m_better == Better::Lower ? "<= " : ">= ";
        const std::string target = hasTarget() ? sign + format(m_target) : sign;
        std::printf("  %s: median %s, slowest %s of %d runs%s   target %s   %s\n", m_what.c_str(),
                    format(median()).c_str(), format(slowest()).c_str(), runs(),
                    runs() < kRuns ? " (too few)" : "", target.c_str(), verdict);
        std::fflush(stdout);
        const char *file = std::getenv("NORVALE_BENCH_REPORT");
        if (!file || !*file)
            return;
        if (FILE *out = std::fopen(file, "a")) {
            // bench, figure, target, median, slowest, runs, verdict: tab-separated, one line.
            std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%d\t%s\n", m_bench.c_str(), clean(m_what).c_str(),
                         target.c_str(), format(median()).c_str(), format(slowest()).c_str(), runs(), verdict);
            std::fclose(out);
        }
    }

private:
    std::string format(double value) const
    {
        char text[64];
        const double magnitude = value < 0 ? -value : value;
        std::snprintf(text, sizeof text, magnitude >= 100 ? "%.0f" : magnitude >= 10 ? "%.1f" : "%.2f", value);
        return m_unit.empty() ? std::string(text) : std::string(text) + " " + m_unit;
    }
    static std::string clean(std::string text)
    {
        std::replace(text.begin(), text.end(), '\t', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '|', '/');
        return text;
    }

    std::string m_bench;
    std::string m_what;
    std::string m_unit;
    double m_target;
    Better m_better;
    std::vector<double> m_samples;
};

// The peak resident memory of this process so far, in MiB (VmHWM), or -1 where it can't be read.
inline double peakResidentMiB()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib < 0 ? -1 : kib / 1024;
}

} // namespace norvale::bench
