#pragma once

#include "core/providers/provider_container.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_settings.h"

namespace norvale {

// The sign-in settings from the application's settings file. The start sequence overrides it
// when the running backend serves the web application itself.
extern const Provider<AuthSettings> authSettingsProvider;

// One AuthRepository per container, over the cloud database, the local store, the sync service,
// the sign-in client, the preferences store, the function caller, the browser opener, the clock
// and the connectivity service of the container.
extern const Provider<AuthRepository> authRepositoryProvider;

} // namespace norvale
