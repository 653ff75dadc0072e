#pragma once

#include "features/products/domain/product.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// One label as it is drawn: the name, the price text and, when the product's code could be
// encoded, the Code 128 modules of that code (true is a dark bar).
struct BarcodeLabel {
    QString name;
    QString priceText;
    // The code as printed under the bars, in Latin digits.
    QString code;
    QList<bool> modules;
    // The product has a code, but Code 128 cannot carry it: the label goes out without bars.
    bool codeUnencodable = false;

    bool hasBars() const { return !modules.isEmpty(); }
};

// The A4 label sheet: pages of ten 150 by 120 point labels, three to a row, under the heading
// "Product Barcodes", drawn as vectors by QPdfWriter.
class BarcodeLabelDocument {
public:
    static constexpr int kLabelsPerPage = 10;
    static constexpr int kLabelsPerRow = 3;
    static constexpr double kLabelWidth = 150;
    static constexpr double kLabelHeight = 120;
    static constexpr double kPageMargin = 56.69;
    static constexpr double kInnerPadding = 10;
    static constexpr double kHeadingGap = 20;
    static constexpr double kBarsWidth = 120;
    static constexpr double kBarsHeight = 60;
    static QString heading() { return QStringLiteral("Product Barcodes"); }
    static QString noBarcodeText() { return QStringLiteral("No Barcode"); }

    // The retail dinar price (0 when there is none) as a floating-point number is usually written,
    // whole values with one decimal, then " IQD": 25000 gives "25000.0 IQD".
    static QString priceText(const Product &product);
    // The code with Arabic-Indic and Persian digits written as Latin ones: scanners send Latin
    // digits, and Code 128 has no others.
    static QString latinCode(QStringView code);
    // The Code 128 modules of the code, or nothing when Code 128 cannot encode it.
    static std::optional<QList<bool>> code128Modules(const QString &code);
    static BarcodeLabel labelFor(const Product &product);

    // The document of these pages, each a list of at most ten labels.
    static QByteArray write(const QList<QList<BarcodeLabel>> &pages);
    // The top left corner of the i-th label of a page, from the content's top left corner.
    static QPointF labelOrigin(int index);
    // Where the first row of labels starts, below the heading and its gap.
    static double labelsTop();
};

} // namespace norvale
