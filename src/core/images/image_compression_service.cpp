#include "core/images/image_compression_service.h"

#include "core/base/app_error.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcCompression, "norvale.images.compression")

namespace {

std::optional<QByteArray> readFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll();
}

// The worker's result; exceptions stay on the worker so none crosses the thread pool.
struct WorkerResult {
    std::optional<QByteArray> bytes;
    QString problem;
};

WorkerResult compressOnWorker(const QString &file)
{
    const auto source = readFile(file);
    if (!source)
        return {std::nullopt, u"cannot read "_s + file};
    try {
        return {ImageCompressionService::_compressJpegIsolate(*source), {}};
    } catch (const std::exception &e) {
        // An undecodable file is kept as it is: the caller accepted it as a picture.
        return {*source, QString::fromUtf8(e.what())};
    }
}

} // namespace

QSize ImageCompressionService::targetSize(QSize source)
{
    const int w = source.width();
    const int h = source.height();
    if (w <= kMaxSide && h <= kMaxSide)
        return source;
    const double ratio = static_cast<double>(w) / static_cast<double>(h);
    if (w > h)
        return {kMaxSide, static_cast<int>(std::lround(kMaxSide / ratio))};
    return {static_cast<int>(std::lround(ratio * kMaxSide)), kMaxSide};
}

QByteArray ImageCompressionService::_compressJpegIsolate(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setDecideFormatFromContent(true);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        throw FormatError(u"Failed to decode image"_s);

    const QSize size = targetSize(decoded.size());
    // Qt offers smooth (area-averaging / bilinear) scaling; it runs even when the size stays,
    // so every stored picture is re-encoded the same way.
    const QImage resized = decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resized.isNull())
        throw FormatError(u"Failed to resize image"_s);

    // JPEG has no transparency and the compressed copy is the only one kept: see-through pixels
    // are laid on white (as the picture shows on a page), never left to turn black.
    QImage opaque = resized;
    if (resized.hasAlphaChannel()) {
        opaque = QImage(resized.size(), QImage::Format_RGB32);
        opaque.setDevicePixelRatio(resized.devicePixelRatio());
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, resized);
    }

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(opaque))
        throw FormatError(u"Failed to encode image: "_s + writer.errorString());
    return output.data();
}

QCoro::Task<QByteArray> ImageCompressionService::compressImage(QString file)
{
    std::optional<WorkerResult> result;
    try {
        result = co_await QtConcurrent::run(&compressOnWorker, file);
    } catch (const std::exception &e) {
        qCWarning(lcCompression) << "compression worker failed:" << e.what();
    }
    if (result && result->bytes) {
        if (!result->problem.isEmpty())
            qCInfo(lcCompression) << "picture stored uncompressed:" << result->problem;
        co_return std::move(*result->bytes);
    }
    const auto again = readFile(file);
    if (!again)
        throw AppError(u"cannot read the picture file "_s + file);
    co_return *again;
}

} // namespace norvale
