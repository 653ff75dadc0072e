#pragma once

#include "core/providers/provider_container.h"
#include "shared/features/access_sources.h"

namespace norvale {

// The application's current shop as the services below the screens read it. Until the composition
// root puts the shop controller in its place, it is a source that holds no shop.
extern const Provider<CurrentShopSource> currentShopSourceProvider;

// The current shop's id; none while the shop is loading, failed or absent.
std::optional<QString> currentShopId(const CurrentShopSource *source);

} // namespace norvale
