#pragma once

#include "core/providers/provider_container.h"
#include "shared/features/access_sources.h"

#include <optional>

namespace norvale {

// The application's current shop as the services below the screens read it. The start sequence
// puts the source it built (the shop controller) into the root container (overrideWith /
// overrideWithValue); a container without that override throws AppError (code "unimplemented")
// rather than invent a shop.
extern const Provider<CurrentShopSource> currentShopSourceProvider;

// The current shop's id; none while the shop is loading, failed or absent.
std::optional<QString> currentShopId(const CurrentShopSource *source);

} // namespace norvale
