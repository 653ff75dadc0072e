/*
 * Takes light or dark from a widget's window colour, mixes faint tints to suit it, and writes card
 * style sheets from colours handed in.
 */
#include "features/dashboard/presentation/home_ink.h"

#include <QPalette>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace norvale {

HomeInk HomeInk::of(const QWidget *widget)
{
    // No widget counts as light; lightness 127 is dark, 128 is not.
    return HomeInk{widget && widget->palette().color(QPalette::Window).lightness() < 128};
}

QColor HomeInk::tint(const QColor &tone) const
{
    const QColor base = card();
    // The share each channel moves from card to tone: in light, 1.0 towards 0.5 gives 0.95.
    const double share = dark ? 0.18 : 0.10;
    return QColor::fromRgbF(base.redF() + (tone.redF() - base.redF()) * share,
                            base.greenF() + (tone.greenF() - base.greenF()) * share,
                            base.blueF() + (tone.blueF() - base.blueF()) * share);
}

QString HomeInk::cardSheet(const QString &objectName, const QColor &background, const QColor &border, int radius)
{
    return u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }"_s.arg(
        objectName, cssColor(background), cssColor(border), QString::number(radius));
}

} // namespace norvale
