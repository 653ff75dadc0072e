#pragma once

#include "features/installments/domain/installment_plan.h"

#include "shared/widgets/kit_dialog.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace norvale {

class EffectiveRemainingMap;

// A yes-or-no question about a plan: "تراجع" and closing it any other way answer no.
class PlanDecisionDialog final : public KitDialog {
    Q_OBJECT
public:
    // Whether to cancel the plan, naming what the cancellation writes off the client's debt: the
    // plan's effective remaining amount. Until that amount is known the text shows "…" and "yes"
    // waits.
    static PlanDecisionDialog *cancelPlan(const InstallmentPlan &plan, std::shared_ptr<EffectiveRemainingMap> effective,
                                          QWidget *parent);
    // Whether to mark the plan defaulted; the debt stays.
    static PlanDecisionDialog *markDefaulted(QWidget *parent);

    // The cancellation's question for a known amount, or for none yet.
    static QString cancelText(std::optional<double> writtenOff);

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    PlanDecisionDialog(const QString &title, const QString &confirm, const QString &icon, const QColor &color,
                       QWidget *parent);

    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_back;
    QPushButton *m_confirm;
    std::shared_ptr<EffectiveRemainingMap> m_effective;
};

} // namespace norvale
