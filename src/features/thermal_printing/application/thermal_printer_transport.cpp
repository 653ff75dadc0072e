#include "features/thermal_printing/application/thermal_printer_transport.h"

#include "features/thermal_printing/application/tcp_printer_transport.h"
#ifdef Q_OS_WIN
#include "features/thermal_printing/application/windows_spooler_transport.h"
#endif

namespace norvale {

std::unique_ptr<ThermalPrinterTransport> makeThermalPrinterTransport(const ThermalPrinterSettings &settings,
                                                                     Clock &clock,
                                                                     std::chrono::milliseconds timeout)
{
    const auto invalid = [] {
        return ThermalPrinterError(ThermalPrinterError::kBadAddressMessage, QStringLiteral("invalid-argument"));
    };
    switch (settings.transport) {
    case ThermalTransportKind::Tcp: {
        const auto address = ThermalPrinterSettings::parseTcpAddress(settings.address);
        if (!address)
            throw invalid();
        return std::make_unique<TcpPrinterTransport>(*address, clock, timeout);
    }
    case ThermalTransportKind::WindowsQueue:
        if (!ThermalPrinterSettings::isValidQueueName(settings.address))
            throw invalid();
#ifdef Q_OS_WIN
        return std::make_unique<WindowsSpoolerTransport>(settings.address, clock, timeout);
#else
        // No spooler here to write a queue through.
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage, QStringLiteral("unimplemented"));
#endif
    }
    throw invalid();
}

} // namespace norvale
