#pragma once

#include "shared/theme/color_scheme.h"
#include "shared/theme/receipt_text_theme.h"
#include "shared/theme/screen_type.h"
#include "shared/theme/text_theme.h"

#include <QPalette>
#include <QString>

class QWidget;

namespace norvale {

// Component measures of a theme, in logical pixels.
struct ThemeMetrics {
    double buttonRadius = 16;
    double buttonPaddingH = 24;
    double buttonPaddingV = 16;
    double buttonMinWidth = 120;
    double buttonMinHeight = 48;
    double buttonTextSize = 16;
    int buttonTextWeight = 600;
    double inputRadius = 16;
    double inputPaddingH = 20;
    double inputPaddingV = 16;
    double inputTextSize = 16;
    double cardRadius = 20;
    double cardMarginH = 16;
    double cardMarginV = 8;
    double appBarHeight = 56;
    double appBarTitleSize = 22;
    double iconSize = 24;
    double dialogRadius = 24;
};

// One complete look of the application: colours, text roles, receipt styles, component measures,
// and the Qt form of all of it (a palette and one application style sheet).
struct ThemeData {
    ThemeMode mode = ThemeMode::light;
    bool responsive = false;
    // The screen type the kit's own sizes (field labels, empty states, ...) were computed for.
    ScreenType screenType = ScreenType::desktop;
    // The responsive theme's text factor a and layout factor b (1 in the fixed theme).
    double textFactor = 1.0;
    double layoutFactor = 1.0;
    ColorScheme colors;
    TextTheme text;
    ReceiptTextTheme receipt;
    ThemeMetrics metrics;

    QPalette palette() const;
    QString styleSheet() const;
};

// The application's themes. The root view installs the responsive theme and follows the window's
// width; the sign-in screens put the fixed light theme on their own content.
class POSTheme {
public:
    // The fixed light theme: built once on first use and shared.
    static const ThemeData &lightTheme();
    // Built afresh for the context's window on each call.
    static ThemeData responsiveLightTheme(const QWidget *context);
    static ThemeData responsiveTheme(ThemeMode mode, ScreenType type);
    static ThemeData fixedTheme(ThemeMode mode, ScreenType kitScreenType = ScreenType::desktop);

    // a: 0.95 on mobile, 0.98 on tablet, 1.0 otherwise.
    static double textFactor(ScreenType type);
    // b: 0.9 on mobile, 0.95 on tablet, 1.0 otherwise.
    static double layoutFactor(ScreenType type);

    // Installs the theme on the whole application (style, palette, style sheet).
    static void apply(const ThemeData &theme);
    // Puts the theme on one widget and its children only (the sign-in screens' fixed theme).
    static void applyTo(QWidget *widget, const ThemeData &theme);
};

QString buildStyleSheet(const ThemeData &theme);

} // namespace norvale
