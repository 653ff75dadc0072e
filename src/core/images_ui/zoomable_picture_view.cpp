/*
 * Draws one picture fitted to the widget, scaled by a zoom factor and shifted by a pan offset.
 * Pinches, the wheel with Ctrl and the keys each become a factor for zoomBy(), which ends in
 * setZoom(), where the range is kept and the signal sent. Painting works out the rectangle afresh
 * from both values and the current size.
 */
#include "core/images_ui/zoomable_picture_view.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvale {

ZoomablePictureView::ZoomablePictureView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

void ZoomablePictureView::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_offset = {};
    update();
}

void ZoomablePictureView::setZoom(double zoom)
{
    // std::clamp would let NaN through, so a non-finite zoom is turned into 1.0 first.
    const double clamped = std::clamp(std::isfinite(zoom) ? zoom : 1.0, kMinZoom, kMaxZoom);
    if (clamped == m_zoom)
        return;
    m_zoom = clamped;
    // At or below the fit nothing lies outside the view, so the pan is dropped and the picture is
    // centred again.
    if (m_zoom <= 1.0)
        m_offset = {};
    update();
    Q_EMIT zoomChanged(m_zoom);
}

bool ZoomablePictureView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // scaleFactor() is the step since the previous pinch event, so the steps multiply up.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor());
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomBy(1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomablePictureView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400x200 picture in a 200x200 view fits as 200x100; at zoom 2 it is 400x200, placed at
    // (-100, 0) before the pan.
    const QSizeF fitted = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatio) * m_zoom;
    const QPointF topLeft = QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + m_offset;
    painter.drawImage(QRectF(topLeft, fitted), m_picture);
}

void ZoomablePictureView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // One usual notch of 120 units gives about 1.2, and a notch back gives the inverse.
    zoomBy(std::pow(1.0015, event->angleDelta().y()));
    event->accept();
}

void ZoomablePictureView::keyPressEvent(QKeyEvent *event)
{
    // Equal is the unshifted plus key on many keyboards; the factors 1.25 and 0.8 undo each other.
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
        zoomBy(1.25);
    else if (event->key() == Qt::Key_Minus)
        zoomBy(0.8);
    else
        QWidget::keyPressEvent(event);
}

void ZoomablePictureView::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
    QWidget::mousePressEvent(event);
}

void ZoomablePictureView::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_zoom > 1.0) {
        m_offset += event->position() - m_dragFrom;
        m_dragFrom = event->position();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace norvale
