#pragma once

#include <QRectF>
#include <QSizeF>

namespace norvale {

// How a picture fills the box it is shown in.
enum class ImageFit {
    cover,    // fills the whole box, keeping its proportions; what overflows is cut off evenly on both sides
    contain,  // shows all of the picture, keeping its proportions; the rest of the box stays empty
    fill,     // stretched to the box, proportions lost
};

// Which part of the picture goes where in the box.
struct FittedPicture {
    QRectF source;  // in the picture's pixels
    QRectF target;  // in the box, whose top-left corner is 0,0
};

// Empty rectangles when the picture or the box is empty.
FittedPicture fitPicture(ImageFit fit, const QSizeF &picture, const QSizeF &box);

} // namespace norvale
