// Drawer sessions, local, on a till that has kept 5,000 sessions:
// - getCurrentOpenSession within 50 us: every payment asks it;
// - opening a session (the session, its pointer, its queue record and its opening movement in one
//   commit) and closing it (the closed copy and its queue record) within 10 ms each;
// - beside them, the two new ids an opening takes (the session's and its movement's), each a
//   durable write of the id generator's counter: the part of an opening outside the store.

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

std::map<std::string, double> g_microseconds;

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
BENCHMARK(BM_GetCurrentOpenSession)->Unit(benchmark::kMicrosecond)->Iterations(20000);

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
BENCHMARK(BM_OpenSession)->Unit(benchmark::kMillisecond)->Iterations(300);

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
BENCHMARK(BM_CloseSession)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_TwoNewIds(benchmark::State &state)
{
    World w;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.till->ids->generateId(DocumentType::cashSession));
        benchmark::DoNotOptimize(w.till->ids->generateId(DocumentType::receipt));
    }
}
BENCHMARK(BM_TwoNewIds)->Unit(benchmark::kMillisecond)->Iterations(300);

// Prints each figure beside its target once the runs are done.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            g_microseconds[run.benchmark_name()] = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1000.0 : 1.0);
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
    const auto line = [](const char *what, const char *name, double target) {
        const auto it = g_microseconds.find(name);
        if (it == g_microseconds.end())
            return;
        std::printf("%-52s %10.1f us   target <= %.0f us  %s\n", what, it->second, target,
                    it->second <= target ? "met" : "MISSED");
    };
    std::printf("\n");
    line("getCurrentOpenSession, 5,000 stored sessions", "BM_GetCurrentOpenSession/iterations:20000", 50);
    line("opening a session locally", "BM_OpenSession/iterations:300", 10000);
    line("closing a session locally", "BM_CloseSession/iterations:300", 10000);
    if (const auto ids = g_microseconds.find("BM_TwoNewIds/iterations:300"); ids != g_microseconds.end())
        std::printf("%-52s %10.1f us   (no target)\n", "of an opening, its two new ids", ids->second);
    return 0;
}
