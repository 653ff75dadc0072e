/*
 * Sets the reader's options before reading, and has it scale down only when the stored width
 * exceeds the limit.
 */
#include "core/images_ui/picture_decoding.h"

namespace norvale {

QImage decodePicture(QImageReader &reader, std::optional<int> maxWidth)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The huge height bound leaves the width to decide: 4000x3000 with a limit of 800 becomes
    // 800x600.
    if (maxWidth && *maxWidth > 0 && size.isValid() && size.width() > *maxWidth)
        reader.setScaledSize(size.scaled(*maxWidth, 1 << 20, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace norvale
