#pragma once

#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"


class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace norvale {

class PreferencesStore;

// Sets this device's thermal printer: its name, how it is reached, its address, the paper and the
// dots a line holds, and whether a cash drawer hangs on it. "طباعة تجريبية" sends a short page
// (and a drawer kick, when a drawer is ticked) to the printer as entered, saved or not, and says
// whether it arrived. "حفظ" stores it only when the address passes its check; "إزالة الطابعة"
// forgets it, so receipts go back to the system print dialog.
class ThermalPrinterSettingsDialog : public KitDialog {
    Q_OBJECT
public:
    explicit ThermalPrinterSettingsDialog(PreferencesStore &preferences, QWidget *parent = nullptr);

    static inline const QString kTestPrinting = QStringLiteral("جاري الطباعة التجريبية...");
    static inline const QString kTestPrinted = QStringLiteral("وصلت الطباعة التجريبية للطابعة.");
    static inline const QString kTestFailed = QStringLiteral("ما قدرنا نطبع صفحة التجربة.");

    // What the fields hold now.
    ThermalPrinterSettings enteredSettings() const;
    // The test page to the printer as entered; a second press while one is under way does nothing.
    QCoro::Task<void> testPrint();
    // The test page's job for those settings: a few lines naming the printer and its paper.
    static QByteArray testPageJob(const ThermalPrinterSettings &settings);

Q_SIGNALS:
    // The test page went out, or failed with the message now shown.
    void testPrintFinished(bool delivered);

private:
    void showStatus(const QString &text, bool failure);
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
    QCheckBox *m_drawer = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_error = nullptr;
    bool m_testing = false;
};

} // namespace norvale
