/*
 * Builds the backup service on the container's local store with default options, so its
 * directories, limits and clock come from BackupServiceOptions.
 */
#include "core/backup/backup_service_provider.h"

#include "core/services/local_storage_service_provider.h"

namespace norvale {

const Provider<BackupService> backupServiceProvider{
    "backupServiceProvider", [](ProviderContainer &container) {
        // The service keeps the store it works on alive.
        std::shared_ptr<LocalStorageService> store = container.read(localStorageServiceProvider);
        // The deleter's copy of the store pointer is released only after the delete.
        return std::shared_ptr<BackupService>(new BackupService(*store, BackupServiceOptions{}),
                                              [store](BackupService *service) { delete service; });
    }};

} // namespace norvale
