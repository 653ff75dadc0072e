#pragma once

#include "features/thermal_printing/application/thermal_printer_transport.h"

namespace norvale {

// A printer queue of the Windows spooler, written in RAW mode so the driver passes the ESC/POS
// bytes through untouched (a USB receipt printer is nearly always reached this way). Built on
// Windows only.
class WindowsSpoolerTransport final : public ThermalPrinterTransport {
public:
    // `queueName` must have passed ThermalPrinterSettings::isValidQueueName.
    explicit WindowsSpoolerTransport(QString queueName, Clock &clock = Clock::system(),
                                     std::chrono::milliseconds timeout = kDefaultTimeout,
                                     QString documentName = QStringLiteral("Norvale receipt"));

    // Throws ThermalPrinterError(kUnreachableMessage) when the queue can't be opened, refuses the
    // job, or takes longer than the time-out (a shared queue on a machine that is off).
    QCoro::Task<void> send(QByteArray bytes) override;

private:
    QString m_queueName;
    Clock &m_clock;
    std::chrono::milliseconds m_timeout;
    QString m_documentName;
};

} // namespace norvale
