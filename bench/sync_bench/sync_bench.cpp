// The sync engine replaying a queue of 10,000 records into the embedded cloud, against writing the
// same documents straight through CloudDatabase (one set per document) in the same run. The engine
// is held to at least half the direct throughput, and to keeping the interface responsive: a 1 ms
// timer ticks on the event loop during the replay and the longest gap between two ticks, the
// longest the interface thread was held, is held to 8 ms (half a frame, so a scan arriving then
// still paints in its frame). Five replays and five direct runs, each figure told by its median
// and its slowest.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/box_store.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"

#include "../support/bench_figures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kRecords = 10000;
const QString kShop = u"shop-8f3a2c"_s;

// One entry per run.
std::vector<double> g_engineSeconds;
std::vector<double> g_directSeconds;
std::vector<double> g_longestGapMs;
std::vector<double> g_firstListingMs;
double g_longestDirectWriteMs = 0;

// A product as the shop queues it: about ten fields.
QVariantMap product(int i)
{
    return {
        {u"name"_s, QString(u"سكر أبيض ١ كغم "_s + QString::number(i))},
        {u"barcode"_s, QString(u"62100"_s + QString::number(100000 + i))},
        {u"categoryId"_s, QString(u"cat-"_s + QString::number(i % 40))},
        {u"price"_s, 1250.0 + i % 100},
        {u"cost"_s, 1000.0 + i % 90},
        {u"currency"_s, u"IQD"_s},
        {u"stock"_s, qint64{i % 70}},
        {u"minStock"_s, qint64{5}},
        {u"active"_s, true},
        {u"note"_s, QVariant::fromValue(nullptr)},
    };
}

QString documentId(int i)
{
    return u"prod-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
}

class SignedIn final : public CloudAuth {
public:
    std::optional<CloudUser> currentUser() const override { return CloudUser{u"owner1"_s, u"owner1@shop.iq"_s, false}; }
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString, QString) override { co_return {}; }
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString, QString) override { co_return {}; }
    QCoro::Task<CloudUserCredential> signInAnonymously() override { co_return {}; }
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString) override { co_return {}; }
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString) override { co_return {}; }
    QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString) override { co_return {}; }
    QCoro::Task<void> sendPasswordResetEmail(QString, QString) override { co_return; }
    QCoro::Task<IdTokenResult> getIdTokenResult(bool) override { co_return IdTokenResult{}; }
    QCoro::Task<void> signOut() override { co_return; }
};

class SilentReports final : public SyncCloudReports {
public:
    QCoro::Task<void> enableNetwork() override { co_return; }
    QCoro::Task<void> mirrorDeadLetter(QString, QVariantMap, bool) override { co_return; }
    QCoro::Task<void> reportStaleQueue(QString, int) override { co_return; }
};

// The folders live in the system's temporary folder, on its disk with its real fsyncs;
// NORVALE_BENCH_DIR puts them elsewhere (a memory disk shows the CPU cost alone).
QString tempTemplate()
{
    const QString base = qEnvironmentVariable("NORVALE_BENCH_DIR", QDir::tempPath());
    return base + u"/norvale-sync-bench-XXXXXX"_s;
}

// One machine's cloud client over a fresh embedded cloud in a temporary folder, its commits on
// the server's own thread as the application runs it.
struct Cloud {
    QTemporaryDir dir{tempTemplate()};
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock, EmbeddedDatabaseServer::Commits::OnWriterThread};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase database{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
};

void BM_EngineReplay(benchmark::State &state)
{
    for (auto _ : state) {
        Cloud cloud;
        QTemporaryDir storeDir(tempTemplate());
        BoxStore store(storeDir.path());
        auto queueBox = store.openBox(u"sync_queue"_s);
        auto deadBox = store.openBox(u"dead_letter"_s);
        auto sagaBox = store.openBox(u"saga_dead_letters"_s);
        SyncQueue queue([&] { return queueBox; }, cloud.clock);
        DeadLetterStore deadLetters(store, [&] { return deadBox; }, [&] { return sagaBox; }, queue, cloud.clock);
        {
            WriteGroup group(store);
            for (int i = 0; i < kRecords; ++i) {
                SyncTransaction t;
                t.id = documentId(i);
                t.documentId = t.id;
                t.operation = SyncOperation::add;
                t.operationName = syncOperationName(SyncOperation::add);
                t.collection = u"products"_s;
                t.shopId = kShop;
                t.data = product(i);
                t.timestamp = cloud.clock.now().toMillis();
                queue.add(t);
            }
            group.commit();
        }
        {
            // What the pass's first step costs: decoding the whole queue once. Measured on a
            // second queue object so the engine's own queue starts cold.
            SyncQueue probe([&] { return queueBox; }, cloud.clock);
            QElapsedTimer listing;
            listing.start();
            benchmark::DoNotOptimize(probe.list());
            g_firstListingMs.push_back(listing.nsecsElapsed() / 1e6);
        }
        CloudSyncWriter writer(cloud.database, cloud.clock);
        SilentReports reports;
        SignedIn auth;
        FakeConnectivityMonitor connectivity;

        QEventLoop loop;
        QElapsedTimer elapsed, sinceTick;
        double longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            if (queue.size() == 0)
                loop.quit();
        });
        elapsed.start();
        sinceTick.start();
        ticker.start();
        // Signed in from the start: the engine starts its pass from the event loop by itself.
        SyncService engine(queue, deadLetters, writer, reports, auth, connectivity, cloud.clock,
                           SyncService::Options{u"localhost"_s, 1u});
        loop.exec();
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        ticker.stop();
        state.SetIterationTime(seconds);
        if (queue.size() != 0 || !deadLetters.deadLetters().isEmpty())
            state.SkipWithError("the replay did not send every record");
        g_engineSeconds.push_back(seconds);
        g_longestGapMs.push_back(longestGap);
        // Let the pass's last steps (its end, the stale check) finish before the stack goes.
        QCoreApplication::processEvents();
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_gap_ms"] = g_longestGapMs.empty() ? 0 : g_longestGapMs.back();
}

// Every write awaits one durable commit of the embedded cloud: the longest of them would be the
// floor under the replay's longest gap if commits ran on the interface thread.
QCoro::Task<void> writeDirectly(CloudDatabase &database)
{
    QElapsedTimer one;
    for (int i = 0; i < kRecords; ++i) {
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, documentId(i)});
        QVariantMap doc = product(i);
        one.start();
        co_await database.set(path, doc);
        g_longestDirectWriteMs = std::max(g_longestDirectWriteMs, one.nsecsElapsed() / 1e6);
    }
}

void BM_DirectWrites(benchmark::State &state)
{
    for (auto _ : state) {
        Cloud cloud;
        QElapsedTimer elapsed;
        elapsed.start();
        norvale::waitFor(writeDirectly(cloud.database));
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_directSeconds.push_back(seconds);
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DirectWrites)->UseManualTime()->Iterations(bench::kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineReplay)->UseManualTime()->Iterations(bench::kRuns)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (!g_engineSeconds.empty() && g_directSeconds.size() == g_engineSeconds.size()) {
        using bench::Figure;
        Figure direct("sync_bench", "10,000 direct writes, records/s", 0, "", Figure::Better::Higher);
        Figure engine("sync_bench", "10,000 records replayed by the engine, records/s", 0, "", Figure::Better::Higher);
        // Each replay against the direct run of the same index: both on the machine as it was then.
        Figure ratio("sync_bench", "replay throughput against direct writes (10,000 records)", 0.5, "x",
                     Figure::Better::Higher);
        Figure gap("sync_bench", "longest interface-thread stall while 10,000 records replay", 8, "ms");
        Figure listing("sync_bench", "the first listing of the 10,000-record queue (decoded whole)", 0, "ms");
        for (std::size_t i = 0; i < g_engineSeconds.size(); ++i) {
            direct.add(kRecords / g_directSeconds[i]);
            engine.add(kRecords / g_engineSeconds[i]);
            ratio.add(g_directSeconds[i] / g_engineSeconds[i]);
            gap.add(g_longestGapMs[i]);
            listing.add(g_firstListingMs[i]);
        }
        std::printf("\n  %d records: direct %.0f records/s, engine %.0f records/s (medians)\n", kRecords,
                    direct.median(), engine.median());
        ratio.report();
        gap.report();
        std::printf("  (beside them, no target: the first listing %.1f ms median; the longest single direct write,\n"
                    "   one durable commit of the cloud, %.1f ms)\n",
                    listing.median(), g_longestDirectWriteMs);
    }
    benchmark::Shutdown();
    return 0;
}
