#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/bulk_adjust_reason_code.h"

#include <QString>

#include <optional>

namespace norvale {

// One row of a bulk stock adjustment: an increase or a decrease of a product (or variant) in the
// row's unit, with its reason, an optional unit cost (per the row's unit) in dinars or dollars, an
// optional batch expiry and an optional supplier. `supplierName`, `paidAmount` and `paidCurrency`
// are the grid's and play no part in recording.
struct BulkInventoryAdjustment {
    QString productId;
    std::optional<QString> variantId;
    int delta = 0;
    std::optional<double> unitCostInPrimaryCurrency;
    std::optional<QString> notes;
    std::optional<QString> extraNote;
    std::optional<QString> unit;
    std::optional<QString> purchaseCurrency;
    std::optional<double> costInSecondaryCurrency;
    std::optional<double> exchangeRate;
    BulkAdjustReasonCode reasonCode = BulkAdjustReasonCode::purchase;
    std::optional<QString> supplierId;
    std::optional<QString> supplierName;
    std::optional<double> paidAmount;
    std::optional<QString> paidCurrency;
    std::optional<QString> relatedBulkAdjustmentId;
    std::optional<Timestamp> expiryDate;
    std::optional<QString> batchNumber;

    // The same row in the run `batchId`; nothing else of a row changes once it is made.
    BulkInventoryAdjustment copyWith(const QString &batchId) const
    {
        BulkInventoryAdjustment copy = *this;
        copy.relatedBulkAdjustmentId = batchId;
        return copy;
    }

    friend bool operator==(const BulkInventoryAdjustment &, const BulkInventoryAdjustment &) = default;
};

} // namespace norvale
