/*
 * Builds the size and colour matrix of a product as unsaved variants, and reads the two figures
 * typed beside it. Prices and the sku base are worked out once from the product, then shared by
 * the pairs; either list being empty gives no variants.
 */
#include "features/products/application/size_color_variants.h"

#include "features/products/application/variant_form_rules.h"

using namespace Qt::StringLiterals;

namespace norvale {

QList<ProductVariant> buildSizeColorVariants(const Product &product, const QString &shopId, const QStringList &sizes,
                                             const QStringList &colours, int openingStock, double adjustment)
{
    const double retail = product.pricesIqd.value(u"retail"_s, 0);
    const double cost = product.costPriceInPrimaryCurrency.value_or(0);
    const double adjustedRetail = retail + adjustment;
    // The product's own price is tested before the adjustment is added. With retail 10000,
    // wholesale 8000 and adjustment 500, wholesale becomes 8500; without a wholesale price it
    // becomes 10500.
    const auto tier = [&](const QString &name) {
        const double own = product.pricesIqd.value(name, 0);
        return own > 0 ? own + adjustment : adjustedRetail;
    };
    QString base = product.barcode ? product.barcode->trimmed() : QString();
    if (base.isEmpty())
        base = product.id.value_or(QString());
    if (base.isEmpty())
        base = u"VAR"_s;

    QList<ProductVariant> variants;
    for (const QString &size : sizes) {
        for (const QString &colour : colours) {
            ProductVariant v;
            v.productId = product.id.value_or(QString());
            v.shopId = shopId;
            v.sku = base + u'-' + size + u'-' + colour;
            v.attributes = {{u"المقاس"_s, size}, {u"اللون"_s, colour}};
            v.pricesIqd = {{u"retail"_s, adjustedRetail}, {u"wholesale"_s, tier(u"wholesale"_s)}, {u"cost"_s, cost}};
            // The VIP tier only where the product has one of its own.
            if (product.pricesIqd.value(u"vip"_s, 0) > 0)
                v.pricesIqd.insert(u"vip"_s, tier(u"vip"_s));
            v.costPriceInPrimaryCurrency = cost;
            // The opening stock is per variant, not split: 2 sizes, 3 colours and a stock of 5
            // make 30 pieces.
            v.stock = openingStock;
            v.isActive = true;
            variants.append(v);
        }
    }
    return variants;
}

int readOpeningStock(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text such as "3.5" or a number too large for an int fails the conversion and counts as 0.
    return ok && value > 0 ? value : 0;
}

double readAdjustment(const QString &text)
{
    return VariantFormRules::readNumber(text).value_or(0);
}

} // namespace norvale
