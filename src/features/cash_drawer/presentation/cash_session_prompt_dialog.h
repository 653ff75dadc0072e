#pragma once

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"


#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace norvale {

class ProviderContainer;

// Asks whether to open a drawer session for a cash payment that needs one: "افتح جلسة وسجّل"
// answers true, "إلغاء" false, and closing it any other way (Escape, the window's close button)
// gives no answer.
class CashSessionPromptDialog final : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kDeclined = 2;  // the result of "إلغاء"; Accepted is consent, Rejected dismissal

    explicit CashSessionPromptDialog(QWidget *parent = nullptr);

    // Opens the dialog over the parent's window and answers once, when it closes.
    static QCoro::Task<std::optional<bool>> ask(QWidget *parent);

    QPushButton *openButton() const { return m_open; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }

private:
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_open;
    QPushButton *m_cancel;
};

// Runs a cash payment and, when it fails because no drawer session is open, asks over `parent`
// whether to open one; on consent opens the current shop's session with a float of 0 for the
// signed-in account and runs the payment again. True when the payment went through, false when
// the person declined; other failures, and failures once `parent` is gone, reach the caller.
QCoro::Task<bool> recordCashPaymentWithSessionPrompt(QWidget *parent, std::function<QCoro::Task<void>()> action,
                                                     ProviderContainer &container);

} // namespace norvale
