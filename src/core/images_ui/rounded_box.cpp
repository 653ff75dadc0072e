/*
 * Builds rounded outlines and paints a filled box with them. With a border, pen and brush draw one
 * outline moved inward; without one, the brush alone fills the whole rectangle.
 */
#include "core/images_ui/rounded_box.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace norvale {

QPainterPath roundedOutline(const QRectF &box, qreal radius)
{
    QPainterPath path;
    // A 40x20 box with radius 15 gets 10, so opposite corners meet but don't overlap.
    const qreal r = std::min(radius, std::min(box.width(), box.height()) / 2);
    if (r > 0)
        path.addRoundedRect(box, r, r);
    else
        path.addRect(box);
    return path;
}

RoundedBox::RoundedBox(QColor fill, std::optional<QColor> border, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_border(border)
{
}

void RoundedBox::setCornerRadius(qreal radius)
{
    m_radius = std::max<qreal>(0, radius);
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
    if (m_border) {
        // The pen is centred on the outline: half a pixel in keeps the whole line inside the box.
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(*m_border, 1));
        painter.setBrush(m_fill);
        // The radius shrinks with the inset so that the line's outer edge keeps the requested
        // corner: 8 becomes 7.5 at the line's centre, and half the pen width brings it back to 8.
        painter.drawPath(roundedOutline(inner, std::max<qreal>(0, m_radius - 0.5)));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawPath(roundedOutline(rect(), m_radius));
    }
}

} // namespace norvale
