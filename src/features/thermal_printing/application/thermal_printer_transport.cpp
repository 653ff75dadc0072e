/*
 * Defines the factory for printer transports; a call throws std::logic_error whatever the
 * settings, clock or time-out.
 */
#include "features/thermal_printing/application/thermal_printer_transport.h"

#include <stdexcept>

namespace norvale {

std::unique_ptr<ThermalPrinterTransport> makeThermalPrinterTransport(const ThermalPrinterSettings &, Clock &,
                                                                     std::chrono::milliseconds)
{
    throw std::logic_error("not built yet");
}

} // namespace norvale
