/*
 * Turns a scanned product into the draft the entry service takes, and words the outcome of a save.
 * A draft starts from a barcode, is filled in by its holder, and `isIncomplete` tells whether it
 * still lacks something before `toProductDraft` maps it. That mapping does not check completeness
 * itself: it replaces missing figures with defaults, so the check has to come first.
 */
#include "features/products/application/scanned_product_draft.h"

#include "features/products/application/bulk_entry_save.h"
#include "shared/utils/input_validation_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

ScannedProductDraft ScannedProductDraft::manual(const QString &barcode)
{
    ScannedProductDraft draft;
    draft.barcode = barcode;
    draft.name = u"منتج جديد - "_s + barcode;
    draft.source = kManual;
    return draft;
}

std::optional<QString> ScannedProductDraft::nameProblem() const
{
    const ValidationResult check = InputValidationService::validateProductName(name);
    if (check.isValid)
        return std::nullopt;
    // A refusal without a message still returns a present, empty string, because `isIncomplete`
    // looks only at whether a value is there.
    return check.errorMessage.value_or(QString());
}

bool ScannedProductDraft::isIncomplete() const
{
    // The absent stock is tested before it is dereferenced. Writing `!(x > 0)` also refuses NaN,
    // which `x <= 0` would let through.
    return name.isEmpty() || nameProblem().has_value() || !stock || *stock < 0 || !(cost.value_or(0) > 0)
           || !(retailPrice.value_or(0) > 0);
}

ProductDraft ScannedProductDraft::toProductDraft() const
{
    const double retail = retailPrice.value_or(0);
    ProductDraft draft;
    draft.name = name;
    draft.category = category;
    draft.brand = brand;
    draft.barcode = barcode;
    draft.location = location;
    // Only an absent tier falls back to retail: with retail 1000, a missing wholesale price
    // becomes 1000, while a typed 0 stays 0.
    draft.pricesIqd = {{u"retail"_s, retail},
                       {u"wholesale"_s, wholesalePrice.value_or(retail)},
                       {u"vip"_s, vipPrice.value_or(retail)}};
    draft.pricesUsd = {{u"retail"_s, 0}, {u"wholesale"_s, 0}, {u"vip"_s, 0}};
    draft.cost = currency == u"IQD" ? cost : std::nullopt;
    draft.lastPurchaseCurrency = currency;
    draft.lastUnitCostInPurchaseCurrency = cost;
    draft.initialStock = stock.value_or(0);
    draft.lowStockThreshold = reorderLevel;
    draft.showInOnlineStore = true;
    return draft;
}

namespace ScannedProducts {

QString resultText(const QList<ProductEntryResult> &results, const QStringList &names)
{
    int created = 0;
    int duplicates = 0;
    QStringList details;
    // Results and names are matched by position, so both lists must keep the same order;
    // `value(i)` gives an empty name when the names run short.
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ProductEntryResult &result = results[i];
        if (result.action == ProductEntryAction::created) {
            ++created;
            continue;
        }
        if (result.message == ProductEntryResult::kDuplicateName.message
            || result.message == ProductEntryResult::kDuplicateBarcode.message)
            ++duplicates;
        details.append(BulkEntrySave::skippedLine(names.value(i), result));
    }
    const int skipped = int(details.size());
    QString text = u"✅ انتسجّل %1 منتج. تم تجاهل %2 منتج"_s.arg(created).arg(skipped);
    // With 3 skipped of which 2 are duplicates, the text ends in a plain full stop.
    text += duplicates == skipped ? u" (مكرر)."_s : u"."_s;
    if (!details.isEmpty())
        text += u"\n\n"_s + details.join(u'\n');
    return text;
}

} // namespace ScannedProducts

} // namespace norvale
