#include "features/installments/application/installment_dashboard_rules.h"

#include "shared/utils/shop_date_utils.h"

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Payments are whole dinars; a remainder a rounding error above a whole dinar is that dinar.
constexpr double kWholeDinarSlack = 1e-6;

QDate iraqDayOf(const Timestamp &instant)
{
    return ShopDateUtils::iraqDate(instant.toDateTime());
}

// The plans that pass, in order. A plan is no cheap copy: the list is sized once, to what passes,
// so growing it never copies the earlier ones again and a short list never holds room for all.
template<typename Keep>
QList<InstallmentPlan> plansWhere(const QList<InstallmentPlan> &plans, Keep keep)
{
    std::vector<qsizetype> kept;
    kept.reserve(static_cast<std::size_t>(plans.size()));
    for (qsizetype i = 0; i < plans.size(); ++i) {
        if (keep(plans.at(i)))
            kept.push_back(i);
    }
    QList<InstallmentPlan> out;
    out.reserve(static_cast<qsizetype>(kept.size()));
    for (qsizetype i : kept)
        out.append(plans.at(i));
    return out;
}

} // namespace

InstallmentDashboardRules::InstallmentDashboardRules(const Clock &clock)
    : m_clock(clock), m_today(iraqDayOf(clock.now()))
{
}

QDate InstallmentDashboardRules::nextDueDay(const InstallmentPlan &plan) const
{
    return iraqDayOf(plan.nextPaymentDate(m_clock));
}

bool InstallmentDashboardRules::isLate(const InstallmentPlan &plan) const
{
    if (plan.overdueInstallments > 0)
        return true;
    return plan.status == InstallmentStatus::active && nextDueDay(plan) < m_today;
}

int InstallmentDashboardRules::daysLate(const InstallmentPlan &plan) const
{
    const qint64 days = nextDueDay(plan).daysTo(m_today);
    return days > 0 ? static_cast<int>(days) : 0;
}

InstallmentStats InstallmentDashboardRules::_statsFromPlans(const QList<InstallmentPlan> &plans,
                                                            const QHash<QString, double> &remainingByPlanId) const
{
    const QDate monthEnd(m_today.year(), m_today.month(), m_today.daysInMonth());
    InstallmentStats stats;
    for (const InstallmentPlan &plan : plans) {
        if (plan.status != InstallmentStatus::active) {
            if (plan.overdueInstallments > 0)
                ++stats.overdueCount;
            continue;
        }
        const QDate due = nextDueDay(plan);
        if (plan.overdueInstallments > 0 || due < m_today)
            ++stats.overdueCount;
        ++stats.activeCount;
        if (due <= monthEnd)
            stats.dueThisMonth += plan.installmentAmount;
        const auto effective = plan.id ? remainingByPlanId.constFind(*plan.id) : remainingByPlanId.cend();
        stats.totalRemaining += effective != remainingByPlanId.cend() ? *effective : plan.remainingAmount;
    }
    return stats;
}

QList<InstallmentPlan> InstallmentDashboardRules::_getOverduePlans(const QList<InstallmentPlan> &plans) const
{
    return plansWhere(plans, [this](const InstallmentPlan &plan) {
        return plan.status == InstallmentStatus::active && isLate(plan);
    });
}

QList<InstallmentPlan> InstallmentDashboardRules::_buildPlansList(const QList<InstallmentPlan> &plans,
                                                                  std::optional<InstallmentStatus> status,
                                                                  const QString &search)
{
    return plansWhere(plans, [&](const InstallmentPlan &plan) {
        return (!status || plan.status == *status)
               && (search.isEmpty() || plan.clientName.contains(search, Qt::CaseInsensitive));
    });
}

int InstallmentDashboardRules::progressPercent(const InstallmentPlan &plan)
{
    if (!(plan.totalAmount > 0))
        return 0;
    return static_cast<int>(std::lround((plan.downPayment + plan.paidAmount) / plan.totalAmount * 100));
}

std::optional<double> InstallmentDashboardRules::paymentPrefill(const InstallmentPlan &plan,
                                                                std::optional<double> effectiveRemaining)
{
    if (!effectiveRemaining)
        return std::nullopt;
    // The installment is rarely whole (1000 over 3): paid rounded every month, it would leave a
    // remainder the plan's count of paid installments no longer expects, and the plan would never
    // complete. So once what is owed fits in one installment, that is what is offered, rounded up.
    const double owed = std::max(0.0, std::ceil(*effectiveRemaining - kWholeDinarSlack));
    if (plan.remainingInstallments() <= 1 || owed <= std::ceil(plan.installmentAmount - kWholeDinarSlack))
        return owed;
    return std::round(plan.installmentAmount);
}

QStringList InstallmentDashboardRules::exportHeaders()
{
    return {u"العميل"_s,      u"الإجمالي"_s,     u"الدفعة الأولى"_s, u"المدفوع"_s,
            u"المتبقي"_s,     u"عدد الأقساط"_s,  u"قسط شهري"_s,      u"أقساط مدفوعة"_s,
            u"أقساط متأخرة"_s, u"الحالة"_s,       u"تاريخ البدء"_s,   u"ملاحظات"_s};
}

QVariantList InstallmentDashboardRules::exportRow(const InstallmentPlan &plan)
{
    const QString notes = plan.notes.value_or(QString());
    // The stored remaining amount, as the plan's record holds it, not the effective one.
    return {plan.clientName,
            plan.totalAmount,
            plan.downPayment,
            plan.paidAmount,
            plan.remainingAmount,
            plan.numberOfInstallments,
            plan.installmentAmount,
            plan.paidInstallments,
            plan.overdueInstallments,
            installmentStatusName(plan.status),
            iraqDayOf(plan.startDate).toString(u"yyyy-MM-dd"_s),
            notes.isEmpty() ? u"-"_s : notes};
}

QString InstallmentDashboardRules::exportFileName() const
{
    return kExportFilePrefix + m_today.toString(u"yyyyMMdd"_s);
}

} // namespace norvale
