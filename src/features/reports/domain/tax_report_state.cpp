/*
 * Makes a changed copy of the tax report's state and leaves the original as it was.
 */
#include "features/reports/domain/tax_report_state.h"

namespace norvale {

TaxReportState TaxReportState::copyWith(const TaxReportStateChanges &c) const
{
    TaxReportState s = *this;
    // The outer optional says whether to change the report; a given value that holds none clears
    // it.
    if (c.report)
        s.report = *c.report;
    s.isLoading = c.isLoading;
    s.errorMessage = c.errorMessage;
    if (c.startDate)
        s.startDate = *c.startDate;
    if (c.endDate)
        s.endDate = *c.endDate;
    if (c.totalInstallmentPaymentsInPrimaryCurrency)
        s.totalInstallmentPaymentsInPrimaryCurrency = *c.totalInstallmentPaymentsInPrimaryCurrency;
    if (c.installmentPaymentCount)
        s.installmentPaymentCount = *c.installmentPaymentCount;
    return s;
}

} // namespace norvale
