/*
 * Builds the seven receipt styles for the fixed and the responsive theme, and blends two such
 * sets. Neither factory takes a colour scheme: text and grey are constants, so the styles are the
 * same in light and dark mode. The styles carry no names, only positions, and lerp pairs them by
 * index, so a change of order has to be made in both factories and in whatever reads
 * style(position).
 */
#include "shared/theme/receipt_text_theme.h"

#include <cmath>

namespace norvale {

namespace {

const QColor kText(0xFF212121u);
const QColor kGrey(0xFF757575u);

TextStyle receiptStyle(double size, int weight, const QColor &color, bool tabular = false)
{
    TextStyle s;
    s.fontSize = size;
    s.weight = weight;
    s.color = color;
    s.tabularFigures = tabular;
    return s;
}

QColor blend(const QColor &a, const QColor &b, double t)
{
    auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace

ReceiptTextTheme ReceiptTextTheme::fixed()
{
    return ReceiptTextTheme({receiptStyle(20, 700, kText), receiptStyle(12, 400, kGrey), receiptStyle(12, 700, kText),
                             receiptStyle(10, 500, kText, true), receiptStyle(13, 600, kText),
                             receiptStyle(13, 800, kText), receiptStyle(10, 400, kGrey)});
}

// The base sizes are its own, not the fixed ones scaled: even at a = 1 the first style is 18
// instead of 20, while the sixth is 14 instead of 13.
ReceiptTextTheme ReceiptTextTheme::responsive(double a)
{
    return ReceiptTextTheme({receiptStyle(18 * a, 700, kText), receiptStyle(10 * a, 400, kGrey),
                             receiptStyle(11 * a, 700, kText), receiptStyle(9 * a, 500, kText, true),
                             receiptStyle(12 * a, 600, kText), receiptStyle(14 * a, 800, kText),
                             receiptStyle(9 * a, 400, kGrey)});
}

ReceiptTextTheme ReceiptTextTheme::lerp(const ReceiptTextTheme &other, double t) const
{
    std::array<TextStyle, kStyleCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const TextStyle &a = m_styles[i];
        const TextStyle &b = other.m_styles[i];
        TextStyle s;
        s.fontSize = a.fontSize + (b.fontSize - a.fontSize) * t;
        // Rounded because weights are whole numbers: 400 to 700 at t = 0.25 gives 475.
        s.weight = static_cast<int>(std::lround(a.weight + (b.weight - a.weight) * t));
        s.color = blend(a.color, b.color, t);
        s.letterSpacing = a.letterSpacing + (b.letterSpacing - a.letterSpacing) * t;
        // A flag has no middle value, so it switches at the halfway point; t = 0.5 already takes
        // the other theme's.
        s.tabularFigures = t < 0.5 ? a.tabularFigures : b.tabularFigures;
        out[i] = s;
    }
    return ReceiptTextTheme(out);
}

} // namespace norvale
