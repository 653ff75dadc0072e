/*
 * Wires the sign-in settings and the sign-in repository into the provider container. Building the
 * repository reads its services and the settings from that same container, passes the services on
 * as references and raw pointers, and stores their shared pointers in the deleter, so none of them
 * can go away before the repository does.
 */
#include "features/authentication/data/auth_repository_provider.h"

#include "core/config/cloud_providers.h"
#include "core/config/shared_preferences_provider.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "core/shell/url_opener_provider.h"
#include "core/sync/sync_components.h"
#include "shared/services/callable_function_helper_provider.h"

namespace norvale {

// A default QSettings takes its place from the application's organisation and name, so these must
// be set before the first read. No default web base is passed: without "auth/webBaseUrl" the
// address stays empty.
const Provider<AuthSettings> authSettingsProvider{"authSettingsProvider", [](ProviderContainer &) {
    return std::make_shared<AuthSettings>(AuthSettings::fromSettings(QSettings()));
}};

const Provider<AuthRepository> authRepositoryProvider{
    "authRepositoryProvider", [](ProviderContainer &container) {
        auto database = container.read(firestoreProvider);
        auto localStorage = container.read(localStorageServiceProvider);
        auto sync = container.read(syncServiceProvider);
        auto auth = container.read(firebaseAuthProvider);
        auto preferences = container.read(sharedPreferencesProvider);
        auto functions = container.read(callableFunctionHelperProvider);
        auto urlOpener = container.read(urlOpenerProvider);
        auto clock = container.read(clockProvider);
        auto connectivity = container.read(connectivityMonitorProvider);
        // The settings go in by value, while the three raw pointers own nothing and rely on the
        // deleter below.
        AuthRepository::Services services{preferences.get(), functions.get(), urlOpener.get(),
                                          *container.read(authSettingsProvider)};
        // The repository keeps every service it was built on alive.
        return std::shared_ptr<AuthRepository>(
            new AuthRepository(*database, *localStorage, *sync, *auth, services, {clock.get(), connectivity.get()}),
            [database, localStorage, sync, auth, preferences, functions, urlOpener, clock,
             connectivity](AuthRepository *repository) { delete repository; });
    }};

} // namespace norvale
