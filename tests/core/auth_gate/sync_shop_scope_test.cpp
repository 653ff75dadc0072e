/*
 * Assembles the sync engine from the provider container over an embedded cloud and lets two
 * accounts use it in turn on one machine. The queue lives on through the sign-outs, the shop state
 * set by hand decides whose records may go, and the cloud's documents show what has arrived. The
 * order of steps matters: the account changes first and the shop state after it, and settle() runs
 * before the queue is looked at.
 */
#include "core/auth_gate/sync_shop_scope.h"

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
#include "shared/features/access_sources.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {
// Runs the event loop, and the clock while a pass waits on it (retries of transient errors),
// until the engine has stayed idle over a whole round.
void settle(SyncService &engine, FakeClock &clock)
{
    // The clock moves 100 ms a round and just during a pass, so waiting on an idle engine sets off
    // no timers. With 10000 rounds that is at most 1000 s of fake time, after which an endless
    // pass fails the test instead of hanging it.
    for (int round = 0; round < 10000; ++round) {
        test::drainEvents();
        if (engine.isSyncing())
            clock.advance(std::chrono::milliseconds(100));
        if (!engine.isSyncing()) {
            test::drainEvents();
            // Asked again after the drain, as the events handled there may have started another
            // pass.
            if (!engine.isSyncing())
                return;
        }
    }
    ADD_FAILURE() << "the sync engine never went idle";
}

ShopState shopOf(const QString &uid)
{
    return ShopState::of(ShopAccess{uid, uid, {}});
}
} // namespace

// The engine as the application assembles it, following the signed-in account's shop: a queue
// kept from the previous account waits for that account and never goes out with the next one's
// rights.
TEST(SyncShopScopeTest, TheAssembledEngineSendsOnlyTheSignedInShopsRecords)
{
    test::TempDir dir;
    FakeClock clock;
    EmbeddedCloud cloud(EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock});
    auto client = cloud.createClient();
    CloudAuth &auth = client->auth();
    const QString first = norvale::waitFor(auth.createUserWithEmailAndPassword(u"first@shop.iq"_s, u"s3cret-pass"_s)).user.uid;
    norvale::waitFor(client->database().set(CloudPath::fromSegments({u"shops"_s, first}), {{u"ownerId"_s, first}}));

    ProviderContainer container;
    // The empty deleters let the container hold objects it does not own: the clock here, the
    // database and the auth below. They are created before the container and so outlive it.
    container.overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
    container.overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, std::make_shared<FakeConnectivityMonitor>());
    container.overrideWithValue<CloudDatabase>(firestoreProvider,
                                               std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}));
    container.overrideWithValue<CloudAuth>(firebaseAuthProvider, std::shared_ptr<CloudAuth>(&auth, [](CloudAuth *) {}));
    container.overrideWithValue(localStorageServiceProvider,
                                std::make_shared<LocalStorageService>(LocalStorageService::Options{
                                    dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock}));
    norvale::waitFor(container.read(localStorageServiceProvider)->initialize());
    auto sync = container.read(syncComponentsProvider);
    SyncService &engine = sync->service();
    ManualShopSource shop(ShopState::loading());
    followSignedInShop(engine, shop);

    // The first account sells before its shop has loaded, and signs out: the sale stays queued.
    engine.queueTransaction(SyncOperation::addSale, first, u"sales"_s, u"s1"_s, {{u"total"_s, qint64{1000}}});
    settle(engine, clock);
    EXPECT_EQ(sync->queue().size(), 1) << "nothing goes before the shop is known";
    norvale::waitFor(auth.signOut());
    shop.setShopState(ShopState::none());
    const QString second = norvale::waitFor(auth.createUserWithEmailAndPassword(u"second@shop.iq"_s, u"s3cret-pass"_s)).user.uid;
    shop.setShopState(ShopState::loading());
    norvale::waitFor(client->database().set(CloudPath::fromSegments({u"shops"_s, second}), {{u"ownerId"_s, second}}));
    // A pass asked for outright while the shop is loading, so it is the shop's state that holds
    // the sale back and not the want of a trigger.
    norvale::waitFor(engine.syncNow());
    settle(engine, clock);
    EXPECT_EQ(sync->queue().size(), 1) << "nothing goes while the next account's shop is loading";

    shop.setShopState(shopOf(second));
    engine.queueTransaction(SyncOperation::addSale, second, u"sales"_s, u"s2"_s, {{u"total"_s, qint64{2000}}});
    settle(engine, clock);
    const auto kept = sync->queue().find(u"s1"_s);
    ASSERT_TRUE(kept) << "the first account's sale is kept for it";
    EXPECT_EQ(kept->nextRetryAt(), 0) << "never tried (and parked) with the second account's rights";
    EXPECT_FALSE(sync->queue().find(u"s2"_s));
    EXPECT_EQ(engine.getMetrics().value(u"parked"_s).toLongLong(), 0);

    // The first account comes back: its sale goes out.
    norvale::waitFor(auth.signOut());
    norvale::waitFor(auth.signInWithEmailAndPassword(u"first@shop.iq"_s, u"s3cret-pass"_s));
    shop.setShopState(shopOf(first));
    settle(engine, clock);
    EXPECT_EQ(sync->queue().size(), 0);
    // The queue would be empty too if the sale had been thrown away, so the document itself is
    // looked for under the first account's shop.
    EXPECT_TRUE(norvale::waitFor(client->database().get(CloudPath::parse(QString(u"shops/"_s + first + u"/sales/s1"_s)))).exists());
}
