#pragma once

#include "features/installments/domain/installment_plan.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"


#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class EffectiveRemainingMap;
class ProviderContainer;

// Records one installment payment in cash, inside the drawer-session prompt. The amount field and
// the confirm button wait for the plan's effective remaining amount; the field is then filled with
// what the plan expects (the last installment: what is still owed, rounded up). An amount that is
// not above 0 (text reads as 0) does nothing, and so does a second press while a payment runs; an
// amount above what the plan still owes records that remainder.
class RecordInstallmentPaymentDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kRecorded = QStringLiteral("✅ انتسجّلت الدفعة وانحدّث رصيد الزبون");
    static inline const QString kFailed = QStringLiteral("⚠️ ما انتسجّل — جرب مرة ثانية");

    // `screen` shows the messages, while it is still open.
    RecordInstallmentPaymentDialog(const InstallmentPlan &plan, std::shared_ptr<EffectiveRemainingMap> effective,
                                   ProviderContainer &container, QWidget *screen);

    // The typed amount as the payment reads it: blanks ignored, Arabic-Indic and Persian digits
    // and thousands grouping ("1,000", "١٬٠٠٠") read, anything else but a number is 0.
    static double readAmount(const QString &text);

    bool isBusy() const { return m_busy; }
    QLineEdit *amountField() const { return m_amount; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }
    QLabel *remainingLabel() const { return m_remaining; }

private:
    void refresh();
    QCoro::Task<void> submit();
    void setBusy(bool busy);

    InstallmentPlan m_plan;
    std::shared_ptr<EffectiveRemainingMap> m_effective;
    ProviderContainer &m_container;
    QWidget *m_screen;
    bool m_busy = false;
    bool m_filled = false;
    QLabel *m_remaining;
    QLineEdit *m_amount;
    QPushButton *m_back;
    QPushButton *m_confirm;
};

} // namespace norvale
