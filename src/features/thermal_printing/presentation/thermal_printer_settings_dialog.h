#pragma once

#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace norvale {

class PreferencesStore;

// Sets this device's thermal printer: its name, how it is reached, its address, the paper and the
// dots a line holds. "حفظ" stores it only when the address passes its check; "إزالة الطابعة"
// forgets it, so receipts go back to the system print dialog.
class ThermalPrinterSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ThermalPrinterSettingsDialog(PreferencesStore &preferences, QWidget *parent = nullptr);

    // What the fields hold now.
    ThermalPrinterSettings enteredSettings() const;

private:
    void load();
    void save();
    void removePrinter();
    void transportChanged();

    PreferencesStore &m_preferences;
    QLineEdit *m_name = nullptr;
    QComboBox *m_transport = nullptr;
    QLineEdit *m_address = nullptr;
    QComboBox *m_paper = nullptr;
    QSpinBox *m_dots = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace norvale
