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

    // A roll is one receipt of all its lines: the runs of twelve belong to the paper pages of the
    // PDF, and cutting the roll the same way printed the header, the totals and the code again
    // after every twelfth line.
    ReceiptCanvas page(sale, shop, client, employeeName, sale.items, 1, 1, pageWidth, extras);
    QImage roll = WidgetCaptureService::renderOffscreen(page, layoutWidth, ratio, kMaxRollHeight);
    roll.setDevicePixelRatio(1);
    if (roll.width() == dotsPerLine)
        return roll;
    QImage line(dotsPerLine, roll.height(), QImage::Format_RGB32);
    line.fill(Qt::white);
    QPainter(&line).drawImage(QPoint(0, 0), roll, QRect(0, 0, std::min(roll.width(), dotsPerLine), roll.height()));
    return line;
}

} // namespace norvale
