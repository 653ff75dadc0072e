/*
 * Fills the fifteen text roles in three variants: fixed sizes, sizes times a given factor, and
 * sizes passed through UnifiedResponsive for a screen type. All three take their colours from the
 * scheme's onSurface and secondaryText, so a role differs between them only in size, weight,
 * letter spacing or which of the two colours it uses. The overloads that take a widget work out
 * screen type and scheme first and then use the third variant.
 */
#include "shared/theme/text_theme.h"

#include "shared/theme/unified_responsive.h"

#include <QWidget>

namespace norvale {

namespace {

TextStyle style(double size, int weight, const QColor &color, double letterSpacing)
{
    TextStyle s;
    s.fontSize = size;
    s.weight = weight;
    s.color = color;
    s.letterSpacing = letterSpacing;
    return s;
}

} // namespace

TextTheme TextTheme::fixed(const ColorScheme &c)
{
    const QColor text = c.onSurface;
    const QColor grey = c.secondaryText;
    TextTheme t;
    t.displayLarge = style(57, 800, text, -0.25);
    t.displayMedium = style(45, 700, text, 0);
    t.displaySmall = style(36, 600, text, 0);
    t.headlineLarge = style(32, 700, text, 0);
    t.headlineMedium = style(28, 600, text, 0);
    t.headlineSmall = style(24, 500, text, 0);
    t.titleLarge = style(22, 600, text, 0);
    t.titleMedium = style(18, 600, text, 0.15);
    t.titleSmall = style(16, 500, text, 0.1);
    t.bodyLarge = style(16, 400, text, 0.5);
    t.bodyMedium = style(14, 400, text, 0.25);
    t.bodySmall = style(12, 400, grey, 0.4);
    t.labelLarge = style(14, 600, text, 0.1);
    t.labelMedium = style(12, 500, text, 0.5);
    t.labelSmall = style(11, 400, grey, 0.5);
    return t;
}

// Not simply the fixed theme scaled. Even at a = 1, titleMedium is 16 instead of 18 and titleSmall
// 14 instead of 16, several small roles are heavier, and labelSmall uses the main text colour
// instead of grey. Only sizes take the factor: at 0.95 bodyMedium becomes 13.3, but its letter
// spacing stays 0.25.
TextTheme TextTheme::responsive(const ColorScheme &c, double a)
{
    const QColor text = c.onSurface;
    const QColor grey = c.secondaryText;
    TextTheme t;
    t.displayLarge = style(57 * a, 800, text, -0.25);
    t.displayMedium = style(45 * a, 700, text, 0);
    t.displaySmall = style(36 * a, 600, text, 0);
    t.headlineLarge = style(32 * a, 700, text, 0);
    t.headlineMedium = style(28 * a, 600, text, 0);
    t.headlineSmall = style(24 * a, 600, text, 0);
    t.titleLarge = style(22 * a, 600, text, 0);
    t.titleMedium = style(16 * a, 600, text, 0.15);
    t.titleSmall = style(14 * a, 600, text, 0.1);
    t.bodyLarge = style(16 * a, 400, text, 0.5);
    t.bodyMedium = style(14 * a, 400, text, 0.25);
    t.bodySmall = style(12 * a, 400, grey, 0.4);
    t.labelLarge = style(14 * a, 600, text, 0.1);
    t.labelMedium = style(12 * a, 600, text, 0.5);
    t.labelSmall = style(11 * a, 600, text, 0.5);
    return t;
}

// Matches the fixed theme's base values except in the display roles, which are one weight step
// lighter (800 becomes 700 for displayLarge) and have no letter spacing.
TextTheme UnifiedTheme::getTextTheme(ScreenType type, const ColorScheme &c)
{
    const QColor text = c.onSurface;
    const QColor grey = c.secondaryText;
    auto f = [type](double base) { return UnifiedResponsive::fontSize(type, base); };
    TextTheme t;
    t.displayLarge = style(f(57), 700, text, 0);
    t.displayMedium = style(f(45), 600, text, 0);
    t.displaySmall = style(f(36), 500, text, 0);
    t.headlineLarge = style(f(32), 700, text, 0);
    t.headlineMedium = style(f(28), 600, text, 0);
    t.headlineSmall = style(f(24), 500, text, 0);
    t.titleLarge = style(f(22), 600, text, 0);
    t.titleMedium = style(f(18), 600, text, 0.15);
    t.titleSmall = style(f(16), 500, text, 0.1);
    t.bodyLarge = style(f(16), 400, text, 0.5);
    t.bodyMedium = style(f(14), 400, text, 0.25);
    t.bodySmall = style(f(12), 400, grey, 0.4);
    t.labelLarge = style(f(14), 600, text, 0.1);
    t.labelMedium = style(f(12), 500, text, 0.5);
    t.labelSmall = style(f(11), 400, grey, 0.5);
    return t;
}

TextTheme UnifiedTheme::getTextTheme(const QWidget *context)
{
    // The mode is read from the widget's own palette, not from the theme controller, so a widget
    // with a light window colour gets light text roles even inside a dark application. Lightness
    // runs from 0 to 255, and a null context counts as light.
    const bool dark = context && context->palette().color(QPalette::Window).lightness() < 128;
    return getTextTheme(UnifiedResponsive::getScreenType(context),
                        dark ? ColorScheme::dark() : ColorScheme::light());
}

TextTheme responsiveTextTheme(const QWidget *context)
{
    return UnifiedTheme::getTextTheme(context);
}

} // namespace norvale
