#pragma once

#include "core/providers/provider_container.h"
#include "shared/features/access_sources.h"

namespace norvale {

// The application's current shop. The start sequence puts the source it built (the shop
// controller) into the root container (overrideWith / overrideWithValue); a container without that
// override throws AppError (code "unimplemented") rather than invent a shop.
extern const Provider<CurrentShopSource> currentShopSourceProvider;

} // namespace norvale
