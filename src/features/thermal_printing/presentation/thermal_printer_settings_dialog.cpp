/*
 * Shows a form for this device's receipt printer, filled from the preferences store when it is
 * built. Saving, testing and the placeholder all work from the widgets' current values: saving and
 * testing gather them into one settings value and check its address before going further. A test
 * print uses what is on the form without storing it, and runs as a coroutine that may outlast the
 * dialog. Saving and removing close the dialog only once the store has accepted the change;
 * otherwise the status label tells why and the form stays open.
 */
#include "features/thermal_printing/presentation/thermal_printer_settings_dialog.h"

#include "core/base/async.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/thermal_printing/application/escpos_raster_encoder.h"
#include "features/thermal_printing/application/thermal_printer_preferences.h"
#include "features/thermal_printing/application/thermal_printer_transport.h"
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"
#include "features/thermal_printing/presentation/thermal_roll_capture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcPrinterDialog, "norvale.thermal.dialog")

const QString kTcpPlaceholder = QStringLiteral("192.168.1.50:9100");
const QString kQueuePlaceholder = QStringLiteral("POS-80");
const QString kNotSaved = QStringLiteral("ما قدرنا نحفظ الإعدادات. حاول مرة ثانية.");

} // namespace

// The store is kept by reference and must outlive the dialog. The signals are connected before the
// final load, which fills the widgets and so may already trigger them.
ThermalPrinterSettingsDialog::ThermalPrinterSettingsDialog(PreferencesStore &preferences, QWidget *parent)
    : KitDialog(parent), m_preferences(preferences)
{
    setWindowTitle(QStringLiteral("إعدادات الطابعة الحرارية"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(360);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("printerName"));
    m_transport = new QComboBox(this);
    m_transport->setObjectName(QStringLiteral("printerTransport"));
    // Each item carries the stored name of its value as data. Code looks items up by that name,
    // not by position, because the second one exists only on Windows.
    m_transport->addItem(QStringLiteral("شبكة"), thermalTransportKindName(ThermalTransportKind::Tcp));
#ifdef Q_OS_WIN
    m_transport->addItem(QStringLiteral("طابور طباعة ويندوز"),
                         thermalTransportKindName(ThermalTransportKind::WindowsQueue));
#endif
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("printerAddress"));
    // Host names and ports read left to right even though the dialog around them is laid out right
    // to left.
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("printerPaper"));
    m_paper->addItem(QStringLiteral("80 ملم"), thermalPaperWidthName(ThermalPaperWidth::Mm80));
    m_paper->addItem(QStringLiteral("58 ملم"), thermalPaperWidthName(ThermalPaperWidth::Mm58));
    m_dots = new QSpinBox(this);
    m_dots->setObjectName(QStringLiteral("printerDots"));
    // 0 stands for the paper's common print head; below the smallest real head nothing is offered.
    m_dots->setRange(ThermalPrinterSettings::kMinDotsPerLine - 1, ThermalPrinterSettings::kMaxDotsPerLine);
    // Qt shows this text in place of the number at the minimum, which is 127 here, one below the
    // smallest accepted value. load and enteredSettings translate between that 127 and the stored
    // 0.
    m_dots->setSpecialValueText(QStringLiteral("تلقائي"));
    m_drawer = new QCheckBox(QStringLiteral("درج النقود موصول بالطابعة (يفتح مع إيصال البيع النقدي)"), this);
    m_drawer->setObjectName(QStringLiteral("printerCashDrawer"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("printerError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("اسم الطابعة"), m_name);
    form->addRow(QStringLiteral("طريقة الاتصال"), m_transport);
    form->addRow(QStringLiteral("العنوان"), m_address);
    form->addRow(QStringLiteral("عرض الورق"), m_paper);
    form->addRow(QStringLiteral("نقاط السطر"), m_dots);
    form->addRow(QString(), m_drawer);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton = buttons->addButton(QStringLiteral("حفظ"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("printerSave"));
    QPushButton *removeButton = buttons->addButton(QStringLiteral("إزالة الطابعة"), QDialogButtonBox::DestructiveRole);
    removeButton->setObjectName(QStringLiteral("printerRemove"));
    // An action button has no closing role, so the dialog stays open to show the result.
    m_test = buttons->addButton(QStringLiteral("طباعة تجريبية"), QDialogButtonBox::ActionRole);
    m_test->setObjectName(QStringLiteral("printerTest"));
    connect(m_test, &QPushButton::clicked, this, [this] { startDetached(testPrint(), QStringLiteral("test print")); });
    QPushButton *cancelButton = buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("printerCancel"));
    // Wired to the button's click and not to accept, so that save can refuse and keep the dialog
    // open.
    connect(saveButton, &QPushButton::clicked, this, &ThermalPrinterSettingsDialog::save);
    connect(removeButton, &QPushButton::clicked, this, &ThermalPrinterSettingsDialog::removePrinter);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_transport, &QComboBox::currentIndexChanged, this, &ThermalPrinterSettingsDialog::transportChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);

    load();
}

void ThermalPrinterSettingsDialog::load()
{
    const ThermalPrinterSettings settings = ThermalPrinterPreferences(m_preferences).load();
    m_name->setText(settings.printerName);
    // A stored Windows queue has no item on other platforms. findData then gives -1, and the first
    // item, TCP, is chosen.
    const int transport = m_transport->findData(thermalTransportKindName(settings.transport));
    m_transport->setCurrentIndex(transport >= 0 ? transport : 0);
    m_address->setText(settings.address);
    // An unmatched name gives -1, raised to 0, the 80 mm item.
    m_paper->setCurrentIndex(std::max(0, m_paper->findData(thermalPaperWidthName(settings.paper))));
    // A stored 0, or anything else below 128, shows as automatic. A number above 1024 is cut to
    // 1024 by the spin box.
    m_dots->setValue(settings.dotsPerLine >= ThermalPrinterSettings::kMinDotsPerLine ? settings.dotsPerLine
                                                                                     : m_dots->minimum());
    m_drawer->setChecked(settings.cashDrawer);
    // Called directly because currentIndexChanged fires only on a change: with TCP stored, the
    // index is already 0 and the placeholder would stay empty.
    transportChanged();
}

ThermalPrinterSettings ThermalPrinterSettingsDialog::enteredSettings() const
{
    ThermalPrinterSettings settings;
    settings.printerName = m_name->text().trimmed();
    settings.transport =
        thermalTransportKindFromName(m_transport->currentData().toString()).value_or(ThermalTransportKind::Tcp);
    settings.address = m_address->text().trimmed();
    settings.paper = thermalPaperWidthFromName(m_paper->currentData().toString()).value_or(ThermalPaperWidth::Mm80);
    // The 127 that shows as automatic goes back to 0, so the paper's usual width applies.
    settings.dotsPerLine = m_dots->value() >= ThermalPrinterSettings::kMinDotsPerLine ? m_dots->value() : 0;
    settings.cashDrawer = m_drawer->isChecked();
    return settings;
}

// One label serves errors and progress alike, so the colour is set on each call, or a success
// after a failure would stay red.
void ThermalPrinterSettingsDialog::showStatus(const QString &text, bool failure)
{
    m_error->setStyleSheet(failure ? QStringLiteral("color: #c62828;") : QStringLiteral("color: #2e7d32;"));
    m_error->setText(text);
    m_error->show();
}

// Lays the page out at the roll's printable width and scales it up to the head's dots, so the test
// shows whether a full line fits on the paper.
QByteArray ThermalPrinterSettingsDialog::testPageJob(const ThermalPrinterSettings &settings)
{
    const double width = ThermalRollCapture::printableWidth(settings.paper);
    const int layoutWidth = int(width);
    const int dots = settings.effectiveDotsPerLine();
    QLabel page;
    page.setLayoutDirection(Qt::RightToLeft);
    page.setAlignment(Qt::AlignCenter);
    page.setWordWrap(true);
    page.setMargin(8);
    page.setStyleSheet(QStringLiteral("background: white; color: black; font-size: 14px; font-weight: 700;"));
    const QString name = settings.printerName.isEmpty() ? QStringLiteral("طابعة الإيصالات") : settings.printerName;
    // Both values go into a single arg call, so a "%2" typed in the printer's name is printed as
    // it is and not replaced by the paper's text.
    page.setText(QStringLiteral("طباعة تجريبية\n%1\n%2\nإذا تقرأ هذه الأسطر كاملة فالطابعة مضبوطة.")
                     .arg(name, settings.paper == ThermalPaperWidth::Mm58 ? QStringLiteral("ورق 58 ملم")
                                                                          : QStringLiteral("ورق 80 ملم")));
    // The tiny subtraction keeps width times scale just below the dot count, so rounding up can't
    // add a column. For 576 dots over a layout width of 272 the product is 575.999999, which
    // rounds up to 576 and not 577.
    QImage image = WidgetCaptureService::renderOffscreen(page, layoutWidth, (dots - 1e-6) / layoutWidth);
    // With a ratio of 1 the image's logical size is its pixel size, so one pixel stands for one
    // dot.
    image.setDevicePixelRatio(1);
    return EscPosRasterEncoder::encode(image, dots, settings.cashDrawer);
}

QCoro::Task<void> ThermalPrinterSettingsDialog::testPrint()
{
    // One test at a time: a second call returns at once, without a signal, while the first is
    // still waiting on the printer.
    if (m_testing)
        co_return;
    const ThermalPrinterSettings settings = enteredSettings();
    // Ends with the signal as well, so a listener hears of a refused address just as it does of a
    // failed print.
    if (!settings.hasValidAddress()) {
        showStatus(ThermalPrinterError::kBadAddressMessage, true);
        Q_EMIT testPrintFinished(false);
        co_return;
    }
    m_testing = true;
    m_test->setEnabled(false);
    showStatus(kTestPrinting, false);
    // The dialog can be closed and destroyed while the printer is awaited. Until this pointer has
    // been checked, the code after the wait touches only the coroutine's own locals.
    QPointer<ThermalPrinterSettingsDialog> self(this);
    QString failure;
    try {
        const std::unique_ptr<ThermalPrinterTransport> transport = makeThermalPrinterTransport(settings);
        co_await transport->send(testPageJob(settings));
    } catch (const ThermalPrinterError &error) {
        qCWarning(lcPrinterDialog) << "the test page failed:" << error.message();
        failure = error.message();
    } catch (const std::exception &error) {
        qCWarning(lcPrinterDialog) << "the test page failed:" << error.what();
        failure = kTestFailed;
    }
    if (!self)
        co_return;
    // Reached after success and after a handled failure alike, so the button always becomes usable
    // again while the dialog lives.
    m_testing = false;
    m_test->setEnabled(true);
    showStatus(failure.isEmpty() ? kTestPrinted : failure, !failure.isEmpty());
    Q_EMIT testPrintFinished(failure.isEmpty());
}

void ThermalPrinterSettingsDialog::transportChanged()
{
    const bool tcp = m_transport->currentData().toString() == thermalTransportKindName(ThermalTransportKind::Tcp);
    m_address->setPlaceholderText(tcp ? kTcpPlaceholder : kQueuePlaceholder);
}

void ThermalPrinterSettingsDialog::save()
{
    const ThermalPrinterSettings settings = enteredSettings();
    // Checked here to give a message that fits the transport. It also means the same check in
    // ThermalPrinterPreferences::save can't throw its invalid_argument, which is not caught below.
    if (!settings.hasValidAddress()) {
        showStatus(settings.transport == ThermalTransportKind::Tcp
                       ? QStringLiteral("العنوان لازم يكون اسم جهاز أو IP، ويمكن بعده نقطتين ورقم المنفذ.")
                       : QStringLiteral("اسم طابور الطباعة غير صحيح."),
                   true);
        return;
    }
    try {
        ThermalPrinterPreferences(m_preferences).save(settings);
    } catch (const PreferencesError &error) {
        // The form keeps what was typed, so the user can simply try again.
        qCWarning(lcPrinterDialog) << "the printer could not be saved:" << error.message();
        showStatus(kNotSaved, true);
        return;
    }
    accept();
}

// Removes the stored printer whatever the form holds, so unsaved edits are dropped and an invalid
// address is no obstacle.
void ThermalPrinterSettingsDialog::removePrinter()
{
    try {
        ThermalPrinterPreferences(m_preferences).clear();
    } catch (const PreferencesError &error) {
        qCWarning(lcPrinterDialog) << "the printer could not be removed:" << error.message();
        showStatus(kNotSaved, true);
        return;
    }
    accept();
}

void showThermalPrinterSettingsDialog(QWidget *parent, PreferencesStore &preferences)
{
    ThermalPrinterSettingsDialog dialog(preferences, parent);
    // Blocks until the dialog closes and then destroys it on return, even if a test print is still
    // waiting.
    dialog.exec();
}

void showThermalPrinterSettingsDialog(QWidget *parent, ProviderContainer &container)
{
    // Held in a local for the whole call: the dialog has only a reference, so this share keeps the
    // store alive until it closes.
    const std::shared_ptr<PreferencesStore> preferences = container.read(sharedPreferencesProvider);
    showThermalPrinterSettingsDialog(parent, *preferences);
}

} // namespace norvale
