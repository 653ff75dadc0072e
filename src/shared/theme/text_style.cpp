/*
 * Turns a text style's numbers into a Qt font, bounding size and weight on the way.
 */
#include "shared/theme/text_style.h"

#include <algorithm>
#include <cmath>

namespace norvale {

QFont::Weight qtWeight(int cssWeight)
{
    return static_cast<QFont::Weight>(std::clamp(cssWeight, 100, 900));
}

QFont TextStyle::font(const QFont &base) const
{
    QFont f = base;
    // Qt rejects pixel sizes of zero or less, so the rounded size stops at 1; 15.2 becomes 15.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    f.setWeight(qtWeight(weight));
    return f;
}

TextStyle TextStyle::scaled(double factor) const
{
    TextStyle s = *this;
    s.fontSize = fontSize * factor;
    return s;
}

} // namespace norvale
