/*
 * Works out a screen type from the width of a widget's window and derives text, spacing, icon and
 * layout sizes from it. The overloads that take a widget only resolve the type through
 * getScreenType and forward to the overload that takes a type, where the arithmetic is done. A
 * size comes either from a base times a factor in factorsFor, or from a value picked by
 * responsive. Nothing is cached: each call measures the window again, so a widget must ask again
 * after a resize to get new sizes.
 */
#include "shared/theme/unified_responsive.h"

#include "shared/theme/named_sizes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

QString screenTypeName(ScreenType type)
{
    switch (type) {
    case ScreenType::mobile:
        return u"mobile"_s;
    case ScreenType::tablet:
        return u"tablet"_s;
    case ScreenType::desktop:
        return u"desktop"_s;
    case ScreenType::largeDesktop:
        return u"largeDesktop"_s;
    }
    // Reached only by a value that none of the cases name. Without a default label, the compiler
    // can warn when a new enumerator is not handled.
    return u"desktop"_s;
}

namespace {

struct Factors {
    double font;
    double spacing;
    double icon;
};

// Desktop is the reference, so a base is written as it should look there. On mobile a base of 20
// gives text of 18 but spacing of 17.6, as gaps shrink a little more than text.
Factors factorsFor(ScreenType type)
{
    switch (type) {
    case ScreenType::mobile:
        return {0.9, 0.88, 0.9};
    case ScreenType::tablet:
        return {0.96, 0.96, 0.96};
    case ScreenType::desktop:
        return {1.0, 1.0, 1.0};
    case ScreenType::largeDesktop:
        return {1.06, 1.06, 1.06};
    }
    return {1.0, 1.0, 1.0};
}

// Passes no large desktop value, so that type falls back to the desktop value, then tablet, then
// mobile: PerScreen(12, 14) gives 14 on both desktop types.
double perScreen(ScreenType type, const PerScreen &values)
{
    return UnifiedResponsive::responsive<double>(type, values.mobile, values.tablet, values.desktop);
}

// Spacing of 8 on mobile comes to 7.04 and is raised to 10. A base of 0 gives 10 as well, so these
// sizes can't express "no gap".
double floored(double value)
{
    return std::max(value, UnifiedResponsive::kMinimumSize);
}

} // namespace

// Each bound belongs to the larger type: 599 is mobile, 600 tablet, 1024 desktop and 1440 large
// desktop. The tests rely on running from the smallest bound up.
ScreenType UnifiedResponsive::screenTypeForWidth(double logicalWidth)
{
    if (logicalWidth < kTabletMinWidth)
        return ScreenType::mobile;
    if (logicalWidth < kDesktopMinWidth)
        return ScreenType::tablet;
    if (logicalWidth < kLargeDesktopMinWidth)
        return ScreenType::desktop;
    return ScreenType::largeDesktop;
}

double UnifiedResponsive::windowWidth(const QWidget *context)
{
    if (context) {
        // Dialogs and pop-ups size by the application window they open over, not by themselves.
        const QWidget *window = context->window();
        // Climbs through nested dialogs until it meets a window of another type or one without a
        // parent. The type test keeps an ordinary window that merely has a parent sized by itself.
        while (window->parentWidget()
               && (window->windowType() == Qt::Dialog || window->windowType() == Qt::Popup
                   || window->windowType() == Qt::Sheet || window->windowType() == Qt::Tool))
            window = window->parentWidget()->window();
        return window->width();
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().width();
    // With no screen either, the result is exactly the desktop bound, which counts as desktop and
    // so leaves sizes unscaled.
    return kDesktopMinWidth;
}

ScreenType UnifiedResponsive::getScreenType(const QWidget *context)
{
    return screenTypeForWidth(windowWidth(context));
}

bool UnifiedResponsive::isMobile(const QWidget *context)
{
    return getScreenType(context) == ScreenType::mobile;
}

bool UnifiedResponsive::isTablet(const QWidget *context)
{
    return getScreenType(context) == ScreenType::tablet;
}

bool UnifiedResponsive::isDesktop(const QWidget *context)
{
    const ScreenType type = getScreenType(context);
    return type == ScreenType::desktop || type == ScreenType::largeDesktop;
}

// A plain number is scaled, while a PerScreen is used as given: on mobile 14 gives 12.6, but
// PerScreen(14) stays 14.
double UnifiedResponsive::fontSize(ScreenType type, double base)
{
    return floored(base * factorsFor(type).font);
}

double UnifiedResponsive::fontSize(const QWidget *context, double base)
{
    return fontSize(getScreenType(context), base);
}

double UnifiedResponsive::fontSize(ScreenType type, const PerScreen &values)
{
    return floored(perScreen(type, values));
}

double UnifiedResponsive::fontSize(const QWidget *context, const PerScreen &values)
{
    return fontSize(getScreenType(context), values);
}

double UnifiedResponsive::spacing(ScreenType type, double base)
{
    return floored(base * factorsFor(type).spacing);
}

double UnifiedResponsive::spacing(const QWidget *context, double base)
{
    return spacing(getScreenType(context), base);
}

double UnifiedResponsive::spacing(ScreenType type, const PerScreen &values)
{
    return floored(perScreen(type, values));
}

double UnifiedResponsive::spacing(const QWidget *context, const PerScreen &values)
{
    return spacing(getScreenType(context), values);
}

// Unlike text and spacing, icons may go below 10: a base of 8 gives 7.2 on mobile.
double UnifiedResponsive::iconSize(ScreenType type, double base)
{
    return base * factorsFor(type).icon;
}

double UnifiedResponsive::iconSize(const QWidget *context, double base)
{
    return iconSize(getScreenType(context), base);
}

double UnifiedResponsive::iconSize(ScreenType type, const PerScreen &values)
{
    return perScreen(type, values);
}

double UnifiedResponsive::iconSize(const QWidget *context, const PerScreen &values)
{
    return iconSize(getScreenType(context), values);
}

// The margins are used as given, with neither factor nor floor, so a margin of 0 stays 0.
QMarginsF UnifiedResponsive::padding(ScreenType type, const QMarginsF &mobile,
                                     std::optional<QMarginsF> tablet, std::optional<QMarginsF> desktop)
{
    return responsive<QMarginsF>(type, mobile, tablet, desktop);
}

QMarginsF UnifiedResponsive::padding(const QWidget *context, const QMarginsF &mobile,
                                     std::optional<QMarginsF> tablet, std::optional<QMarginsF> desktop)
{
    return padding(getScreenType(context), mobile, tablet, desktop);
}

// A radius of 8 gives 6, 8 and 10. Large desktop has no value of its own here and takes the
// desktop one.
double UnifiedResponsive::borderRadius(ScreenType type, double radius)
{
    return responsive<double>(type, 0.75 * radius, radius, 1.25 * radius);
}

double UnifiedResponsive::borderRadius(const QWidget *context, double radius)
{
    return borderRadius(getScreenType(context), radius);
}

double UnifiedResponsive::elevation(ScreenType type, double elevation)
{
    return responsive<double>(type, 0.5 * elevation, elevation, 1.5 * elevation);
}

double UnifiedResponsive::elevation(const QWidget *context, double elevation)
{
    // The parameter hides the method of the same name, so the call has to be qualified.
    return UnifiedResponsive::elevation(getScreenType(context), elevation);
}

double UnifiedResponsive::maxContentWidth(ScreenType type)
{
    // Infinity works in comparisons and std::min, but a caller must test for it before converting
    // to int, which has no value for it.
    return responsive<double>(type, std::numeric_limits<double>::infinity(), 800.0, 1200.0, 1400.0);
}

double UnifiedResponsive::maxContentWidth(const QWidget *context)
{
    return maxContentWidth(getScreenType(context));
}

double responsiveFontSize(const QWidget *context, const PerScreen &values)
{
    return UnifiedResponsive::fontSize(context, values);
}

QMarginsF responsivePadding(const QWidget *context)
{
    const double md = UnifiedSpacing::md(context);
    return {md, md, md, md};
}

double iconXL(const QWidget *context)
{
    return UnifiedIconSizes::xl(context);
}

double spacingSM(const QWidget *context)
{
    return UnifiedSpacing::sm(context);
}

} // namespace norvale
