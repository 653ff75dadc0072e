#pragma once

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace norvale {

class Clock;
class ConnectivityMonitor;

// The quick online test of a repository: whether a network interface is up, answered within
// 200 ms. It never tries to reach the cloud, so an offline shop answers from the local store at
// once instead of waiting for a cloud call to time out.
class NonBlockingConnectivity {
public:
    static constexpr std::chrono::milliseconds kQuickCheckLimit{200};

    NonBlockingConnectivity(ConnectivityMonitor &connectivity, Clock &clock);
    virtual ~NonBlockingConnectivity() = default;

    // True when the platform's list of connection kinds is non-empty and holds no "none"; false
    // when it answers later than 200 ms or fails. Never throws.
    QCoro::Task<bool> isOnlineQuick() const;

    // The application's one connectivity monitor, as the composition root registered it (the
    // container's); one of its own, made on first use, where none was registered.
    static ConnectivityMonitor &sharedMonitor();
    static void setSharedMonitor(std::shared_ptr<ConnectivityMonitor> monitor);

private:
    ConnectivityMonitor &m_connectivity;
    Clock &m_clock;
};

} // namespace norvale
