/*
 * Tracks which kinds of network connection are up and looks up host names with a time limit. The
 * system monitor takes the kinds from QNetworkInformation where its backend reports reachability,
 * and otherwise polls the interface flags. Both ways lead through refresh(), which compares a new
 * reading with m_kinds and signals a difference; check() forces such a reading. The fake keeps
 * settable kinds and answers look-ups from its own fields.
 */
#include "core/network/connectivity_monitor.h"

#include <QCoroSignal>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcConnectivity, "norvale.connectivity")

namespace norvale {

// An empty list is offline too, since any_of over nothing is false.
bool ConnectivityMonitor::isOnline(const ConnectionKinds &kinds)
{
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k != ConnectionKind::None; });
}

namespace {
// Without a backend a change may go unnoticed for about this long, unless check() is called
// sooner.
constexpr int kPollIntervalMs = 5000;

ConnectionKind fromTransport(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectionKind::Ethernet;
    case QNetworkInformation::TransportMedium::WiFi: return ConnectionKind::Wifi;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectionKind::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth: return ConnectionKind::Other;
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    // An unknown medium still counts as a connection: read() comes here after ruling out
    // Disconnected.
    return ConnectionKind::Other;
}

ConnectionKind fromInterface(const QNetworkInterface &iface)
{
    switch (iface.type()) {
    case QNetworkInterface::Ethernet: return ConnectionKind::Ethernet;
    case QNetworkInterface::Wifi: return ConnectionKind::Wifi;
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee802154:
    case QNetworkInterface::SixLoWPAN: return ConnectionKind::Mobile;
    case QNetworkInterface::Virtual: return ConnectionKind::Vpn;
    default: return ConnectionKind::Other;
    }
}

// Emits once when a look-up ends; lives until then.
class LookupRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void done(bool resolved);
};
} // namespace

SystemConnectivityMonitor::SystemConnectivityMonitor(QObject *parent) : ConnectivityMonitor(parent)
{
    // A backend may load and still lack reachability, which read() depends on, so that is tested
    // as well.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()
        && QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability)) {
        m_useNetworkInformation = true;
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivityMonitor::refresh);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivityMonitor::refresh);
    } else {
        qCInfo(lcConnectivity) << "no network-information backend; reading interface flags";
        m_poll = new QTimer(this);
        m_poll->setInterval(kPollIntervalMs);
        connect(m_poll, &QTimer::timeout, this, &SystemConnectivityMonitor::refresh);
        m_poll->start();
    }
    // Read directly rather than through refresh(), so current() has a value from the start and no
    // signal is sent.
    m_kinds = read();
}

ConnectionKinds SystemConnectivityMonitor::read() const
{
    if (m_useNetworkInformation) {
        auto *info = QNetworkInformation::instance();
        const auto reach = info->reachability();
        // Only a definite Disconnected means offline; unknown, local or site reachability keeps
        // its transport kind.
        if (reach == QNetworkInformation::Reachability::Disconnected)
            return {ConnectionKind::None};
        return {fromTransport(info->transportMedium())};
    }
    ConnectionKinds kinds;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        // Loopback is normally up even with no network, so counting it would make a disconnected
        // machine look online.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const ConnectionKind kind = fromInterface(iface);
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    if (kinds.isEmpty())
        kinds.append(ConnectionKind::None);
    return kinds;
}

void SystemConnectivityMonitor::refresh()
{
    ConnectionKinds now = read();
    // The order of the kinds counts in this comparison, so a reordered list is signalled too.
    if (now != m_kinds) {
        m_kinds = std::move(now);
        Q_EMIT changed(m_kinds);
    }
}

QCoro::Task<ConnectionKinds> SystemConnectivityMonitor::check()
{
    refresh();
    co_return ConnectionKinds(m_kinds);  // a copy: QCoro moves from an lvalue given to co_return
}

QCoro::Task<bool> SystemConnectivityMonitor::lookupHost(QString host, std::chrono::milliseconds timeout)
{
    // The relay outlives a look-up that times out: QHostInfo answers it later and it goes then.
    auto *relay = new LookupRelay;
    QPointer<LookupRelay> guard(relay);
    // The relay is the context object, so it must live until this callback runs; it is released
    // here, whether or not the caller is still waiting.
    QHostInfo::lookupHost(host, relay, [relay](const QHostInfo &info) {
        Q_EMIT relay->done(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
        relay->deleteLater();
    });
    // No answer within the timeout gives an empty optional, which ends as false just like a failed
    // look-up.
    const auto answer = co_await qCoro(relay, &LookupRelay::done, timeout);
    co_return answer.has_value() && *answer;
}

FakeConnectivityMonitor::FakeConnectivityMonitor(ConnectionKinds kinds, QObject *parent)
    : ConnectivityMonitor(parent), m_kinds(std::move(kinds))
{
}

QCoro::Task<ConnectionKinds> FakeConnectivityMonitor::check()
{
    co_return ConnectionKinds(m_kinds);  // a copy: QCoro moves from an lvalue given to co_return
}

QCoro::Task<bool> FakeConnectivityMonitor::lookupHost(QString host, std::chrono::milliseconds)
{
    // Counted and recorded before the answer is worked out, so look-ups that give false show up as
    // well.
    ++m_lookups;
    m_lookedUp.append(host);
    co_return m_hostReachable && isOnline(m_kinds);
}

void FakeConnectivityMonitor::setKinds(ConnectionKinds kinds)
{
    m_kinds = std::move(kinds);
    // Signals even when the kinds are unchanged, unlike refresh().
    Q_EMIT changed(m_kinds);
}

} // namespace norvale

#include "connectivity_monitor.moc"
