#include "features/barcode_printing/application/barcode_label_document.h"

#include "shared/utils/arabic_digit_input_formatter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLabels, "norvale.barcode_printing.labels")

namespace norvale {

namespace {

constexpr double kNamePadding = 4;
constexpr double kGap = 5;
constexpr double kNoBarcodeGap = 10;
constexpr double kCodeTextSize = 8;
// Line heights are set here rather than taken from the font: Cairo's own line spacing is nearly
// twice its size, and two lines of name would push the price out of the label.
constexpr double kLineFactor = 1.25;
constexpr double kHeadingSize = 20;
constexpr double kHeadingRuleGap = 6;

// Cairo draws Arabic and Latin; Noto Sans Arabic stands in where Cairo is not installed. The
// writer's default font has no Arabic glyphs at all.
QFont labelFont(int size, bool bold)
{
    QFont font;
    font.setFamilies({u"Cairo"_s, u"Noto Sans Arabic"_s});
    font.setPixelSize(size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

struct TextBlock {
    std::unique_ptr<QTextLayout> layout;
    double lineHeight = 0;
    int lines = 0;
    double height() const { return lines * lineHeight; }
};

// Lays the text out centred in the width, right to left when it starts so, keeping at most
// `maxLines` lines (0: no limit).
TextBlock layoutText(const QString &text, const QFont &font, double width, int maxLines)
{
    TextBlock block;
    block.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    block.layout->setTextOption(option);
    block.lineHeight = font.pixelSize() * kLineFactor;
    const QFontMetricsF metrics(font);
    // The glyphs' middle sits on the middle of the line box.
    const double baselineInLine = (block.lineHeight + metrics.ascent() - metrics.descent()) / 2;
    block.layout->beginLayout();
    for (;;) {
        if (maxLines > 0 && block.lines == maxLines)
            break;
        QTextLine line = block.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, block.lines * block.lineHeight + baselineInLine - line.ascent()));
        ++block.lines;
    }
    block.layout->endLayout();
    return block;
}

void drawBlock(QPainter &painter, const TextBlock &block, QPointF topLeft)
{
    block.layout->draw(&painter, topLeft);
}

// Labels reach the printer as pages drawn at 300 dpi (and label printers print at 203 or 300):
// a bar whose edges fall between printer dots comes out a dot too wide or too narrow, and a long
// code whose modules are under two dots does not scan. So a module is a whole number of 300 dpi
// dots, at least two, and the bars start on a dot.
constexpr double kDot = 72.0 / 300.0;
constexpr int kMinDotsPerModule = 2;
// Code 128 wants ten modules of blank on either side; the label's border is the nearest ink.
constexpr int kQuietModules = 10;

double moduleWidth(qsizetype modules, double maxWidth, double labelWidth)
{
    const double fitting = std::min(maxWidth / modules, labelWidth / (modules + 2 * kQuietModules));
    const double snapped = std::max<double>(kMinDotsPerModule, std::floor(fitting / kDot)) * kDot;
    // A code too long for two dots a module keeps the bars' width rather than leave the label.
    return snapped * modules > maxWidth ? maxWidth / modules : snapped;
}

void paintBars(QPainter &painter, const QRectF &area, const QList<bool> &modules, double pageOffset)
{
    const double module = moduleWidth(modules.size(), area.width(), BarcodeLabelDocument::kLabelWidth);
    const double width = module * modules.size();
    const double left = std::round((pageOffset + area.center().x() - width / 2) / kDot) * kDot - pageOffset;
    for (qsizetype i = 0; i < modules.size();) {
        if (!modules.at(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < modules.size() && modules.at(end))
            ++end;
        painter.fillRect(QRectF(left + i * module, area.top(), (end - i) * module, area.height()), Qt::black);
        i = end;
    }
}

// Draws one label in its box, in points from the corner inside the page margins.
void paintLabel(QPainter &painter, const QRectF &box, const BarcodeLabel &label)
{
    painter.save();
    // The border lies inside the box, so neighbouring labels share no ink and none is cut.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::black);

    const double textWidth = box.width() - 2 * kNamePadding;
    const TextBlock price = layoutText(label.priceText, labelFont(10, true), textWidth, 1);
    if (label.hasBars()) {
        const TextBlock name = layoutText(label.name, labelFont(9, true), textWidth, 2);
        double y = box.top() + kNamePadding;
        drawBlock(painter, name, QPointF(box.left() + kNamePadding, y));
        y += name.height() + kNamePadding + kGap - kNamePadding;
        const TextBlock code = layoutText(label.code, labelFont(int(kCodeTextSize), false), BarcodeLabelDocument::kBarsWidth, 1);
        const QRectF bars(box.left() + (box.width() - BarcodeLabelDocument::kBarsWidth) / 2, y, BarcodeLabelDocument::kBarsWidth, BarcodeLabelDocument::kBarsHeight - code.height());
        paintBars(painter, bars, label.modules, BarcodeLabelDocument::kPageMargin);
        drawBlock(painter, code, QPointF(bars.left(), bars.bottom()));
        y += BarcodeLabelDocument::kBarsHeight + kGap;
        drawBlock(painter, price, QPointF(box.left() + kNamePadding, y));
    } else {
        const TextBlock name = layoutText(label.name, labelFont(9, true), textWidth, 0);
        const TextBlock missing = layoutText(BarcodeLabelDocument::noBarcodeText(), labelFont(12, false), textWidth, 1);
        const double total = name.height() + kNoBarcodeGap + missing.height() + kGap + price.height();
        double y = box.top() + (box.height() - total) / 2;
        drawBlock(painter, name, QPointF(box.left() + kNamePadding, y));
        y += name.height() + kNoBarcodeGap;
        painter.setPen(QColor(0xD3, 0x2F, 0x2F));
        drawBlock(painter, missing, QPointF(box.left() + kNamePadding, y));
        painter.setPen(Qt::black);
        y += missing.height() + kGap;
        drawBlock(painter, price, QPointF(box.left() + kNamePadding, y));
    }
    painter.restore();
}

} // namespace

QString BarcodeLabelDocument::priceText(const Product &product)
{
    const double price = product.retailPriceIqd();
    QString number;
    if (std::isfinite(price) && std::floor(price) == price && std::abs(price) < 1e21)
        number = QString::number(price, 'f', 0) + u".0"_s;
    else
        number = QString::number(price, 'g', QLocale::FloatingPointShortest);
    return number + u" IQD"_s;
}

QString BarcodeLabelDocument::latinCode(QStringView code)
{
    return ArabicDigitInputFormatter::normalize(code);
}

std::optional<QList<bool>> BarcodeLabelDocument::code128Modules(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
        writer.setMargin(0);
        // Width 0: one matrix column per module, whatever the code's length.
        const ZXing::BitMatrix matrix = writer.encode(code.toStdWString(), 0, 1);
        QList<bool> modules;
        modules.reserve(matrix.width());
        for (int x = 0; x < matrix.width(); ++x)
            modules.append(matrix.get(x, 0));
        return modules;
    } catch (const std::exception &error) {
        qCInfo(lcLabels) << "code 128 cannot encode a stored code:" << error.what();
        return std::nullopt;
    }
}

BarcodeLabel BarcodeLabelDocument::labelFor(const Product &product)
{
    BarcodeLabel label;
    label.name = product.name;
    label.priceText = priceText(product);
    const QString stored = product.barcode.value_or(QString());
    if (stored.isEmpty())
        return label;
    label.code = latinCode(stored);
    if (auto modules = code128Modules(label.code))
        label.modules = std::move(*modules);
    else
        label.codeUnencodable = true;
    return label;
}

QPointF BarcodeLabelDocument::labelOrigin(int index)
{
    return QPointF((index % kLabelsPerRow) * kLabelWidth, labelsTop() + (index / kLabelsPerRow) * kLabelHeight);
}

double BarcodeLabelDocument::labelsTop()
{
    return kHeadingSize * kLineFactor + kHeadingRuleGap + kHeadingGap;
}

QByteArray BarcodeLabelDocument::write(const QList<QList<BarcodeLabel>> &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(heading());
    writer.setCreator(u"Norvale"_s);
    // One device unit is one point, so the label sizes are written as they are.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kPageMargin, kPageMargin, kPageMargin, kPageMargin), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("the label document could not be started");
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont headingFont = labelFont(int(kHeadingSize), true);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0 && !writer.newPage())
            throw std::runtime_error("the label document could not start a page");
        // The painter's origin is the corner inside the page margins; the content sits a further
        // padding inside.
        const QPointF content(kInnerPadding, kInnerPadding);
        const double width = writer.pageLayout().paintRect(QPageLayout::Point).width() - 2 * kInnerPadding;
        painter.setFont(headingFont);
        painter.setPen(Qt::black);
        const QRectF headingBox(content, QSizeF(width, kHeadingSize * kLineFactor));
        painter.drawText(headingBox, Qt::AlignLeft | Qt::AlignVCenter, heading());
        painter.setPen(QPen(Qt::black, 0.5));
        painter.drawLine(QPointF(content.x(), headingBox.bottom() + kHeadingRuleGap / 2),
                         QPointF(content.x() + width, headingBox.bottom() + kHeadingRuleGap / 2));
        const QList<BarcodeLabel> &labels = pages.at(p);
        for (int i = 0; i < labels.size(); ++i) {
            const QPointF origin = content + labelOrigin(i);
            paintLabel(painter, QRectF(origin, QSizeF(kLabelWidth, kLabelHeight)), labels.at(i));
        }
    }
    if (!painter.end())
        throw std::runtime_error("the label document could not be finished");
    return bytes;
}

} // namespace norvale
