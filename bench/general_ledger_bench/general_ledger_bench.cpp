// A 30-day general ledger over 10,000 sales, 2,000 returns and 1,000 delivered online orders on
// the embedded backend: the whole computation within 3 times the same period queries read alone
// in the same run, and the cached copy read and turned back into a ledger within 100 ms.

#include "../support/bench_figures.h"
#include "../support/embedded_report_world.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"
#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/data/ledger_source_reader.h"
#include "features/reports/data/report_cache_service.h"
#include "features/reports/domain/general_ledger.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Compares the cost of computing a general ledger with the cost of its three period queries alone,
// and times turning a cached copy back into a ledger. Both benchmarks share one World, seeded on
// first use with sales, returns and orders that refer to each other by id. The first reads the
// queries and then runs the controller in each round, so the ratio comes from neighbouring
// measurements; the second reads the copy by the same shop and period, computing it first if it is
// absent. Results gather in file-level figures, which main reports after the runs.
const QString kShop = bench::EmbeddedReportWorld::kShop;
constexpr int kSales = 10000;
// Must not exceed kSales: return number i names sale number i as its original, so a larger count
// would leave returns without a sale.
constexpr int kReturns = 2000;
constexpr int kOrders = 1000;
constexpr std::int64_t kDayMs = bench::EmbeddedReportWorld::kDayMs;

// Adds the controller, the period and the seeded documents to the shared report world, whose
// clock, database, local store and cache the benchmarks use directly.
struct World : bench::EmbeddedReportWorld {
    std::unique_ptr<GeneralLedgerController> controller;
    Timestamp start;
    Timestamp end;

    World()
    {
        end = clock.now();
        // The period ends at the world's present moment and is fixed once, since the queries, the
        // ledger and the cache key must all use the same two bounds.
        start = end.addMillis(-30 * kDayMs);
        controller = std::make_unique<GeneralLedgerController>(services<GeneralLedgerController::Services>());
        seed();
    }

    // Gives document i its time, 2,593 ms after that of i - 1: within(10) is start + 25,930 ms.
    // The remainder keeps the result before end for larger numbers, and the cast keeps the product
    // in 64 bits.
    Timestamp within(int i) const { return start.addMillis((static_cast<std::int64_t>(i) * 2593) % (30 * kDayMs)); }

    void commitAll(const QString &collection, const QList<std::pair<QString, QVariantMap>> &docs)
    {
        QList<std::pair<CloudPath, QVariantMap>> placed;
        for (const auto &[id, doc] : docs)
            placed.append({at({collection, id}), doc});
        // Named with its class because this method hides the base one; a plain commitAll(placed)
        // would look only at the two-argument version and not compile.
        EmbeddedReportWorld::commitAll(placed);
    }

    void seed()
    {
        QList<std::pair<QString, QVariantMap>> sales;
        for (int i = 0; i < kSales; ++i) {
            // Each fifth sale is paid 15,000 of 25,000, so 2,000 of the 10,000 leave 10,000 owed
            // and the ledger has debts to deal with as well as settled sales.
            QVariantMap sale{{u"createdAt"_s, QVariant::fromValue(within(i))},
                             {u"totalInPrimaryCurrency"_s, 25000},
                             {u"paidInPrimaryCurrency"_s, i % 5 == 0 ? 15000 : 25000},
                             {u"costInPrimaryCurrency"_s, 16000},
                             {u"paymentMethods"_s, QVariantList{QVariant(QVariantMap{{u"type"_s, u"cash"_s}, {u"amount"_s, 15000}}),
                                                                QVariant(QVariantMap{{u"type"_s, u"card"_s}, {u"amount"_s, 10000}})}},
                             {u"items"_s, QVariantList{QVariant(QVariantMap{{u"productId"_s, u"p1"_s}, {u"quantity"_s, 2}})}}};
            // The link runs both ways: sale s7 lists return r7, and r7 names s7 in originalSaleId.
            if (i < kReturns)
                sale.insert(u"returnIds"_s, QVariantList{QString(u"r"_s + QString::number(i))});
            sales.append(std::make_pair(QString(u"s"_s + QString::number(i)), sale));
        }
        commitAll(u"sales"_s, sales);
        // A return refunds half its sale, 12,500 of 25,000 with 8,000 of the 16,000 cost, one hour
        // after it. Odd numbers are settled in cash and even ones against debt, 1,000 of each.
        QList<std::pair<QString, QVariantMap>> returns;
        for (int i = 0; i < kReturns; ++i)
            returns.append(std::make_pair(u"r"_s + QString::number(i),
                                          QVariantMap{{u"createdAt"_s, QVariant::fromValue(within(i).addMillis(3600'000))},
                                                      {u"refundAmountInPrimaryCurrency"_s, 12500},
                                                      {u"refundedCogsInPrimaryCurrency"_s, 8000},
                                                      {u"refundSettlement"_s, i % 2 ? u"cash"_s : u"debt"_s},
                                                      {u"originalSaleId"_s, QString(u"s"_s + QString::number(i))}}));
        commitAll(u"returns"_s, returns);
        // All orders carry the status that the benchmark's own query filters on, so none of the
        // 1,000 is left out; their payment methods alternate.
        QList<std::pair<QString, QVariantMap>> orders;
        for (int i = 0; i < kOrders; ++i)
            orders.append(std::make_pair(u"o"_s + QString::number(i),
                                         QVariantMap{{u"createdAt"_s, QVariant::fromValue(within(i * 7))},
                                                     {u"status"_s, u"delivered"_s},
                                                     {u"paymentMethod"_s, i % 2 ? u"cash_on_delivery"_s : u"bank_transfer"_s},
                                                     {u"total"_s, 40000},
                                                     {u"costInPrimaryCurrency"_s, 30000},
                                                     {u"orderNumber"_s, qint64(1000 + i)}}));
        commitAll(u"online_orders"_s, orders);
    }
};

// Built at the first call and kept, so the documents are seeded once, and a ledger computed by one
// benchmark can serve the other through the cache.
World &world()
{
    static World w;
    return w;
}

// Kept at file level so that the samples outlast the benchmark functions and can be reported
// together at the end.
bench::Figure g_ratio("general_ledger_bench", "the 30-day ledger against its queries read alone", 3, "x");
bench::Figure g_compute("general_ledger_bench", "the 30-day ledger's computation", bench::kNoTarget, "ms");
bench::Figure g_queries("general_ledger_bench", "its period queries read alone", bench::kNoTarget, "ms");
bench::Figure g_cached("general_ledger_bench", "the cached copy read and turned into a ledger", 100, "ms");

void BM_LedgerAgainstItsQueries(benchmark::State &state)
{
    World &w = world();
    LedgerSourceReader reader(w.db);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The three reads run one after another, each awaited before the next, so queriesMs is
        // their sum.
        const SourceDocuments sales = norvale::waitFor(reader.readPeriod(kShop, u"sales"_s, u"createdAt"_s, w.start, w.end));
        const QList<QueryFilter> delivered{QueryFilter{FieldPath::parse(u"status"), FilterOp::Equal, u"delivered"_s}};
        const SourceDocuments orders =
            norvale::waitFor(reader.readPeriod(kShop, u"online_orders"_s, u"createdAt"_s, w.start, w.end, delivered));
        const SourceDocuments returns = norvale::waitFor(reader.readPeriod(kShop, u"returns"_s, u"createdAt"_s, w.start, w.end));
        const double queriesMs = timer.nsecsElapsed() / 1e6;
        // Using the sizes keeps the results alive for the optimizer; it falls after the reading of
        // the timer.
        benchmark::DoNotOptimize(sales.docs.size() + orders.docs.size() + returns.docs.size());

        timer.restart();
        // The controller does its own reading of the period, so computeMs holds reading and
        // computing together, which is why it is set against the queries.
        norvale::waitFor(w.controller->generateLedger(kShop, w.start, w.end));
        const double computeMs = timer.nsecsElapsed() / 1e6;
        // A failed computation may end quickly, so the round is left before its times can enter
        // the figures.
        if (!w.controller->state().ledger || w.controller->state().error) {
            state.SkipWithError("the ledger was not computed");
            return;
        }
        g_queries.add(queriesMs);
        g_compute.add(computeMs);
        // For instance, 900 ms against 400 ms of queries gives 2.25, under the target of 3.
        g_ratio.add(computeMs / queriesMs);
        // Counters are overwritten in each round and show the last one, while the figures take a
        // sample from each.
        state.counters["compute_ms"] = computeMs;
        state.counters["queries_ms"] = queriesMs;
        state.counters["lines"] = static_cast<double>([&] {
            qsizetype n = 0;
            for (const LedgerAccount &a : w.controller->state().ledger->accounts)
                n += a.entries.size();
            return n;
        }());
    }
}
BENCHMARK(BM_LedgerAgainstItsQueries)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_CachedCopyReadAndConverted(benchmark::State &state)
{
    World &w = world();
    const QString key = ReportCacheService::generalLedgerKey(kShop, w.start, w.end);
    // Run alone, for example through a filter, this benchmark finds no copy left by the other, so
    // the ledger is computed once outside the loop.
    if (!w.cache->read(key))
        norvale::waitFor(w.controller->generateLedger(kShop, w.start, w.end));
    for (auto _ : state) {
        // A new run: the box is opened (and swept) again, as when the screen opens after a start.
        ReportCacheService fresh(*w.local, w.clock);
        // Started after the service is constructed, so the figure covers the read and the
        // conversion only.
        QElapsedTimer timer;
        timer.start();
        const std::optional<CachedReportText> cached = fresh.readText(key);
        if (!cached) {
            state.SkipWithError("no cached copy");
            return;
        }
        // Parsing belongs to the measured time: the target is for a usable ledger, not just for
        // its text.
        const GeneralLedger ledger = GeneralLedger::fromJsonText(cached->payloadJson);
        g_cached.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(ledger.totalDebits);
    }
}
BENCHMARK(BM_CachedCopyReadAndConverted)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

// The application object comes first, as the awaited calls run on Qt's event loop. Initialize
// takes the benchmark's own flags out of argv. The figures are reported after all runs, and main
// returns 0 whatever they show.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_ratio.report();
    g_compute.report();
    g_queries.report();
    g_cached.report();
    return 0;
}
