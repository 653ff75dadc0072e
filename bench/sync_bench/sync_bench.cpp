// The sync engine replaying a queue of 10,000 records into the embedded cloud, against writing the
// same documents straight through CloudDatabase (one set per document) in the same run. The engine
// is held to at least half the direct throughput, and to keeping the interface responsive: a 1 ms
// timer ticks on the event loop during the replay and the longest gap between two ticks, held to
// one frame (16 ms), is printed.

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

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kRecords = 10000;
const QString kShop = u"shop-8f3a2c"_s;

double g_engineSeconds = 0;
double g_directSeconds = 0;
double g_longestGapMs = 0;
double g_firstListingMs = 0;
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
            g_firstListingMs = listing.nsecsElapsed() / 1e6;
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
        g_engineSeconds = seconds;
        g_longestGapMs = longestGap;
        // Let the pass's last steps (its end, the stale check) finish before the stack goes.
        QCoreApplication::processEvents();
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_gap_ms"] = g_longestGapMs;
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
        g_directSeconds = seconds;
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DirectWrites)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineReplay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_engineSeconds > 0 && g_directSeconds > 0) {
        const double ratio = g_directSeconds / g_engineSeconds;
        std::printf("\n  %d records: direct %.0f records/s, engine %.0f records/s\n", kRecords, kRecords / g_directSeconds,
                    kRecords / g_engineSeconds);
        std::printf("  engine throughput %.2fx direct              target >= 0.50x (aim 0.8x)   %s\n", ratio,
                    ratio >= 0.5 ? "met" : "MISSED");
        std::printf("  longest gap between 1 ms event-loop ticks during the replay: %.1f ms   target <= 16 ms   %s\n",
                    g_longestGapMs, g_longestGapMs <= 16 ? "met" : "MISSED");
        std::printf("  (the pass's first step decodes the whole queue once: %.1f ms for %d records)\n", g_firstListingMs,
                    kRecords);
        std::printf("    floor: the longest single direct write (one durable commit of the cloud): %.1f ms\n",
                    g_longestDirectWriteMs);
    }
    benchmark::Shutdown();
    return 0;
}
