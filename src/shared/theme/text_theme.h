#pragma once

#include "shared/theme/color_scheme.h"
#include "shared/theme/screen_type.h"
#include "shared/theme/text_style.h"

class QWidget;

namespace norvale {

// The fifteen text roles every screen picks its text from.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    // The fixed theme's styles.
    static TextTheme fixed(const ColorScheme &colors);
    // The responsive theme's styles, every size times the text factor `a`.
    static TextTheme responsive(const ColorScheme &colors, double textFactor);
};

// The text theme that follows the screen: each role's size goes through
// UnifiedResponsive::fontSize, so it scales by screen type and never goes below 10.
class UnifiedTheme {
public:
    static TextTheme getTextTheme(ScreenType type, const ColorScheme &colors = ColorScheme::light());
    static TextTheme getTextTheme(const QWidget *context);
};

// Shortcut of a screen: UnifiedTheme::getTextTheme for the context.
TextTheme responsiveTextTheme(const QWidget *context);

} // namespace norvale
