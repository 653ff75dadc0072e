/*
 * Converts what is typed in a bulk table row into numbers, then into the draft sent for saving,
 * and writes the save's outcome back on the row.
 */
#include "features/products/application/table_row_data.h"

#include "shared/utils/arabic_digit_input_formatter.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<double> TableRowData::readReal(QStringView text)
{
    const QString t = ArabicDigitInputFormatter::normalize(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> TableRowData::readWhole(QStringView text)
{
    const QString t = ArabicDigitInputFormatter::normalize(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Only the currency label changes; amounts are not converted, and the copy keeps the same `key`.
TableRowData TableRowData::copyWith(const QString &newCurrency) const
{
    TableRowData copy = *this;
    copy.currency = newCurrency;
    return copy;
}

void TableRowData::applyResult(const ProductEntryResult &result)
{
    if (result.action == ProductEntryAction::skipped) {
        status = RowStatus::skipped;
        message = result.message && !result.message->isEmpty() ? *result.message : kSkippedRow;
        return;
    }
    status = RowStatus::ready;
    message.reset();
}

ProductDraft TableRowData::toDraft() const
{
    ProductDraft d;
    d.name = name;
    d.category = category;
    d.brand = brand;
    d.pricesIqd = {{u"retail"_s, retailPrice.value_or(0)},
                   {u"wholesale"_s, wholesalePrice.value_or(0)},
                   {u"vip"_s, vipPrice.value_or(0)}};
    // A row marked as having variants but with none entered yet falls to the other branch and uses
    // its own cost, stock and currency.
    if (derivesFromVariants()) {
        const VariantEntrySummary summary = VariantEntrySummary::of(variants);
        d.cost = summary.averageCost;
        d.initialStock = int(summary.totalQuantity);
        d.lastPurchaseCurrency = u"IQD"_s;
    } else {
        d.cost = costPrice;
        // An empty stock cell counts as 1, while a typed 0 stays 0.
        d.initialStock = stock.value_or(1);
        d.lastPurchaseCurrency = currency;
    }
    // Must follow the branch above, since it copies whichever cost was chosen there.
    d.lastUnitCostInPurchaseCurrency = d.cost;
    d.location = location;
    d.unit = unit;
    if (expiryDate)
        d.expiryDate = expiryDate->toString(Qt::ISODate);
    d.lowStockThreshold = lowStockThreshold;
    // A code of blanks is no code: the service then makes one. Anything else goes as typed.
    if (barcode && !barcode->trimmed().isEmpty())
        d.barcode = barcode;
    d.hasVariants = hasVariants;
    d.conversionFactor = conversionFactor;
    // A factor of 1 changes nothing, so it does not count as a conversion; 12 does.
    d.hasUnitConversion = conversionFactor && *conversionFactor > 1;
    d.showInOnlineStore = true;
    return d;
}

} // namespace norvale
