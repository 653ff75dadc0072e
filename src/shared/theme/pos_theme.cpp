/*
 * Assembles a theme from colours, text styles and measures, and puts it on the application or on
 * one widget. A ThemeData is filled either with fixed measures or with measures scaled for a
 * screen type, and then yields a palette and a style sheet, which are set together. The colours
 * are chosen before the text styles, which are built from them. A finished theme is a plain value:
 * it does not follow a window that is resized later.
 */
#include "shared/theme/pos_theme.h"

#include "shared/theme/unified_responsive.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

// The font loader logs under "norvale.theme.fonts", a category of its own, so a filter rule for
// exactly "norvale.theme" leaves it unaffected.
Q_LOGGING_CATEGORY(lcTheme, "norvale.theme")

namespace norvale {

QPalette ThemeData::palette() const
{
    const ColorScheme &c = colors;
    QPalette p;
    // All three groups get the same colours first, so a window that loses focus does not change
    // its look.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.pageBackground);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, c.surface);
        p.setColor(group, QPalette::AlternateBase, c.pageBackground);
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::PlaceholderText, c.hint);
        // Tooltip text is white in both modes, so the light theme needs a dark base here: its own
        // surface is white too.
        p.setColor(group, QPalette::ToolTipBase, c.mode == ThemeMode::dark ? c.surface : QColor(0xFF323232u));
        p.setColor(group, QPalette::ToolTipText, QColor(Qt::white));
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::Light, c.surface);
        p.setColor(group, QPalette::Midlight, c.outlineVariant);
        p.setColor(group, QPalette::Mid, c.outline);
        p.setColor(group, QPalette::Dark, c.hint);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
        p.setColor(group, QPalette::BrightText, c.onPrimary);
    }
    // Has to follow the loop, which has just given the disabled group the normal text colour.
    p.setColor(QPalette::Disabled, QPalette::Text, c.hint);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.hint);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.hint);
    return p;
}

QString ThemeData::styleSheet() const
{
    return buildStyleSheet(*this);
}

double POSTheme::textFactor(ScreenType type)
{
    // In the order mobile, tablet, desktop: a 14 pixel text becomes 13.3 on mobile and stays 14 on
    // desktop.
    return UnifiedResponsive::responsive<double>(type, 0.95, 0.98, 1.0);
}

double POSTheme::layoutFactor(ScreenType type)
{
    return UnifiedResponsive::responsive<double>(type, 0.9, 0.95, 1.0);
}

ThemeData POSTheme::fixedTheme(ThemeMode mode, ScreenType kitScreenType)
{
    ThemeData t;
    t.mode = mode;
    t.responsive = false;
    // Only recorded: the fixed text styles and measures do not depend on it.
    t.screenType = kitScreenType;
    t.colors = ColorScheme::forMode(mode);
    t.text = TextTheme::fixed(t.colors);
    t.receipt = ReceiptTextTheme::fixed();
    // ThemeMetrics' defaults are the fixed theme's measures.
    return t;
}

const ThemeData &POSTheme::lightTheme()
{
    // Built once and shared by reference, unlike the responsive themes, which are built anew on
    // each call.
    static const ThemeData theme = fixedTheme(ThemeMode::light);
    return theme;
}

ThemeData POSTheme::responsiveTheme(ThemeMode mode, ScreenType type)
{
    // Text sizes scale with a, paddings, margins and most radii with b. On a tablet (0.98 and
    // 0.95) the button text is 13.72 and its horizontal padding 15.2.
    const double a = textFactor(type);
    const double b = layoutFactor(type);
    ThemeData t;
    t.mode = mode;
    t.responsive = true;
    t.screenType = type;
    t.textFactor = a;
    t.layoutFactor = b;
    t.colors = ColorScheme::forMode(mode);
    t.text = TextTheme::responsive(t.colors, a);
    t.receipt = ReceiptTextTheme::responsive(a);
    ThemeMetrics &m = t.metrics;
    m.buttonRadius = 8 * b;
    m.buttonPaddingH = 16 * b;
    m.buttonPaddingV = 12 * b;
    m.buttonMinWidth = 0;
    m.buttonMinHeight = 0;
    m.buttonTextSize = 14 * a;
    m.buttonTextWeight = 600;
    m.inputRadius = 8 * b;
    m.inputPaddingH = 12 * b;
    m.inputPaddingV = 8 * b;
    m.inputTextSize = 14 * a;
    m.cardRadius = 12 * b;
    m.cardMarginH = 8 * b;
    m.cardMarginV = 4 * b;
    // Given per screen type instead of scaled by b, as are the icons below: the bar drops to 56 on
    // mobile, where 72 * 0.9 would leave 64.8.
    m.appBarHeight = UnifiedResponsive::responsive<double>(type, 56.0, 64.0, 72.0);
    m.appBarTitleSize = 20 * a;
    m.iconSize = UnifiedResponsive::responsive<double>(type, 20.0, 24.0, 28.0);
    // The same on each screen type, unlike the other radii.
    m.dialogRadius = 16;
    return t;
}

ThemeData POSTheme::responsiveLightTheme(const QWidget *context)
{
    // The screen type is taken at the moment of the call, so a window that changes type needs a
    // new theme.
    return responsiveTheme(ThemeMode::light, UnifiedResponsive::getScreenType(context));
}

void POSTheme::apply(const ThemeData &theme)
{
    // Fusion draws every control from the palette and the style sheet alike on every platform,
    // so the look does not depend on the machine's native style.
    if (QApplication::style()->name().compare(u"fusion"_s, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    // Palette and style sheet must come from the same theme; replacing only one would mix the
    // colours of two.
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
    qCDebug(lcTheme) << "theme applied:" << (theme.mode == ThemeMode::dark ? "dark" : "light")
                     << (theme.responsive ? "responsive" : "fixed") << screenTypeName(theme.screenType);
}

void POSTheme::applyTo(QWidget *widget, const ThemeData &theme)
{
    // Both reach the widget's children as well. The style itself is not touched here, so the
    // Fusion look still depends on apply(). The widget must not be null.
    widget->setPalette(theme.palette());
    widget->setStyleSheet(theme.styleSheet());
}

} // namespace norvale
