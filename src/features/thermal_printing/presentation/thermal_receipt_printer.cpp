/*
 * Turns a finished sale into one ESC/POS job and hands it to the transport the stored settings
 * call for. Printing runs in a fixed order: load the settings, make the transport, draw the roll,
 * decide on the drawer, encode, send. The send is the only point where the coroutine waits. Errors
 * thrown in the earlier steps also travel through the returned task, so a caller sees them when it
 * awaits it.
 */
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"

#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "features/sales/domain/payment_entry.h"
#include "features/thermal_printing/application/escpos_raster_encoder.h"
#include "features/thermal_printing/application/thermal_printer_preferences.h"
#include "features/thermal_printing/presentation/thermal_roll_capture.h"

#include <QLoggingCategory>

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcThermalReceipt, "norvale.thermal.receipt")

const QString kNoPrinterMessage = QStringLiteral("ما في طابعة حرارية مضبوطة على هذا الجهاز.");

} // namespace

// The owning pointer stays null here and only the reference is used. An empty factory is accepted:
// the choice between it and the platform's transports is made at each print.
PreferencesThermalReceiptPrinter::PreferencesThermalReceiptPrinter(PreferencesStore &preferences, Clock &clock,
                                                                   ThermalTransportFactory transports)
    : m_preferences(preferences), m_clock(clock), m_transports(std::move(transports))
{
}

// Relies on m_ownedPreferences being declared before m_preferences: the reference is bound from
// the member, because the parameter is already empty after the move. The pointer must not be null,
// since it is dereferenced here.
PreferencesThermalReceiptPrinter::PreferencesThermalReceiptPrinter(std::shared_ptr<PreferencesStore> preferences,
                                                                   Clock &clock, ThermalTransportFactory transports)
    : m_ownedPreferences(std::move(preferences)), m_preferences(*m_ownedPreferences), m_clock(clock),
      m_transports(std::move(transports))
{
}

ThermalPrinterSettings PreferencesThermalReceiptPrinter::settings() const
{
    return ThermalPrinterPreferences(m_preferences).load();
}

bool PreferencesThermalReceiptPrinter::isConfigured() const
{
    return settings().isConfigured();
}

// The records are taken by value so that they live in the coroutine's frame and outlast the
// caller's own copies while the send is under way.
QCoro::Task<void> PreferencesThermalReceiptPrinter::printReceipt(Sale sale, Shop shop, std::optional<Client> client,
                                                                 std::optional<QString> employeeName,
                                                                 InvoiceTemplate receiptTemplate,
                                                                 ReceiptCanvasExtras extras, ThermalPrintKind kind)
{
    // The page view draws the receipt from the records alone; the template is taken for callers
    // that build one per receipt and has nothing to add here.
    Q_UNUSED(receiptTemplate);
    const ThermalPrinterSettings printer = settings();
    if (!printer.isConfigured())
        throw ThermalPrinterError(kNoPrinterMessage, QStringLiteral("failed-precondition"));
    // The transport first: an address that fails its check stops the job before any drawing.
    std::unique_ptr<ThermalPrinterTransport> transport =
        m_transports ? m_transports(printer) : makeThermalPrinterTransport(printer, m_clock);

    // The capture and the encoder get this same count, so the image is exactly as wide as the line
    // the encoder is told to fill.
    const int dots = printer.effectiveDotsPerLine();
    const QImage roll =
        ThermalRollCapture::captureReceipt(sale, shop, client, employeeName, extras, printer.paper, dots);
    // The drawer opens for the money of a sale, never for a copy of an old receipt.
    const bool openDrawer = printer.cashDrawer && kind == ThermalPrintKind::sale && takesCash(sale);
    QByteArray bytes = EscPosRasterEncoder::encode(roll, dots, openDrawer);
    // Logged before the send, because the bytes are moved away there and their size could no
    // longer be read.
    qCInfo(lcThermalReceipt) << "sending receipt" << sale.id.value_or(QString()) << "to the thermal printer:"
                             << bytes.size() << "bytes," << dots << "dots a line" << (openDrawer ? ", the drawer kicked" : "");
    co_await transport->send(std::move(bytes));
}

// Stops at the first entry that counts. A cash entry of 0 beside one of another kind gives false,
// an installment entry of 10000 gives true, and a sale without payments gives false.
bool PreferencesThermalReceiptPrinter::takesCash(const Sale &sale)
{
    for (const QVariantMap &stored : sale.paymentMethods) {
        const PaymentEntry entry = PaymentEntry::fromMap(stored);
        if ((entry.kind == QStringLiteral("cash") || entry.kind == QStringLiteral("installment")) && entry.amount > 0)
            return true;
    }
    return false;
}

const Provider<ThermalReceiptPrinter> thermalReceiptPrinterProvider{
    "thermalReceiptPrinterProvider", [](ProviderContainer &container) -> std::shared_ptr<ThermalReceiptPrinter> {
        return std::make_shared<PreferencesThermalReceiptPrinter>(container.read(sharedPreferencesProvider));
    }};

} // namespace norvale
