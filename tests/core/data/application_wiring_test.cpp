// The composition root's wiring, checked on the container it wires.

#include "core/data/application_wiring.h"

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_settings.h"
#include "support/test_support.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Wires a whole application on an embedded cloud, with a fake clock and a fake connectivity
// monitor. The overrides for clock, connectivity and storage go in before wireApplication runs on
// the same container.
struct WiredApp {
    explicit WiredApp(const std::optional<QString> &hostSetting)
    {
        // Without a value the key stays absent, which is how the tests reach the default host.
        if (hostSetting)
            settings.setValue(QString::fromUtf16(SyncSettings::kReachabilityHostKey), *hostSetting);
        // The clock is a member of this struct, so the shared pointer only lends it and its
        // deleter does nothing.
        container.overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
        container.overrideWithValue(localStorageServiceProvider,
                                    std::make_shared<LocalStorageService>(LocalStorageService::Options{
                                        dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock}));
        // The database, sign-in and functions are reached by reference through the client, so
        // these pointers must not delete them either.
        wireApplication(container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}),
                                         cloud.functionsBaseUrl().host(),
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        settings);
    }
    ~WiredApp()
    {
        // Both defaults are process-wide and point at objects of this struct. Clearing them here,
        // before the members are destroyed, keeps later tests from reaching freed objects.
        BaseRepository::setDefaultAuth(nullptr);
        NonBlockingConnectivity::setSharedMonitor(nullptr);
    }

    // The hosts the assembled engine looked up once the network came back.
    QStringList hostsLookedUpOnReconnect()
    {
        norvale::waitFor(container.read(localStorageServiceProvider)->initialize());
        // The returned service is not used; the read is there to have the engine assembled before
        // the network changes.
        container.read(syncServiceProvider);
        // Going offline first makes the next line a real reconnect, whatever state the monitor
        // began in.
        connectivity->setOnline(false);
        connectivity->setOnline(true);
        // The lookup may come from a later turn of the event loop, so events are processed until a
        // host appears.
        processEventsUntil([&] { return !connectivity->lookedUpHosts().isEmpty(); });
        return connectivity->lookedUpHosts();
    }

    // Member order matters: the cloud needs the directory and the clock, and the client needs the
    // cloud. The container comes last, so it is destroyed first, while all it was lent still
    // exists.
    TempDir dir;
    FakeClock clock;
    EmbeddedCloud cloud{EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock}};
    std::unique_ptr<EmbeddedCloudClient> client = cloud.createClient();
    QSettings settings{dir.filePath(u"app.conf"_s), QSettings::IniFormat};
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    ProviderContainer container;
};

TEST(ApplicationWiringTest, RepositoriesGetTheAppsSignInAndItsOneConnectivityMonitor)
{
    WiredApp app(std::nullopt);
    // Addresses are compared here and below, since repositories and providers must share this
    // client's own objects.
    EXPECT_EQ(BaseRepository::defaultAuth(), &app.client->auth());
    EXPECT_EQ(app.container.read(firebaseAuthProvider).get(), &app.client->auth());
    EXPECT_EQ(app.container.read(firestoreProvider).get(), &app.client->database());
    EXPECT_EQ(app.container.read(firebaseFunctionsProvider).get(), &app.client->functions());
    EXPECT_EQ(&NonBlockingConnectivity::sharedMonitor(), app.connectivity.get());

    // A repository's quick test built on the shared monitor follows the application's monitor.
    NonBlockingConnectivity quick(NonBlockingConnectivity::sharedMonitor(), app.clock);
    app.connectivity->setOnline(false);
    EXPECT_FALSE(norvale::waitFor(quick.isOnlineQuick()));
    // The test does not advance the fake clock between the two checks, so the new answer must come
    // from the monitor's change and not from time passing.
    app.connectivity->setOnline(true);
    EXPECT_TRUE(norvale::waitFor(quick.isOnlineQuick()));
}

TEST(ApplicationWiringTest, TheReachabilityHostIsASettingThatDefaultsToTheCloudsHost)
{
    {
        // The inner scope ends this application, and clears the process-wide defaults, before the
        // second one is wired.
        WiredApp app(std::nullopt);
        const QString cloudHost = app.cloud.functionsBaseUrl().host();
        ASSERT_EQ(cloudHost, u"127.0.0.1"_s);
        EXPECT_EQ(app.hostsLookedUpOnReconnect(), QStringList{cloudHost});
    }
    WiredApp configured(u"cloud.norvale.example"_s);
    // The setting replaces the cloud's host and is not added to it: the list holds one name.
    EXPECT_EQ(configured.hostsLookedUpOnReconnect(), QStringList{u"cloud.norvale.example"_s});
}

} // namespace
} // namespace norvale::test
