#include "features/thermal_printing/presentation/thermal_printer_settings_dialog.h"

#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "features/thermal_printing/application/thermal_printer_preferences.h"
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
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

ThermalPrinterSettingsDialog::ThermalPrinterSettingsDialog(PreferencesStore &preferences, QWidget *parent)
    : QDialog(parent), m_preferences(preferences)
{
    setWindowTitle(QStringLiteral("إعدادات الطابعة الحرارية"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(360);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("printerName"));
    m_transport = new QComboBox(this);
    m_transport->setObjectName(QStringLiteral("printerTransport"));
    m_transport->addItem(QStringLiteral("شبكة (TCP)"), thermalTransportKindName(ThermalTransportKind::Tcp));
#ifdef Q_OS_WIN
    m_transport->addItem(QStringLiteral("طابور طباعة ويندوز"),
                         thermalTransportKindName(ThermalTransportKind::WindowsQueue));
#endif
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("printerAddress"));
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("printerPaper"));
    m_paper->addItem(QStringLiteral("80 ملم"), thermalPaperWidthName(ThermalPaperWidth::Mm80));
    m_paper->addItem(QStringLiteral("58 ملم"), thermalPaperWidthName(ThermalPaperWidth::Mm58));
    m_dots = new QSpinBox(this);
    m_dots->setObjectName(QStringLiteral("printerDots"));
    // 0 stands for the paper's common print head; below the smallest real head nothing is offered.
    m_dots->setRange(ThermalPrinterSettings::kMinDotsPerLine - 1, ThermalPrinterSettings::kMaxDotsPerLine);
    m_dots->setSpecialValueText(QStringLiteral("تلقائي"));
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

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton = buttons->addButton(QStringLiteral("حفظ"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("printerSave"));
    QPushButton *removeButton = buttons->addButton(QStringLiteral("إزالة الطابعة"), QDialogButtonBox::DestructiveRole);
    removeButton->setObjectName(QStringLiteral("printerRemove"));
    QPushButton *cancelButton = buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("printerCancel"));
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
    const int transport = m_transport->findData(thermalTransportKindName(settings.transport));
    m_transport->setCurrentIndex(transport >= 0 ? transport : 0);
    m_address->setText(settings.address);
    m_paper->setCurrentIndex(std::max(0, m_paper->findData(thermalPaperWidthName(settings.paper))));
    m_dots->setValue(settings.dotsPerLine >= ThermalPrinterSettings::kMinDotsPerLine ? settings.dotsPerLine
                                                                                     : m_dots->minimum());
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
    settings.dotsPerLine = m_dots->value() >= ThermalPrinterSettings::kMinDotsPerLine ? m_dots->value() : 0;
    return settings;
}

void ThermalPrinterSettingsDialog::transportChanged()
{
    const bool tcp = m_transport->currentData().toString() == thermalTransportKindName(ThermalTransportKind::Tcp);
    m_address->setPlaceholderText(tcp ? kTcpPlaceholder : kQueuePlaceholder);
}

void ThermalPrinterSettingsDialog::save()
{
    const ThermalPrinterSettings settings = enteredSettings();
    if (!settings.hasValidAddress()) {
        m_error->setText(settings.transport == ThermalTransportKind::Tcp
                             ? QStringLiteral("العنوان لازم يكون اسم جهاز أو IP، ويمكن بعده نقطتين ورقم المنفذ.")
                             : QStringLiteral("اسم طابور الطباعة غير صحيح."));
        m_error->show();
        return;
    }
    try {
        ThermalPrinterPreferences(m_preferences).save(settings);
    } catch (const PreferencesError &error) {
        qCWarning(lcPrinterDialog) << "the printer could not be saved:" << error.message();
        m_error->setText(kNotSaved);
        m_error->show();
        return;
    }
    accept();
}

void ThermalPrinterSettingsDialog::removePrinter()
{
    try {
        ThermalPrinterPreferences(m_preferences).clear();
    } catch (const PreferencesError &error) {
        qCWarning(lcPrinterDialog) << "the printer could not be removed:" << error.message();
        m_error->setText(kNotSaved);
        m_error->show();
        return;
    }
    accept();
}

void showThermalPrinterSettingsDialog(QWidget *parent, PreferencesStore &preferences)
{
    ThermalPrinterSettingsDialog dialog(preferences, parent);
    dialog.exec();
}

void showThermalPrinterSettingsDialog(QWidget *parent, ProviderContainer &container)
{
    const std::shared_ptr<PreferencesStore> preferences = container.read(sharedPreferencesProvider);
    showThermalPrinterSettingsDialog(parent, *preferences);
}

} // namespace norvale
