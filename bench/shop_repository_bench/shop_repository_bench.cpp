// The shop repository against the local store's own calls in the same run: getShop from the local
// copy and the first emission of getShopStream against LocalStorageService.getShop plus
// Shop.fromMap, and updateShop against one raw write group with the same map and queue record.
// Each ratio is the repository's time over the raw time in one repetition; the goal is at most
// 1.5.

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/shop_setup/data/shop_repository.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

const QString kShopId = u"owner1"_s;

struct World {
    QTemporaryDir cloudDir;
    QTemporaryDir storeDir;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::unique_ptr<LocalStorageService> local;
    // Offline: passes started by the writes find no network and leave the queue alone.
    FakeConnectivityMonitor connectivity{ConnectionKinds{}};
    std::unique_ptr<SyncComponents> sync;
    std::unique_ptr<ShopRepository> repo;
    Shop shop;

    World()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{cloudDir.path()});
        client = cloud->createClient();
        local = std::make_unique<LocalStorageService>(LocalStorageService::Options{
            storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &Clock::system()});
        waitFor(local->initialize());
        sync = std::make_unique<SyncComponents>(*local, client->database(), client->auth(), connectivity, Clock::system());
        repo = std::make_unique<ShopRepository>(client->database(), *local, sync->service(), &client->auth(),
                                                RepositoryEnvironment{&Clock::system(), &connectivity});
        shop.id = kShopId;
        shop.ownerId = kShopId;
        shop.name = u"متجر الأمل للأدوات الاحتياطية"_s;
        shop.address = u"بغداد، الكرادة، شارع 62"_s;
        shop.phone1 = u"07701234567"_s;
        shop.shopFeatures = {{u"loyalty"_s, true}, {u"installments"_s, true}, {u"gold"_s, false}};
        shop.paymentMethods = {u"نقد"_s, u"زين كاش"_s, u"بطاقة"_s};
        local->saveShop(kShopId, shop.toMap());
    }

    Shop rawRead() const { return Shop::fromMap(*local->getShop(kShopId), kShopId); }

    void clearQueue() { local->store()->openedBox(u"sync_queue"_s)->clear(); }
};

World &world()
{
    static World w;
    return w;
}

// Runs a task that never leaves the local store: it finishes before this returns.
template<typename T>
T now(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> { o.emplace(co_await std::move(t)); };
    auto started = run(std::move(task), out);
    while (!out)
        QCoreApplication::processEvents();
    return std::move(*out);
}

// Each benchmark's ratio, one run a repetition.
bench::Figure g_get("shop_repository_bench", "getShop from the local copy, against the local store's own read", 1.5, "x");
bench::Figure g_stream("shop_repository_bench", "the first emission of getShopStream, against the local store's own read", 1.5, "x");
bench::Figure g_update("shop_repository_bench", "updateShop, against one raw write group", 1.5, "x");

template<typename Raw, typename Repo>
void compare(benchmark::State &state, bench::Figure &figure, Raw raw, Repo repo)
{
    double rawNs = 0, repoNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        raw();
        rawNs += t.nsecsElapsed();
        t.restart();
        repo();
        repoNs += t.nsecsElapsed();
    }
    state.counters["raw_us"] = benchmark::Counter(rawNs / 1e3, benchmark::Counter::kAvgIterations);
    state.counters["repo_us"] = benchmark::Counter(repoNs / 1e3, benchmark::Counter::kAvgIterations);
    figure.add(repoNs / rawNs);
}

void BM_GetShopFromTheLocalCopy(benchmark::State &state)
{
    World &w = world();
    compare(
        state, g_get, [&] { benchmark::DoNotOptimize(w.rawRead()); },
        [&] { benchmark::DoNotOptimize(now(w.repo->getShop(kShopId))); });
}

void BM_FirstEmissionOfTheShopStream(benchmark::State &state)
{
    World &w = world();
    double rawNs = 0, streamNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(w.rawRead());
        rawNs += t.nsecsElapsed();

        // From the call to the first shop delivered; the cloud listener that follows it and the
        // stream's teardown are not the first emission.
        t.restart();
        auto stream = w.repo->getShopStream(kShopId);
        std::optional<qint64> firstAt;
        QObject view;
        DeltaSubscription s = stream->listen(&view, [&](const std::optional<Shop> &shop) {
            if (shop && !firstAt)
                firstAt = t.nsecsElapsed();
        });
        while (!firstAt)
            QCoreApplication::processEvents();
        streamNs += *firstAt;
        state.PauseTiming();
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["raw_us"] = benchmark::Counter(rawNs / 1e3, benchmark::Counter::kAvgIterations);
    state.counters["repo_us"] = benchmark::Counter(streamNs / 1e3, benchmark::Counter::kAvgIterations);
    g_stream.add(streamNs / rawNs);
}

void BM_UpdateShop(benchmark::State &state)
{
    World &w = world();
    qint64 round = 0;
    compare(
        state, g_update,
        [&] {
            Shop changed = w.shop;
            changed.taxRate = double(++round);
            const QVariantMap map = changed.toMap();
            WriteGroup group(*w.local->store());
            w.local->saveShop(kShopId, map);
            SyncService::QueueOptions options;
            options.queueIdOverride = QUuid::createUuid().toString(QUuid::WithoutBraces);
            w.sync->service().queueTransaction(SyncOperation::update, kShopId, u"shops"_s, kShopId,
                                               {{u"taxRate"_s, changed.taxRate}}, options);
            group.commit();
        },
        [&] {
            Shop changed = w.shop;
            changed.taxRate = double(++round);
            w.repo->updateShop(changed);
            if (round % 200 == 0)
                w.clearQueue();  // a queue that never drains is not what a shop runs with
        });
}

// Fixed iterations, so that each repetition is one call and one run of its figure.
BENCHMARK(BM_GetShopFromTheLocalCopy)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(bench::kRuns);
BENCHMARK(BM_FirstEmissionOfTheShopStream)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(bench::kRuns);
BENCHMARK(BM_UpdateShop)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_get.report();
    g_stream.report();
    g_update.report();
    return 0;
}
