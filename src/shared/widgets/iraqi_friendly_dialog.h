#pragma once

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

class QLabel;
class QPushButton;

namespace norvale {

// The delete confirmation in the friendly local tone: "نعم، امسح" answers true, "لا، خلّيها" and
// every other way of closing it (Escape, the window's close button) false.
class IraqiFriendlyDialog : public KitDialog {
    Q_OBJECT
public:
    IraqiFriendlyDialog(const QString &message, QWidget *parent = nullptr);

    // Opens the dialog over the context's window and answers once, when it closes.
    static QCoro::Task<bool> confirm(QWidget *context, const QString &message);

    QPushButton *confirmButton() const { return m_yes; }
    QPushButton *cancelButton() const { return m_no; }
    QLabel *messageLabel() const { return m_message; }
    bool answer() const { return result() == QDialog::Accepted; }

private:
    QLabel *m_message;
    QPushButton *m_yes;
    QPushButton *m_no;
};

} // namespace norvale
