#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/receipt_customizer/domain/invoice_template.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"
#include "features/thermal_printing/application/thermal_printer_transport.h"
#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace norvale {

class PreferencesStore;

// Whether a receipt goes out with its sale, or is printed again later.
enum class ThermalPrintKind { sale, reprint };

// Prints a sale's receipt on this device's ESC/POS thermal printer.
class ThermalReceiptPrinter {
public:
    virtual ~ThermalReceiptPrinter() = default;

    // Whether this device has a thermal printer set; without one the caller prints otherwise.
    virtual bool isConfigured() const = 0;
    // Lays the roll page out for the configured paper, captures it at the printer's dots and sends it;
    // a failure (unreachable printer, ...) reaches the caller with its Arabic message. The receipt
    // of a sale just made that took cash opens the drawer wired to the printer, when the settings
    // say one is; a reprint never does.
    virtual QCoro::Task<void> printReceipt(Sale sale, Shop shop, std::optional<Client> client,
                                           std::optional<QString> employeeName, InvoiceTemplate receiptTemplate,
                                           ReceiptCanvasExtras extras, ThermalPrintKind kind) = 0;
};

// Makes the transport for a printer's settings; throws ThermalPrinterError when the settings
// name no usable printer.
using ThermalTransportFactory =
    std::function<std::unique_ptr<ThermalPrinterTransport>(const ThermalPrinterSettings &settings)>;

// The printer the device's preferences name, reached through the transport they choose. The
// preferences are read again on every print, so a change in the settings dialog takes effect at
// the next receipt.
class PreferencesThermalReceiptPrinter final : public ThermalReceiptPrinter {
public:
    // The store must outlive the printer. Without a factory, the transports of this platform.
    PreferencesThermalReceiptPrinter(PreferencesStore &preferences, Clock &clock = Clock::system(),
                                     ThermalTransportFactory transports = {});
    // Keeps the store alive as long as the printer.
    explicit PreferencesThermalReceiptPrinter(std::shared_ptr<PreferencesStore> preferences,
                                              Clock &clock = Clock::system(), ThermalTransportFactory transports = {});

    bool isConfigured() const override;
    QCoro::Task<void> printReceipt(Sale sale, Shop shop, std::optional<Client> client,
                                   std::optional<QString> employeeName, InvoiceTemplate receiptTemplate,
                                   ReceiptCanvasExtras extras, ThermalPrintKind kind) override;

    // Whether the sale took cash: a cash entry, or an installment's down payment, above zero.
    static bool takesCash(const Sale &sale);

    ThermalPrinterSettings settings() const;

private:
    std::shared_ptr<PreferencesStore> m_ownedPreferences;
    PreferencesStore &m_preferences;
    Clock &m_clock;
    ThermalTransportFactory m_transports;
};

// The device's thermal printer over the shared preferences store, for the application's lifetime.
extern const Provider<ThermalReceiptPrinter> thermalReceiptPrinterProvider;

// A small modal dialog that sets this device's printer (name, transport, address, paper, dots per
// line) and saves it to the preferences when accepted. An address that is not a host and a port,
// or a queue name, is refused in the dialog and never saved.
void showThermalPrinterSettingsDialog(QWidget *parent, PreferencesStore &preferences);
// The same over the container's shared preferences store.
void showThermalPrinterSettingsDialog(QWidget *parent, ProviderContainer &container);

} // namespace norvale
