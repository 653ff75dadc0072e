#pragma once

#include "core/network/connectivity_monitor.h"
#include "core/providers/provider_container.h"

namespace norvale {

// The application's one connectivity monitor; tests put a FakeConnectivityMonitor in its place.
extern const Provider<ConnectivityMonitor> connectivityMonitorProvider;

} // namespace norvale
