/*
 * Puts the given clients and options into the container, then sets two application-wide defaults.
 * The overrides come first because the last step already reads a provider from the container.
 */
#include "core/data/application_wiring.h"

#include "core/config/cloud_providers.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/network/connectivity_provider.h"
#include "core/sync/sync_settings.h"

namespace norvale {

void wireApplication(ProviderContainer &container, const ApplicationCloud &cloud, const QSettings &settings)
{
    container.overrideWithValue(firestoreProvider, cloud.database);
    container.overrideWithValue(firebaseAuthProvider, cloud.auth);
    // Without functions the provider keeps throwing "unimplemented" on a read, rather than handing
    // out a null client.
    if (cloud.functions)
        container.overrideWithValue(firebaseFunctionsProvider, cloud.functions);
    container.overrideWithValue(syncOptionsProvider,
                                std::make_shared<SyncService::Options>(SyncSettings::fromSettings(settings, cloud.host)));
    BaseRepository::setDefaultAuth(cloud.auth.get());
    NonBlockingConnectivity::setSharedMonitor(container.read(connectivityMonitorProvider));
}

} // namespace norvale
