#include "shared/theme/app_icon.h"

#include <cmath>

namespace norvale {

QImage AppIcon::image()
{
    static const QImage loaded(kResource);
    return loaded;
}

QIcon AppIcon::icon()
{
    return QIcon(QPixmap::fromImage(image()));
}

QImage AppIcon::greyscale(const QImage &image)
{
    // Straight (not premultiplied) colours, so the luma is taken of the colour itself and the
    // alpha goes through untouched.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            const int luma = int(std::lround(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)));
            line[x] = qRgba(luma, luma, luma, qAlpha(p));
        }
    }
    return grey;
}

} // namespace norvale
