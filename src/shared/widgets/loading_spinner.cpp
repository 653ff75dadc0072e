/*
 * Draws a turning arc over a faint full ring. A ticker requests the repaints, and both the
 * rotation and the arc length are computed from its elapsed time, so no position is stored between
 * frames. The ticker starts when the widget is shown and stops when it is hidden, which means a
 * hidden spinner causes no repaints.
 */
#include "shared/widgets/loading_spinner.h"

#include "shared/widgets/frame_ticker.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace norvale {

LoadingSpinner::LoadingSpinner(QWidget *parent)
    : QWidget(parent), m_color(0xFF2196F3u), m_ticker(new FrameTicker([this] { update(); }, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LoadingSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void LoadingSpinner::setStrokeWidth(double width)
{
    m_stroke = width;
    update();
}

void LoadingSpinner::setDiameter(int diameter)
{
    m_diameter = diameter;
    setFixedSize(diameter, diameter);
    updateGeometry();
}

void LoadingSpinner::setClock(Clock *clock)
{
    m_ticker->setClock(clock);
}

void LoadingSpinner::showOnButton(QAbstractButton &button, bool busy, const QIcon &idleIcon, const QColor &color)
{
    // Leaving the busy state enables the button whatever its state was before, so a caller with
    // other reasons to disable it must do so after this call.
    button.setEnabled(!busy);
    button.setIcon(busy ? QIcon() : idleIcon);
    // Looks for a ring from an earlier call among the direct children, so repeated calls reuse one
    // ring instead of stacking several.
    auto *ring = button.findChild<LoadingSpinner *>(QString(), Qt::FindDirectChildrenOnly);
    if (busy && !ring) {
        ring = new LoadingSpinner(&button);
        ring->setDiameter(kButtonDiameter);
    }
    if (!ring)
        return;
    if (busy) {
        ring->setColor(color);
        // Centred again on each busy call, as the button may have been resized since the last one.
        // The ring does not follow a resize while it is showing.
        QRect square(QPoint(), ring->size());
        square.moveCenter(button.rect().center());
        ring->move(square.topLeft());
    }
    ring->setVisible(busy);
}

double LoadingSpinner::angle() const
{
    // 0.36 degrees per millisecond is one turn a second: 250 ms gives 90 degrees.
    return std::fmod(static_cast<double>(m_ticker->elapsedMs()) * 0.36, 360.0);
}

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the stroke lies outside the ellipse's line, so the inset keeps it within the widget: a
    // stroke of 2.5 gives 2.25.
    const double inset = m_stroke / 2 + 1;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor track = m_color;
    track.setAlphaF(0.15f);
    p.setPen(QPen(track, m_stroke));
    p.drawEllipse(r);
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arc breathes between a quarter and three quarters of the circle as it turns.
    const double t = static_cast<double>(m_ticker->elapsedMs() % 1400) / 1400.0;
    // The span is 90 degrees at the start of the 1400 ms cycle, 270 at 700 ms and 90 again at its
    // end, so it repeats without a jump.
    const double span = 90 + 180 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    // drawArc() takes sixteenths of a degree, and the negative start angle makes the arc turn
    // clockwise.
    p.drawArc(r, static_cast<int>(-angle() * 16), static_cast<int>(span * 16));
}

void LoadingSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker->start();
}

void LoadingSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

} // namespace norvale
