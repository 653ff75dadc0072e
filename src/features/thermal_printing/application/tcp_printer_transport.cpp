#include "features/thermal_printing/application/tcp_printer_transport.h"

#include "core/base/timeout.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#include <coroutine>

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcTcpPrinter, "norvale.thermal.tcp")

// Resumes at the socket's next change: its state, an error, or bytes handed to the network. The
// socket's own waits give up only on their own timers and miss a refusal, so the job watches the
// signals and decides for itself after each.
struct NextSocketEvent {
    QTcpSocket *socket;
    QList<QMetaObject::Connection> connections;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        const auto wake = [this, handle] {
            for (const auto &connection : std::as_const(connections))
                QObject::disconnect(connection);
            connections.clear();
            // Resumed from the event loop, not from inside the socket's own signal.
            QMetaObject::invokeMethod(socket, [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        connections.append(QObject::connect(socket, &QAbstractSocket::stateChanged, socket, wake));
        connections.append(QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, wake));
        connections.append(QObject::connect(socket, &QIODevice::bytesWritten, socket, wake));
    }
    void await_resume() const noexcept {}
};

QCoro::Task<void> nextEvent(QTcpSocket *socket)
{
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
    NextSocketEvent event{socket, {}};
    co_await event;
}

[[noreturn]] void unreachable()
{
    throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
}

// The job on a socket shared with the caller, which aborts it on time-out so this coroutine
// ends instead of waiting on a dead connection.
QCoro::Task<void> deliver(std::shared_ptr<QTcpSocket> socket, ThermalTcpAddress address, QByteArray bytes)
{
    socket->connectToHost(address.host, address.port);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            unreachable();
        co_await nextEvent(socket.get());
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = socket->write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            unreachable();
        written += n;
    }
    while (socket->bytesToWrite() > 0) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            unreachable();
        co_await nextEvent(socket.get());
    }
    socket->disconnectFromHost();
    while (socket->state() != QAbstractSocket::UnconnectedState)
        co_await nextEvent(socket.get());
    // A printer that reset the connection may not have taken everything.
    if (socket->error() != QAbstractSocket::UnknownSocketError &&
        socket->error() != QAbstractSocket::RemoteHostClosedError)
        unreachable();
}

} // namespace

TcpPrinterTransport::TcpPrinterTransport(ThermalTcpAddress address, Clock &clock, std::chrono::milliseconds timeout)
    : m_address(std::move(address)), m_clock(clock), m_timeout(timeout)
{
}

QCoro::Task<void> TcpPrinterTransport::send(QByteArray bytes)
{
    auto socket = std::make_shared<QTcpSocket>();
    try {
        co_await withTimeout(deliver(socket, m_address, std::move(bytes)), m_clock, m_timeout,
                             ThermalPrinterError::kUnreachableMessage);
    } catch (const TimeoutError &) {
        qCWarning(lcTcpPrinter) << "the printer at" << m_address.host << m_address.port << "gave no answer in time";
        socket->abort();
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage, QStringLiteral("deadline-exceeded"));
    } catch (const ThermalPrinterError &) {
        qCWarning(lcTcpPrinter) << "the printer at" << m_address.host << m_address.port
                                << "could not be reached:" << socket->errorString();
        socket->abort();
        throw;
    }
}

} // namespace norvale
