#pragma once

#include "features/products/domain/product_variant.h"

#include <QList>
#include <QSet>
#include <QString>

namespace norvale {

struct VariantBatchPlan {
    QList<ProductVariant> variantsToAdd;
    int skippedDuplicateCount = 0;
};

// When two variants of a product are one combination, and the barcodes new variants get.
class VariantIdentity {
public:
    // "name=value" of each attribute, sorted by name code unit by code unit, joined with "|";
    // "" without attributes. Names and values are taken exactly as stored.
    static QString variantComboKey(const ProductVariant &variant);
    // The first two digits of the shop id; "0" before a single one; "99" without any.
    static QString shopBarcodePrefix(QStringView shopId);
    // The variant with its barcode trimmed, or with a generated code when it has none. A taken
    // set, when given, receives the barcode and keeps generated codes off the ones it holds.
    static ProductVariant ensureBarcode(const ProductVariant &variant, const QString &shopId,
                                        QSet<QString> *taken = nullptr);
    // The incoming variants whose combination neither the product nor an earlier variant of the
    // batch already has (variants without attributes always pass), with their barcodes settled.
    static VariantBatchPlan planVariantBatch(const QList<ProductVariant> &existing,
                                             const QList<ProductVariant> &incoming, const QString &shopId);
    // Copies of the variants without a barcode, each with a new code unique among them all.
    static QList<ProductVariant> planBarcodeBackfill(const QString &shopId, const QList<ProductVariant> &variants);
};

} // namespace norvale
