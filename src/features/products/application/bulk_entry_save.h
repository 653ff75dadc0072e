#pragma once

#include "features/products/application/product_entry_result.h"
#include "features/products/application/table_row_data.h"
#include "features/products/domain/product_variant.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvale {

// The rules of the bulk table's save that need no screen: its own check of the rows, the variant
// each pending row becomes, and the report the save ends with.
namespace BulkEntrySave {

inline const QString kNoShop = QStringLiteral("ما في محل محدد");
inline const QString kNoRows = QStringLiteral("أضف منتج واحد على الأقل");
inline const QString kErrorTitle = QStringLiteral("خطأ في البيانات");
inline const QString kErrorIntro = QStringLiteral("في أخطاء لازم تصلحها:");
inline const QString kSavedTitle = QStringLiteral("✅ تم الحفظ");
inline const QString kNotSavedTitle = QStringLiteral("⚠️ لم يتم الحفظ");
// Products saved, but some of their sizes and colours were not.
inline const QString kPartlySavedTitle = QStringLiteral("⚠️ تم الحفظ ناقص");
inline const QString kSkippedNoMessage = QStringLiteral("تم التجاهل");
inline const QString kVariantRefused = QStringLiteral("ما انحفظ هذا المتغير");

// One message per failing row, in table order ("الصف " + n from 1): a blank name, a name the
// form's rule refuses, variants switched on without any, or a simple row without a cost (not 0)
// or without a stock (0 is a stock).
QStringList checkRows(const QList<TableRowData> &rows);

// The variant a pending row of a created product becomes. A wholesale or VIP price that is absent
// or not above 0 takes the retail price.
ProductVariant variantOf(const VariantEntryData &entry, const Product &created, const TableRowData &row,
                         const QString &shopId);

// What the save did, as its closing dialog tells it.
struct Report {
    int created = 0;
    int skipped = 0;
    int variants = 0;
    // "• name: reason" per skipped row, then "• name (size - colour): reason" per refused variant.
    QStringList details;
    int refusedVariants = 0;

    // Every row created and every variant stored: the dialog may lead back to the product list.
    bool complete() const { return created > 0 && skipped == 0 && refusedVariants == 0; }
    QString title() const;
    QString text() const;
};

// The report line of one skipped row.
QString skippedLine(const QString &name, const ProductEntryResult &result);
// The report line of one refused variant: the product and its size and colour.
QString refusedVariantLine(const QString &name, const VariantEntryData &entry);

} // namespace BulkEntrySave

} // namespace norvale
