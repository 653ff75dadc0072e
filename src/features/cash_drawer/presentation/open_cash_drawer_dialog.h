#pragma once

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"


#include <memory>

class QPushButton;

namespace norvale {

class CashDrawerController;
class CustomButton;
class UnifiedTextField;

// Opens a drawer session with the counted opening cash in dinars. Closes with true (accepted)
// once the session is open, with false when cancelled; a failure keeps it open with a snack bar.
class OpenCashDrawerDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("⚠️ ما انفتحت الجلسة — جرب مرة ثانية");

    explicit OpenCashDrawerDialog(std::shared_ptr<CashDrawerController> controller, QWidget *parent = nullptr);

    UnifiedTextField *amountField() const { return m_amount; }
    CustomButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isBusy() const { return m_busy; }

    // Validates the amount and opens the session; does nothing while a submit still runs.
    QCoro::Task<void> _submit();

private:
    void setBusy(bool busy);

    std::shared_ptr<CashDrawerController> m_controller;
    UnifiedTextField *m_amount;
    CustomButton *m_submit;
    QPushButton *m_cancel;
    bool m_busy = false;
};

} // namespace norvale
