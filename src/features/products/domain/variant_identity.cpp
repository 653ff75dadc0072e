/*
 * Tells which variants of a product are the same combination and settles the barcode each new one
 * gets. Both planners first collect the barcodes in use, then pass that one set through
 * ensureBarcode for variant after variant, so each code handed out is known to the next call. The
 * lists passed in stay unchanged; the results are copies.
 */
#include "features/products/domain/variant_identity.h"

#include "shared/utils/barcode_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString trimmedBarcode(const ProductVariant &variant)
{
    return variant.barcode ? variant.barcode->trimmed() : QString();
}

QSet<QString> takenBarcodes(const QList<ProductVariant> &variants)
{
    QSet<QString> taken;
    for (const ProductVariant &v : variants) {
        const QString code = trimmedBarcode(v);
        if (!code.isEmpty())
            taken.insert(code);
    }
    return taken;
}

} // namespace

QString VariantIdentity::variantComboKey(const ProductVariant &variant)
{
    if (variant.attributes.isEmpty())
        return {};
    // Sorting a copy makes the key independent of attribute order: size=M then color=Red, or the
    // reverse, both give "color=Red|size=M".
    VariantAttributes sorted = variant.attributes;
    // QString's operator< compares UTF-16 code units, with no locale involved.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList parts;
    for (const auto &[key, value] : sorted)
        parts.append(key + u'=' + value);
    return parts.join(u'|');
}

QString VariantIdentity::shopBarcodePrefix(QStringView shopId)
{
    QString digits;
    for (QChar c : shopId) {
        // Other digit characters, such as Arabic-Indic ones, are passed over; "a7b35" gives "73".
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        if (digits.size() == 2)
            break;
    }
    if (digits.isEmpty())
        return u"99"_s;
    if (digits.size() == 1)
        return u'0' + digits;
    return digits;
}

ProductVariant VariantIdentity::ensureBarcode(const ProductVariant &variant, const QString &shopId,
                                              QSet<QString> *taken)
{
    const QString code = trimmedBarcode(variant);
    if (!code.isEmpty()) {
        // A barcode the variant already carries is kept even if the set holds it; the clash test
        // below is for generated codes.
        if (taken)
            taken->insert(code);
        if (*variant.barcode == code)
            return variant;
        ProductVariant trimmed = variant;
        trimmed.barcode = code;
        return trimmed;
    }
    const QString prefix = shopBarcodePrefix(shopId);
    QString generated = BarcodeUtils::generateEAN13(prefix);
    if (taken) {
        // Draws again until the code is new to the set. Without a set a single draw is final.
        while (taken->contains(generated))
            generated = BarcodeUtils::generateEAN13(prefix);
        taken->insert(generated);
    }
    ProductVariant coded = variant;
    coded.barcode = generated;
    return coded;
}

VariantBatchPlan VariantIdentity::planVariantBatch(const QList<ProductVariant> &existing,
                                                   const QList<ProductVariant> &incoming, const QString &shopId)
{
    QSet<QString> seen;
    for (const ProductVariant &v : existing) {
        const QString key = variantComboKey(v);
        if (!key.isEmpty())
            seen.insert(key);
    }
    QSet<QString> taken = takenBarcodes(existing);
    VariantBatchPlan plan;
    for (const ProductVariant &v : incoming) {
        const QString key = variantComboKey(v);
        // An empty key means no attributes and is not recorded, so such variants are never
        // duplicates of each other.
        if (!key.isEmpty()) {
            if (seen.contains(key)) {
                ++plan.skippedDuplicateCount;
                continue;
            }
            seen.insert(key);
        }
        // Skipped duplicates have left the loop by now, so they reserve no barcode.
        plan.variantsToAdd.append(ensureBarcode(v, shopId, &taken));
    }
    return plan;
}

QList<ProductVariant> VariantIdentity::planBarcodeBackfill(const QString &shopId,
                                                           const QList<ProductVariant> &variants)
{
    // Collected from the whole list before the first draw, so a new code cannot match one held by
    // a variant further on.
    QSet<QString> taken = takenBarcodes(variants);
    QList<ProductVariant> planned;
    for (const ProductVariant &v : variants) {
        if (trimmedBarcode(v).isEmpty())
            planned.append(ensureBarcode(v, shopId, &taken));
    }
    return planned;
}

} // namespace norvale
