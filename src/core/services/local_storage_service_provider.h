#pragma once

#include "core/providers/provider_container.h"
#include "core/services/local_storage_service.h"

namespace norvale {

// The application's one LocalStorageService: boxes in <application data>/hive, the key in the
// system's key store. Tests override it with a service over a temporary folder and a memory key
// store.
extern const Provider<LocalStorageService> localStorageServiceProvider;

} // namespace norvale
