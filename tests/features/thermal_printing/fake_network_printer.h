#pragma once

// Network printers for the tests, on 127.0.0.1: one that takes a job and keeps its bytes, one
// whose port is closed, and one that never answers a connection.

#include "support/test_support.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvale::test {

// Accepts connections and keeps what each sent, in order; a job is complete once its sender
// closed the connection.
class FakeNetworkPrinter {
public:
    FakeNetworkPrinter()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const qsizetype job = m_jobs.size();
                m_jobs.append(QByteArray());
                m_complete.append(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, job] { m_jobs[job] += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, job] {
                    m_jobs[job] += socket->readAll();
                    m_complete[job] = true;
                    socket->deleteLater();
                });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QList<QByteArray> &jobs() const { return m_jobs; }
    // Runs events until `count` jobs have come in whole.
    bool waitForJobs(int count)
    {
        return processEventsUntil([&] { return m_complete.count(true) >= count; });
    }

private:
    QTcpServer m_server;
    QList<QByteArray> m_jobs;
    QList<bool> m_complete;
};

// A loopback port nothing listens on.
inline quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A listening socket whose queue of pending connections is full and never accepted: the kernel
// drops every further connection request, so a client waits as on a switched-off printer.
class SilentNetworkPrinter {
public:
    SilentNetworkPrinter()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Fill the queue: with a backlog of 0 the kernel still holds one or two connections.
        for (int i = 0; i < 2; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, m_port);
            m_fillers.push_back(std::move(filler));
        }
        processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    ~SilentNetworkPrinter()
    {
        m_fillers.clear();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentNetworkPrinter(const SilentNetworkPrinter &) = delete;
    SilentNetworkPrinter &operator=(const SilentNetworkPrinter &) = delete;

    quint16 port() const { return m_port; }
    // Whether a connection to it hangs on this machine (it does on Linux).
    bool hangs() const
    {
        if (m_port == 0)
            return false;
        // Without QAbstractSocket::waitForConnected, which aborts the attempt when it gives up.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        processEventsUntil([&] { return probe.state() != QAbstractSocket::ConnectingState; },
                           std::chrono::milliseconds(300));
        return probe.state() == QAbstractSocket::ConnectingState;
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

} // namespace norvale::test
