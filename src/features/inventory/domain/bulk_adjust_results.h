#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// How one row of a bulk run went, in row order.
struct RowExecutionResult {
    QString productId;
    std::optional<QString> variantId;
    bool success = false;

    friend bool operator==(const RowExecutionResult &, const RowExecutionResult &) = default;
};

struct BulkAdjustExecutionResult {
    int successCount = 0;
    int failureCount = 0;
    QList<RowExecutionResult> rows;

    friend bool operator==(const BulkAdjustExecutionResult &, const BulkAdjustExecutionResult &) = default;
};

// A whole bulk run: its batch id, the rows' result (none when recording failed as a whole), and
// how the supplier entries went.
struct BulkAdjustBatchOutcome {
    QString batchId;
    std::optional<BulkAdjustExecutionResult> result;
    int suppliersApplied = 0;
    int suppliersFailed = 0;
    QStringList failedSupplierIds;
    std::optional<QString> error;

    friend bool operator==(const BulkAdjustBatchOutcome &, const BulkAdjustBatchOutcome &) = default;
};

} // namespace norvale
