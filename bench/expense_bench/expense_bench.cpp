// Expenses, local, in one run:
// - recordExpense (the movement, the session's totals, the expense and their queue records in one
//   commit) within 5 ms;
// - a month's window with its category totals over 50,000 local expenses within 100 ms;
// - beside them, one new expense id (a recording takes two) and one durable put of an expense into
//   the same store: the floors of any recording.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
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
// Start of the seeded year, and also the opening time of the cash session.
const Timestamp kFirstDay = Timestamp::fromMillis(1'700'000'000'000);
constexpr qint64 kDayMs = 86'400'000;

// A new offline store for each benchmark, so the 50,000 seeded expenses do not burden the
// recording figures. The service is the last member and is destroyed first, while the repositories
// and the shop and employee sources it points to still exist.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<ExpenseRepository> expenses;
    // Fixed sources stand in for a signed-in shop with dinars as its currency, and for a user
    // without an employee record.
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}, u"IQD"_s})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::unique_ptr<ExpenseService> service;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        // The drawer repository shares the movement repository made above, so that one has to be
        // created first.
        cash = std::make_shared<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                      movements, environment);
        expenses = std::make_shared<ExpenseRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                       *till->ids, environment);
        service = std::make_unique<ExpenseService>(
            ExpenseService::Services{expenses, cash, &till->auth, &shop, &employee, {}});
        // A recording also changes a session's totals, and recordExpense is not told which
        // session. This one is therefore stored locally before any benchmark starts.
        CashDrawerSession session;
        session.id = kSession;
        session.shopId = kShop;
        session.openedByUserId = kShop;
        session.openedAt = kFirstDay;
        CashDrawerLocalRecords(*till->local).saveCashDrawerSession(session);
    }

    // `count` expenses spread evenly over a year, of four categories, written straight to the box.
    void seed(int count)
    {
        const std::shared_ptr<Box> box = till->local->box(u"expenses"_s);
        const ExpenseCategory kinds[] = {ExpenseCategory::rent, ExpenseCategory::salaries, ExpenseCategory::utilities,
                                         ExpenseCategory::supplies};
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            ExpenseRecord e;
            e.id = u"مصروف-"_s + QString::number(i);
            // Amounts run from 1000 to 1096 and start over at index 97.
            e.amountIqd = 1000.0 + i % 97;
            e.amountInPrimaryCurrency = e.amountIqd;
            // 500 expenses to a session, so 50,000 of them name 100 sessions.
            e.sessionId = u"s"_s + QString::number(i / 500);
            e.description = u"مصروف تشغيلي"_s;
            // The categories take turns, so any four neighbouring expenses hold all four. The
            // month benchmark's check relies on this.
            e.category = kinds[i % 4];
            e.userId = kShop;
            e.shopId = kShop;
            // For 50,000 expenses the step is 630,720 ms, about 137 a day. The division by count
            // sits inside the loop, so a count of zero writes nothing and never divides.
            e.date = kFirstDay.addMillis(static_cast<qint64>(i) * (365 * kDayMs / count));
            e.createdAt = e.date;
            entries.insert(kShop + u'_' + e.id, e.toMap());
            // The second condition writes the rest: 50,000 entries go out as 20,000, 20,000 and
            // 10,000.
            if (entries.size() >= 20000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }
};

// All 300 recordings go into one store, so later rounds work on a store holding the earlier
// expenses.
void BM_RecordExpense(benchmark::State &state)
{
    World w;
    bench::Figure figure("expense_bench", "recording an expense", 5, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Waits for the task to finish, so the time covers the whole recording and not just its
        // start.
        norvale::waitFor(w.service->recordExpense(ExpenseCategory::rent, u"إيجار"_s, kShop, 25000));
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
// With a fixed count the library does not call the function again to find one, so one World is
// built and one figure printed.
BENCHMARK(BM_RecordExpense)->Unit(benchmark::kMillisecond)->Iterations(300);

// What a recording spends before its one commit: it takes two new ids (the expense's and its
// movement's), and the id generator keeps its daily counter durably.
void BM_NewExpenseId(benchmark::State &state)
{
    World w;
    bench::Figure figure("expense_bench", "one new expense id", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The ids are thrown away and no expense is stored, so the time is that of the generator
        // alone.
        benchmark::DoNotOptimize(w.expenses->newExpenseId());
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_NewExpenseId)->Unit(benchmark::kMillisecond)->Iterations(300);

// Puts straight into the box, without the service, the movement or the queue, to show what a
// single write costs on this disk.
void BM_DurablePutOfAnExpense(benchmark::State &state)
{
    World w;
    const std::shared_ptr<Box> box = w.till->local->box(u"expenses"_s);
    ExpenseRecord e;
    e.amountIqd = 25000;
    e.userId = kShop;
    e.shopId = kShop;
    int n = 0;
    bench::Figure figure("expense_bench", "one durable put of an expense", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new id each round makes each put an insertion and not an overwrite. Building the key
        // and the map is part of the measured time.
        e.id = u"put-"_s + QString::number(++n);
        box->put(kShop + u'_' + e.id, e.toMap());
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_DurablePutOfAnExpense)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_MonthWithCategoryTotalsOfFiftyThousand(benchmark::State &state)
{
    World w;
    w.seed(50000);
    // The window covers days 100 to 130 of the seeded year. At 630,720 ms apart, that is about
    // 4,110 of the 50,000 expenses.
    const Timestamp start = kFirstDay.addMillis(100 * kDayMs);
    const Timestamp end = start.addMillis(30 * kDayMs);
    // The first read is measured by itself, before the loop. Left inside, its one-time decoding
    // would land in the first of only ten samples.
    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(norvale::waitFor(w.expenses->getTotalExpensesByCategory(kShop, start, end)));
    bench::Figure firstFigure("expense_bench", "the first read of the expenses, which decodes the box", bench::kNoTarget, "ms");
    firstFigure.add(first.nsecsElapsed() / 1e6);
    bench::Figure figure("expense_bench", "a month's window with its category totals over 50,000 local expenses", 100, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<ExpenseRecord> found = norvale::waitFor(w.expenses->getExpensesByDateRange(kShop, start, end));
        const ExpenseRepository::CategoryTotals totals = ExpenseRepository::totalsByCategory(found);
        // Thousands of expenses fall into the window and the categories rotate, so fewer than four
        // totals means the range read went wrong. This check and the line after it are inside the
        // measured time, but are tiny beside the read.
        if (totals.size() != 4)
            state.SkipWithError("the window did not hold the four categories");
        benchmark::DoNotOptimize(totals);
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    firstFigure.report();
}
BENCHMARK(BM_MonthWithCategoryTotalsOfFiftyThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Nothing is reported here, unlike a main with shared figures: each benchmark has printed its
    // own by now.
    benchmark::Shutdown();
    return 0;
}
