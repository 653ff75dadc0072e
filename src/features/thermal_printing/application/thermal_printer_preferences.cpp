/*
 * Turns the printer settings into six strings in the preferences store and back. Reading replaces
 * a missing or unparsable value with a default, while writing checks the address first and then
 * hands over the keys in one call, so a refused address leaves the stored printer as it was.
 */
#include "features/thermal_printing/application/thermal_printer_preferences.h"

#include <stdexcept>

namespace norvale {

ThermalPrinterSettings ThermalPrinterPreferences::load() const
{
    ThermalPrinterSettings settings;
    settings.printerName = m_store.getString(kName).value_or(QString());
    settings.transport = thermalTransportKindFromName(m_store.getString(kTransport).value_or(QString()))
                             .value_or(ThermalTransportKind::Tcp);
    settings.address = m_store.getString(kAddress).value_or(QString());
    settings.paper = thermalPaperWidthFromName(m_store.getString(kPaper).value_or(QString()))
                         .value_or(ThermalPaperWidth::Mm80);
    bool ok = false;
    // A missing key gives empty text, which toInt reports as a failure, so the result is 0. The
    // range is left to effectiveDotsPerLine.
    const int dots = m_store.getString(kDotsPerLine).value_or(QString()).toInt(&ok);
    settings.dotsPerLine = ok ? dots : 0;
    settings.cashDrawer = m_store.getString(kCashDrawer).value_or(QString()) == QStringLiteral("true");
    return settings;
}

void ThermalPrinterPreferences::save(const ThermalPrinterSettings &settings)
{
    if (!settings.hasValidAddress())
        throw std::invalid_argument("the printer's address is not a host and a port or a queue name");
    // Trimming can't spoil the check above: parseTcpAddress trims for itself, and a queue name
    // with outer spaces has already been refused.
    m_store.setStrings({
        {kName, settings.printerName.trimmed()},
        {kTransport, thermalTransportKindName(settings.transport)},
        {kAddress, settings.address.trimmed()},
        {kPaper, thermalPaperWidthName(settings.paper)},
        {kDotsPerLine, QString::number(settings.dotsPerLine)},
        {kCashDrawer, settings.cashDrawer ? QStringLiteral("true") : QStringLiteral("false")},
    });
}

void ThermalPrinterPreferences::clear()
{
    m_store.remove(QStringList{kName, kTransport, kAddress, kPaper, kDotsPerLine, kCashDrawer});
}

} // namespace norvale
