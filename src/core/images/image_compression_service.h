#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QSize>
#include <QString>

namespace norvale {

// Brings a picture down to a longest side of 1200 pixels and re-encodes it as JPEG at quality 85.
// Decoding, resizing and encoding run on a background worker (Qt's global thread pool), never on
// the caller's thread.
class ImageCompressionService {
public:
    static constexpr int kMaxSide = 1200;
    static constexpr int kJpegQuality = 85;

    // The compressed bytes; the file's own bytes when it can't be decoded or the worker fails.
    // Throws AppError only when the file can't be read at all.
    static QCoro::Task<QByteArray> compressImage(QString file);

    // Runs on the worker: decodes (format recognised from the content), resizes, encodes.
    // Throws FormatError "Failed to decode image" for bytes that are no picture Qt reads.
    static QByteArray _compressJpegIsolate(const QByteArray &bytes);

    // Wider than tall: 1200 x round(1200 / (w / h)); otherwise round((w / h) * 1200) x 1200;
    // unchanged when neither side exceeds 1200. Halves round away from zero.
    static QSize targetSize(QSize source);
};

} // namespace norvale
