#pragma once

#include "core/network/connectivity_monitor.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>

namespace norvale {

// The shared online state: online while the platform lists at least one connection kind other
// than "none". Starts from the monitor's current list and follows its change reports; it never
// tries to reach the cloud.
class ConnectivityOnlineState : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityOnlineState(ConnectivityMonitor *monitor, QObject *parent = nullptr);

    // Nothing when there is no monitor to ask (treated as online by the status views).
    std::optional<bool> online() const { return m_online; }

Q_SIGNALS:
    // Emitted for every change report, also when the state stays the same.
    void onlineChanged(bool online);

private:
    QPointer<ConnectivityMonitor> m_monitor;
    std::optional<bool> m_online;
};

// Created on first use and kept for the life of the application.
extern const Provider<ConnectivityOnlineState> connectivityOnlineProvider;

} // namespace norvale
