#pragma once

#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// One scanned product being prepared on the barcode entry screen, before it is saved.
struct ScannedProductDraft {
    static inline const QString kGlobal = QStringLiteral("global");
    static inline const QString kManual = QStringLiteral("manual");

    QString barcode;
    QString name;
    std::optional<QString> category;
    std::optional<QString> brand;
    QString source = kManual;
    QString currency = QStringLiteral("IQD");
    std::optional<double> cost;
    std::optional<double> retailPrice;
    std::optional<double> wholesalePrice;
    std::optional<double> vipPrice;
    std::optional<int> stock;
    std::optional<QString> location;
    std::optional<int> reorderLevel;

    // "منتج جديد - {barcode}"
    static ScannedProductDraft manual(const QString &barcode);

    // What the form's rule says of the name; none when it passes. A name taken from a public
    // database is held to it too, so it is corrected before it is stored.
    std::optional<QString> nameProblem() const;
    // Not saved until mended: a name the form refuses, no stock or a stock below 0 (0 is a
    // stock), a cost or a retail price absent or not above 0.
    bool isIncomplete() const;
    // The draft the entry service takes. A dollar cost goes as the purchase cost only; the service
    // converts it at the shop's rate.
    ProductDraft toProductDraft() const;

    friend bool operator==(const ScannedProductDraft &, const ScannedProductDraft &) = default;
};

namespace ScannedProducts {

inline const QString kIncomplete = QStringLiteral("⚠️ بعض المنتجات تحتاج: اسم، مخزون، تكلفة، سعر بيع");

// The save's closing text: the counts, "(مكرر)" only when every skipped draft was a duplicate,
// and each skipped draft as "• name: reason".
QString resultText(const QList<ProductEntryResult> &results, const QStringList &names);

} // namespace ScannedProducts

} // namespace norvale
