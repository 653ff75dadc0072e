#pragma once

#include "shared/theme/color_scheme.h"

#include <QColor>
#include <QString>

namespace norvale {

// The selling screen's colours: the interface kit's colour scheme, in its light form or, while the
// screen's palette flag asks for it, its dark one. Every part of the screen takes its colours by
// meaning from here, so the screen looks like every other screen of the application and its
// texts read on their backgrounds.
struct PosPalette {
    bool dark = false;

    const ColorScheme &scheme() const { return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light); }
    QColor page() const { return scheme().pageBackground; }
    QColor card() const { return scheme().surface; }
    QColor text() const { return scheme().onSurface; }
    QColor muted() const { return readableOn(scheme().secondaryText, page()); }
    QColor outline() const { return scheme().outline; }
    // The picture well of a card without a picture, and idle chips.
    QColor well() const { return scheme().outlineVariant; }
    // Prices, links and the icons of actions: the kit's primary, readable as text on the cards and
    // the page. Filled buttons with white text take blue() instead.
    QColor accent() const { return ink(dark ? scheme().primary : scheme().primaryFilled); }
    // A colour of meaning as text on the cards and the page.
    QColor ink(const QColor &role) const { return readableOn(readableOn(role, card()), page()); }
    // Text in the colour of `role` on the tinted chip of that colour.
    QColor onTint(const QColor &role) const;

    // Filled marks with white text, the same in both forms.
    static QColor red() { return deepenedForWhiteText(ColorScheme::light().error); }
    static QColor orange() { return deepenedForWhiteText(ColorScheme::light().tertiary); }
    static QColor green() { return deepenedForWhiteText(ColorScheme::light().secondary); }
    static QColor blue() { return deepenedForWhiteText(ColorScheme::light().primaryFilled); }
    // Bundles and variants: the kit has no role for them; a deep purple that carries white text.
    static QColor purple() { return QColor(0x7B, 0x1F, 0xA2); }

    // A style sheet colour.
    static QString css(const QColor &colour) { return cssColor(colour); }
    // A style sheet with colours named by meaning filled in: {page}, {card}, {text}, {muted},
    // {outline}, {accent}, {red}, {green}, {orange} (text in those meanings on a card or the page),
    // {redTint}, {greenTint}, {orangeTint}, {blueTint} (a box's fill, faint enough for texts of
    // every meaning above; {onRedTint} and the like are text on a chip's stronger tint), {redLine}, {greenLine}, {orangeLine}, {blueLine} (its border),
    // {redFill}, {greenFill}, {orangeFill}, {blueFill}, {purpleFill} (buttons with white text),
    // {disabledFill}.
    QString styled(QString sheet) const;
};

} // namespace norvale
