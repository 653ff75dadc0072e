#pragma once

#include "features/reports/domain/inventory_valuation_model.h"

#include <QStringList>

#include <optional>

namespace norvale {

// What the valuation screen shows: the run going on, the last report with its two warning lists,
// and the error of the last run (the previous report stays behind it).
struct InventoryValuationState {
    bool isLoading = false;
    std::optional<InventoryValuationReport> report;
    std::optional<QString> errorMessage;
    // "{name} (ID: {id}) - Stock: {n}, No cost layers."
    QStringList zeroCostProducts;
    // Products whose stock disagrees with their layers and recounts.
    QStringList reconciliationIssues;

    // A new `isLoading` always; every other field keeps its value unless a new one is given. The
    // error is cleared only on request, as a new run does.
    InventoryValuationState copyWith(bool loading, std::optional<InventoryValuationReport> newReport = std::nullopt,
                                     std::optional<QString> newError = std::nullopt,
                                     std::optional<QStringList> newZeroCost = std::nullopt,
                                     std::optional<QStringList> newReconciliation = std::nullopt,
                                     bool clearErrorMessage = false) const
    {
        InventoryValuationState next = *this;
        next.isLoading = loading;
        if (newReport)
            next.report = std::move(newReport);
        if (clearErrorMessage)
            next.errorMessage.reset();
        if (newError)
            next.errorMessage = std::move(newError);
        if (newZeroCost)
            next.zeroCostProducts = std::move(*newZeroCost);
        if (newReconciliation)
            next.reconciliationIssues = std::move(*newReconciliation);
        return next;
    }
};

} // namespace norvale
