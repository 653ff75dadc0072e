// A list delta stream over a collection of 20,000 and of 300,000 documents whose local box is
// already complete: the time to the first local emission and to a merged remote change, each also
// as a ratio to a plain scan of the same box in the same run. A merged change is held to 2 ms at
// either size: it must cost what changed, not what the collection holds. The merged change is
// timed from the remote write's call, so its figure holds that write's own durable commit on the
// embedded server too; `after_cloud_commit_ms` is the part from that commit on (the listener's
// delivery, the merge and the box's durable commit), what a machine pays for another's change.

#include "../support/bench_figures.h"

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

// One embedded cloud and one local store holding the same documents, plus the scan time the ratios
// divide by. Members are destroyed in reverse order, so the box, the storage service and the
// database go before the server and context they use, and the temporary directories go last.
struct World {
    QTemporaryDir cloudDir;
    QTemporaryDir storeDir;
    std::unique_ptr<EmbeddedDatabaseServer> server;
    std::unique_ptr<EmbeddedBackendContext> context;
    std::unique_ptr<EmbeddedCloudDatabase> db;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> box;
    // Median of the five scans made at the end of the constructor, the divisor for the first
    // emission's ratio.
    double scanMs = 0;
    // Overwritten at each commit of the server, so it tells the time of the latest one only; a
    // reader must look at it before anything else is written.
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
        // This handle lives until the constructor returns. From then on the box is held through
        // the shared pointer below.
        const auto watch = local->watchBox(u"items"_s);
        box = local->store()->openedBox(u"items"_s);

        QMap<QString, QVariant> entries;
        // The inner loop writes full batches of 500, so the size must be a multiple of 500: 20,000
        // makes 40 commits and 300,000 makes 600.
        for (int first = 0; first < documents; first += 500) {
            WriteBatch batch;
            for (int i = first; i < first + 500; ++i) {
                // Padded to five digits: 7 becomes item00007, while 123456 keeps its six.
                // item12345, which the merge benchmark changes, therefore exists at both sizes.
                const QString id = u"item%1"_s.arg(i, 5, 10, QChar(u'0'));
                const QVariantMap data{{u"name"_s, u"صنف %1"_s.arg(i)}, {u"stock"_s, qint64(i % 90)}};
                batch.set(CloudPath::parse(QString(u"shops/s1/items/" + id)), data);
                // The local entry is the cloud data plus its id, the same shape fromDoc builds
                // below, so the box starts out equal to what the remote side would deliver.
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
        // The middle of five sorted values, so one slow scan does not shift the ratio.
        scanMs = scans[2];
    }

    // Copies each entry of the box into a list. The scan benchmark and the stream's loadLocal both
    // run this one function, which is what makes the first emission comparable to a scan.
    QList<Item> loadLocal() const
    {
        QList<Item> items;
        items.reserve(box->size());
        for (const QVariant &v : box->entries())
            items.append(v.toMap());
        return items;
    }

    // Builds a new stream over the shared box and database. The callbacks capture this World, so
    // it must outlive the stream; world() keeps it for the whole run.
    std::shared_ptr<ListDeltaStream<Item>> stream()
    {
        DeltaStreamArgs<Item> args;
        args.label = u"bench"_s;
        args.boxName = u"items"_s;
        args.query = CloudQuery::collection(u"shops/s1/items");
        // The seeded data holds only name and stock, so the id is added from the snapshot;
        // saveLocal needs it as the box key.
        args.fromDoc = [](const DocumentSnapshot &d) {
            QVariantMap item = *d.data();
            item.insert(u"id"_s, d.id());
            return item;
        };
        args.loadLocal = [this] { return loadLocal(); };
        args.mergeReadsLocal = false;
        // Writes the delivered items alone and ignores the second list, so the put grows with the
        // change and not with the box. An id that came twice would keep its last item.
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

// Builds the World of a size on first use and shares it among the benchmarks, so seeding 300,000
// documents happens once. Callers fetch it before their loop, which keeps the seeding out of the
// figures.
World &world(int documents)
{
    static std::map<int, std::unique_ptr<World>> worlds;
    auto &w = worlds[documents];
    if (!w)
        w = std::make_unique<World>(documents);
    return *w;
}

std::string ofDocuments(const char *what, benchmark::State &state)
{
    return std::string(what) + " of " + std::to_string(state.range(0)) + " documents";
}

void BM_BoxScan(benchmark::State &state)
{
    World &w = world(static_cast<int>(state.range(0)));
    bench::Figure figure("delta_stream_bench", ofDocuments("a plain scan of the box", state), bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(w.loadLocal());
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    // The counter shows the constructor's median, the value the ratios use; the figure holds this
    // loop's own scans.
    state.counters["box_scan_ms"] = w.scanMs;
    figure.report();
}

void BM_FirstLocalEmission(benchmark::State &state)
{
    World &w = world(static_cast<int>(state.range(0)));
    bench::Figure figure("delta_stream_bench", ofDocuments("the first local emission in a collection", state),
                         bench::kNoTarget, "ms");
    bench::Figure ratio("delta_stream_bench", ofDocuments("the first local emission, against a box scan,", state),
                        bench::kNoTarget, "x");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Creating the stream and subscribing are inside the measured time, along with the wait
        // for the callback.
        auto stream = w.stream();
        bool got = false;
        QObject view;
        DeltaSubscription s = stream->listen(&view, [&](const QList<Item> &) { got = true; });
        // No event loop is running here, so events are pumped by hand until the callback sets the
        // flag.
        while (!got)
            QCoreApplication::processEvents();
        figure.add(timer.nsecsElapsed() / 1e6);
        // An emission of 30 ms against a scan of 20 ms gives 1.5.
        ratio.add(timer.nsecsElapsed() / 1e6 / w.scanMs);
        // Cancelling and dropping the stream is kept out of the library's own timing, and the
        // pending events are handled before the next round starts with a new stream.
        state.PauseTiming();
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
    ratio.report();
}

void BM_MergedRemoteChange(benchmark::State &state)
{
    World &w = world(static_cast<int>(state.range(0)));
    auto stream = w.stream();
    QObject view;
    DeltaSubscription s = stream->listen(&view, [](const QList<Item> &) {});
    // One stream serves all the rounds. Its start is waited out here, so the loop measures only
    // changes that reach a live listener.
    while (!stream->isLive())
        QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i)  // the listener's first state
        QCoreApplication::processEvents();
    bench::Figure merged("delta_stream_bench", ofDocuments("one merged remote change in a collection", state), 2, "ms");
    bench::Figure afterCommit("delta_stream_bench", "of it from the remote write's own commit on", bench::kNoTarget, "ms");
    qint64 round = 0;
    for (auto _ : state) {
        // Rounds write 1001, 1002 and so on. The seed holds only 0 to 89 and no round repeats a
        // value, so the wait below cannot end on an older state.
        const qint64 stock = 1000 + ++round;
        const QVariantMap change{{u"name"_s, u"صنف معدل"_s}, {u"stock"_s, stock}};
        QElapsedTimer timer;
        timer.start();
        waitFor(w.db->set(CloudPath::parse(u"shops/s1/items/item12345"), change));
        // Polls the box and not the subscription, so the round ends when the merged item can be
        // read from local storage.
        while (w.box->get(u"item12345"_s).toMap().value(u"stock"_s).toLongLong() != stock)
            QCoreApplication::processEvents();
        merged.add(timer.nsecsElapsed() / 1e6);
        // Right only because the set above is the one server commit of the round; another commit
        // would move committedAt forward.
        afterCommit.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w.committedAt).count());
    }
    merged.report();
    afterCommit.report();
}


// A fixed iteration count keeps the library from calling the function several times to find one,
// which would print its figures each time.
BENCHMARK(BM_BoxScan)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);
BENCHMARK(BM_FirstLocalEmission)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);
BENCHMARK(BM_MergedRemoteChange)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // The application object comes before any World, since the waits pump its events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
