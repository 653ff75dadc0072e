#pragma once

#include "core/config/preferences_store.h"
#include "core/providers/provider_container.h"

#include <memory>

namespace norvale {

// The preferences store. The start sequence loads it and puts it into the root container
// (overrideWithValue) before anything reads it; a container without that override has no store
// to give and throws AppError (code "unimplemented").
extern const Provider<PreferencesStore> sharedPreferencesProvider;

} // namespace norvale
