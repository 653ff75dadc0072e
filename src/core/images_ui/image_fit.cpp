/*
 * Works out the source and target rectangles for drawing a picture in a box from the ratios of
 * their widths and heights. Cover crops the source, contain shrinks the target, and fill uses both
 * whole.
 */
#include "core/images_ui/image_fit.h"

#include <algorithm>

namespace norvale {

FittedPicture fitPicture(ImageFit fit, const QSizeF &picture, const QSizeF &box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const QRectF whole(QPointF(0, 0), picture);
    const QRectF boxRect(QPointF(0, 0), box);
    const qreal scaleX = box.width() / picture.width();
    const qreal scaleY = box.height() / picture.height();
    switch (fit) {
    case ImageFit::cover: {
        // The larger ratio makes both sides reach the box: a 200x100 picture in a 100x100 box has
        // ratios 0.5 and 1, so scale 1 shows its middle 100x100, from x 50.
        const qreal scale = std::max(scaleX, scaleY);
        const QSizeF shown(box.width() / scale, box.height() / scale);
        const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
                            shown);
        return {source, boxRect};
    }
    case ImageFit::contain: {
        // The smaller ratio lets both sides fit: the same 200x100 picture is drawn 100x50 at y 25.
        const qreal scale = std::min(scaleX, scaleY);
        const QSizeF drawn(picture.width() * scale, picture.height() * scale);
        const QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
        return {whole, target};
    }
    case ImageFit::fill:
        return {whole, boxRect};
    }
    return {whole, boxRect};
}

} // namespace norvale
