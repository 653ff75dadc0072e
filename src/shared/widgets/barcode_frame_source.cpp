/*
 * Reads the barcodes in still pictures and passes their texts on by signal. A picture given to
 * `feed` goes to the preview label and then to `processFrame`, which calls `decodeBarcodes` and
 * emits `detected` when at least one valid code came back. `feed` does nothing until `start` has
 * been called.
 */
#include "shared/widgets/barcode_frame_source.h"

// Results as UTF-8 text, the form the library settles on.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace norvale {

QStringList decodeBarcodes(const QImage &frame)
{
    if (frame.isNull())
        return {};
    const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of `grey`, which therefore has to outlive the read. Qt pads rows
    // to four bytes, so the stride is passed too: a row 101 pixels wide takes 104 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    QStringList codes;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            codes.append(QString::fromStdString(result.text()));
    }
    return codes;
}

QWidget *BarcodeFrameSource::createPreview(QWidget *)
{
    return nullptr;
}

void BarcodeFrameSource::processFrame(const QImage &frame)
{
    const QStringList codes = decodeBarcodes(frame);
    if (!codes.isEmpty())
        Q_EMIT detected(codes);
}

void ImageFrameSource::start()
{
    m_running = true;
    ++m_starts;
}

void ImageFrameSource::stop()
{
    m_running = false;
    ++m_stops;
}

void ImageFrameSource::feed(const QImage &frame)
{
    if (!m_running)
        return;
    if (m_preview)
        m_preview->setPixmap(QPixmap::fromImage(frame));
    processFrame(frame);
}

QWidget *ImageFrameSource::createPreview(QWidget *parent)
{
    auto *preview = new QLabel(parent);
    preview->setAlignment(Qt::AlignCenter);
    preview->setStyleSheet(QStringLiteral("background:black;"));
    m_preview = preview;
    return preview;
}

} // namespace norvale
