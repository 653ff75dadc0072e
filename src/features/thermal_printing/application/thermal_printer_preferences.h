#pragma once

#include "core/config/preferences_store.h"
#include "features/thermal_printing/domain/thermal_printer_settings.h"

namespace norvale {

// This device's receipt printer in its preferences store: a few keys under "thermal_printer/",
// written together so a crash never leaves half a printer behind.
class ThermalPrinterPreferences {
public:
    static inline const QString kName = QStringLiteral("thermal_printer/name");
    static inline const QString kTransport = QStringLiteral("thermal_printer/transport");
    static inline const QString kAddress = QStringLiteral("thermal_printer/address");
    static inline const QString kPaper = QStringLiteral("thermal_printer/paper");
    static inline const QString kDotsPerLine = QStringLiteral("thermal_printer/dots_per_line");
    static inline const QString kCashDrawer = QStringLiteral("thermal_printer/cash_drawer");

    explicit ThermalPrinterPreferences(PreferencesStore &store) : m_store(store) {}

    // The stored printer; defaults for what is absent or unreadable (no address: none is set).
    ThermalPrinterSettings load() const;
    // Stores the printer. Refuses (std::invalid_argument) an address the transport can't use:
    // only a checked address is ever stored.
    void save(const ThermalPrinterSettings &settings);
    // Forgets the printer, so receipts go back to the system print dialog.
    void clear();

private:
    PreferencesStore &m_store;
};

} // namespace norvale
