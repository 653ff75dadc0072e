/*
 * Copies the returns analysis state; since the loading flag and message are replaced on every
 * copy, default changes end loading and clear the message.
 */
#include "features/reports/domain/returns_analysis_state.h"

namespace norvale {

ReturnsAnalysisState ReturnsAnalysisState::copyWith(const ReturnsAnalysisStateChanges &c) const
{
    ReturnsAnalysisState s = *this;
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
