#pragma once

#include "core/backup/backup_service.h"
#include "core/providers/provider_container.h"

namespace norvale {

// The application's one BackupService, on the application's local store: backups in
// {Documents}/kestrune/backups, pictures from the local image service's folders.
extern const Provider<BackupService> backupServiceProvider;

} // namespace norvale
