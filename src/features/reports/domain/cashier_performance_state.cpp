/*
 * Scores a cashier from stored figures, picks the best seller of a report and manages the state
 * that holds the report and its period. The rating is read from the score, which is computed anew
 * on each call. State changes go through copyWith, which returns a new state and leaves the old
 * one as it was.
 */
#include "features/reports/domain/cashier_performance_state.h"

#include "shared/utils/shop_date_utils.h"

#include <algorithm>
#include <cmath>

namespace norvale {

double CashierPerformance::hoursWorked() const
{
    // The cast drops the seconds: 90 minutes 59 seconds gives 1.5 hours.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(workDuration).count();
    return static_cast<double>(minutes) / 60.0;
}

double CashierPerformance::performanceScore() const
{
    const double volume = std::clamp(salesCount / 100.0, 0.0, 40.0);
    const double margin = std::clamp(profitMargin / 4.0, 0.0, 25.0);
    // No returns earn 15 points, a 5 % rate 7.5, and 10 % or more none.
    const double returns = std::clamp((10.0 - returnRate) * 1.5, 0.0, 15.0);
    const double d = std::abs(cashDifference);
    // The sign is ignored, so a surplus costs as much as a shortage. The score steps from 10 to 9
    // at 1000 and reaches 0 at 10000.
    const double cash = d < 1000 ? 10.0 : std::clamp(10.0 - d / 1000.0, 0.0, 10.0);
    const double discounts = discountRate < 20 ? 10.0 : std::clamp(30.0 - discountRate, 0.0, 10.0);
    return std::clamp(volume + margin + returns + cash + discounts, 0.0, 100.0);
}

PerformanceRating CashierPerformance::rating() const
{
    const double score = performanceScore();
    if (score >= 80)
        return PerformanceRating::excellent;
    if (score >= 60)
        return PerformanceRating::good;
    if (score >= 40)
        return PerformanceRating::average;
    return PerformanceRating::needsImprovement;
}

std::optional<CashierPerformance> CashierPerformanceReportModel::topPerformer() const
{
    if (employees.isEmpty())
        return std::nullopt;
    // max_element answers the first of equal rows.
    const auto best = std::max_element(employees.cbegin(), employees.cend(),
                                       [](const CashierPerformance &a, const CashierPerformance &b) {
                                           return a.netSales < b.netSales;
                                       });
    return *best;
}

CashierPerformanceState CashierPerformanceState::initial(const Clock &clock)
{
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    CashierPerformanceState s;
    // Both ends come from one clock reading, so they cannot straddle midnight.
    s.startDate = ShopDateUtils::startOfDayIraq(today.addDays(-30));
    s.endDate = ShopDateUtils::endOfDayIraq(today);
    return s;
}

CashierPerformanceState CashierPerformanceState::copyWith(const CashierPerformanceStateChanges &c) const
{
    CashierPerformanceState s = *this;
    if (c.report)
        s.report = *c.report;
    // Assigned without a test, so a change set that names neither field ends loading and clears
    // the message.
    s.isLoading = c.isLoading;
    s.errorMessage = c.errorMessage;
    if (c.startDate)
        s.startDate = *c.startDate;
    if (c.endDate)
        s.endDate = *c.endDate;
    return s;
}

} // namespace norvale
