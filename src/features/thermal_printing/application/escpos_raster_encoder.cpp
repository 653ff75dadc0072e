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

namespace {

// The image as white paper under it, exactly `dotsPerLine` wide, in a format whose scan lines
// are read straight: the capture already is (opaque, as wide as the line) and is taken as it is.
QImage onPaper(const QImage &image, int dotsPerLine)
{
    QImage source = image;
    source.setDevicePixelRatio(1);
    if (source.width() > dotsPerLine)
        source = source.scaledToWidth(dotsPerLine, Qt::SmoothTransformation);
    const bool direct = source.format() == QImage::Format_ARGB32_Premultiplied ||
                        source.format() == QImage::Format_RGB32;
    if (direct && source.width() == dotsPerLine)
        return source;
    QImage paper(dotsPerLine, source.height(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage((dotsPerLine - source.width()) / 2, 0, source);
    painter.end();
    return paper;
}

// One row packed eight dots a byte, the leftmost dot in the high bit, a set bit where it prints.
// A premultiplied pixel over white paper is its colour plus the paper showing through.
void packRow(const QRgb *pixels, int width, uchar *out)
{
    for (int x0 = 0; x0 < width; x0 += 8) {
        uchar byte = 0;
        const int end = std::min(width, x0 + 8);
        for (int x = x0; x < end; ++x) {
            const QRgb p = pixels[x];
            // Most of a receipt is bare paper.
            if (p == 0xFFFFFFFFu)
                continue;
            const int paper = 255 - qAlpha(p);
            // Integer luma (0.30 R + 0.59 G + 0.11 B), as qGray weighs it.
            const int grey = ((qRed(p) + paper) * 11 + (qGreen(p) + paper) * 16 + (qBlue(p) + paper) * 5) >> 5;
            if (grey < EscPosRasterEncoder::kInkThreshold)
                byte |= uchar(0x80 >> (x - x0));
        }
        out[x0 >> 3] = byte;
    }
}

} // namespace

QByteArray EscPosRasterEncoder::encode(const QImage &image, int dotsPerLine, bool openCashDrawer)
{
    const int bytesPerRow = (std::max(dotsPerLine, 1) + 7) / 8;
    const int rowsPerBand = bandRows(bytesPerRow);
    const QImage paper = image.isNull() || dotsPerLine <= 0 ? QImage() : onPaper(image, dotsPerLine);
    const int height = paper.height();

    QByteArray bytes;
    bytes.reserve(16 + qsizetype(height) * bytesPerRow + (height / rowsPerBand + 1) * 8);
    bytes.append(kEsc).append('@');
    if (openCashDrawer) {
        // ESC p: a pulse on the drawer's pin 2, 50 ms on and 500 ms off; the drawer opens while
        // the receipt prints.
        bytes.append(kEsc).append('p').append(char(0)).append(char(kDrawerPulseOn)).append(char(kDrawerPulseOff));
    }
    for (int top = 0; top < height; top += rowsPerBand) {
        const int rows = std::min(rowsPerBand, height - top);
        bytes.append(kGs).append('v').append('0').append(char(0));
        appendLittleEndian16(bytes, bytesPerRow);
        appendLittleEndian16(bytes, rows);
        // The band's rows packed straight into the job.
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(rows) * bytesPerRow);
        auto *out = reinterpret_cast<uchar *>(bytes.data() + start);
        for (int y = top; y < top + rows; ++y, out += bytesPerRow)
            packRow(reinterpret_cast<const QRgb *>(paper.constScanLine(y)), dotsPerLine, out);
    }
    bytes.append(kEsc).append('d').append(char(kFeedLines));
    // Function B: feed to the cutting position, then a partial cut.
    bytes.append(kGs).append('V').append(char(66)).append(char(0));
    return bytes;
}

} // namespace norvale
