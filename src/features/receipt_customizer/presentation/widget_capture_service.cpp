#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include <QBuffer>
#include <QLayout>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A page format's full size in points: the pages carry their images edge to edge.
QSizeF fullPagePoints(const QPageLayout &format)
{
    return format.fullRect(QPageLayout::Point).size();
}

void appendBigEndian(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

quint32 crc32Of(const QByteArray &type, const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const QByteArray *part : {&type, &data})
        for (const char byte : *part)
            crc = table[(crc ^ quint8(byte)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A chunk: its length, its type, its data and the CRC of type and data.
void appendPngChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    const QByteArray name(type, 4);
    appendBigEndian(png, quint32(data.size()));
    png.append(name);
    png.append(data);
    appendBigEndian(png, crc32Of(name, data));
}

// Writes the pictures one page each as they come, so a receipt's pages are never all held
// decoded at once.
class PdfPageWriter {
public:
    PdfPageWriter(QPageLayout format, double pixelRatio, bool dynamicHeight)
        : m_format(std::move(format)), m_pixelRatio(pixelRatio), m_dynamicHeight(dynamicHeight), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer.emplace(&m_buffer);
        m_writer->setResolution(72);  // one device unit per point
        m_writer->setCreator(u"Norvale"_s);
    }

    void add(const WidgetCaptureService::Captured &picture)
    {
        QImage image = QImage::fromData(picture.png, "PNG");
        if (image.isNull())
            throw std::logic_error("a captured page picture could not be read back for the PDF");
        const QSizeF logical(picture.width / m_pixelRatio, picture.height / m_pixelRatio);
        const QSizeF page = startPage(logical);
        // Contained: scaled to fit the page with its proportions kept, centred.
        const double scale = std::min(page.width() / logical.width(), page.height() / logical.height());
        const QSizeF drawn = logical * scale;
        const QRectF target(QPointF((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn);
        // Embedded as JPEG at the writer's high quality: the lossless form costs four times as
        // long, most of a roll receipt's time, and the text and the QR code read the same.
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_painter.drawImage(target, image);
    }

    // The view itself drawn onto the page: its words stay words, so the document can be searched,
    // copied and read aloud. The page is sized and the view placed as a picture of it would be.
    void addView(QWidget &view)
    {
        const QSizeF logical = view.size();
        if (logical.isEmpty())
            throw std::logic_error("a page view has no size to draw");
        const QSizeF page = startPage(logical);
        const double scale = std::min(page.width() / logical.width(), page.height() / logical.height());
        const QSizeF drawn = logical * scale;
        m_painter.save();
        m_painter.translate((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2);
        m_painter.scale(scale, scale);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        view.render(&m_painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_painter.restore();
    }

private:
    // Starts the next page for content of `logical` size and answers the page's size in points.
    // Each page takes its own size before it starts: a roll page is as tall as what it holds.
    QSizeF startPage(const QSizeF &logical)
    {
        QSizeF points = fullPagePoints(m_format);
        if (m_dynamicHeight)
            points.setHeight(logical.height());
        const QPageLayout layout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait, QMarginsF(),
                                 QPageLayout::Point);
        m_writer->setPageLayout(layout);
        if (!m_painter.isActive()) {
            if (!m_painter.begin(&*m_writer))
                throw std::runtime_error("the PDF document could not be started");
        } else if (!m_writer->newPage()) {
            throw std::runtime_error("a PDF page could not be added");
        }
        return layout.fullRect(QPageLayout::Point).size();
    }

public:
    QByteArray finish()
    {
        if (!m_painter.isActive() || !m_painter.end())
            throw std::runtime_error("the PDF document could not be finished");
        m_writer.reset();
        m_buffer.close();
        return m_bytes;
    }

private:
    QPageLayout m_format;
    double m_pixelRatio;
    bool m_dynamicHeight;
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::optional<QPdfWriter> m_writer;
    QPainter m_painter;  // ends before the writer goes, also when a page fails
};

} // namespace

WidgetCaptureService::WidgetCaptureService() : WidgetCaptureService(PngEncoder(&WidgetCaptureService::encodePng)) {}

WidgetCaptureService::WidgetCaptureService(PngEncoder encoder) : m_encoder(std::move(encoder))
{
    if (!m_encoder)
        m_encoder = &WidgetCaptureService::encodePng;
}

QByteArray WidgetCaptureService::encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    // 8-bit RGB rows, each with the "none" filter, deflated at the fastest level: a receipt's
    // picture is mostly flat runs, which that level packs nearly as tightly as the slowest,
    // while trying every filter on every row (what the usual encoder does) costs several times
    // the whole page's drawing.
    // Converted row by row here rather than by the picture's own conversion, which hands large
    // pictures to the shared thread pool and so waits behind whatever else runs there.
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    QByteArray rows(qsizetype(rgb.height()) * (qsizetype(width) * 3 + 1), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(rows.data());
    for (int y = 0; y < rgb.height(); ++y) {
        *out++ = 0;
        const auto *pixel = reinterpret_cast<const quint32 *>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 argb = pixel[x];
            out[0] = uchar(argb >> 16);
            out[1] = uchar(argb >> 8);
            out[2] = uchar(argb);
            out += 3;
        }
    }
    // qCompress gives the stream behind a four-byte length of its own.
    const QByteArray deflated = qCompress(rows, 1).mid(4);
    if (deflated.isEmpty())
        return {};

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(rgb.width()));
    appendBigEndian(header, quint32(rgb.height()));
    header.append(char(8));  // bits per sample
    header.append(char(2));  // truecolour
    header.append(3, char(0));  // deflate, adaptive filtering, not interlaced
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", deflated);
    appendPngChunk(png, "IEND", QByteArray());
    return png;
}

void WidgetCaptureService::layOutOffscreen(QWidget &view, int width, int maxHeight)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setLayoutDirection(Qt::RightToLeft);
    view.setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    view.setFixedWidth(width);
    // Style sheets (paddings, fonts) take hold at polish: measured before it, wrapping texts
    // come out too short for what is finally drawn.
    view.ensurePolished();
    if (QLayout *layout = view.layout())
        layout->activate();
    const int wanted = view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height();
    const int height = std::clamp(wanted, 1, maxHeight);
    view.resize(width, height);
    view.show();  // lays the children out; never reaches the screen
    if (QLayout *layout = view.layout())
        layout->activate();
}

QImage WidgetCaptureService::capture(QWidget &view, double pixelRatio)
{
    const QSize size = view.size();
    QImage image(QSize(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio))),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

QImage WidgetCaptureService::renderOffscreen(QWidget &view, int width, double pixelRatio, int maxHeight)
{
    layOutOffscreen(view, width, maxHeight);
    return capture(view, pixelRatio);
}

WidgetCaptureService::Captured WidgetCaptureService::_captureRaw(QWidget &view, int width, double pixelRatio) const
{
    // Hidden again on every way out: a failed page leaves no off-screen window behind.
    const auto hide = qScopeGuard([&view] { view.hide(); });
    Captured captured;
    {
        const QImage picture = renderOffscreen(view, width, pixelRatio);
        captured.width = picture.width();
        captured.height = picture.height();
        captured.png = m_encoder(picture);
    }  // the picture is released here, before anything else can fail
    if (captured.png.isEmpty())
        throw std::logic_error("the page picture could not be encoded as PNG");
    return captured;
}

QByteArray WidgetCaptureService::writePdf(const QList<Captured> &pictures, const QPageLayout &pageFormat,
                                          double pixelRatio, bool dynamicHeight)
{
    PdfPageWriter writer(pageFormat, pixelRatio, dynamicHeight);
    for (const Captured &picture : pictures)
        writer.add(picture);
    return writer.finish();
}

QCoro::Task<QByteArray> WidgetCaptureService::captureToPdf(QPageLayout pageFormat,
                                                           std::vector<std::unique_ptr<QWidget>> pages,
                                                           double pixelRatio, bool dynamicHeight, PdfContent content)
{
    if (pages.empty())
        throw std::invalid_argument("captureToPdf: pages list cannot be empty");
    const int width = int(std::lround(fullPagePoints(pageFormat).width()));
    PdfPageWriter writer(pageFormat, pixelRatio, dynamicHeight);
    if (content == PdfContent::text) {
        for (std::unique_ptr<QWidget> &page : pages) {
            {
                const auto hide = qScopeGuard([&page] { page->hide(); });
                layOutOffscreen(*page, width);
                writer.addView(*page);
            }
            page.reset();
        }
        co_return writer.finish();
    }
    // One page at a time; a failure unwinds through `pages`, which deletes every view left.
    for (std::unique_ptr<QWidget> &page : pages) {
        const Captured picture = _captureRaw(*page, width, pixelRatio);
        page.reset();
        writer.add(picture);
    }
    co_return writer.finish();
}

} // namespace norvale
