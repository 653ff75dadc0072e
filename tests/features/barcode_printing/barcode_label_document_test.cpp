/*
 * Prints label lists through the controller into a recording printer and examines the resulting
 * PDF with outside programs: poppler for page count, text and images, zbarimg for the bars,
 * tesseract for Arabic words. LabelDocumentRun makes the document, save() puts it in a temporary
 * folder, pages() turns it into images and labelImage() cuts single labels out by the layout
 * constants of BarcodeLabelDocument. Each test first checks for the programs it needs and skips
 * itself when one is absent.
 */
#include "label_fixtures.h"

#include "core/base/async.h"
#include "features/barcode_printing/application/barcode_label_document.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "shared/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Used both to render the pages and to turn layout points into pixels, so the two cannot drift
// apart. A PDF point is 1/72 inch, which makes it 300 / 72 = 4.17 pixels.
constexpr int kDpi = 300;

bool hasTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The tool's standard output; empty when it fails to run.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // tesseract's OpenMP threads fight each other on a shared machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the system environment, so the program keeps PATH and the rest.
    environment.insert(u"OMP_THREAD_LIMIT"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Milliseconds, so two minutes. This is also false when the program could not start; one still
    // running is killed when `process` is destroyed.
    if (!process.waitForFinished(120000))
        return {};
    // The exit code is not looked at and standard error is dropped, so callers judge by the text
    // alone.
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The label document of a list, as the controller hands it to the printer.
class LabelDocumentRun {
public:
    // Goes the way the application does, adding the products in list order and then waiting for
    // the print. Tests assert `printed` before they use the document.
    explicit LabelDocumentRun(const QList<BarcodePrintItem> &items)
    {
        for (const BarcodePrintItem &item : items)
            controller.addProduct(item.product, item.quantity);
        printed = norvale::waitFor(controller.printBarcodes());
    }

    // Declared before the controller, whose initialiser takes it; members are initialised in the
    // order of declaration.
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    BarcodePrintingController controller{printer};
    bool printed = false;
};

class BarcodeLabelDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppFonts::loadCairo(); }

    QString save(const QByteArray &document)
    {
        // One fixed name, so each save replaces the document before it. The file is closed when
        // `out` leaves scope, before the caller hands the path to a program.
        const QString file = dir.filePath(u"labels.pdf"_s);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(document);
        return file;
    }

    int pageCount(const QByteArray &document)
    {
        const QString info = runTool(u"pdfinfo"_s, {save(document)});
        const QRegularExpressionMatch match = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info);
        // With no page count in the output the answer is -1, which no expected count can equal.
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // The document's pages as images at 300 dpi.
    QList<QImage> pages(const QByteArray &document)
    {
        const QString file = save(document);
        // pdftoppm adds the page number to the prefix and pads it to equal width within a
        // document, so sorting by name gives page order. Images of an earlier call would be listed
        // too, so a test calls this once.
        runTool(u"pdftoppm"_s, {u"-r"_s, QString::number(kDpi), u"-png"_s, file, dir.filePath(u"page"_s)});
        QList<QImage> images;
        const QStringList names = QDir(dir.path()).entryList({u"page-*.png"_s}, QDir::Files, QDir::Name);
        for (const QString &name : names)
            images.append(QImage(dir.filePath(name)));
        return images;
    }

    // The pixels of one label box of a page image.
    static QImage labelImage(const QImage &page, int index)
    {
        const double scale = kDpi / 72.0;
        // labelOrigin() counts from inside the page margin and padding, so both are added first.
        // Everything is in points until the multiplication by `scale`; the page must therefore
        // have been rendered at kDpi.
        const QPointF origin = QPointF(BarcodeLabelDocument::kPageMargin + BarcodeLabelDocument::kInnerPadding,
                                       BarcodeLabelDocument::kPageMargin + BarcodeLabelDocument::kInnerPadding)
                               + BarcodeLabelDocument::labelOrigin(index);
        return page.copy(QRectF(origin * scale, QSizeF(BarcodeLabelDocument::kLabelWidth, BarcodeLabelDocument::kLabelHeight)
                                                    * scale).toRect());
    }

    // What zbarimg reads in one label: "CODE-128:<code>", or empty when it finds no barcode.
    QString scan(const QImage &label)
    {
        // Overwritten by each label, which works because runTool() returns only after the reader
        // has ended.
        const QString file = dir.filePath(u"label.png"_s);
        EXPECT_TRUE(label.save(file));
        return runTool(u"zbarimg"_s, {u"-q"_s, file}).trimmed();
    }

    // GoogleTest builds a new fixture for each test, so files do not carry over from one test to
    // another, and the folder goes with the fixture.
    QTemporaryDir dir;
};

TEST_F(BarcodeLabelDocumentTest, LabelsFillPagesOfTenInListOrder)
{
    if (!hasTool(u"pdfinfo"_s))
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed; scripts/setup installs it";
    const Product a = labelProduct(u"a"_s, u"أ"_s, u"111"_s);
    const Product b = labelProduct(u"b"_s, u"ب"_s, u"222"_s);
    struct Case {
        QList<BarcodePrintItem> items;
        int pages;
    };
    // The total number of labels decides, not the number of products: 4 + 8 = 12 labels need two
    // pages, exactly 10 fit on one, 11 open a second, and 20 + 1 = 21 open a third.
    const QList<Case> cases{
        {{{a, 4}, {b, 8}}, 2},
        {{{a, 10}}, 1},
        {{{a, 11}}, 2},
        {{{a, 1}}, 1},
        {{{a, 20}, {b, 1}}, 3},
    };
    for (const Case &testCase : cases) {
        const LabelDocumentRun run(testCase.items);
        ASSERT_TRUE(run.printed);
        EXPECT_EQ(pageCount(run.printer->document), testCase.pages);
    }
}

// Codes as shops store them: EAN-13 digits, mixed-case SKUs, a code typed with Arabic-Indic
// digits, a short internal code, and two products, one without a code, one whose code has letters
// Code 128 has no bars for.
TEST_F(BarcodeLabelDocumentTest, EveryLabelScansAsItsCodeInTheExpandedOrder)
{
    if (!hasTool(u"pdftoppm"_s) || !hasTool(u"zbarimg"_s))
        GTEST_SKIP() << "pdftoppm (poppler-utils) or zbarimg (zbar-tools) is not installed; scripts/setup installs them";
    // `stored` is what the product holds and `scanned` what the reader must return. An empty
    // `scanned` means the label carries no readable barcode.
    struct Code {
        QString stored;
        QString scanned;
        int quantity;
    };
    // The quantities add up to 4 + 2 + 1 + 2 + 2 + 1 + 1 = 13 labels, enough to run over onto a
    // second page.
    const QList<Code> codes{
        {u"6291041500213"_s, u"6291041500213"_s, 4},
        {u"SKU-AbC-77x"_s, u"SKU-AbC-77x"_s, 2},
        {u""_s, u""_s, 1},
        {u"٦٢٦٠١٢٣٤٥٦٧٨٩"_s, u"6260123456789"_s, 2},
        {u"Hp-LaserJet-M404dn"_s, u"Hp-LaserJet-M404dn"_s, 2},
        {u"زيت-٥"_s, u""_s, 1},
        {u"42"_s, u"42"_s, 1},
    };
    QList<BarcodePrintItem> items;
    QStringList expected;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const Code &code = codes.at(i);
        // One name too long for the label's two lines: it is cut, and the bars stay where they are.
        const QString name = i == 1 ? u"معجون أسنان سنسوداين للأسنان الحساسة بالنعناع المنعش 75 مل عبوة عائلية اقتصادية"_s
                                    : u"منتج "_s + QString::number(i);
        // An empty stored code is passed as no code at all, not as an empty text.
        items.append({labelProduct(u"p"_s + QString::number(i), name,
                                   code.stored.isEmpty() ? std::nullopt : std::optional<QString>(code.stored)),
                      code.quantity});
        // One entry for each printed copy, so the list also checks order and quantity. The prefix
        // is zbarimg's name for the symbology; the 13-digit codes are expected as Code 128 too,
        // not as EAN-13.
        for (int copy = 0; copy < code.quantity; ++copy)
            expected.append(code.scanned.isEmpty() ? QString() : u"CODE-128:"_s + code.scanned);
    }
    const LabelDocumentRun run(items);
    ASSERT_TRUE(run.printed);
    const QList<QImage> images = pages(run.printer->document);
    ASSERT_EQ(images.size(), 2) << "13 labels, the one without a code among them";

    QStringList scanned;
    for (qsizetype p = 0; p < images.size(); ++p) {
        // The first page is full with ten labels, and the second holds the remaining 13 - 10 = 3.
        const int onPage = p == 0 ? BarcodeLabelDocument::kLabelsPerPage : int(expected.size()) - BarcodeLabelDocument::kLabelsPerPage;
        for (int i = 0; i < onPage; ++i)
            scanned.append(scan(labelImage(images.at(p), i)));
        // No label past the last one: the box after it is blank paper.
        if (onPage < BarcodeLabelDocument::kLabelsPerPage) {
            // Index `onPage` is the first unused box, here the fourth on the second page.
            const QImage after = labelImage(images.at(p), onPage);
            EXPECT_EQ(after.convertToFormat(QImage::Format_Grayscale8).pixelColor(after.rect().center()), QColor(Qt::white));
        }
    }
    EXPECT_EQ(scanned, expected);
    // Only the code that could not be drawn is reported, by product name. The product that has no
    // code is not in the list.
    EXPECT_EQ(run.controller.state().labelsWithoutBarcode, QStringList{u"منتج 5"_s});

    const QString dirName = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dirName);
    // Keeps the first page as a picture. QSaveFile puts the file in place only at commit(), so a
    // failed write leaves an earlier picture as it was.
    QSaveFile shot(QDir(dirName).filePath(u"barcode_label_page.png"_s));
    ASSERT_TRUE(shot.open(QIODevice::WriteOnly) && images.first().save(&shot, "PNG") && shot.commit());
}

TEST_F(BarcodeLabelDocumentTest, BarsOfAnyCodeLengthStayInsideTheirLabel)
{
    if (!hasTool(u"pdftoppm"_s))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed; scripts/setup installs it";
    // Lengths of 1, 13 and 32 characters, since a longer code needs more bars in the same label
    // width.
    const QList<QString> codes{u"7"_s, u"6291041500213"_s, u"WH-2024-Shelf-B12-Row04-Bin17-Ax"_s};
    QList<BarcodePrintItem> items;
    for (const QString &code : codes)
        items.append({labelProduct(code, u"منتج"_s, code), 1});
    const LabelDocumentRun run(items);
    ASSERT_TRUE(run.printed);
    const QList<QImage> images = pages(run.printer->document);
    ASSERT_EQ(images.size(), 1);
    const double scale = kDpi / 72.0;
    for (int i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(qPrintable(codes.at(i)));
        const QImage label = labelImage(images.first(), i).convertToFormat(QImage::Format_Grayscale8);
        // The bars' rows: a strip 3 points wide inside each side border stays blank, the middle
        // holds bars.
        const int barsRow = int(std::lround(55 * scale));
        int darkInside = 0;
        for (int x = 0; x < label.width(); ++x) {
            const bool dark = qGray(label.pixel(x, barsRow)) < 128;
            // Distance in points to the nearer side, so one condition covers both edges. Columns
            // closer than 1.5 points are ignored because of the border; at 4.17 pixels a point,
            // columns 7 to 18 from either side must be blank and those from 19 on are counted.
            const double fromEdge = std::min(x, label.width() - 1 - x) / scale;
            if (fromEdge > 1.5 && fromEdge < 4.5) {
                EXPECT_FALSE(dark) << "ink " << fromEdge << " points from the label's side";
            }
            if (fromEdge > 4.5 && dark)
                ++darkInside;
        }
        // Guards against passing on a label with no bars at all, whose side strips would be blank
        // as well.
        EXPECT_GT(darkInside, 0);
    }
}

TEST_F(BarcodeLabelDocumentTest, LabelTextsReadBackFromTheDocument)
{
    if (!hasTool(u"pdftotext"_s))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; scripts/setup installs it";
    const LabelDocumentRun run({{labelProduct(u"a"_s, u"Cable"_s, u"C-1"_s, 25000), 1},
                                {labelProduct(u"b"_s, u"Plug"_s, std::nullopt, std::nullopt), 1},
                                {labelProduct(u"c"_s, u"Fuse"_s, u"F-2"_s, 12.5), 1}});
    ASSERT_TRUE(run.printed);
    const QString file = save(run.printer->document);
    // The final "-" sends the text to standard output, where runTool() picks it up.
    const QString text = runTool(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    for (const QString &expected : {u"Product Barcodes"_s, u"25000.0 IQD"_s, u"0.0 IQD"_s, u"12.5 IQD"_s,
                                    u"No Barcode"_s, u"C-1"_s, u"F-2"_s})
        EXPECT_TRUE(text.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(text);
}

// Arabic words as the comparison sees them: no vowel marks, one form of alef.
QString normalised(QString text)
{
    // Covers the marks U+064B to U+0652 and the stretching character U+0640, which may differ
    // between the printed word and the one read back.
    static const QRegularExpression marks(u"[\u064B-\u0652\u0640]"_s);
    text.remove(marks);
    // Alef with hamza above, with hamza below and with madda all become bare alef. Expected and
    // recognised text both go through here, so such a difference in reading does not count.
    text.replace(QChar(0x0623), QChar(0x0627)).replace(QChar(0x0625), QChar(0x0627)).replace(QChar(0x0622), QChar(0x0627));
    return text;
}

TEST_F(BarcodeLabelDocumentTest, AnArabicNameReadsBackFromTheLabelImage)
{
    // The program alone is not enough: without the "ara" data it cannot read Arabic, so that
    // counts as not installed.
    if (!hasTool(u"pdftoppm"_s) || !hasTool(u"tesseract"_s)
        || !runTool(u"tesseract"_s, {u"--list-langs"_s}).contains(u"ara"_s))
        GTEST_SKIP() << "pdftoppm or tesseract with its Arabic data (tesseract-ocr-ara) is not installed; "
                        "scripts/setup installs them";
    const QStringList words{u"عصير"_s, u"برتقال"_s};
    // The same name on a label with a barcode and on one without, because the name takes up a
    // different share of the height in each.
    const LabelDocumentRun run({{labelProduct(u"a"_s, words.join(u' '), u"6291041500213"_s), 1},
                                {labelProduct(u"b"_s, words.join(u' '), std::nullopt), 1}});
    ASSERT_TRUE(run.printed);
    const QList<QImage> images = pages(run.printer->document);
    ASSERT_EQ(images.size(), 1);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const QImage label = labelImage(images.first(), index);
        // The name stands in the label's upper part; framed in white for the reader.
        const QImage name = label.copy(0, 0, label.width(), label.height() * (index == 0 ? 0.22 : 0.5));
        QImage framed(name.width() + 80, name.height() + 80, QImage::Format_RGB32);
        framed.fill(Qt::white);
        // Takes 8 pixels, about 2 points, off the top and both sides to leave out the label's
        // border. The painter is a temporary and ends with this statement, before the image is
        // saved.
        QPainter(&framed).drawImage(40, 40, name.copy(8, 8, name.width() - 16, name.height() - 8));
        const QString file = dir.filePath(u"name.png"_s);
        ASSERT_TRUE(framed.save(file));
        // Page segmentation mode 6 makes tesseract treat the picture as one uniform block of text.
        const QString read = normalised(runTool(u"tesseract"_s, {file, u"stdout"_s, u"-l"_s, u"ara"_s, u"--psm"_s, u"6"_s}));
        // Word by word, so the spacing or a line break between the words does not matter.
        for (const QString &word : words)
            EXPECT_TRUE(read.contains(normalised(word))) << qPrintable(word) << " in " << qPrintable(read);
    }
}

} // namespace
} // namespace norvale::test
