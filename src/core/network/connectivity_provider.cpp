/*
 * Makes the system monitor the provider's default; the container goes unused because the monitor
 * needs no other provider.
 */
#include "core/network/connectivity_provider.h"

namespace norvale {

const Provider<ConnectivityMonitor> connectivityMonitorProvider{
    "connectivityMonitorProvider",
    [](ProviderContainer &) -> std::shared_ptr<ConnectivityMonitor> { return std::make_shared<SystemConnectivityMonitor>(); }};

} // namespace norvale
