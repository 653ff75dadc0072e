#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"

namespace norvale {

// The clock every service of the application reads; tests put a FakeClock in its place.
extern const Provider<Clock> clockProvider;

} // namespace norvale
