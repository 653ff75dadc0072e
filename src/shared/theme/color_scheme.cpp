/*
 * Builds the light and dark colour sets once each and hands out references to them, and works out
 * colours that stay legible. The legibility functions share one measure: the sRGB curve is undone
 * per channel, the channels are weighed into a luminance, and two luminances give a contrast. The
 * functions that adjust a colour repeat that measure between small steps and stop when the ratio
 * is met or their step limit is reached.
 */
#include "shared/theme/color_scheme.h"

#include <QString>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

const ColorScheme &ColorScheme::light()
{
    // Built on the first call and kept for the whole run, so references to it stay valid. Each
    // role has to be set here and in dark(): one left out stays an invalid QColor.
    static const ColorScheme scheme = [] {
        ColorScheme s;
        s.mode = ThemeMode::light;
        s.primary = QColor(0xFF2196F3u);
        s.primaryContainer = QColor(0xFF64B5F6u);
        s.primaryFilled = QColor(0xFF1976D2u);
        s.secondary = QColor(0xFF4CAF50u);
        s.secondaryContainer = QColor(0xFFC8E6C9u);
        s.tertiary = QColor(0xFFFF9800u);
        s.tertiaryContainer = QColor(0xFFFFE0B2u);
        s.error = QColor(0xFFD32F2Fu);
        s.errorContainer = QColor(0xFFFFEBEEu);
        s.surface = QColor(0xFFFFFFFFu);
        s.pageBackground = QColor(0xFFF8F9FAu);
        s.onSurface = QColor(0xFF212121u);
        s.secondaryText = QColor(0xFF757575u);
        s.hint = QColor(0xFF9E9E9Eu);
        s.outline = QColor(0xFFE0E0E0u);
        s.outlineVariant = QColor(0xFFF5F5F5u);
        s.onPrimary = QColor(0xFFFFFFFFu);
        s.heading = QColor(0xFF2C3E50u);
        s.bodyText = QColor(0xFF4A4A4Au);
        s.danger = QColor(0xFFD32F2Fu);
        s.alert = QColor(0xFFF44336u);
        return s;
    }();
    return scheme;
}

// The dark theme keeps the accents and their meanings; surfaces become a calm slate so that long
// shifts at the till are easy on the eyes.
const ColorScheme &ColorScheme::dark()
{
    static const ColorScheme scheme = [] {
        ColorScheme s;
        s.mode = ThemeMode::dark;
        s.primary = QColor(0xFF42A5F5u);
        s.primaryContainer = QColor(0xFF1E3A5Fu);
        // The same fill as in the light scheme: white text reaches about 4.6:1 on it, but only
        // about 2.65:1 on this scheme's lighter primary.
        s.primaryFilled = QColor(0xFF1976D2u);
        s.secondary = QColor(0xFF66BB6Au);
        s.secondaryContainer = QColor(0xFF1F3B24u);
        s.tertiary = QColor(0xFFFFA726u);
        s.tertiaryContainer = QColor(0xFF4A3215u);
        s.error = QColor(0xFFEF5350u);
        s.errorContainer = QColor(0xFF3B1E22u);
        s.surface = QColor(0xFF1B2430u);
        s.pageBackground = QColor(0xFF111821u);
        s.onSurface = QColor(0xFFE8EAEDu);
        s.secondaryText = QColor(0xFFA3ACB9u);
        s.hint = QColor(0xFF74808Fu);
        s.outline = QColor(0xFF2E3A4Au);
        s.outlineVariant = QColor(0xFF243041u);
        s.onPrimary = QColor(0xFFFFFFFFu);
        s.heading = QColor(0xFFE8EAEDu);
        s.bodyText = QColor(0xFFC9CED6u);
        s.danger = QColor(0xFFE53935u);
        s.alert = QColor(0xFFEF5350u);
        return s;
    }();
    return scheme;
}

const ColorScheme &ColorScheme::forMode(ThemeMode mode)
{
    return mode == ThemeMode::dark ? dark() : light();
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    // Replaces the alpha the colour had; the two are not multiplied.
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

namespace {
double channel(double c)
{
    // Undoes the sRGB curve, linear near black and a power above it: 0.5 becomes about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

QColor deepenedForWhiteText(const QColor &color)
{
    QColor c = color;
    // 1.05 is white's luminance of 1 plus the 0.05 of the contrast formula, so the loop runs while
    // the luminance is above about 0.183. White itself needs about 20 of the 40 steps.
    for (int step = 0; step < 40 && 1.05 / (luminance(c) + 0.05) < 4.5; ++step)
        c = c.darker(104);
    return c;
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &ink, const QColor &background, double ratio)
{
    // Near a luminance of 0.18 black and white contrast equally with the background, so this picks
    // the direction with more room.
    const bool darkBackground = luminance(background) < 0.18;
    QColor c = ink;
    // Luminance ignores alpha, so the ratio holds only for opaque ink; a translucent one comes
    // back opaque.
    c.setAlpha(255);
    for (int step = 0; step < 60 && contrastRatio(c, background) < ratio; ++step) {
        const QColor next = darkBackground ? c.lighter(106) : c.darker(106);
        // A channel at its end no longer moves: take a step towards white or black instead.
        c = next == c ? (darkBackground ? QColor(Qt::white) : QColor(Qt::black)) : next;
    }
    return c;
}

QString cssColor(const QColor &color)
{
    // Alpha is written as 0 to 255, like the channels: opaque 0xFF2196F3 gives "rgba(33, 150, 243,
    // 255)".
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace norvale
