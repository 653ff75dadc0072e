#pragma once

#include "core/images_ui/image_fit.h"

#include <QImage>
#include <QSize>
#include <QWidget>

namespace norvale {

// Draws one picture in its box with the chosen fit, clipped to rounded corners when a radius is
// given. The fitted picture is drawn once per size and device pixel ratio into a layer of its
// own, so a repaint only copies that layer.
class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget *parent = nullptr);

    // `naturalSize` is what the canvas asks its layout for when its size isn't fixed.
    void setPicture(const QImage &picture, QSize naturalSize);
    const QImage &picture() const { return m_picture; }
    void setFit(ImageFit fit);
    ImageFit fit() const { return m_fit; }
    void setCornerRadius(qreal radius);

    QSize sizeHint() const override { return m_naturalSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void invalidate();
    const QImage &layer(QSize pixels, qreal ratio);

    QImage m_picture;
    QSize m_naturalSize;
    ImageFit m_fit = ImageFit::cover;
    qreal m_radius = 0;
    QImage m_layer;  // the fitted picture in device pixels
};

} // namespace norvale
