/*
 * Rates how well a product's variants sell and makes changed copies of the report's state.
 */
#include "features/reports/domain/variant_performance_state.h"

namespace norvale {

double ProductVariantPerformance::sellThroughOf(int sold, int stock)
{
    // A sum below 1 gives 0, which also avoids dividing by zero.
    const int available = sold + stock;
    return available >= 1 ? sold * 100.0 / available : 0;
}

StockStatus ProductVariantPerformance::stockStatus() const
{
    // Must come first: 10 sold with none left is a rate of 100, which would read as low stock.
    if (totalStock == 0)
        return StockStatus::outOfStock;
    if (sellThroughRate > 80)
        return StockStatus::lowStock;
    if (sellThroughRate >= 20)
        return StockStatus::healthy;
    return StockStatus::overStock;
}

VariantPerformanceState VariantPerformanceState::copyWith(const VariantPerformanceStateChanges &changes) const
{
    VariantPerformanceState next = *this;
    // A report can be replaced here but not cleared.
    if (changes.report)
        next.report = changes.report;
    next.isLoading = changes.isLoading;
    next.errorMessage = changes.errorMessage;
    if (changes.startDate)
        next.startDate = *changes.startDate;
    if (changes.endDate)
        next.endDate = *changes.endDate;
    return next;
}

} // namespace norvale
