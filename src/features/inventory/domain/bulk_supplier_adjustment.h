#pragma once

#include <QString>

#include <optional>

namespace norvale {

// The money of one supplier in one bulk run: what is added to its debt and what was paid now,
// both in dinars, with the amounts in the currency the rows were entered in for the payment note.
struct SupplierAdjustment {
    QString supplierId;
    double charge = 0;
    double paid = 0;
    std::optional<QString> note;
    QString currency = QStringLiteral("IQD");
    std::optional<double> origCharge;
    double origPaid = 0;
    std::optional<double> rate;
    std::optional<QString> batchId;

    friend bool operator==(const SupplierAdjustment &, const SupplierAdjustment &) = default;
};

} // namespace norvale
