/*
 * Copies the discount analysis state with a set of changes applied, leaving the original
 * untouched.
 */
#include "features/reports/domain/discount_analysis_state.h"

namespace norvale {

DiscountAnalysisState DiscountAnalysisState::copyWith(const DiscountAnalysisStateChanges &c) const
{
    DiscountAnalysisState s = *this;
    // The report is a nested optional: an outer value holding an empty inner one clears the
    // report, while an empty outer one keeps it.
    if (c.report)
        s.report = *c.report;
    s.isLoading = c.isLoading;
    s.errorMessage = c.errorMessage;
    if (c.startDate)
        s.startDate = *c.startDate;
    if (c.endDate)
        s.endDate = *c.endDate;
    return s;
}

} // namespace norvale
