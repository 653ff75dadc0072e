#pragma once

#include "shared/widgets/kit_dialog.h"

class QLineEdit;
class QPushButton;

namespace norvale {

// "إدخال الباركود يدوياً": one field for a code typed by hand. "اكمّل" and the Enter key accept
// the trimmed code and do nothing while it is blank; "ارجع" closes without a code.
class BarcodeManualEntryDialog : public KitDialog {
    Q_OBJECT
public:
    explicit BarcodeManualEntryDialog(QWidget *parent = nullptr);

    QString code() const { return m_code; }
    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }

private:
    void confirm();

    QLineEdit *m_field;
    QPushButton *m_confirm;
    QPushButton *m_back;
    QString m_code;
};

} // namespace norvale
