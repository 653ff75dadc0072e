#include "features/thermal_printing/application/escpos_raster_encoder.h"

#include <QPainter>

#include <algorithm>

namespace norvale {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;

void appendLittleEndian16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

} // namespace

int EscPosRasterEncoder::bandRows(int bytesPerRow)
{
    return std::max(1, kMaxBandBytes / std::max(1, bytesPerRow));
}

QImage EscPosRasterEncoder::toMonochrome(const QImage &image, int dotsPerLine)
{
    if (image.isNull() || dotsPerLine <= 0)
        return QImage();
    // Onto white paper first: a transparent pixel of the capture is paper, not ink.
    QImage source = image;
    source.setDevicePixelRatio(1);
    if (source.width() > dotsPerLine)
        source = source.scaledToWidth(dotsPerLine, Qt::SmoothTransformation);
    QImage paper(dotsPerLine, source.height(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage((dotsPerLine - source.width()) / 2, 0, source);
    }
    const QImage grey = paper.convertToFormat(QImage::Format_Grayscale8);

    QImage bits(dotsPerLine, grey.height(), QImage::Format_Mono);
    bits.setColor(0, qRgb(255, 255, 255));
    bits.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *out = bits.scanLine(y);
        std::fill(out, out + bits.bytesPerLine(), uchar(0));
        for (int x = 0; x < dotsPerLine; ++x)
            if (in[x] < kInkThreshold)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return bits;
}

QByteArray EscPosRasterEncoder::encode(const QImage &image, int dotsPerLine)
{
    const QImage bits = toMonochrome(image, dotsPerLine);
    const int bytesPerRow = (std::max(dotsPerLine, 1) + 7) / 8;
    const int rowsPerBand = bandRows(bytesPerRow);

    QByteArray bytes;
    bytes.reserve(16 + bits.height() * bytesPerRow + (bits.height() / rowsPerBand + 1) * 8);
    bytes.append(kEsc).append('@');
    for (int top = 0; top < bits.height(); top += rowsPerBand) {
        const int rows = std::min(rowsPerBand, bits.height() - top);
        bytes.append(kGs).append('v').append('0').append(char(0));
        appendLittleEndian16(bytes, bytesPerRow);
        appendLittleEndian16(bytes, rows);
        for (int y = top; y < top + rows; ++y)
            bytes.append(reinterpret_cast<const char *>(bits.constScanLine(y)), bytesPerRow);
    }
    bytes.append(kEsc).append('d').append(char(kFeedLines));
    // Function B: feed to the cutting position, then a partial cut.
    bytes.append(kGs).append('V').append(char(66)).append(char(0));
    return bytes;
}

} // namespace norvale
