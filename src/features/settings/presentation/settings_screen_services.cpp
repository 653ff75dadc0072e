/*
 * Connects the settings page to the application's container by filling its Services struct with
 * pointers and small callables. Some services are resolved while the struct is built and captured;
 * others are looked up in the container when their callable runs. The page's flows then reach the
 * rate dialog, the backend, the picture services and the sign-out through these callables alone.
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/images/image_sync_migration_service.h"
#include "core/images/local_image_service.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/shell/audio_service.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/presentation/update_exchange_rate_dialog.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"

namespace norvale {

// Also leaves employee, account, urlOpener and afterSignOut unset. Without an opener the export is
// announced without its open action, and without afterSignOut the sign-out pops back to the first
// page.
SettingsScreen::Services SettingsScreen::Services::fromContainer(ProviderContainer &container)
{
    Services s;
    s.shop = container.read(shopControllerProvider).get();
    s.clock = container.read(clockProvider).get();
    // Captured as a plain pointer by several callables, so the container must outlive the returned
    // struct and its copies.
    ProviderContainer *c = &container;
    s.askExchangeRate = [c](QWidget *parent) {
        return UpdateExchangeRateDialog::ask(UpdateExchangeRateDialog::Services::fromContainer(*c), parent);
    };
    // Every reader holds the one controller of the container: reloading it reloads them all.
    s.reloadExchangeRate = [c] { c->read(exchangeRateControllerProvider)->reload(); };
    s.callFunction = [c](QVariantMap data, QString name, QString caller, std::chrono::milliseconds timeout) {
        return c->read(callableFunctionHelperProvider)->call(std::move(data), std::move(name), std::move(caller), timeout);
    };
    auto images = container.read(localImageServiceProvider);
    s.isFileStoreAddress = [images](const QUrl &url) { return images->isFetchableStoreAddress(url.toString()); };
    s.migrateImages = [c](QString shopId) { return c->read(imageSyncMigrationServiceProvider)->migrateAll(std::move(shopId)); };
    s.cleanupOrphans = [c](QString shopId) {
        return c->read(imageSyncMigrationServiceProvider)->cleanupOrphans(std::move(shopId));
    };
    s.audio = &AudioService::instance();
    auto connectivity = container.read(connectivityMonitorProvider);
    s.checkConnectivity = [connectivity] { return connectivity->check(); };
    // One object supplies both the waiting count and the sign-out itself, so the warning and the
    // action rest on the same source.
    auto check = container.read(signOutCheckProvider);
    s.unsentRecords = [check] { return check->waitingRecords(); };
    s.signOut = [check] { return check->signOut(); };
    return s;
}

} // namespace norvale
