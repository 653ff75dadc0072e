// A list delta stream over a collection of 20,000 and of 300,000 documents whose local box is
// already complete: the time to the first local emission and to a merged remote change, each also
// as a ratio to a plain scan of the same box in the same run. A merged change is held to 2 ms at
// either size: it must cost what changed, not what the collection holds. The merged change is
// timed from the remote write's call, so its figure holds that write's own durable commit on the
// embedded server too; `after_cloud_commit_ms` is the part from that commit on (the listener's
// delivery, the merge and the box's durable commit), what a machine pays for another's change.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/write_batch.h"
#include "core/data/list_delta_stream.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using Item = QVariantMap;

struct World {
    QTemporaryDir cloudDir;
    QTemporaryDir storeDir;
    std::unique_ptr<EmbeddedDatabaseServer> server;
    std::unique_ptr<EmbeddedBackendContext> context;
    std::unique_ptr<EmbeddedCloudDatabase> db;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> box;
    double scanMs = 0;
    std::chrono::steady_clock::time_point committedAt;

    explicit World(int documents)
    {
        server = std::make_unique<EmbeddedDatabaseServer>(cloudDir.path(), Clock::system());
        // Connected before any client, so it runs first: the moment the commit is on disk.
        QObject::connect(server.get(), &EmbeddedDatabaseServer::committed, server.get(),
                         [this] { committedAt = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
        context = std::make_unique<EmbeddedBackendContext>(cloudDir.path());
        db = std::make_unique<EmbeddedCloudDatabase>(*server, *context, Clock::system(), EmbeddedCloudDatabase::Access::Trusted);
        local = std::make_unique<LocalStorageService>(LocalStorageService::Options{
            storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &Clock::system()});
        waitFor(local->initialize());
        const auto watch = local->watchBox(u"items"_s);
        box = local->store()->openedBox(u"items"_s);

        QMap<QString, QVariant> entries;
        for (int first = 0; first < documents; first += 500) {
            WriteBatch batch;
            for (int i = first; i < first + 500; ++i) {
                const QString id = u"item%1"_s.arg(i, 5, 10, QChar(u'0'));
                const QVariantMap data{{u"name"_s, u"صنف %1"_s.arg(i)}, {u"stock"_s, qint64(i % 90)}};
                batch.set(CloudPath::parse(QString(u"shops/s1/items/" + id)), data);
                QVariantMap item = data;
                item.insert(u"id"_s, id);
                entries.insert(id, item);
            }
            waitFor(db->commit(batch));
        }
        box->putAll(entries);

        QList<double> scans;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(loadLocal());
            scans.append(timer.nsecsElapsed() / 1e6);
        }
        std::sort(scans.begin(), scans.end());
        scanMs = scans[2];
    }

    QList<Item> loadLocal() const
    {
        QList<Item> items;
        items.reserve(box->size());
        for (const QVariant &v : box->entries())
            items.append(v.toMap());
        return items;
    }

    std::shared_ptr<ListDeltaStream<Item>> stream()
    {
        DeltaStreamArgs<Item> args;
        args.label = u"bench"_s;
        args.boxName = u"items"_s;
        args.query = CloudQuery::collection(u"shops/s1/items");
        args.fromDoc = [](const DocumentSnapshot &d) {
            QVariantMap item = *d.data();
            item.insert(u"id"_s, d.id());
            return item;
        };
        args.loadLocal = [this] { return loadLocal(); };
        args.mergeReadsLocal = false;
        args.saveLocal = [this](QList<Item> remote, QList<Item>) -> QCoro::Task<void> {
            QMap<QString, QVariant> writes;
            for (const Item &item : remote)
                writes.insert(item.value(u"id"_s).toString(), item);
            box->putAll(writes);
            co_return;
        };
        return ListDeltaStream<Item>::create(DeltaStreamContext{db.get(), local.get(), &Clock::system()}, std::move(args));
    }
};

World &world(int documents)
{
    static std::map<int, std::unique_ptr<World>> worlds;
    auto &w = worlds[documents];
    if (!w)
        w = std::make_unique<World>(documents);
    return *w;
}

struct Merge {
    double ms = 0;
    double scanMs = 0;
    double afterCommitMs = 0;
};
std::map<int, Merge> g_merges;

void BM_BoxScan(benchmark::State &state)
{
    World &w = world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(w.loadLocal());
    state.counters["box_scan_ms"] = w.scanMs;
}

void BM_FirstLocalEmission(benchmark::State &state)
{
    World &w = world(static_cast<int>(state.range(0)));
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto stream = w.stream();
        bool got = false;
        QObject view;
        DeltaSubscription s = stream->listen(&view, [&](const QList<Item> &) { got = true; });
        while (!got)
            QCoreApplication::processEvents();
        totalMs += timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["vs_box_scan"] = benchmark::Counter(totalMs / w.scanMs, benchmark::Counter::kAvgIterations);
}

void BM_MergedRemoteChange(benchmark::State &state)
{
    World &w = world(static_cast<int>(state.range(0)));
    auto stream = w.stream();
    QObject view;
    DeltaSubscription s = stream->listen(&view, [](const QList<Item> &) {});
    while (!stream->isLive())
        QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i)  // the listener's first state
        QCoreApplication::processEvents();
    double totalMs = 0;
    double afterCommitMs = 0;
    qint64 round = 0;
    for (auto _ : state) {
        const qint64 stock = 1000 + ++round;
        const QVariantMap change{{u"name"_s, u"صنف معدل"_s}, {u"stock"_s, stock}};
        QElapsedTimer timer;
        timer.start();
        waitFor(w.db->set(CloudPath::parse(u"shops/s1/items/item12345"), change));
        while (w.box->get(u"item12345"_s).toMap().value(u"stock"_s).toLongLong() != stock)
            QCoreApplication::processEvents();
        totalMs += timer.nsecsElapsed() / 1e6;
        afterCommitMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w.committedAt).count();
    }
    state.counters["vs_box_scan"] = benchmark::Counter(totalMs / w.scanMs, benchmark::Counter::kAvgIterations);
    state.counters["merge_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["after_cloud_commit_ms"] = benchmark::Counter(afterCommitMs, benchmark::Counter::kAvgIterations);
    const auto iterations = static_cast<double>(state.iterations());
    g_merges[static_cast<int>(state.range(0))] = {totalMs / iterations, w.scanMs, afterCommitMs / iterations};
}

void printSummary()
{
    std::printf("\nTargets\n");
    for (const auto &[documents, merge] : g_merges) {
        std::printf("  a remote change merged over %6d documents: %6.3f ms = %6.3fx a box scan (%.1f ms)   target <= 2 ms  %s\n",
                    documents, merge.ms, merge.ms / merge.scanMs, merge.scanMs, merge.ms <= 2 ? "met" : "MISSED");
        std::printf("    of it from the remote write's own commit on: %6.3f ms\n", merge.afterCommitMs);
    }
}

BENCHMARK(BM_BoxScan)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLocalEmission)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergedRemoteChange)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
