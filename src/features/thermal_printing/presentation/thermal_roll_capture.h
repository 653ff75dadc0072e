#pragma once

#include "features/clients/domain/client.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"
#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <QImage>
#include <QString>

#include <optional>

namespace norvale {

// The receipt's roll as the print head will draw it: one page view of all the sale's lines, laid
// out at the paper's printable width and rendered so one line of the image is exactly one line of
// dots. The page view shapes the Arabic and sets it right to left; the printer only ever sees
// pixels.
class ThermalRollCapture {
public:
    // The longest receipt the roll takes, in points of layout (well over a hundred lines); a page
    // frame's limit would cut a long sale's totals off the paper.
    static constexpr int kMaxRollHeight = 12000;

    // The printable width in points: 48 mm on 58 mm paper, 72 mm on 80 mm paper.
    static double printableWidth(ThermalPaperWidth paper);

    // One image exactly `dotsPerLine` wide, white where nothing prints.
    static QImage captureReceipt(const Sale &sale, const Shop &shop, const std::optional<Client> &client,
                                 const std::optional<QString> &employeeName, const ReceiptCanvasExtras &extras,
                                 ThermalPaperWidth paper, int dotsPerLine);
};

} // namespace norvale
