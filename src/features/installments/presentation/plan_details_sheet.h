#pragma once

#include "features/installments/domain/installment_plan.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class EffectiveRemainingMap;

// A plan's figures in a draggable sheet (70 % of the window, between 50 % and 95 %), its
// remaining amount the effective one ("…" until known). A running plan (active or late) offers
// the payment, the default and the cancellation; each button closes the sheet first and then
// asks for its action. A closed plan shows its figures only.
class PlanDetailsSheet : public FormBottomSheet {
    Q_OBJECT
public:
    PlanDetailsSheet(const InstallmentPlan &plan, std::shared_ptr<EffectiveRemainingMap> effective,
                     QWidget *context);

    const InstallmentPlan &plan() const { return m_plan; }
    QLabel *remainingValue() const { return m_remaining; }
    // Null for a closed plan.
    QPushButton *paymentButton() const { return m_pay; }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The value shown beside the label, or an empty text when the sheet has no such row.
    QString summaryValue(const QString &label) const;

Q_SIGNALS:
    void recordPaymentRequested(const norvale::InstallmentPlan &plan);
    void cancelPlanRequested(const norvale::InstallmentPlan &plan);
    void markDefaultedRequested(const norvale::InstallmentPlan &plan);

private:
    QWidget *_buildSummaryRow(const QString &label, const QString &value, bool highlight, QWidget *parent);
    void refreshRemaining();

    InstallmentPlan m_plan;
    std::shared_ptr<EffectiveRemainingMap> m_effective;
    QLabel *m_remaining = nullptr;
    QPushButton *m_pay = nullptr;
    QPushButton *m_default = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace norvale
