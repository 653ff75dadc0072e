/*
 * Supplies ready-made attributes with their usual options and expands a template into one variant
 * per option. The option's value goes into the sku and its label into the attribute, so skus stay
 * in Latin letters for the built-in templates while the label can be Arabic. The variants are just
 * returned, not stored, and a template without options gives an empty list.
 */
#include "features/products/application/variant_template.h"

using namespace Qt::StringLiterals;

namespace norvale {

QList<ProductVariant> VariantTemplate::generateVariants(const QString &productId, const QString &shopId,
                                                        double retailPrice, const Clock &clock) const
{
    // The clock is read once, so the whole batch carries the same time, cut to whole microseconds.
    const Timestamp now = Timestamp::fromMicros(clock.now().toMicros());
    QList<ProductVariant> variants;
    for (const VariantOption &option : options) {
        ProductVariant v;
        v.productId = productId;
        v.shopId = shopId;
        // Product "p1" with the option "Red" gives "p1_Red"; two options with the same value would
        // give the same sku.
        v.sku = productId + u'_' + option.value;
        v.attributes = {{name, option.label}};
        v.pricesIqd = {{u"retail"_s, retailPrice}};
        v.createdAt = now;
        v.updatedAt = now;
        variants.append(v);
    }
    return variants;
}

VariantTemplate VariantTemplate::colors()
{
    return {u"اللون"_s,
            {{u"Red"_s, u"أحمر"_s}, {u"Blue"_s, u"أزرق"_s}, {u"Green"_s, u"أخضر"_s}, {u"Black"_s, u"أسود"_s},
             {u"White"_s, u"أبيض"_s}, {u"Yellow"_s, u"أصفر"_s}}};
}

VariantTemplate VariantTemplate::clothingSizes()
{
    VariantTemplate sizes{u"المقاس"_s, {}};
    // The letters serve as both value and label, so one text fills both fields.
    for (const QString &size : {u"XS"_s, u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s, u"XXXL"_s})
        sizes.options.append({size, size});
    return sizes;
}

VariantTemplate VariantTemplate::medicineStrength()
{
    return {u"التركيز"_s,
            {{u"100mg"_s, u"100 ملغ"_s}, {u"250mg"_s, u"250 ملغ"_s}, {u"500mg"_s, u"500 ملغ"_s},
             {u"1000mg"_s, u"1000 ملغ"_s}}};
}

} // namespace norvale
