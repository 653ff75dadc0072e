#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLayout>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A page format's full size in points: the pages carry their images edge to edge.
QSizeF fullPagePoints(const QPageLayout &format)
{
    return format.fullRect(QPageLayout::Point).size();
}

} // namespace

WidgetCaptureService::WidgetCaptureService(Clock &clock, std::chrono::milliseconds settle)
    : m_clock(clock), m_settle(settle)
{
}

void WidgetCaptureService::layOutOffscreen(QWidget &view, int width)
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
    const int height = std::clamp(wanted, 1, kFrameHeight);
    view.resize(width, height);
    view.show();  // lays the children out; never reaches the screen
    if (QLayout *layout = view.layout())
        layout->activate();
}

QImage WidgetCaptureService::capture(QWidget &view, double pixelRatio)
{
    const QSize size = view.size();
    QImage image(QSize(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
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

QImage WidgetCaptureService::renderOffscreen(QWidget &view, int width, double pixelRatio)
{
    layOutOffscreen(view, width);
    return capture(view, pixelRatio);
}

QByteArray WidgetCaptureService::writePdf(const QList<QImage> &images, const QPageLayout &pageFormat,
                                          double pixelRatio, bool dynamicHeight)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one device unit per point
    writer.setCreator(u"Norvale"_s);

    const auto layoutFor = [&](const QImage &image) {
        QSizeF points = fullPagePoints(pageFormat);
        if (dynamicHeight)
            points.setHeight(image.height() / pixelRatio);
        return QPageLayout(QPageSize(points, QPageSize::Point), pageFormat.orientation(), QMarginsF(),
                           QPageLayout::Point);
    };

    QPainter painter;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage &image = images.at(i);
        const QPageLayout layout = layoutFor(image);
        if (i == 0) {
            writer.setPageLayout(layout);
            if (!painter.begin(&writer))
                throw std::runtime_error("the PDF document could not be started");
        } else {
            writer.setPageLayout(layout);
            writer.newPage();
        }
        const QSizeF page = layout.fullRect(QPageLayout::Point).size();
        // The image's own logical size, scaled down (or up) to fit the page, centred.
        const QSizeF logical(image.width() / pixelRatio, image.height() / pixelRatio);
        const double scale = std::min(page.width() / logical.width(), page.height() / logical.height());
        const QSizeF drawn = logical * scale;
        const QRectF target(QPointF((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    painter.end();
    buffer.close();
    return bytes;
}

QCoro::Task<QByteArray> WidgetCaptureService::captureToPdf(QPageLayout pageFormat,
                                                           std::vector<std::unique_ptr<QWidget>> pages,
                                                           double pixelRatio, bool dynamicHeight)
{
    if (pages.empty())
        throw std::invalid_argument("captureToPdf: pages list cannot be empty");
    const int width = int(std::lround(fullPagePoints(pageFormat).width()));
    QList<QImage> images;
    images.reserve(qsizetype(pages.size()));
    for (std::unique_ptr<QWidget> &page : pages) {
        layOutOffscreen(*page, width);
        // Two frames' worth of events, then the settle wait, before the image that is kept.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (m_settle.count() > 0)
            co_await m_clock.sleep(m_settle);
        images.append(capture(*page, pixelRatio));
        page.reset();
    }
    co_return writePdf(images, pageFormat, pixelRatio, dynamicHeight);
}

} // namespace norvale
