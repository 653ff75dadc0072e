// Drawer sessions, local, on a till that has kept 5,000 sessions:
// - getCurrentOpenSession within 50 us: every payment asks it;
// - opening a session (the session, its pointer, its queue record and its opening movement in one
//   commit) and closing it (the closed copy and its queue record) within 10 ms each;
// - beside them, the two new ids an opening takes (the session's and its movement's), each a
//   durable write of the id generator's counter: the part of an opening outside the store.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
const Timestamp kFirstDay = Timestamp::fromMillis(1'700'000'000'000);

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::unique_ptr<CashDrawerRepository> cash;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        cash = std::make_unique<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                      movements, environment);
        seed(5000);
    }

    // Closed sessions of 5,000 shifts, written straight to the box.
    void seed(int count)
    {
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            CashDrawerSession s;
            s.id = u"جلسة-"_s + QString::number(i);
            s.shopId = kShop;
            s.openedByUserId = kShop;
            s.openedAt = kFirstDay.addSeconds(static_cast<qint64>(i) * 43200);
            s = CashDrawerRepository::closedCopy(s, kShop, s.openedAt.addSeconds(40000), 100000, std::nullopt);
            entries.insert(kShop + u'_' + *s.id, s.toJson());
        }
        till->local->box(u"cash_drawer_sessions"_s)->putAll(entries);
    }

    CashDrawerSession open() { return norvale::waitFor(cash->openSession(kShop, kShop, 100000)); }
    void close(const CashDrawerSession &s) { cash->closeSession(*s.id, kShop, kShop, 100000); }
};

// Each repetition's mean time of one call is one run of its figure.
bench::Figure g_current("cash_session_bench", "the open session among 5,000 stored sessions", 50, "us");
bench::Figure g_open("cash_session_bench", "opening a drawer session", 10000, "us");
bench::Figure g_close("cash_session_bench", "closing a drawer session", 10000, "us");
bench::Figure g_ids("cash_session_bench", "of an opening, its two new ids", bench::kNoTarget, "us");

void BM_GetCurrentOpenSession(benchmark::State &state)
{
    World w;
    w.open();
    for (auto _ : state) {
        const std::optional<CashDrawerSession> found = norvale::waitFor(w.cash->getCurrentOpenSession(kShop));
        if (!found)
            state.SkipWithError("no open session found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_GetCurrentOpenSession)->Unit(benchmark::kMicrosecond)->Iterations(20000)->Repetitions(bench::kRuns);

void BM_OpenSession(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        const CashDrawerSession s = w.open();
        state.PauseTiming();
        w.close(s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSession)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(bench::kRuns);

void BM_CloseSession(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        state.PauseTiming();
        const CashDrawerSession s = w.open();
        state.ResumeTiming();
        w.close(s);
    }
}
BENCHMARK(BM_CloseSession)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(bench::kRuns);

void BM_TwoNewIds(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.till->ids->generateId(DocumentType::cashSession));
        benchmark::DoNotOptimize(w.till->ids->generateId(DocumentType::receipt));
    }
}
BENCHMARK(BM_TwoNewIds)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(bench::kRuns);

// Hands each repetition's mean to its figure.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double us = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1000.0 : 1.0);
            const std::string &name = run.run_name.function_name;
            if (name == "BM_GetCurrentOpenSession")
                g_current.add(us);
            else if (name == "BM_OpenSession")
                g_open.add(us);
            else if (name == "BM_CloseSession")
                g_close.add(us);
            else if (name == "BM_TwoNewIds")
                g_ids.add(us);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_current.report();
    g_open.report();
    g_close.report();
    g_ids.report();
    return 0;
}
