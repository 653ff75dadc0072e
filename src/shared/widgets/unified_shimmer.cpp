/*
 * Draws placeholder content through a moving translucent gradient. Showing the wrapper starts a
 * frame ticker, whose callback asks the child to repaint; the graphics effect on the child then
 * renders it to an image, reads the wrapper's value() and fades the image by a gradient placed
 * from it. Hiding the wrapper stops the ticker. PlaceholderBox supplies plain grey shapes to go
 * under it.
 */
#include "shared/widgets/unified_shimmer.h"

#include "shared/widgets/frame_ticker.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale {

namespace {

QEasingCurve easeInOut()
{
    // The standard ease-in-out cubic: control points (0.42, 0) and (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Multiplies the child's pixels by the gradient (colour and alpha alike).
class ShimmerEffect final : public QGraphicsEffect {
public:
    // The pointer is borrowed: the child, which owns this effect, sits inside the owner.
    explicit ShimmerEffect(const UnifiedShimmer *owner) : m_owner(owner) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Modulate: each colour channel times the mask's grey; transparent pixels stay transparent.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = line[x];
                // The grey 0xBD (189) of a PlaceholderBox becomes 189 * 224 / 255 = 166. Scaling
                // down keeps each channel at or below alpha, as premultiplied pixels require.
                line[x] = qRgba(qRed(px) * 224 / 255, qGreen(px) * 224 / 255, qBlue(px) * 224 / 255, qAlpha(px));
            }
        }
        const qreal dpr = source.devicePixelRatio();
        const double w = image.width() / dpr;
        const double h = image.height() / dpr;
        const double v = m_owner->value();
        QLinearGradient g(0, 0, w, 0);
        const QColor base(0xFFE0E0E0u);
        auto at = [&](double opacity) {
            QColor c = base;
            c.setAlphaF(static_cast<float>(opacity));
            return c;
        };
        // At v = 0.5 the stops fall at 0, 0.5 and 1, with the faint middle halfway. At v = 1.5
        // they are 0.5, 1 and 1, and the s2 call wins the right edge because it comes last, so the
        // order of the calls matters.
        const double s0 = std::clamp(v - 1, 0.0, 1.0);
        const double s1 = std::clamp(v, 0.0, 1.0);
        const double s2 = std::clamp(v + 1, 0.0, 1.0);
        // Stops that coincide at an edge replace each other, which leaves the plain 30 % there.
        g.setColorAt(s0, at(0.3));
        g.setColorAt(s1, at(0.1));
        g.setColorAt(s2, at(0.3));
        {
            QPainter ip(&image);
            ip.scale(dpr, dpr);
            // Scales the image's pixels by the gradient's alpha; the gradient's own grey has no
            // effect in this mode.
            ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            ip.fillRect(QRectF(0, 0, w, h), g);
        }
        painter->save();
        // The offset is in device coordinates, so the painter's transform must be off or it would
        // be applied a second time.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->restore();
    }

private:
    const UnifiedShimmer *m_owner;
};

} // namespace

UnifiedShimmer::UnifiedShimmer(QWidget *child, std::chrono::milliseconds period, QWidget *parent)
    : QWidget(parent), m_child(child), m_period(period)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
        child->setGraphicsEffect(new ShimmerEffect(this));
    }
    m_ticker = new FrameTicker(
        [this] {
            if (m_child)
                m_child->update();
        },
        this);
}

void UnifiedShimmer::setClock(Clock *clock)
{
    m_ticker->setClock(clock);
}

double UnifiedShimmer::value() const
{
    static const QEasingCurve curve = easeInOut();
    // At least 1, so a zero period can't divide by zero; t then stays 0.
    const auto period = std::max<std::int64_t>(1, m_period.count());
    // With the default 1500 ms, 2250 ms elapsed leaves 750, so t = 0.5, the curve gives 0.5 and
    // the value is 0.5. The jump from 2 back to -1 doesn't show, as the gradient is an even 30 %
    // at both ends.
    const double t = static_cast<double>(m_ticker->elapsedMs() % period) / static_cast<double>(period);
    return -1.0 + 3.0 * curve.valueForProgress(t);
}

bool UnifiedShimmer::isAnimating() const
{
    return m_ticker->isRunning();
}

void UnifiedShimmer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker->start();
}

void UnifiedShimmer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

PlaceholderBox::PlaceholderBox(int height, int radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlaceholderBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, QColor(0xFFBDBDBDu));
}

} // namespace norvale
