// A new owner's shop as the registration creates it: offline, from ShopController.createShop with
// the registration's feature map to the controller holding the shop (goal at most 50 ms, with no
// network wait); and the queued creation replayed to the embedded cloud, from the network coming
// back to the shop and its owner record written and the queue empty (goal at most 100 ms).

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_creation_replay.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/shop_setup/presentation/shop_registration_wizard.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// A new owner's machine: signed in, no shop yet, the network gone.
struct World {
    // Both directories are declared before what keeps its files in them, so they are removed last.
    // The controller comes at the end because it uses the repositories, the client and the
    // preferences above it.
    QTemporaryDir cloudDir;
    QTemporaryDir storeDir;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::unique_ptr<LocalStorageService> local;
    // Reports no network from the start; the replay benchmark switches it on, and forget()
    // switches it off again.
    FakeConnectivityMonitor connectivity{ConnectionKinds{ConnectionKind::None}};
    std::unique_ptr<SyncComponents> sync;
    std::unique_ptr<ShopCreationReplay> replay;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<EmployeeRepository> employees;
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<ShopController> controller;
    QString uid;

    World()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{cloudDir.path()});
        client = cloud->createClient();
        // Done while the client is still online, since the account is created in the embedded
        // cloud. The new shop takes this uid as its id, which is why forget() and the replay look
        // for it under shops and the uid.
        uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s)).user.uid;
        local = std::make_unique<LocalStorageService>(LocalStorageService::Options{
            storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &Clock::system()});
        norvale::waitFor(local->initialize());
        sync = std::make_unique<SyncComponents>(*local, client->database(), client->auth(), connectivity, Clock::system());
        replay = std::make_unique<ShopCreationReplay>(client->database(), Clock::system());
        // Hands queued shop creations to the replay object. It is set during the setup, before the
        // first creation is queued, so the writer has its handler when the network returns.
        sync->writer().setShopCreationHandler(replay.get());
        sync->service().setSignedInShop(uid);
        const RepositoryEnvironment environment{&Clock::system(), &connectivity};
        shops = std::make_shared<ShopRepository>(client->database(), *local, sync->service(), &client->auth(), environment);
        employees = std::make_shared<EmployeeRepository>(client->database(), *local, sync->service(), &client->auth(),
                                                         environment);
        preferences = std::make_unique<PreferencesStore>(storeDir.filePath(u"preferences.ini"_s));
        // The client goes offline before the controller is built, so the controller starts as on a
        // machine without a network and finds no shop in the local store.
        client->setOffline(true);
        controller = std::make_unique<ShopController>(
            ShopController::Services{shops, employees, &client->auth(), &Clock::system(), preferences.get()});
        // Waits until the controller has settled, so its own loading does not run into the first
        // measured creation.
        while (controller->state().status == ShopController::Status::loading)
            QCoreApplication::processEvents();
    }

    // Creates the shop with the registration's inputs and waits for the answer, which is true on
    // success. The feature map is built inside, so its small cost counts in the offline figure.
    bool create()
    {
        const QMap<QString, bool> features =
            ShopRegistrationWizard::featureMap(BusinessType::electricalDevices, true, false, false);
        return norvale::waitFor(controller->createShop(BusinessType::electricalDevices, u"07701234567"_s, features,
                                                       u"متجر الأمل للأجهزة"_s, u"al-amal"_s));
    }

    // Reads the queue's records anew on each call. The replay loop asks this on every turn, so the
    // cost of the listing is part of its figure.
    bool queueEmpty() { return sync->queue().list().records.isEmpty(); }

    // Back to a machine and a cloud without the shop, the network gone.
    void forget()
    {
        // Both the client and the monitor go offline before anything is removed, so no sync is set
        // off by the clearing, and the next creation starts without a network.
        client->setOffline(true);
        connectivity.setOnline(false);
        local->store()->openedBox(u"shops"_s)->clear();
        local->store()->openedBox(u"employees"_s)->clear();
        // After an offline creation the queue still holds it. Left there, it would be replayed
        // together with the next one and the figures would grow with each iteration.
        local->store()->openedBox(u"sync_queue"_s)->clear();
        const CloudPath shop = CloudPath::fromSegments({u"shops"_s, uid});
        // The owner record has a path of its own below the shop, so it is deleted by a separate
        // call. Both deletions go through the cloud's own database handle, because the client is
        // offline at this point.
        norvale::waitFor(cloud->trustedDatabase().deleteDocument(shop.child(u"employees"_s).child(uid)));
        norvale::waitFor(cloud->trustedDatabase().deleteDocument(shop));
        // Gives the events queued by the clearing and the deletions a turn now, while the timing
        // is paused.
        QCoreApplication::processEvents();
    }
};

// The single world of both benchmarks. Each of them ends its iterations with forget(), so they
// leave it ready for one another.
World &world()
{
    static World w;
    return w;
}

// Times the creation up to the moment the controller holds the shop. The network stays off
// throughout, so the creation remains in the queue until forget() clears it.
void BM_CreateShopOffline(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("shop_creation_bench", "a new owner's shop created offline to the controller holding it", 50, "ms");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool created = w.create();
        // Read inside the measured time and straight after create(), with no further turn of the
        // event loop: the shop must already be held when the call has answered.
        const bool held = w.controller->state().shop.has_value();
        figure.add(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        if (!created || !held)
            state.SkipWithError("the shop was not created");
        w.forget();
        state.ResumeTiming();
    }
    figure.report();
}

// Each iteration first queues a creation of its own with the timing paused. The clock then runs
// from the network's return until the queue is empty and the sync at rest.
void BM_ReplayTheQueuedCreation(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("shop_creation_bench", "the queued creation replayed to the embedded cloud, from the network's return", 100,
                         "ms");
    const CloudPath shop = CloudPath::fromSegments({u"shops"_s, w.uid});
    for (auto _ : state) {
        state.PauseTiming();
        if (!w.create())
            state.SkipWithError("the shop was not created");
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // The client comes online before the monitor announces the network, so whatever starts on
        // that announcement finds a client that can reach the cloud.
        w.client->setOffline(false);
        w.connectivity.setOnline(true);
        // Both conditions are needed: an empty queue alone could stop the clock while the sync is
        // still finishing, and an idle sync alone could stop it before the replay has begun.
        while (!w.queueEmpty() || w.sync->service().isSyncing())
            QCoreApplication::processEvents();
        figure.add(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // Asks the cloud's own database rather than the client, so a copy held on the machine
        // cannot pass for a shop that arrived. An emptied queue alone does not prove the write.
        if (!norvale::waitFor(w.cloud->trustedDatabase().get(shop)).exists())
            state.SkipWithError("the shop did not reach the cloud");
        w.forget();
        state.ResumeTiming();
    }
    figure.report();
}

// The two can run in either order, or one without the other, since the replay makes its own
// creation and does not use one left by the first.
BENCHMARK(BM_CreateShopOffline)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReplayTheQueuedCreation)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

// The application object comes before world(), because the setup and the benchmarks turn its event
// loop. Calling world() here keeps the setup out of the first benchmark's run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
