/*
 * Darkens a colour by way of HSL, so that hue and saturation carry over.
 */
#include "shared/utils/color_utils.h"

#include <algorithm>

namespace norvale {

QColor ColorUtils::darken(const QColor &color, double amount)
{
    const QColor hsl = color.toHsl();
    // The amount is subtracted, not a proportion: 0.5 less 0.2 gives 0.3.
    const float lightness = std::clamp(static_cast<float>(hsl.lightnessF() - amount), 0.0f, 1.0f);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF()).toRgb();
}

} // namespace norvale
