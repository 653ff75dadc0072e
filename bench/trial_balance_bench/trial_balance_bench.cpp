// A trial balance over 365 days of a shop on the embedded backend (9,000 sales, 3,000 expenses,
// 365 drawer sessions of 20 movements each): the whole computation within 3 times the same
// queries read alone in the same run.

#include "../support/bench_figures.h"
#include "../support/embedded_report_world.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"
#include "features/reports/application/trial_balance_controller.h"
#include "features/reports/data/ledger_source_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Seeds a year of sales, expenses, drawer sessions and cash movements, then compares a full trial
// balance with its bare reads. World fixes the end and the start of the window once, so both sides
// of each comparison cover the same span in each iteration. An iteration runs readQueriesAlone()
// first and the controller second, and divides the two times, so a slow machine weighs on both.
// The ratio carries the target; the two absolute times only explain it. Figures live at namespace
// scope, and main prints them at the end.
const QString kShop = bench::EmbeddedReportWorld::kShop;
constexpr int kSales = 9000;
constexpr int kExpenses = 3000;
constexpr int kSessions = 365;
constexpr int kMovementsPerSession = 20;
constexpr std::int64_t kDayMs = bench::EmbeddedReportWorld::kDayMs;

// Movement m takes entry m % 8, so the 8 in seed() must follow the length of this list. With 20
// movements a session, the first four types occur three times and the last four twice.
const char16_t *const kMovementTypes[] = {u"salePayment", u"clientPayment", u"cashIn", u"cashOut", u"bankDeposit",
                                          u"expensePayment", u"installmentPayment", u"refundPayment"};

struct World : bench::EmbeddedReportWorld {
    std::unique_ptr<TrialBalanceController> controller;
    Timestamp asOf;
    Timestamp start;

    World()
    {
        asOf = clock.now();
        // The start is derived from the controller's own window length, so the queries read alone
        // cover the span that the controller is built for.
        start = asOf.addMillis(-TrialBalanceController::kWindowMillis);
        controller = std::make_unique<TrialBalanceController>(services<TrialBalanceController::Services>());
        // Seeding comes last because within() and the session times are counted from start.
        seed();
    }

    // Spreads the dates by a fixed step of 3,503,713 ms, about 58 minutes, and keeps them at least
    // 1 ms after start: index 1 falls at start + 3,503,714 ms. The largest index used, 8999, gives
    // 31,529,913,287, still below 365 days, so the remainder does not wrap for this data. The cast
    // is needed because the product leaves the range of a 32-bit int from index 613 on.
    Timestamp within(int i) const { return start.addMillis(1 + (static_cast<std::int64_t>(i) * 3'503'713) % (365 * kDayMs - 2)); }

    void seed()
    {
        QList<std::pair<CloudPath, QVariantMap>> docs;
        for (int i = 0; i < kSales; ++i) {
            docs.append({at({u"sales"_s, u"s"_s + QString::number(i)}),
                         QVariantMap{{u"createdAt"_s, QVariant::fromValue(within(i))},
                                     {u"totalInPrimaryCurrency"_s, 25000},
                                     {u"paidInPrimaryCurrency"_s, i % 5 == 0 ? 15000 : 25000},
                                     {u"costInPrimaryCurrency"_s, 16000},
                                     {u"paymentMethods"_s,
                                      QVariantList{QVariant(QVariantMap{{u"type"_s, u"cash"_s}, {u"amount"_s, 15000}}),
                                                   QVariant(QVariantMap{{u"type"_s, u"card"_s}, {u"amount"_s, 10000}})}}}});
        }
        const char16_t *const categories[] = {u"rent", u"salaries", u"marketing", u"utilities", u"other"};
        for (int i = 0; i < kExpenses; ++i) {
            // Expenses go round the sessions, so expense 366 lands in session d1 like expense 1.
            // As 365 is a multiple of 5, the expenses of one session share one category.
            const int session = i % kSessions;
            // Two in three under their drawer session, the rest the shop's own.
            const CloudPath path = i % 3 ? at({u"cashDrawerSessions"_s, u"d"_s + QString::number(session), u"expenses"_s,
                                               u"e"_s + QString::number(i)})
                                         : at({u"expenses"_s, u"e"_s + QString::number(i)});
            docs.append({path, QVariantMap{{u"shopId"_s, kShop},
                                           {u"date"_s, QVariant::fromValue(within(i * 3))},
                                           {u"amountInPrimaryCurrency"_s, 5000 + i},
                                           {u"category"_s, QString::fromUtf16(categories[i % 5])},
                                           {u"expenseType"_s, u"general"_s},
                                           {u"description"_s, u"مصروف"_s}}});
        }
        for (int d = 0; d < kSessions; ++d) {
            // Session d opens one hour into day d of the window and ends ten hours later. The last
            // one, d = 364, therefore ends 364 days and 11 hours after start, still inside the
            // window.
            const Timestamp opened = start.addMillis(d * kDayMs + 3600'000);
            const QString id = u"d"_s + QString::number(d);
            docs.append({at({u"cashDrawerSessions"_s, id}),
                         QVariantMap{{u"shopId"_s, kShop}, {u"startedAt"_s, QVariant::fromValue(opened)},
                                     {u"endedAt"_s, QVariant::fromValue(opened.addMillis(10 * 3600'000))},
                                     {u"status"_s, u"closed"_s}}});
            for (int m = 0; m < kMovementsPerSession; ++m) {
                docs.append({at({u"cashDrawerSessions"_s, id, u"cashMovements"_s, id + u"m"_s + QString::number(m)}),
                             QVariantMap{{u"type"_s, QString::fromUtf16(kMovementTypes[m % 8])},
                                         {u"amountInPrimaryCurrency"_s, 1000 + m},
                                         {u"amountIqd"_s, 1000 + m},
                                         {u"reason"_s, u"حركة"_s},
                                         {u"createdAt"_s, QVariant::fromValue<qint64>(opened.toMillis() + m * 60'000)}}});
            }
        }
        // The whole set is committed from one list of 19,665 documents: 9,000 sales, 3,000
        // expenses, 365 sessions and 7,300 movements.
        commitAll(docs);
    }
};

World &world()
{
    static World w;
    return w;
}

bench::Figure g_ratio("trial_balance_bench", "the 365-day trial balance against its queries read alone", 3, "x");
bench::Figure g_compute("trial_balance_bench", "the 365-day trial balance's computation", bench::kNoTarget, "ms");
bench::Figure g_queries("trial_balance_bench", "its queries read alone", bench::kNoTarget, "ms");

// The queries of a trial balance run, one after another as the run makes them.
std::size_t readQueriesAlone(World &w)
{
    LedgerSourceReader reader(w.db);
    std::size_t n = 0;
    n += norvale::waitFor(reader.readPeriod(kShop, u"sales"_s, u"createdAt"_s, w.start, w.asOf)).docs.size();
    const QList<QueryFilter> delivered{QueryFilter{FieldPath::parse(u"status"), FilterOp::Equal, u"delivered"_s}};
    n += norvale::waitFor(reader.readPeriod(kShop, u"online_orders"_s, u"createdAt"_s, w.start, w.asOf, delivered)).docs.size();
    // A collection group reaches expenses at both depths, but is not bound to one shop by its
    // path, so the shopId filter does that.
    const CloudQuery expenses = CloudQuery::collectionGroup(u"expenses")
                                    .where(u"shopId", FilterOp::Equal, kShop)
                                    .where(u"date", FilterOp::GreaterOrEqual, QVariant::fromValue(w.start))
                                    .where(u"date", FilterOp::LessOrEqual, QVariant::fromValue(w.asOf))
                                    .limit(LedgerSourceReader::kDocumentLimit);
    n += norvale::waitFor(reader.read(expenses)).docs.size();
    n += norvale::waitFor(reader.readPeriod(kShop, u"purchase_orders"_s, u"orderDate"_s, w.start, w.asOf)).docs.size();
    n += norvale::waitFor(reader.readPeriod(kShop, u"returns"_s, u"createdAt"_s, w.start, w.asOf)).docs.size();
    const CloudPath owner = CloudPath::fromSegments({u"shops"_s, kShop, u"owner_transactions"_s});
    n += norvale::waitFor(reader.read(CloudQuery::collection(owner).limit(LedgerSourceReader::kDocumentLimit))).docs.size();
    const CloudPath sessionsPath = CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s});
    // There is no lower bound on startedAt, so sessions opened before the window would be read as
    // well.
    const SourceDocuments sessions = norvale::waitFor(reader.read(
        CloudQuery::collection(sessionsPath).where(u"startedAt", FilterOp::LessOrEqual, QVariant::fromValue(w.asOf))
            .limit(LedgerSourceReader::kDocumentLimit)));
    // Movements sit under their own session, so each session costs a query of its own; this loop
    // makes 365 of the 372.
    for (const DocumentSnapshot &s : sessions.docs) {
        const CloudQuery movements =
            CloudQuery::collection(sessionsPath.child(s.id()).child(u"cashMovements"_s)).limit(LedgerSourceReader::kDocumentLimit);
        n += norvale::waitFor(reader.read(movements)).docs.size();
    }
    return n;
}

void BM_TrialBalanceAgainstItsQueries(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::size_t documents = readQueriesAlone(w);
        const double queriesMs = timer.nsecsElapsed() / 1e6;
        // Using the count keeps the optimizer from treating the reads' result as dead.
        benchmark::DoNotOptimize(documents);

        timer.restart();
        norvale::waitFor(w.controller->generateTrialBalance(w.asOf, kShop));
        const double computeMs = timer.nsecsElapsed() / 1e6;
        const TrialBalanceState &s = w.controller->state();
        // A failed run leaves before its times are added, so the figures hold only runs that gave
        // a balance with entries.
        if (!s.trialBalance || s.error || s.trialBalance->entries.isEmpty()) {
            state.SkipWithError("the trial balance was not computed");
            return;
        }
        g_queries.add(queriesMs);
        g_compute.add(computeMs);
        // Both times come from the same iteration: 500 ms over 200 ms of reads gives 2.5, inside
        // the target of 3.
        g_ratio.add(computeMs / queriesMs);
        // Counters are assigned and not summed, so the benchmark's own output shows the last
        // iteration.
        state.counters["compute_ms"] = computeMs;
        state.counters["queries_ms"] = queriesMs;
        state.counters["documents"] = static_cast<double>(documents);
    }
}
BENCHMARK(BM_TrialBalanceAgainstItsQueries)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_ratio.report();
    g_compute.report();
    g_queries.report();
    return 0;
}
