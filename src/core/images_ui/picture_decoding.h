#pragma once

#include <QImage>
#include <QImageReader>

#include <optional>

namespace norvale {

// Decodes what the reader holds (format taken from the content, orientation applied), no wider
// than `maxWidth` when one is given: a picture shown small is never held at its full size. A
// picture narrower than that keeps its own size. Null when it can't be decoded.
QImage decodePicture(QImageReader &reader, std::optional<int> maxWidth);

} // namespace norvale
