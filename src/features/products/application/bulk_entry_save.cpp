/*
 * Checks the rows of the bulk entry table, turns their variant entries into product variants and
 * words the result of the save. checkRows gives the messages for rows that can't be saved, and
 * variantOf combines an entry with its row and the created product. skippedLine and
 * refusedVariantLine make lines for the details that Report::text puts under its counts. These
 * functions store nothing themselves; the code that runs the save fills the Report.
 */
#include "features/products/application/bulk_entry_save.h"

#include "shared/utils/input_validation_service.h"

using namespace Qt::StringLiterals;

namespace norvale::BulkEntrySave {

// The first failed check ends a row, so a third row with a blank name and no cost gives one
// message, numbered 3.
QStringList checkRows(const QList<TableRowData> &rows)
{
    QStringList messages;
    for (int i = 0; i < rows.size(); ++i) {
        const TableRowData &row = rows[i];
        const QString n = QString::number(i + 1);
        if (row.name.trimmed().isEmpty()) {
            messages.append(u"الصف "_s + n + u": الاسم مطلوب"_s);
            continue;
        }
        // The form's rule for names: these reach the storefront too.
        if (const ValidationResult name = InputValidationService::validateProductName(row.name); !name.isValid) {
            messages.append(u"الصف "_s + n + u": "_s + name.errorMessage.value_or(QString()));
            continue;
        }
        // With variants switched on, the row's own cost and stock aren't looked at, and only the
        // presence of variants is checked, not their figures.
        if (row.hasVariants) {
            if (row.variants.isEmpty())
                messages.append(u"الصف "_s + n + u" ("_s + row.name + u"): يجب إضافة متغيرات"_s);
            continue;
        }
        // A product not in stock yet may start at 0. A negative figure passes here: the entry
        // service refuses it with its own message, which the result dialog lists.
        const bool costOk = row.costPrice && *row.costPrice != 0;
        const bool stockOk = row.stock.has_value();
        if (!costOk || !stockOk)
            messages.append(u"الصف "_s + n + u" ("_s + row.name + u"): الكلفة والمخزون مطلوبين"_s);
    }
    return messages;
}

// The created product must carry its id: it links the variant to the product and also starts the
// SKU when the row has no barcode.
ProductVariant variantOf(const VariantEntryData &entry, const Product &created, const TableRowData &row,
                         const QString &shopId)
{
    ProductVariant v;
    const QString productId = created.id.value_or(QString());
    v.productId = productId;
    v.shopId = shopId;
    const QString size = entry.size.value_or(QString());
    const QString color = entry.color.value_or(QString());
    // Barcode 123 with size M and colour Red gives the SKU "123-M - Red". Trimming only decides
    // whether the barcode is blank; it goes in as typed.
    const QString base = row.barcode && !row.barcode->trimmed().isEmpty() ? *row.barcode : productId;
    v.sku = base + u"-"_s + size + u" - "_s + color;
    v.attributes = {{u"المقاس"_s, size}, {u"اللون"_s, color}};
    // Retail 10000, wholesale 8000 and VIP 0 are stored as 10000, 8000 and 10000.
    const double retail = entry.retailPrice;
    // A tier typed as 0 would sell at nothing and give the margin no finite value.
    const double wholesale = entry.wholesalePrice && *entry.wholesalePrice > 0 ? *entry.wholesalePrice : retail;
    const double vip = entry.vipPrice && *entry.vipPrice > 0 ? *entry.vipPrice : retail;
    v.pricesIqd = {{u"retail"_s, retail}, {u"wholesale"_s, wholesale}, {u"vip"_s, vip}, {u"cost"_s, entry.costPrice}};
    v.costPriceInPrimaryCurrency = entry.costPrice;
    // Only the exact text USD counts as dollars; anything else is recorded as IQD, with the
    // entry's cost price as the last unit cost. A dollar purchase keeps both figures, the cost
    // price and the unit cost in dollars.
    const bool dollars = entry.purchaseCurrency == u"USD"_s;
    v.lastPurchaseCurrency = dollars ? u"USD"_s : u"IQD"_s;
    v.lastUnitCostInPurchaseCurrency = dollars ? entry.unitCostInPurchaseCurrency : entry.costPrice;
    v.stock = int(entry.quantity);
    v.imageUrls = {};
    v.isActive = true;
    return v;
}

// An absent and an empty message both take the fixed text, so a line always gives a reason.
QString skippedLine(const QString &name, const ProductEntryResult &result)
{
    const QString reason = result.message && !result.message->isEmpty() ? *result.message : kSkippedNoMessage;
    return u"• "_s + name + u": "_s + reason;
}

// A missing size or colour leaves its place empty and keeps the dash, as in "Shirt (M - )".
QString refusedVariantLine(const QString &name, const VariantEntryData &entry)
{
    return u"• "_s + name + u" ("_s + entry.size.value_or(QString()) + u" - "_s + entry.color.value_or(QString())
           + u"): "_s + kVariantRefused;
}

QString Report::title() const
{
    // Skipped rows don't change the title: 3 created, 2 skipped and no variant refused still gives
    // kSavedTitle, although complete() is false.
    if (created == 0)
        return kNotSavedTitle;
    return refusedVariants > 0 ? kPartlySavedTitle : kSavedTitle;
}

QString Report::text() const
{
    QString text = u"تم إنشاء "_s + QString::number(created) + u" منتج"_s;
    if (variants >= 1)
        text += u" و "_s + QString::number(variants) + u" متغير"_s;
    text += u".\n"_s;
    if (skipped >= 1)
        text += u"تم تجاهل "_s + QString::number(skipped) + u" منتج (مكرر أو غير صالح)."_s;
    if (refusedVariants >= 1) {
        // Without a skipped sentence, the line break after the counts already puts this one on its
        // own line.
        if (skipped >= 1)
            text += u"\n"_s;
        text += u"ما انحفظ "_s + QString::number(refusedVariants) + u" متغير."_s;
    }
    if (!details.isEmpty())
        text += u"\n\nتفاصيل:\n"_s + details.join(u'\n');
    return text;
}

} // namespace norvale::BulkEntrySave
