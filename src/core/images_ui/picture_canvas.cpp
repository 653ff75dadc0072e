/*
 * Paints a picture through a cached layer. paintEvent() works out the size in device pixels, and
 * layer() redraws the fitted picture only when the cached size differs. setPicture() and setFit()
 * drop the cache through invalidate(), while the corner radius is applied during painting, so
 * changing it keeps the layer.
 */
#include "core/images_ui/picture_canvas.h"

#include "core/images_ui/rounded_box.h"

#include <QBrush>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace norvale {

PictureCanvas::PictureCanvas(QWidget *parent) : QWidget(parent) {}

void PictureCanvas::setPicture(const QImage &picture, QSize naturalSize)
{
    m_picture = picture;
    m_naturalSize = naturalSize;
    // The natural size is the size hint, so the layout has to ask for it again.
    updateGeometry();
    invalidate();
}

void PictureCanvas::setFit(ImageFit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    invalidate();
}

void PictureCanvas::setCornerRadius(qreal radius)
{
    m_radius = std::max<qreal>(0, radius);
    update();
}

void PictureCanvas::invalidate()
{
    m_layer = QImage();
    update();
}

const QImage &PictureCanvas::layer(QSize pixels, qreal ratio)
{
    // After invalidate() the layer is 0x0, which can't match: paintEvent() asks for at least 1x1.
    if (m_layer.size() == pixels)
        return m_layer;
    m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    // The fit is computed in logical pixels and the painter's scale leads back to device pixels:
    // 150 of them at ratio 1.5 are 100 logical ones.
    const FittedPicture fitted = fitPicture(m_fit, m_picture.size(), QSizeF(pixels) / ratio);
    if (!fitted.target.isEmpty()) {
        QPainter painter(&m_layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(ratio, ratio);
        painter.drawImage(fitted.target, m_picture, fitted.source);
    }
    return m_layer;
}

void PictureCanvas::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // Rounded up so that a fractional ratio leaves no edge uncovered: 101 at 1.5 is 151.5, so 152.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    const QImage &fitted = layer(pixels, ratio);
    QPainter painter(this);
    if (m_radius <= 0) {
        painter.drawImage(QRectF(rect()), fitted);
        return;
    }
    // Filling the rounded outline with the layer as a brush gives antialiased corners; a clip
    // path would cut them hard on the raster engine.
    QBrush brush(fitted);
    // A brush lays one image pixel per logical unit, so the layer is shrunk by the ratio to match
    // the widget.
    brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(roundedOutline(rect(), m_radius));
}

} // namespace norvale
