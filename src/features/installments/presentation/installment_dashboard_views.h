#pragma once

#include "features/installments/application/installment_dashboard_rules.h"
#include "features/installments/domain/installment_plan.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace norvale {

// The building blocks of the installment dashboard, each made from the values it shows.
namespace installment_views {

// The amount as the dashboard writes it: whole dinars grouped by thousands.
QString amount(double value);
// The first letter of the client's name, "?" for a name without one.
QString initial(const QString &name);

// The four key figures; without figures, grey placeholder blocks in each column.
QWidget *buildStatsStrip(const std::optional<InstallmentStats> &stats, bool isApproximate, QWidget *parent);

// The late plans' box: the count, the first three rows, and "عرض الكل (n)" beyond three.
QWidget *buildAlertBox(const QList<InstallmentPlan> &late, const InstallmentDashboardRules &rules,
                       const std::function<void()> &showAll,
                       const std::function<void(const InstallmentPlan &)> &openPlan, QWidget *parent);

// The sheet's explanation of how plans come about, with its four numbered steps and "فهمت".
QWidget *buildNewPlanContent(const std::function<void()> &close, QWidget *parent);
QWidget *_stepRow(int number, const QString &text, QWidget *parent);

// A title line under a rounded box, for the dialogs.
QLabel *boldLabel(const QString &text, int pixelSize, QWidget *parent);

} // namespace installment_views

// One plan of the list: its client, products and status, its progress, its effective remaining
// amount ("…" while unknown) and its next date, red when the plan is late. A press anywhere on
// it is a tap.
class InstallmentPlanCard : public QFrame {
    Q_OBJECT
public:
    InstallmentPlanCard(const InstallmentPlan &plan, const InstallmentDashboardRules &rules,
                        std::optional<double> effectiveRemaining, QWidget *parent = nullptr);

    const InstallmentPlan &plan() const { return m_plan; }
    QLabel *remainingLabel() const { return m_remaining; }
    QLabel *dateLabel() const { return m_date; }
    QLabel *progressLabel() const { return m_progress; }
    bool showsLate() const { return m_late; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    InstallmentPlan m_plan;
    bool m_late = false;
    QLabel *m_remaining = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_progress = nullptr;
};

} // namespace norvale
