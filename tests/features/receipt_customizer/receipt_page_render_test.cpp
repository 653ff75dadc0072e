/*
 * Draws a crowded receipt at several paper widths and checks the result as a reader would meet it.
 * FullPage supplies the data, render lays the canvas out and turns it into an image, and the cases
 * then measure the widgets, scan the QR code or read the Arabic back with OCR. The two cases that
 * need an outside program skip themselves when it is not installed. Fonts are installed once for
 * the suite, before any page is built.
 */
#include "features/receipt_customizer/presentation/receipt_canvas.h"

#include "features/discounts/domain/discount.h"
#include "receipt_page_helpers.h"
#include "shared/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

struct Width {
    double points;
    const char *name;
};
// The order matters: the QR and OCR cases pick the entries 0, 1 and 3 by index. The name also ends
// up in the names of the image files.
const Width kWidths[] = {
    {ReceiptCanvas::kA4Width, "a4"},
    {ReceiptCanvas::kRollWidth, "roll80"},
    {ReceiptCanvas::kRoll80PrintableWidth, "roll80_printable"},
    {ReceiptCanvas::kRoll58PrintableWidth, "roll58_printable"},
};

// Drawn letter by letter in the counter-check of the OCR case.
const QString kThanks = u"شكراً لزيارتكم — نتطلّع لخدمتكم مرة أخرى"_s;

// A full page: long names, a discount, a bundle, a variant, large amounts, a client who owes,
// two payment entries and every contact of the shop.
struct FullPage {
    // The sale holds its own copy of the items, so a change to lines after construction would
    // reach the page's rows but not the sale.
    Sale sale;
    Shop shop;
    QList<CartItem> lines;

    FullPage()
    {
        shop = test::receiptShop();
        shop.phone2 = u"07712223333"_s;
        shop.whatsapp = u"07713334444"_s;
        shop.email = u"info@alnoor.example"_s;
        shop.instagram = u"alnoor.iq"_s;
        shop.commercialRegister = u"5566"_s;
        shop.taxNumber = u"TX-77"_s;
        // Nine plain lines, then the bundle and two more, make twelve rows on the page.
        lines = test::receiptLines(9);
        lines[0].name = u"مكيف هواء سبليت انفرتر ١٨ ألف وحدة مع التركيب المجاني والضمان لمدة سنتين كاملتين"_s;
        lines[0].pricesIqd = {{u"retail"_s, 1250000}};
        lines[0].quantity = 2;
        lines[1].appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
        lines[2].variantDisplayName = u"أزرق · XL"_s;
        CartItem bundle = test::receiptLine(u"سلة رمضان"_s, 45000);
        bundle.isComposite = true;
        QList<CompositeComponent> components;
        for (int i = 1; i <= 6; ++i) {
            CompositeComponent component;
            component.componentProductId = u"c%1"_s.arg(i);
            component.componentName = u"مكون %1"_s.arg(i);
            component.quantity = 2;
            components.append(component);
        }
        bundle.compositeComponents = components;
        lines.append(bundle);
        lines.append(test::receiptLine(u"شاحن"_s, 12500.5, 3));
        lines.append(test::receiptLine(u"كابل"_s, 3000));
        // 1,600,000 paid out of 2,600,000 leaves 1,000,000 due, the amount of the credit entry
        // below. The total is a chosen figure and not the sum of the lines.
        sale = test::receiptSale(lines, 2600000, 1600000);
        // This matches the second line: ten percent of its 1,000.
        sale.itemLevelDiscountInPrimaryCurrency = 100;
        sale.cartLevelDiscountInPrimaryCurrency = 25000;
        sale.paymentMethods = {test::entryOf(u"cash"_s, 1600000), test::entryOf(u"credit"_s, 1000000)};
    }

    // The page gets the same twelve lines whatever number is asked for. The client owes 1,250,000
    // after this sale, so the balance before it is 1,250,000 - 2,600,000 + 1,600,000 = 250,000.
    std::unique_ptr<ReceiptCanvas> page(double width, int number = 1, int count = 1) const
    {
        return std::make_unique<ReceiptCanvas>(sale, shop, test::receiptClient(1250000), u"سارة"_s, lines, number,
                                               count, width);
    }
};

// A child's own position is relative to its direct parent, so it is mapped up to root, which must
// be an ancestor of the child.
QRect rectIn(const QWidget &root, const QWidget &child)
{
    return QRect(child.mapTo(&root, QPoint(0, 0)), child.size());
}

class ReceiptPageRenderTest : public ::testing::Test {
protected:
    // Text widths depend on the font, so the fonts must be in place before the first page is
    // measured.
    static void SetUpTestSuite() { AppFonts::install(); }
};

TEST_F(ReceiptPageRenderTest, EveryWidthKeepsNamesAndTotalsInsideThePageAndUncut)
{
    const FullPage full;
    for (const Width &width : kWidths) {
        SCOPED_TRACE(width.name);
        const auto page = full.page(width.points);
        // The render comes before the measurements, since the sizes read below are those the page
        // was drawn with.
        const QImage image = test::render(*page, width.points, 3);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(test::saveScreenshot(image, u"receipt_"_s + QString::fromLatin1(width.name)));
        // Widgets have whole-pixel sizes, so the width in points is rounded the way render rounds
        // it: 595.28 becomes 595.
        const int pageWidth = int(std::lround(width.points));
        EXPECT_EQ(page->width(), pageWidth);
        EXPECT_LT(page->height(), WidgetCaptureService::kFrameHeight);

        for (const QLabel *label : page->findChildren<QLabel *>()) {
            // isVisibleTo asks whether the label would show if the page did, so it gives an answer
            // without the page being on a screen.
            if (!label->isVisibleTo(page.get()))
                continue;
            const QRect area = rectIn(*page, *label);
            const std::string what = label->objectName().toStdString() + " «" + label->text().toStdString() + "»";
            EXPECT_GE(area.left(), 0) << what;
            // QRect::right() is left + width - 1, so the last column inside the page is pageWidth
            // - 1.
            EXPECT_LE(area.right(), pageWidth - 1) << what;
            // A one-line text wider than its label would be cut at its edge.
            if (!label->wordWrap() && !label->inherits("norvale::ElidedLabel") && label->pixmap().isNull()) {
                // Wrapping labels, labels that shorten their own text and picture labels are left
                // out above, since a wide hint is no sign of a cut there. One pixel is allowed for
                // rounding.
                EXPECT_LE(label->minimumSizeHint().width(), label->width() + 1) << what;
            }
        }
        // No block is squeezed below the height its content needs at the width it got.
        for (const QWidget *block : page->findChildren<QWidget *>()) {
            // A block whose height depends on its width, such as wrapped text, is asked for the
            // height it needs at the width it really got.
            if (block->isVisibleTo(page.get()) && block->hasHeightForWidth()) {
                EXPECT_GE(block->height(), block->heightForWidth(block->width()) - 1) << block->objectName().toStdString();
            }
        }
        const QList<QLabel *> names = page->findChildren<QLabel *>(u"itemName"_s);
        ASSERT_EQ(names.size(), full.lines.size());
        // The name column stays readable: on a roll it has most of the line, on A4 what the fixed
        // columns leave.
        const int minimum = ReceiptCanvas::isRollWidth(width.points) ? int(pageWidth * 0.6) : 200;
        for (const QLabel *name : names)
            EXPECT_GE(name->width(), minimum) << name->text().toStdString();
        const QLabel *total = page->findChild<QLabel *>(u"grandTotalAmount"_s);
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(test::plain(total->text()), u"2,600,000 د.ع"_s);
        const QRect totalArea = rectIn(*page, *total);
        // The whole rectangle must lie on the page, so a total pushed past the bottom edge fails
        // as well as one past a side.
        EXPECT_TRUE(QRect(0, 0, pageWidth, page->height()).contains(totalArea)) << width.name;
    }
}

TEST_F(ReceiptPageRenderTest, QrCodeReadsBackAsTheStoreLinkAtEveryWidth)
{
    if (!test::hasTool(u"zbarimg"_s))
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed; scripts/setup installs it";
    const FullPage full;
    QTemporaryDir dir;
    for (const Width &width : {kWidths[0], kWidths[1], kWidths[3]}) {
        const auto page = full.page(width.points);
        const QString file = dir.filePath(QString::fromLatin1(width.name) + u".png"_s);
        ASSERT_TRUE(test::render(*page, width.points, 3).save(file));
        // With --raw the tool prints the code's content without a type in front, and trimmed()
        // drops the line break after it. A failed scan gives an empty text, which does not match
        // the link.
        const QString read = test::runTool(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, file}).trimmed();
        EXPECT_EQ(read, page->storeLink()) << width.name;
        // Comparing with storeLink() alone would also pass if both were empty; this rules that
        // out.
        EXPECT_TRUE(read.startsWith(u"https://"_s)) << width.name;
    }
}

// Arabic words as the comparison sees them: no vowel marks, one form of alef.
QString normalised(QString text)
{
    // The range covers the vowel marks, and U+0640 is the stroke that stretches a word; neither
    // changes which word it is.
    static const QRegularExpression marks(u"[\u064B-\u0652\u0640]"_s);
    text.remove(marks);
    // Alef with hamza above, with hamza below and with madda all become bare alef. The expected
    // words go through the same function, so both sides are changed alike.
    text.replace(QChar(0x0623), QChar(0x0627)).replace(QChar(0x0625), QChar(0x0627)).replace(QChar(0x0622), QChar(0x0627));
    return text;
}

// What tesseract's Arabic model reads in the image, normalised.
QString ocrText(const QImage &image, const QString &scratch)
{
    // One byte per pixel lets the loops below read and write brightness directly.
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The painter would otherwise honour the ratio and draw a crop taken at ratio 3 at a third of
    // its size.
    grey.setDevicePixelRatio(1);
    // Light text on the blue band reads better as dark on light; then black on white.
    qint64 sum = 0;
    // The rows are walked by scan line and pixel width, because a QImage may pad its rows in
    // memory.
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    // The average brightness tells the two kinds of crop apart: below 128 the background is dark
    // and the image is inverted. The lower bound of 1 on the pixel count avoids a division by zero
    // for an empty crop.
    if (sum / std::max<qint64>(1, qint64(grey.width()) * grey.height()) < 128)
        grey.invertPixels();
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = line[x] < 128 ? 0 : 255;
    }
    // A white border of 20 pixels on each side keeps letters off the image's edge.
    QImage framed(grey.width() + 40, grey.height() + 40, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&framed).drawImage(20, 20, grey);
    EXPECT_TRUE(framed.save(scratch));
    return normalised(test::runTool(u"tesseract"_s, {scratch, u"stdout"_s, u"-l"_s, u"ara"_s, u"--psm"_s, u"6"_s}));
}

// Whether every word is in what was read.
bool readsAll(const QString &read, const QStringList &words)
{
    // The words are looked for anywhere in the text and in any order, so extra characters from the
    // OCR do no harm.
    for (const QString &word : words) {
        if (!read.contains(normalised(word)))
            return false;
    }
    return true;
}

// Cuts one named widget out of the rendered page, or answers a null image when the canvas has no
// such widget.
QImage cropOf(const QImage &page, const ReceiptCanvas &canvas, const QString &name, double ratio)
{
    const QWidget *label = canvas.findChild<QWidget *>(name);
    if (!label)
        return QImage();
    const QRect area = rectIn(canvas, *label);
    // Widget positions are in page units and the copy is in image pixels, so both corner and size
    // are scaled: at ratio 3 a label at 10 with a width of 100 is cut from 30 with a width of 300.
    return page.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
}

// The same text drawn one letter at a time, left to right, each letter on its own: no joining
// and no right-to-left order, as a renderer without shaping would draw it.
QImage unshaped(const QString &text, int pixelSize)
{
    QFont font(AppFonts::cairoFamily());
    font.setPixelSize(pixelSize);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Letters standing alone can be wider than joined ones and get a gap of 2 pixels, so twice the
    // joined width leaves room for them.
    QImage image(metrics.horizontalAdvance(text) * 2 + 40, metrics.height() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int x = 10;
    for (const QChar letter : text) {
        // drawText takes the baseline, so the font's ascent is added to the top margin of 10.
        painter.drawText(x, 10 + metrics.ascent(), QString(letter));
        x += metrics.horizontalAdvance(QString(letter)) + 2;
    }
    return image;
}

TEST_F(ReceiptPageRenderTest, ArabicComesOutShapedAndRightToLeft)
{
    // The program can be present without Arabic data, so its language list is searched as well.
    if (!test::hasTool(u"tesseract"_s) || test::runTool(u"tesseract"_s, {u"--list-langs"_s}).indexOf(u"ara"_s) < 0)
        GTEST_SKIP() << "tesseract with its Arabic data (tesseract-ocr-ara) is not installed; scripts/setup installs it";
    const FullPage full;
    QTemporaryDir dir;
    const QStringList nameWords{u"متجر"_s, u"النور"_s};
    const QStringList thanksWords{u"لزيارتكم"_s, u"لخدمتكم"_s, u"مرة"_s};
    constexpr double ratio = 3;
    for (const Width &width : {kWidths[0], kWidths[1], kWidths[3]}) {
        SCOPED_TRACE(width.name);
        const auto page = full.page(width.points);
        const QImage image = test::render(*page, width.points, ratio);
        // Scratch files of this run only: the suite runs under several zones at once.
        const QString prefix = dir.filePath(u"ocr_"_s + QString::fromLatin1(width.name));
        // Name and thanks text are cropped and read separately, so the brightness test in ocrText
        // judges one background at a time.
        const QString name = ocrText(cropOf(image, *page, u"headerShopName"_s, ratio), prefix + u"_name.png"_s);
        EXPECT_TRUE(readsAll(name, nameWords)) << name.toStdString();
        const QString thanks = ocrText(cropOf(image, *page, u"thanksText"_s, ratio), prefix + u"_thanks.png"_s);
        EXPECT_TRUE(readsAll(thanks, thanksWords)) << thanks.toStdString();
    }
    // The check can tell: letters drawn one by one, unjoined and in reading order left to right,
    // do not pass it.
    const QString badName = ocrText(unshaped(u"متجر النور"_s, 66), dir.filePath(u"unshaped_name.png"_s));
    // One missing word is enough here, because readsAll needs them all.
    EXPECT_FALSE(readsAll(badName, nameWords)) << badName.toStdString();
    const QString badThanks = ocrText(unshaped(kThanks, 40), dir.filePath(u"unshaped_thanks.png"_s));
    EXPECT_FALSE(readsAll(badThanks, thanksWords)) << badThanks.toStdString();
}

} // namespace
} // namespace norvale
