#include "features/thermal_printing/application/tcp_printer_transport.h"

#include "core/base/timeout.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QLoggingCategory>
#include <QTcpSocket>

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcTcpPrinter, "norvale.thermal.tcp")

// The job on an open socket; the socket is shared with the caller, which aborts it on time-out so
// this coroutine ends instead of waiting on a dead connection.
QCoro::Task<void> deliver(std::shared_ptr<QTcpSocket> socket, ThermalTcpAddress address, QByteArray bytes)
{
    const bool connected = co_await qCoro(socket.get()).connectToHost(address.host, address.port);
    if (!connected)
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = socket->write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
        written += n;
    }
    while (socket->bytesToWrite() > 0) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
        co_await qCoro(socket.get()).waitForBytesWritten(-1);
    }
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket.get()).waitForDisconnected(-1);
    // A printer that reset the connection before taking everything printed nothing whole.
    if (socket->error() != QAbstractSocket::UnknownSocketError &&
        socket->error() != QAbstractSocket::RemoteHostClosedError)
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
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
