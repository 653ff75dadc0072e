/*
 * Assembles a complete point of sale on disk-backed folders: local storage, a sync queue with its
 * dead letters, a sync service and a product repository, all running on one fake clock. Product
 * work goes through the repository, which is handed the sync service, and the service is built
 * over the queue, the dead letters and the cloud writer. Building a second machine on the same two
 * folders reopens the files of the first. Construction follows the dependencies and teardown
 * starts from the repository. Tests move time and the event loop forward together through
 * `runUntil`.
 */
#pragma once

// One till whose store and cloud live in folders that outlast the process: the writer child and
// the test that kills it open the same ones.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/cloud_sync_writer.h"
#include "support/sync_engine_waits.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/products/data/product_repository.h"
#include "support/fake_cloud_auth.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>

namespace norvale::test {

struct StoreMachine {
    static inline const QString kShop = QStringLiteral("owner1");

    // `remote` is the cloud the till's sync engine and repository talk to (another backend, such as
    // the Firestore emulator's); the embedded one in `cloudDir` when none.
    StoreMachine(const QString &storeDir, const QString &cloudDir, FakeClock &clock, CloudDatabase *remote = nullptr)
        : clock(clock), server(cloudDir, clock), context(cloudDir), database(server, context, clock),
          cloud(remote ? *remote : database)
    {
        context.setAccount(EmbeddedBackendContext::SignedInAccount{kShop, kShop + QStringLiteral("@shop.iq"), false, {}});
        local = std::make_unique<LocalStorageService>(LocalStorageService::Options{
            QDir(storeDir).filePath(QStringLiteral("hive")),
            std::make_shared<FileKeyStore>(QDir(storeDir).filePath(QStringLiteral("keys.json"))), &clock});
        // Blocks until storage is ready, because the lines below take boxes straight from
        // `store()`.
        norvale::waitFor(local->initialize());
        queueBox = local->store()->openedBox(QStringLiteral("sync_queue"));
        deadBox = local->store()->openedBox(QStringLiteral("dead_letter"));
        {
            // The watch is held only while the box is fetched; afterwards `sagaBox` keeps its own
            // shared reference to it.
            const std::unique_ptr<BoxWatch> watch = local->watchBox(QStringLiteral("saga_dead_letters"));
            sagaBox = local->store()->openedBox(QStringLiteral("saga_dead_letters"));
        }
        // The callbacks capture `this` and read the box members on each call. The machine can be
        // neither copied nor moved, so the captured pointer stays good for as long as the queue
        // lives.
        queue = std::make_unique<SyncQueue>([this] { return queueBox; }, clock);
        deadLetters = std::make_unique<DeadLetterStore>(*local->store(), [this] { return deadBox; },
                                                        [this] { return sagaBox; }, *queue, clock);
        writer = std::make_unique<CloudSyncWriter>(cloud, clock);
        reports = std::make_unique<CloudSyncReports>(cloud);
        // Signs in with the same id as the embedded cloud's account above, so the till and its
        // cloud agree on the shop.
        auth.signIn(kShop);
        sync = std::make_unique<SyncService>(*queue, *deadLetters, *writer, *reports, auth, connectivity, clock,
                                             SyncService::Options{QStringLiteral("localhost"), 7u});
        preferences = std::make_shared<PreferencesStore>(QDir(storeDir).filePath(QStringLiteral("preferences.ini")));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, clock);
        products = std::make_unique<ProductRepository>(cloud, *local, *sync, &auth, *ids, nullptr,
                                                       RepositoryEnvironment{&clock, &connectivity});
    }

    // Users go before what they use: the repository holds the sync service, and the service holds
    // the queue. The clock, the context and the cloud are still alive while these three shut down.
    ~StoreMachine()
    {
        products.reset();
        sync.reset();
        queue.reset();
    }

    // The cloud's state changes first, so whatever reacts to the connectivity change already meets
    // the embedded cloud in its new state.
    void setOnline(bool online)
    {
        context.setOffline(!online);
        connectivity.setOnline(online);
    }

    // Runs the event loop and moves the clock until `condition` holds; the clock waits for a listing
    // on the sync engine's worker, which is work rather than time.
    bool runUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::minutes(5))
    {
        // Each pass is worth 50 ms of fake time and the limit is included, so the default five
        // minutes allow 300000 / 50 + 1 = 6001 passes. Real time spent doesn't count against the
        // limit.
        for (std::chrono::milliseconds spent{0}; spent <= limit; spent += std::chrono::milliseconds(50)) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            // Guards against a caller that has already reset the service.
            if (sync)
                waitForSyncWorkers({sync.get()});
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(50));
        }
        // The last pass advanced the clock after its check, so the condition gets one more look.
        return condition();
    }

    // Members are initialised in declaration order: `database` takes `server` and `context`, and
    // `cloud` may bind to `database`, so these must stay in this order. The clock belongs to the
    // caller and must outlive the machine.
    FakeClock &clock;
    EmbeddedDatabaseServer server;
    EmbeddedBackendContext context;
    EmbeddedCloudDatabase database;
    CloudDatabase &cloud;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> queueBox, deadBox, sagaBox;
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DeadLetterStore> deadLetters;
    std::unique_ptr<CloudSyncWriter> writer;
    std::unique_ptr<CloudSyncReports> reports;
    FakeAuth auth;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<SyncService> sync;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::unique_ptr<ProductRepository> products;
};

} // namespace norvale::test
