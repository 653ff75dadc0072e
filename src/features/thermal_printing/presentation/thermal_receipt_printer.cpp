#include "features/thermal_printing/presentation/thermal_receipt_printer.h"

#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"

#include <stdexcept>

namespace norvale {

PreferencesThermalReceiptPrinter::PreferencesThermalReceiptPrinter(PreferencesStore &preferences, Clock &clock,
                                                                   ThermalTransportFactory transports)
    : m_preferences(preferences), m_clock(clock), m_transports(std::move(transports))
{
}

PreferencesThermalReceiptPrinter::PreferencesThermalReceiptPrinter(std::shared_ptr<PreferencesStore> preferences,
                                                                   Clock &clock, ThermalTransportFactory transports)
    : m_ownedPreferences(std::move(preferences)), m_preferences(*m_ownedPreferences), m_clock(clock),
      m_transports(std::move(transports))
{
}

bool PreferencesThermalReceiptPrinter::isConfigured() const
{
    throw std::logic_error("not built yet");
}

ThermalPrinterSettings PreferencesThermalReceiptPrinter::settings() const
{
    throw std::logic_error("not built yet");
}

QCoro::Task<void> PreferencesThermalReceiptPrinter::printReceipt(Sale, Shop, std::optional<Client>,
                                                                 std::optional<QString>, InvoiceTemplate,
                                                                 ReceiptCanvasExtras)
{
    throw std::logic_error("not built yet");
    co_return;
}

const Provider<ThermalReceiptPrinter> thermalReceiptPrinterProvider{
    "thermalReceiptPrinterProvider", [](ProviderContainer &container) -> std::shared_ptr<ThermalReceiptPrinter> {
        return std::make_shared<PreferencesThermalReceiptPrinter>(container.read(sharedPreferencesProvider));
    }};

void showThermalPrinterSettingsDialog(QWidget *, PreferencesStore &)
{
    throw std::logic_error("not built yet");
}

} // namespace norvale
