// The installment dashboard's work for one filter change over 5,000 plans: the key figures, the
// late plans of the alert box and the listed plans (goal: each within a 16 ms frame).

#include "../support/run_figures.h"

#include "features/installments/application/installment_dashboard_rules.h"

#include "shared/utils/shop_date_utils.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Times the installment dashboard's rules on one shared set of made-up plans. The first benchmark
// to run has fixture() build the set outside its timed loop, and the others reuse it under a clock
// stopped at one moment. The key figures, the late plans and the plan list are timed singly, then
// together as one filter change. The figure objects are constructed before main starts, under the
// names of the benchmarks they belong to.
constexpr int kPlans = 5'000;

// Noon in Iraq is 09:00 UTC, so the calendar day is the same in both zones and a sale day does not
// shift when its timestamp is converted.
Timestamp iraqAt(QDate day)
{
    return Timestamp::fromDateTime(QDateTime(day, QTime(12, 0), ShopDateUtils::iraqZone()));
}

// A shop's plans over two years of sales: most running, some late, the rest closed, with client
// names of Arabic and Latin letters.
struct PlanFixture {
    PlanFixture() : clock(iraqAt(QDate(2026, 3, 15)))
    {
        const InstallmentStatus closed[] = {InstallmentStatus::completed, InstallmentStatus::cancelled,
                                            InstallmentStatus::defaulted, InstallmentStatus::overdue};
        plans.reserve(kPlans);
        for (int i = 0; i < kPlans; ++i) {
            // Sale days run from 1 March 2024 to 28 February 2026 and then start over, so with the
            // fixture's clock at 15 March 2026 no plan is sold in the future.
            FakeClock soldAt(iraqAt(QDate(2024, 3, 1).addDays(i % 730)));
            // One plan in three has a Latin client name, 1,667 against 3,333 Arabic ones. The day
            // of the month stays within 1 to 28, which exist in February too.
            InstallmentPlan p = InstallmentPlan::createFromSale(
                {.clientId = u"c%1"_s.arg(i % 2'000),
                 .clientName = (i % 3 == 0 ? u"Ali Hassan %1"_s : u"زبون رقم %1"_s).arg(i % 2'000),
                 .saleId = u"s%1"_s.arg(i),
                 .shopId = u"shop"_s,
                 .totalAmount = 1'000'000.0 + i,
                 .downPayment = 100'000,
                 .numberOfInstallments = 3 + i % 10,
                 .dayOfMonth = 1 + i % 28,
                 .productNames = {u"ثلاجة"_s},
                 .notes = std::nullopt},
                soldAt);
            // The id must be set before the effective amounts are filled, since they are keyed by
            // it. The list stores a copy of the plan, so changes to p must come before the append.
            p.id = u"p%1"_s.arg(i);
            p.paidInstallments = i % 7;
            // One plan in five has its status replaced, taking the four in turn: plan 4 is
            // completed, 9 cancelled, 14 defaulted, 19 overdue, 24 completed again. That makes 250
            // of each; the other 4,000 keep the status createFromSale gave them.
            if (i % 5 == 4)
                p.status = closed[(i / 5) % 4];
            plans.append(p);
            effective.insert(*p.id, p.remainingAmount * 0.9);
        }
    }

    FakeClock clock;
    QList<InstallmentPlan> plans;
    QHash<QString, double> effective;
};

PlanFixture &fixture()
{
    // Built on the first call and shared from then on, so a benchmark must call fixture() before
    // its loop to keep the building out of its time.
    static PlanFixture made;
    return made;
}

const bench::DeclareRunFigure g_StatsFromPlans("BM_StatsFromPlans", bench::Figure("collection_screens_bench", "the installment dashboard's key figures over 5,000 plans", 16, "ms"));

void BM_StatsFromPlans(benchmark::State &state)
{
    PlanFixture &f = fixture();
    for (auto _ : state) {
        // The rules object is made anew in each iteration, so its construction is part of the
        // measured time.
        const InstallmentDashboardRules rules(f.clock);
        InstallmentStats stats = rules._statsFromPlans(f.plans, f.effective);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_StatsFromPlans)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

const bench::DeclareRunFigure g_GetOverduePlans("BM_GetOverduePlans", bench::Figure("collection_screens_bench", "its late plans", 16, "ms"));

void BM_GetOverduePlans(benchmark::State &state)
{
    PlanFixture &f = fixture();
    qsizetype late = 0;
    for (auto _ : state) {
        const InstallmentDashboardRules rules(f.clock);
        const QList<InstallmentPlan> found = rules._getOverduePlans(f.plans);
        late = found.size();
        benchmark::DoNotOptimize(late);
    }
    // The inputs do not change between iterations, so the count from the last one stands for the
    // run and shows how much the rule found.
    state.counters["late"] = static_cast<double>(late);
}
BENCHMARK(BM_GetOverduePlans)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

// BENCHMARK_CAPTURE names a case by function, slash and case name, which is why the two figures
// carry /latin and /arabic.
const bench::DeclareRunFigure g_listedLatin("BM_BuildPlansList/latin",
                                             bench::Figure("collection_screens_bench", "its listed plans, a status and a Latin search", 16, "ms"));
const bench::DeclareRunFigure g_listedArabic("BM_BuildPlansList/arabic",
                                              bench::Figure("collection_screens_bench", "its listed plans, a status and an Arabic search", 16, "ms"));

void BM_BuildPlansList(benchmark::State &state, const char *search)
{
    PlanFixture &f = fixture();
    // Decoded from UTF-8 before the loop, so the Arabic text arrives intact and the conversion is
    // not timed.
    const QString text = QString::fromUtf8(search);
    qsizetype listed = 0;
    for (auto _ : state) {
        // A status picked and a search typed: both tests run over every plan.
        const QList<InstallmentPlan> shown =
            InstallmentDashboardRules::_buildPlansList(f.plans, InstallmentStatus::active, text);
        listed = shown.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK_CAPTURE(BM_BuildPlansList, latin, "ali")->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);
BENCHMARK_CAPTURE(BM_BuildPlansList, arabic, "زبون")->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

// What one filter change costs the screen's rules altogether.
const bench::DeclareRunFigure g_OneFilterChange("BM_OneFilterChange", bench::Figure("collection_screens_bench", "the three in one filter change", bench::kNoTarget, "ms"));

void BM_OneFilterChange(benchmark::State &state)
{
    PlanFixture &f = fixture();
    for (auto _ : state) {
        const InstallmentDashboardRules rules(f.clock);
        InstallmentStats stats = rules._statsFromPlans(f.plans, f.effective);
        const QList<InstallmentPlan> late = rules._getOverduePlans(f.plans);
        // No status is picked here, unlike in the list's own benchmark, and the searched word
        // stands in the names of 3,333 of the 5,000 plans.
        const QList<InstallmentPlan> shown = InstallmentDashboardRules::_buildPlansList(f.plans, std::nullopt, u"زبون"_s);
        benchmark::DoNotOptimize(stats);
        benchmark::DoNotOptimize(late.size() + shown.size());
    }
}
BENCHMARK(BM_OneFilterChange)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

} // namespace
} // namespace norvale
