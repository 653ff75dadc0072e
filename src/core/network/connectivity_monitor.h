#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QTimer;

namespace norvale {

enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Vpn, Other };

using ConnectionKinds = QList<ConnectionKind>;

// The platform's list of connection kinds and its changes, plus a host look-up with a time-out.
// "Online" is judged by the list of kinds, not by reaching the cloud.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ConnectionKinds current() const = 0;
    // Reads the list afresh; the application's quick tests put their own time limit around it.
    virtual QCoro::Task<ConnectionKinds> check() = 0;
    // True when `host` resolves within `timeout`.
    virtual QCoro::Task<bool> lookupHost(QString host, std::chrono::milliseconds timeout) = 0;

    static bool isOnline(const ConnectionKinds &kinds);

Q_SIGNALS:
    void changed(const norvale::ConnectionKinds &kinds);
};

// The real monitor: QNetworkInformation where a backend answers (NetworkManager on Linux, the
// system's own on Windows), otherwise the interface flags read every few seconds.
class SystemConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit SystemConnectivityMonitor(QObject *parent = nullptr);

    ConnectionKinds current() const override { return m_kinds; }
    QCoro::Task<ConnectionKinds> check() override;
    QCoro::Task<bool> lookupHost(QString host, std::chrono::milliseconds timeout) override;

private:
    ConnectionKinds read() const;
    void refresh();

    bool m_useNetworkInformation = false;
    ConnectionKinds m_kinds;
    QTimer *m_poll = nullptr;
};

// A monitor the tests switch by hand.
class FakeConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit FakeConnectivityMonitor(ConnectionKinds kinds = {ConnectionKind::Wifi}, QObject *parent = nullptr);

    ConnectionKinds current() const override { return m_kinds; }
    QCoro::Task<ConnectionKinds> check() override;
    QCoro::Task<bool> lookupHost(QString host, std::chrono::milliseconds timeout) override;

    void setKinds(ConnectionKinds kinds);  // emits changed()
    void setOnline(bool online) { setKinds(online ? ConnectionKinds{ConnectionKind::Wifi} : ConnectionKinds{ConnectionKind::None}); }
    void setHostReachable(bool reachable) { m_hostReachable = reachable; }
    int lookupCount() const { return m_lookups; }
    const QStringList &lookedUpHosts() const { return m_lookedUp; }

private:
    ConnectionKinds m_kinds;
    bool m_hostReachable = true;
    int m_lookups = 0;
    QStringList m_lookedUp;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::ConnectionKinds)
