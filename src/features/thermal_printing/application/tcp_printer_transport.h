#pragma once

#include "features/thermal_printing/application/thermal_printer_transport.h"

namespace norvale {

// Raw bytes to a network printer's port ("JetDirect", 9100 on nearly every printer): connect,
// write the whole job, close. The printer answers nothing, so delivery means the bytes left
// this machine and the printer closed nothing on us.
class TcpPrinterTransport final : public ThermalPrinterTransport {
public:
    TcpPrinterTransport(ThermalTcpAddress address, Clock &clock = Clock::system(),
                        std::chrono::milliseconds timeout = kDefaultTimeout);

    // Throws ThermalPrinterError(kUnreachableMessage) when the printer can't be reached, drops
    // the connection, or the whole job takes longer than the time-out.
    QCoro::Task<void> send(QByteArray bytes) override;

    const ThermalTcpAddress &address() const { return m_address; }

private:
    ThermalTcpAddress m_address;
    Clock &m_clock;
    std::chrono::milliseconds m_timeout;
};

} // namespace norvale
