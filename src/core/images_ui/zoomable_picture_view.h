#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace norvale {

// One picture fitted into the view and zoomable between a least and a greatest factor of that
// fit: by pinching (touch or a trackpad's zoom gesture), by the wheel with Ctrl held, or with "+"
// and "-". A zoomed picture is dragged to look around it.
class ZoomablePictureView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 5.0;

    explicit ZoomablePictureView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    double zoom() const { return m_zoom; }
    // Clamped to [kMinZoom, kMaxZoom].
    void setZoom(double zoom);
    void zoomBy(double factor) { setZoom(m_zoom * factor); }

Q_SIGNALS:
    void zoomChanged(double zoom);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    double m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_dragFrom;
};

} // namespace norvale
