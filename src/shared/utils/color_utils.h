#pragma once

#include <QColor>

namespace norvale {

class ColorUtils {
public:
    // The colour with its HSL lightness lowered by `amount` (clamped to 0..1), alpha unchanged.
    static QColor darken(const QColor &color, double amount);
};

} // namespace norvale
