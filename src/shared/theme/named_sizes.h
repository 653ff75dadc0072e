#pragma once

#include "shared/theme/unified_responsive.h"

#include <QMarginsF>

class QWidget;

namespace norvale {

// The named sizes screens ask for instead of numbers; each follows the context's window.

class UnifiedSpacing {
public:
    // xs and sm are equal: both bases fall under the floor of 10.
    static double xs(const QWidget *context) { return UnifiedResponsive::spacing(context, 4.0); }
    static double sm(const QWidget *context) { return UnifiedResponsive::spacing(context, 8.0); }
    static double md(const QWidget *context) { return UnifiedResponsive::spacing(context, 16.0); }
};

class UnifiedIconSizes {
public:
    static double xs(const QWidget *context) { return UnifiedResponsive::iconSize(context, 12.0); }
    static double sm(const QWidget *context) { return UnifiedResponsive::iconSize(context, 16.0); }
    static double xl(const QWidget *context) { return UnifiedResponsive::iconSize(context, 32.0); }
    static double xxl(const QWidget *context) { return UnifiedResponsive::iconSize(context, 48.0); }
    static double xxxl(const QWidget *context) { return UnifiedResponsive::iconSize(context, 64.0); }
};

class POSIconSize {
public:
    static double md(const QWidget *context) { return UnifiedResponsive::iconSize(context, 20.0); }
    static double lg(const QWidget *context) { return UnifiedResponsive::iconSize(context, 24.0); }
    static double xl(const QWidget *context) { return UnifiedResponsive::iconSize(context, 28.0); }
};

// One value on every screen type (so sm comes out as 10 after the floor).
class POSSpace {
public:
    static double sm(const QWidget *context) { return UnifiedResponsive::spacing(context, PerScreen{8.0}); }
    static double md(const QWidget *context) { return UnifiedResponsive::spacing(context, PerScreen{16.0}); }
    static double lg(const QWidget *context) { return UnifiedResponsive::spacing(context, PerScreen{24.0}); }
};

class POSTextSize {
public:
    static double caption(const QWidget *context) { return UnifiedResponsive::fontSize(context, PerScreen{11.0}); }
    static double body(const QWidget *context) { return UnifiedResponsive::fontSize(context, PerScreen{14.0}); }
    static double title(const QWidget *context) { return UnifiedResponsive::fontSize(context, PerScreen{16.0}); }
};

class POSCardMetrics {
public:
    static QMarginsF paddingMd(const QWidget *) { return {16, 16, 16, 16}; }
};

class MobileTouchTarget {
public:
    // 48 on mobile, 44 on tablet, 40 on both desktop types.
    static double buttonHeight(const QWidget *context)
    {
        return UnifiedResponsive::responsive<double>(context, 48.0, 44.0, 40.0);
    }
};

} // namespace norvale
