/*
 * Reduces the monitor's connection list to one optional flag and passes each change on as a
 * signal; the provider builds the shared instance from the monitor's own provider.
 */
#include "core/widgets/connectivity_online_state.h"

#include "core/network/connectivity_provider.h"

namespace norvale {

ConnectivityOnlineState::ConnectivityOnlineState(ConnectivityMonitor *monitor, QObject *parent)
    : QObject(parent), m_monitor(monitor)
{
    if (!monitor)
        return;
    m_online = ConnectivityMonitor::isOnline(monitor->current());
    // The flag is stored before the signal goes out, so a slot that calls online() already gets
    // the new value.
    connect(monitor, &ConnectivityMonitor::changed, this, [this](const ConnectionKinds &kinds) {
        m_online = ConnectivityMonitor::isOnline(kinds);
        Q_EMIT onlineChanged(*m_online);
    });
}

const Provider<ConnectivityOnlineState> connectivityOnlineProvider{
    "connectivityOnlineProvider", [](ProviderContainer &c) {
        return std::make_shared<ConnectivityOnlineState>(c.read(connectivityMonitorProvider).get());
    }};

} // namespace norvale
