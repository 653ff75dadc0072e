#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {
// Runs the event loop, and the clock while a pass waits on it (retries of transient errors),
// until the engine has stayed idle over a whole round.
void settle(SyncService &engine, FakeClock &clock)
{
    for (int round = 0; round < 10000; ++round) {
        test::drainEvents();
        if (engine.isSyncing()) {
            clock.advance(std::chrono::milliseconds(100));
            continue;
        }
        test::drainEvents();
        if (!engine.isSyncing())
            return;
    }
    ADD_FAILURE() << "the sync engine never went idle";
}
} // namespace

// The engine as the application assembles it from its providers: an offline sale reaches the
// embedded cloud once the network is back, exactly once.
TEST(SyncComponentsTest, TheAssembledEngineCarriesAnOfflineWriteToTheCloudOnce)
{
    test::TempDir dir;
    FakeClock clock;
    EmbeddedCloud cloud(EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock});
    auto client = cloud.createClient();
    const QString uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"s3cret-pass"_s)).user.uid;

    // The shop exists in the cloud: the access rules open its tree to its owner.
    const CloudPath shopPath = CloudPath::fromSegments({u"shops"_s, uid});
    norvale::waitFor(client->database().set(shopPath, {{u"ownerId"_s, uid}, {u"name"_s, u"محل الرافدين"_s}}));

    ProviderContainer container;
    auto connectivity = std::make_shared<FakeConnectivityMonitor>();
    container.overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
    container.overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
    container.overrideWithValue<CloudDatabase>(firestoreProvider, std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}));
    container.overrideWithValue<CloudAuth>(firebaseAuthProvider, std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}));
    container.overrideWithValue(localStorageServiceProvider,
                                std::make_shared<LocalStorageService>(LocalStorageService::Options{
                                    dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock}));
    auto local = container.read(localStorageServiceProvider);
    norvale::waitFor(local->initialize());

    client->setOffline(true);
    auto engine = container.read(syncServiceProvider);
    // The assembled engine sends nothing until it knows the signed-in shop.
    engine->setSignedInShop(uid);
    engine->queueTransaction(SyncOperation::addSale, uid, u"sales"_s, u"sale-1"_s, {{u"total"_s, qint64{25000}}});
    settle(*engine, clock);
    EXPECT_EQ(container.read(syncQueueProvider)->size(), 1);
    EXPECT_TRUE(container.read(deadLetterStoreProvider)->deadLetters().isEmpty());

    client->setOffline(false);
    norvale::waitFor(engine->syncNow());
    settle(*engine, clock);
    EXPECT_EQ(container.read(syncQueueProvider)->size(), 0);
    const auto sale = norvale::waitFor(client->database().get(CloudPath::parse(QString(u"shops/"_s + uid + u"/sales/sale-1"_s))));
    ASSERT_TRUE(sale.exists());
    EXPECT_EQ(sale.data()->value(u"total"_s).toLongLong(), 25000);
    EXPECT_EQ(engine->getMetrics().value(u"success"_s).toLongLong(), 1);
}
