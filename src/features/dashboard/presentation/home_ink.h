#pragma once

#include "shared/theme/color_scheme.h"

#include <QColor>
#include <QString>

class QWidget;

namespace norvale {

// The home page's colours by meaning, in the light or dark form the page's palette is in.
struct HomeInk {
    bool dark = false;

    static HomeInk of(const QWidget *widget);

    const ColorScheme &scheme() const { return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light); }
    QColor card() const { return scheme().surface; }
    QColor text() const { return scheme().onSurface; }
    QColor muted() const { return readableOn(scheme().secondaryText, card()); }
    QColor outline() const { return scheme().outline; }
    QColor red() const { return scheme().error; }
    QColor orange() const { return scheme().tertiary; }
    QColor green() const { return scheme().secondary; }
    QColor blue() const { return scheme().primary; }
    // A faint fill of `tone` over the card colour.
    QColor tint(const QColor &tone) const;
    // Text in `tone` that reads on its tint.
    QColor onTint(const QColor &tone) const { return readableOn(tone, tint(tone)); }

    // A rounded card in `background` with a border in `border`, for a QFrame of the object name.
    static QString cardSheet(const QString &objectName, const QColor &background, const QColor &border, int radius = 12);
    static QString css(const QColor &colour) { return cssColor(colour); }
};

} // namespace norvale
