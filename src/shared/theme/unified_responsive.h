#pragma once

#include "shared/theme/screen_type.h"

#include <QMarginsF>

#include <optional>

class QWidget;

namespace norvale {

// Per-screen-type values of a size request. A missing tablet or desktop value falls back towards
// the smaller screen, as in UnifiedResponsive::responsive.
struct PerScreen {
    // NOLINTNEXTLINE(google-explicit-constructor): a single value reads as "the same everywhere"
    PerScreen(double mobileValue, std::optional<double> tabletValue = std::nullopt,
              std::optional<double> desktopValue = std::nullopt)
        : mobile(mobileValue), tablet(tabletValue), desktop(desktopValue)
    {
    }

    double mobile;
    std::optional<double> tablet;
    std::optional<double> desktop;
};

// Sizes that follow the window: every view sizes its spacing, text and icons through these
// operations. Each takes the widget being built (its window's logical width decides) or, for
// callers that already know it, the screen type.
class UnifiedResponsive {
public:
    static constexpr double kTabletMinWidth = 600;
    static constexpr double kDesktopMinWidth = 1024;
    static constexpr double kLargeDesktopMinWidth = 1440;
    // Neither spacing nor text ever goes below this, whatever the screen.
    static constexpr double kMinimumSize = 10;

    static ScreenType screenTypeForWidth(double logicalWidth);
    // The logical width of the context's whole window (not of the enclosing box). Without a
    // context, the primary screen's available width.
    static double windowWidth(const QWidget *context);
    static ScreenType getScreenType(const QWidget *context);

    static bool isMobile(const QWidget *context);
    static bool isTablet(const QWidget *context);
    // Desktop and large desktop.
    static bool isDesktop(const QWidget *context);

    template<typename T>
    static T responsive(ScreenType type, T mobile, std::optional<T> tablet = std::nullopt,
                        std::optional<T> desktop = std::nullopt,
                        std::optional<T> largeDesktop = std::nullopt)
    {
        switch (type) {
        case ScreenType::mobile:
            return mobile;
        case ScreenType::tablet:
            return tablet.value_or(mobile);
        case ScreenType::desktop:
            return desktop ? *desktop : tablet.value_or(mobile);
        case ScreenType::largeDesktop:
            return largeDesktop ? *largeDesktop : desktop ? *desktop : tablet.value_or(mobile);
        }
        return mobile;
    }

    template<typename T>
    static T responsive(const QWidget *context, T mobile, std::optional<T> tablet = std::nullopt,
                        std::optional<T> desktop = std::nullopt,
                        std::optional<T> largeDesktop = std::nullopt)
    {
        return responsive<T>(getScreenType(context), mobile, tablet, desktop, largeDesktop);
    }

    // Base times the screen type's factor (0.9, 0.96, 1.0, 1.06), at least 10.
    static double fontSize(ScreenType type, double base);
    static double fontSize(const QWidget *context, double base);
    // The value for the screen type (large desktop takes the desktop value), at least 10.
    static double fontSize(ScreenType type, const PerScreen &values);
    static double fontSize(const QWidget *context, const PerScreen &values);

    // Base times the factor (0.88, 0.96, 1.0, 1.06), at least 10.
    static double spacing(ScreenType type, double base);
    static double spacing(const QWidget *context, double base);
    static double spacing(ScreenType type, const PerScreen &values);
    static double spacing(const QWidget *context, const PerScreen &values);

    // Base times the factor (0.9, 0.96, 1.0, 1.06), no floor.
    static double iconSize(ScreenType type, double base);
    static double iconSize(const QWidget *context, double base);
    // The value for the screen type; callers give all three.
    static double iconSize(ScreenType type, const PerScreen &values);
    static double iconSize(const QWidget *context, const PerScreen &values);

    static QMarginsF padding(ScreenType type, const QMarginsF &mobile,
                             std::optional<QMarginsF> tablet = std::nullopt,
                             std::optional<QMarginsF> desktop = std::nullopt);
    static QMarginsF padding(const QWidget *context, const QMarginsF &mobile,
                             std::optional<QMarginsF> tablet = std::nullopt,
                             std::optional<QMarginsF> desktop = std::nullopt);

    // 0.75 r on mobile, r on tablet, 1.25 r on both desktop types.
    static double borderRadius(ScreenType type, double radius);
    static double borderRadius(const QWidget *context, double radius);
    // 0.5 e on mobile, e on tablet, 1.5 e on both desktop types.
    static double elevation(ScreenType type, double elevation);
    static double elevation(const QWidget *context, double elevation);
    // Unbounded (infinity) on mobile, 800 on tablet, 1200 on desktop, 1400 on large desktop.
    static double maxContentWidth(ScreenType type);
    static double maxContentWidth(const QWidget *context);
};

// Shortcuts over the operations above, for the common requests of a screen.
double responsiveFontSize(const QWidget *context, const PerScreen &values);
// UnifiedSpacing::md on every side.
QMarginsF responsivePadding(const QWidget *context);
double iconXL(const QWidget *context);
double spacingSM(const QWidget *context);

} // namespace norvale
