#pragma once

#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"
#include "features/products/domain/variant_entry_data.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace norvale {

// The outcome last reported for a row of the bulk table.
enum class RowStatus { none, ready, skipped };

// One product being typed in the bulk table. The cells write straight into it. `key` names the row
// for as long as it lives, whatever its position: a save removes the rows it sent by key, so a row
// added or deleted meanwhile never shifts the others.
struct TableRowData {
    std::uint64_t key = 0;
    QString name;
    std::optional<QString> category;
    std::optional<QString> brand;
    std::optional<QString> barcode;
    std::optional<QString> unit;
    std::optional<double> costPrice;
    std::optional<double> retailPrice;
    std::optional<double> wholesalePrice;
    std::optional<double> vipPrice;
    std::optional<int> stock = 1;
    std::optional<QString> location;
    std::optional<int> lowStockThreshold;
    bool hasVariants = false;
    QList<VariantEntryData> variants;
    QString currency = QStringLiteral("IQD");
    std::optional<QDateTime> expiryDate;
    std::optional<double> conversionFactor;
    RowStatus status = RowStatus::none;
    std::optional<QString> message;

    static inline const QString kSkippedRow = QStringLiteral("تم تجاهل الصف");

    static TableRowData empty() { return {}; }
    // What a numeric cell writes: the number typed (Arabic-Indic and Persian digits read as
    // Western ones), absent when the text is empty or no such number. A whole-number cell takes
    // no fraction: 2.5 is absent.
    static std::optional<double> readReal(QStringView text);
    static std::optional<int> readWhole(QStringView text);
    // A copy in the given currency.
    TableRowData copyWith(const QString &newCurrency) const;
    // Marks the row ready, or skipped with the result's reason.
    void applyResult(const ProductEntryResult &result);
    ProductDraft toDraft() const;
    // The figures a row with variants takes from them: the pieces and their average cost.
    bool derivesFromVariants() const { return hasVariants && !variants.isEmpty(); }

    friend bool operator==(const TableRowData &, const TableRowData &) = default;
};

} // namespace norvale
