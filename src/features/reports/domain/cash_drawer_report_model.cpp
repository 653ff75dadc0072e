/*
 * Judges and totals drawer sessions by the difference stored at closing, where a session without
 * one counts as having no discrepancy.
 */
#include "features/reports/domain/cash_drawer_report_model.h"

#include <cmath>

namespace norvale {

bool CashDrawerSessionSummary::hasDiscrepancy() const
{
    return difference && std::abs(*difference) > kDiscrepancyThreshold;
}

int CashDrawerReportModel::sessionsWithDiscrepancy() const
{
    int count = 0;
    for (const CashDrawerSessionSummary &s : sessions)
        count += s.hasDiscrepancy() ? 1 : 0;
    return count;
}

CashDrawerTotals CashDrawerReportModel::totalsOf(const QList<CashDrawerSessionSummary> &sessions)
{
    CashDrawerTotals totals;
    for (const CashDrawerSessionSummary &s : sessions) {
        totals.totalSalesCash += s.salesCash;
        // Absolute values keep opposite errors from cancelling: -5 and +5 add up to 10. Residues
        // under the threshold are added too.
        totals.totalDifference += std::abs(s.difference.value_or(0));
        totals.totalTransactions += s.salesCount + s.returnsCount;
    }
    return totals;
}

} // namespace norvale
