#pragma once

#include "core/base/clock.h"
#include "features/installments/domain/installment_plan.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace norvale {

// What the dashboard knows of each plan's effective remaining amount: the part of the client's
// present debt that falls on the plan, or, when working that out took too long, the plans' stored
// remaining amounts, marked approximate.
struct EffectiveRemainingResult {
    QHash<QString, double> remainingByPlanId;
    bool isApproximate = false;

    static EffectiveRemainingResult empty() { return {}; }
    friend bool operator==(const EffectiveRemainingResult &, const EffectiveRemainingResult &) = default;
};

// The dashboard's four key figures, over all plans whatever the filter.
struct InstallmentStats {
    int activeCount = 0;
    int overdueCount = 0;
    double totalRemaining = 0;
    double dueThisMonth = 0;

    friend bool operator==(const InstallmentStats &, const InstallmentStats &) = default;
};

// The dashboard's rules over a list of plans, without widgets. "Today" is the Iraq day of the
// clock's now: a plan is late once the Iraq day its next installment falls due on has passed.
class InstallmentDashboardRules {
public:
    static inline const QString kExportSheet = QStringLiteral("الأقساط");
    static inline const QString kExportFilePrefix = QStringLiteral("الأقساط_");

    explicit InstallmentDashboardRules(const Clock &clock = Clock::system());

    QDate today() const { return m_today; }

    // The card's and the figure's test: late installments recorded on the plan, or an active
    // plan whose next due day is before today.
    bool isLate(const InstallmentPlan &plan) const;
    // Whole Iraq days from the plan's next due day to today; 0 on the due day or before it.
    int daysLate(const InstallmentPlan &plan) const;
    // The Iraq day the plan's next installment falls due on (a completed plan: its end).
    QDate nextDueDay(const InstallmentPlan &plan) const;

    InstallmentStats _statsFromPlans(const QList<InstallmentPlan> &plans,
                                     const QHash<QString, double> &remainingByPlanId) const;
    // The alert box's plans: active ones only, late by the card's test.
    QList<InstallmentPlan> _getOverduePlans(const QList<InstallmentPlan> &plans) const;
    // The listed plans in the stream's order: of the status when one is picked, then those whose
    // client name contains the search text, letter case ignored (the text is not trimmed).
    static QList<InstallmentPlan> _buildPlansList(const QList<InstallmentPlan> &plans,
                                                  std::optional<InstallmentStatus> status, const QString &search);

    // (down payment + paid) / total as a whole percentage; 0 for a plan without a total.
    static int progressPercent(const InstallmentPlan &plan);
    // The payment field's first amount, whole dinars, once the effective remaining amount is
    // known: the installment rounded, or, on the last installment or once what is owed fits in one,
    // the effective remaining amount rounded up, so that paying as offered completes the plan.
    static std::optional<double> paymentPrefill(const InstallmentPlan &plan, std::optional<double> effectiveRemaining);

    // The spreadsheet: twelve columns, one row per plan in list order.
    static QStringList exportHeaders();
    static QVariantList exportRow(const InstallmentPlan &plan);
    QString exportFileName() const;

private:
    const Clock &m_clock;
    QDate m_today;
};

} // namespace norvale
