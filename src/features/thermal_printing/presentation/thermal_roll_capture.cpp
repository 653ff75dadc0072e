#include "features/thermal_printing/presentation/thermal_roll_capture.h"

#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include <QPainter>

#include <cmath>

namespace norvale {

double ThermalRollCapture::printableWidth(ThermalPaperWidth paper)
{
    return paper == ThermalPaperWidth::Mm58 ? ReceiptCanvas::kRoll58PrintableWidth
                                            : ReceiptCanvas::kRoll80PrintableWidth;
}

QImage ThermalRollCapture::captureReceipt(const Sale &sale, const Shop &shop, const std::optional<Client> &client,
                                          const std::optional<QString> &employeeName,
                                          const ReceiptCanvasExtras &extras, ThermalPaperWidth paper,
                                          int dotsPerLine)
{
    const double pageWidth = printableWidth(paper);
    const int layoutWidth = int(std::floor(pageWidth));
    // Just under dots/width, so the capture's rounding up lands on the dots and never one past.
    const double ratio = (dotsPerLine - 1e-6) / layoutWidth;

    QList<QList<CartItem>> chunks;
    for (qsizetype first = 0; first < sale.items.size(); first += ReceiptCanvas::kMaxItemsPerPage)
        chunks.append(sale.items.mid(first, ReceiptCanvas::kMaxItemsPerPage));
    if (chunks.isEmpty())
        chunks.append(QList<CartItem>());

    QList<QImage> pages;
    int height = 0;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        ReceiptCanvas page(sale, shop, client, employeeName, chunks[i], int(i + 1), int(chunks.size()), pageWidth,
                           extras);
        QImage image = WidgetCaptureService::renderOffscreen(page, layoutWidth, ratio);
        image.setDevicePixelRatio(1);
        height += image.height();
        pages.append(std::move(image));
    }

    // One page as wide as the line is the roll already: no second copy of its pixels.
    if (pages.size() == 1 && pages.first().width() == dotsPerLine)
        return pages.first();
    QImage roll(dotsPerLine, height, QImage::Format_RGB32);
    roll.fill(Qt::white);
    QPainter painter(&roll);
    int top = 0;
    for (const QImage &page : pages) {
        painter.drawImage(QPoint(0, top), page, QRect(0, 0, std::min(page.width(), dotsPerLine), page.height()));
        top += page.height();
    }
    return roll;
}

} // namespace norvale
