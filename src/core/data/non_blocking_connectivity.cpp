/*
 * Tells whether the device seems connected within a short limit, and holds the connectivity
 * monitor shared by the process. The quick check asks the monitor given at construction, and a
 * late or failed answer counts as offline. The shared monitor sits in one static slot, filled by
 * registration or on first use.
 */
#include "core/data/non_blocking_connectivity.h"

#include "core/base/clock.h"
#include "core/cloud/cloud_deadline.h"
#include "core/network/connectivity_monitor.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQuickOnline, "norvale.data.connectivity")

namespace norvale {

NonBlockingConnectivity::NonBlockingConnectivity(ConnectivityMonitor &connectivity, Clock &clock)
    : m_connectivity(connectivity), m_clock(clock)
{
}

namespace {
std::shared_ptr<ConnectivityMonitor> &sharedSlot()
{
    static std::shared_ptr<ConnectivityMonitor> slot;
    return slot;
}
} // namespace

ConnectivityMonitor &NonBlockingConnectivity::sharedMonitor()
{
    std::shared_ptr<ConnectivityMonitor> &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<SystemConnectivityMonitor>();
    return *slot;
}

// Register before anyone keeps a reference from sharedMonitor(), because a replaced slot gives up
// its hold on the earlier monitor. Null empties the slot, so the next sharedMonitor() call makes a
// system monitor.
void NonBlockingConnectivity::setSharedMonitor(std::shared_ptr<ConnectivityMonitor> monitor)
{
    sharedSlot() = std::move(monitor);
}

QCoro::Task<bool> NonBlockingConnectivity::isOnlineQuick() const
{
    try {
        const ConnectionKinds kinds =
            co_await withDeadline(m_clock, kQuickCheckLimit, m_connectivity.check(), QStringLiteral("connectivity check"));
        co_return !kinds.isEmpty() && !kinds.contains(ConnectionKind::None);
    } catch (const std::exception &e) {
        qCDebug(lcQuickOnline) << "quick connectivity check counts as offline:" << e.what();
        co_return false;
    }
}

} // namespace norvale
