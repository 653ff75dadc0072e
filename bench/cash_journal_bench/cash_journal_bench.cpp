// The cash journal, local, in one run:
// - recordCashMovement (the movement, the session's totals and their queue records in one commit)
//   within 2 ms: a sale records two; beside it the same with the interface's next turn, which
//   writes the id counter to the preferences file;
// - the movements of 30 days read from 200,000 local movements within 200 ms (the first read of
//   the journal decodes the whole box once: reported apart as first_read_ms);
// - beside them, one durable put of a movement into the same store: the floor of any recording.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
const QString kSession = u"جلسة-1"_s;
const Timestamp kFirstDay = Timestamp::fromMillis(1'700'000'000'000);
constexpr qint64 kDayMs = 86'400'000;

// Each benchmark builds a World of its own in new temporary directories, so the 200,000 seeded
// movements of one do not weigh on the others. The repositories are declared after the till and
// are destroyed before it.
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
        // The movement repository is built first because the drawer repository takes it as a part.
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        cash = std::make_unique<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                      movements, environment);
        // Recording a movement also updates its session's totals, so the session that
        // recordSalePayment names is put into the local store before any benchmark records.
        CashDrawerSession session;
        session.id = kSession;
        session.shopId = kShop;
        session.openedByUserId = kShop;
        session.openedAt = kFirstDay;
        CashDrawerLocalRecords(*till->local).saveCashDrawerSession(session);
    }

    // `count` movements spread evenly over a year, of four kinds, written straight to the box.
    void seed(int count)
    {
        // Writing to the box directly skips the repository, so the seeding leaves no queue records
        // and changes no session totals.
        const std::shared_ptr<Box> box = till->local->box(u"cash_movements"_s);
        // The kinds take turns, a quarter of the movements each. The range benchmark asks for two
        // of them, salePayment and clientPayment, so half of the movements in its range match.
        const CashMovementType kinds[] = {CashMovementType::salePayment, CashMovementType::cardSalePayment,
                                          CashMovementType::expensePayment, CashMovementType::clientPayment};
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            // With 200,000 movements, 365 days divided by the count gives one each 157,680 ms;
            // movement 1,000 lies about 1.8 days after the first day. The index is widened to 64
            // bits before it is multiplied, since the product far exceeds an int. Each run of 500
            // movements shares a session id, from s0 to s399.
            const CashMovement m = CashMovement::create(
                {.shopId = kShop,
                 .sessionId = u"s"_s + QString::number(i / 500),
                 .employeeId = kShop,
                 .type = kinds[i % 4],
                 .amountIqd = 1000.0 + i % 97,
                 .amountUsd = 0,
                 .reason = u"Sale payment"_s,
                 .relatedDocumentId = u"sale-"_s + QString::number(i),
                 .createdAt = kFirstDay.addMillis(static_cast<qint64>(i) * (365 * kDayMs / count))});
            entries.insert(u"نقدي-"_s + QString::number(i), m.toMap());
            // Writes batches of 20,000, ten for the full journal. The second condition writes a
            // last batch that is not full; with a count of zero the loop does not run and nothing
            // is written.
            if (entries.size() >= 20000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }
};

// Shared by two benchmarks, so their times differ by the event turn and not by the movement
// recorded. The session is named in the movement and again as an argument, and the two must agree.
// The shop's id also stands for the employee.
void recordSalePayment(World &w)
{
    w.cash->recordCashMovement(CashMovement::create({.shopId = kShop,
                                                     .sessionId = kSession,
                                                     .employeeId = kShop,
                                                     .type = CashMovementType::salePayment,
                                                     .amountIqd = 25000,
                                                     .amountUsd = 0,
                                                     .reason = u"Sale payment"_s},
                                                    w.clock),
                               kSession, kShop);
}

void BM_RecordCashMovement(benchmark::State &state)
{
    World w;
    // Local to the function, so the samples belong to this benchmark's own World; it is reported
    // before that World is destroyed.
    bench::Figure figure("cash_journal_bench", "one cash movement recorded with its session totals", 2, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // No events are processed in this loop, so the sample ends when the call returns, and
        // anything it posts for a later turn is left out.
        recordSalePayment(w);
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
// A fixed count means that each run adds the same 500 movements to a journal that starts empty, so
// the journal's growth is the same from run to run.
BENCHMARK(BM_RecordCashMovement)->Unit(benchmark::kMillisecond)->Iterations(500);

// The same, each followed by the interface's next turn, where the id counter reaches the
// preferences file: what the interface thread spends per movement when nothing else runs.
void BM_RecordCashMovementAndTheNextTurn(benchmark::State &state)
{
    World w;
    bench::Figure figure("cash_journal_bench", "the same with the interface's next turn", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        recordSalePayment(w);
        // Delivers the events posted so far before it returns, inside the timer, so work put off
        // to the next turn is counted with the movement that caused it.
        QCoreApplication::sendPostedEvents();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_RecordCashMovementAndTheNextTurn)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_DurablePutOfAMovement(benchmark::State &state)
{
    World w;
    // The box is fetched before the loop, so opening it is not part of any sample.
    const std::shared_ptr<Box> box = w.till->local->box(u"cash_movements"_s);
    int n = 0;
    bench::Figure figure("cash_journal_bench", "one durable put of a movement", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Creating the movement and turning it into a map are timed along with the put, since
        // recording a movement through the repository includes creating it too.
        const CashMovement m = CashMovement::create({.shopId = kShop,
                                                     .sessionId = kSession,
                                                     .employeeId = kShop,
                                                     .type = CashMovementType::salePayment,
                                                     .amountIqd = 25000,
                                                     .amountUsd = 0},
                                                    w.clock);
        // Each put gets a new key, put-1, put-2 and so on, so it adds an entry like a recording
        // does and does not replace the one before.
        box->put(u"put-"_s + QString::number(++n), m.toMap());
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_DurablePutOfAMovement)->Unit(benchmark::kMillisecond)->Iterations(500);

// Seeds the whole journal, times the first read on its own and then repeats the same query, so the
// cost of decoding stays out of the samples held against the target.
void BM_ThirtyDaysOfTwoHundredThousand(benchmark::State &state)
{
    World w;
    w.seed(200000);
    // Day 100 to day 130 lies well inside the seeded year. At one movement each 157,680 ms the 30
    // days hold about 16,438 movements, and about 8,219 of them are of the two kinds asked for.
    const Timestamp start = kFirstDay.addMillis(100 * kDayMs);
    const Timestamp end = start.addMillis(30 * kDayMs);
    const QList<CashMovementType> types{CashMovementType::salePayment, CashMovementType::clientPayment};
    QElapsedTimer first;
    first.start();
    // The result is handed to DoNotOptimize because nothing else uses it. This call has to stay
    // ahead of the loop, or the first sample there would carry the decoding.
    benchmark::DoNotOptimize(norvale::waitFor(w.cash->getCashMovementsByTypesForDateRange(kShop, start, end, types)));
    bench::Figure firstFigure("cash_journal_bench", "the first read of the journal, which decodes the whole box",
                              bench::kNoTarget, "ms");
    firstFigure.add(first.nsecsElapsed() / 1e6);
    bench::Figure figure("cash_journal_bench", "a 30-day range of 200,000 local movements, once decoded", 200, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<CashMovement> found =
            norvale::waitFor(w.cash->getCashMovementsByTypesForDateRange(kShop, start, end, types));
        figure.add(timer.nsecsElapsed() / 1e6);
        // An empty result would make the read look fast without showing anything about it, so the
        // run is marked as failed.
        if (found.isEmpty())
            state.SkipWithError("the range found nothing");
        benchmark::DoNotOptimize(found.size());
    }
    figure.report();
    firstFigure.report();
}
// Five repeated reads are enough to show here, as each goes over the same decoded journal.
BENCHMARK(BM_ThirtyDaysOfTwoHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The application object comes before the benchmarks, since they wait on tasks and deliver
    // posted events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
