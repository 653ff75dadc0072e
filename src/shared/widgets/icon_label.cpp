/*
 * Shows one icon font glyph, looked up by name, in a fixed square label. Name, colour and size can
 * each be changed alone later without touching the other two.
 */
#include "shared/widgets/icon_label.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"

#include <cmath>

namespace norvale {

IconLabel::IconLabel(const QString &name, double pixelSize, const QColor &color, QWidget *parent)
    : QLabel(parent), m_name(name), m_color(color)
{
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TranslucentBackground);
    setIconSize(pixelSize);
    setIconColor(color);
    setText(MaterialIcons::glyph(name));
}

void IconLabel::setIconName(const QString &name)
{
    m_name = name;
    setText(MaterialIcons::glyph(name));
}

void IconLabel::setIconColor(const QColor &color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void IconLabel::setIconSize(double pixelSize)
{
    setFont(AppFonts::iconFont(pixelSize));
    // Rounded up so the square is never smaller than the font size: 18.5 gives a 19 by 19 label.
    const int side = static_cast<int>(std::ceil(pixelSize));
    setFixedSize(side, side);
}

} // namespace norvale
