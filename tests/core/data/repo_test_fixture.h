#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "support/fake_cloud_auth.h"
#include "support/flaky_database.h"
#include "support/sync_engine_waits.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// A box of the machine's local store that is not among the boxes opened at start: the store
// creates it (encrypted, like every box) for the first watch of its name.
inline std::shared_ptr<Box> openExtraBox(LocalStorageService &local, const QString &name)
{
    const std::unique_ptr<BoxWatch> watch = local.watchBox(name);
    std::shared_ptr<Box> box = local.store()->openedBox(name);
    if (!box)
        ADD_FAILURE() << "box " << name.toStdString() << " did not open";
    return box;
}

// The shared cloud of several machines: one embedded database server.
struct SharedCloud {
    explicit SharedCloud(FakeClock &clock) : clock(clock) {}

    EmbeddedCloudDatabase &trusted()
    {
        if (!trustedDb)
            trustedDb = std::make_unique<EmbeddedCloudDatabase>(server, trustedContext, clock,
                                                                EmbeddedCloudDatabase::Access::Trusted);
        return *trustedDb;
    }

    FakeClock &clock;
    TempDir dir;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext trustedContext{dir.path()};
    std::unique_ptr<EmbeddedCloudDatabase> trustedDb;
};

// How a machine's sync engine reaches the cloud: straight, or through a wrapper whose commits a
// test makes fail (refused, or applied with the answer lost).
enum class WritePath { direct, faulty };

// One machine of a shop: its own store folder, key store, cloud client (with its own offline
// switch), sync queue and sync engine, as the application assembles them.
struct Machine {
    Machine(SharedCloud &cloud, const QString &uid, WritePath writes = WritePath::direct)
        : clock(cloud.clock), context(cloud.dir.path()),
          database(cloud.server, context, clock), flaky(database)
    {
        flaky.clock = &clock;
        context.setAccount(EmbeddedBackendContext::SignedInAccount{uid, uid + u"@shop.iq", false, {}});
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        queueBox = local->store()->openedBox(u"sync_queue"_s);
        deadBox = local->store()->openedBox(u"dead_letter"_s);
        sagaBox = openExtraBox(*local, u"saga_dead_letters"_s);
        queue = std::make_unique<SyncQueue>([this] { return queueBox; }, clock);
        deadLetters = std::make_unique<DeadLetterStore>(*local->store(), [this] { return deadBox; },
                                                        [this] { return sagaBox; }, *queue, clock);
        writer = std::make_unique<CloudSyncWriter>(writes == WritePath::faulty ? static_cast<CloudDatabase &>(flaky)
                                                                               : static_cast<CloudDatabase &>(database),
                                                   clock);
        reports = std::make_unique<CloudSyncReports>(database);
        auth.signIn(uid);
        sync = std::make_unique<SyncService>(*queue, *deadLetters, *writer, *reports, auth, connectivity, clock,
                                             SyncService::Options{u"localhost"_s, 7u});
        settle();
    }

    ~Machine()
    {
        sync.reset();
        queue.reset();
    }

    void setOnline(bool online)
    {
        context.setOffline(!online);
        connectivity.setOnline(online);
    }

    // Runs the event loop and moves the clock in small steps until `condition` holds (debounces,
    // back-offs and passes all wait on the fake clock). A listing of a long queue on the engine's
    // worker is work, not time: the clock waits for it, or a slow machine would see the whole
    // limit pass before the listing ends.
    bool runUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::minutes(5))
    {
        for (std::chrono::milliseconds spent{0}; spent <= limit; spent += std::chrono::milliseconds(50)) {
            drainAll();
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(50));
        }
        drainAll();
        return condition();
    }

    // The events queued here and the listings the engine handed to its worker.
    void drainAll()
    {
        if (sync)
            drainSyncEngines({sync.get()});
        else
            drainEvents();
    }

    void settle()
    {
        for (int round = 0; round < 1000; ++round) {
            drainAll();
            if (!sync->isSyncing())
                return;
            // A pass may wait on the clock: the writer repeats a transient error after a pause.
            clock.advance(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the sync engine never went idle";
    }

    FakeClock &clock;
    TempDir storeDir;
    EmbeddedBackendContext context;
    EmbeddedCloudDatabase database;
    // The engine's commits pass through it with WritePath::faulty; its faults are the test's.
    FlakyDatabase flaky;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> queueBox, deadBox, sagaBox;
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DeadLetterStore> deadLetters;
    std::unique_ptr<CloudSyncWriter> writer;
    std::unique_ptr<CloudSyncReports> reports;
    // Signed in at the access rules too, claims included.
    FakeAuth auth{context, clock};
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<SyncService> sync;
};

} // namespace norvale::test
