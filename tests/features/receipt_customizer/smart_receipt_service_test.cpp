/*
 * Makes receipts through SmartReceiptService and judges the resulting bytes from outside. The
 * parameterised test writes each document to a temporary file, lets command-line PDF and barcode
 * tools read it, and compares page count, page sizes, text and QR code with what the receipt
 * should hold. The remaining tests replace the logo loader with a scripted one, to check which
 * addresses are requested and that a missing overlay stops the work first. The service is
 * asynchronous, so they all go through generate(), which drives its task to the end.
 */
#include "features/receipt_customizer/presentation/smart_receipt_service.h"

#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "receipt_fixtures.h"
#include "receipt_page_helpers.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// In points, the unit pdfinfo reports.
struct PageRead {
    double width = 0;
    double height = 0;
};

struct ImageRead {
    int page = 0;
    int width = 0;
    int height = 0;
};

// What the poppler and qpdf tools read back from a document written to a file.
struct ToolsReadBack {
    bool qpdfAccepts = false;
    // Stays -1 when pdfinfo gives no page line, a value no expected count can equal.
    int pageCount = -1;
    QList<PageRead> pages;
    QList<ImageRead> images;
    QString firstPageQrCode;  // what zbarimg reads on the first page drawn at 200 dpi
    QString firstPageText;    // what pdftotext finds on the first page
};

ToolsReadBack readWithTools(const QByteArray &pdf)
{
    ToolsReadBack back;
    // Removes itself and its files when the function returns, so each tool has to finish reading
    // before then.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"receipt.pdf"_s);
    QFile file(path);
    // A document that could not be written in full returns the defaults, which the checks on qpdf
    // and the page count reject.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return back;
    // Closing flushes QFile's buffer; until then another process could find the file short.
    file.close();

    QProcess qpdf;
    qpdf.start(u"qpdf"_s, {u"--check"_s, path});
    // A tool that does not start, hangs for a minute or crashes counts as a refusal. So does any
    // non-zero exit code, which qpdf gives for warnings as well as for errors.
    back.qpdfAccepts = qpdf.waitForFinished(60000) && qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0;

    // Given a page range, pdfinfo prints a size line for each page instead of one for the
    // document. The upper end lies well beyond these receipts, so their page count need not be
    // known beforehand.
    const QString info = test::runTool(u"pdfinfo"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"999"_s, path});
    if (const auto m = QRegularExpression(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption).match(info);
        m.hasMatch())
        back.pageCount = m.captured(1).toInt();
    const QRegularExpression pageSize(u"^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"_s,
                                      QRegularExpression::MultilineOption);
    for (auto it = pageSize.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        back.pages.append({m.captured(1).toDouble(), m.captured(2).toDouble()});
    }

    const QString list = test::runTool(u"pdfimages"_s, {u"-list"_s, path});
    // Requires digits at the start of the row, which skips the two heading lines pdfimages prints
    // first.
    const QRegularExpression imageRow(u"^\\s*(\\d+)\\s+\\d+\\s+\\w+\\s+(\\d+)\\s+(\\d+)\\s"_s,
                                      QRegularExpression::MultilineOption);
    for (auto it = imageRow.globalMatch(list); it.hasNext();) {
        const auto m = it.next();
        back.images.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
    }

    // The final "-" sends the text to standard output, so no further file has to be read.
    back.firstPageText = test::runTool(u"pdftotext"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, path, u"-"_s});
    if (test::hasTool(u"zbarimg"_s)) {
        // The first page as a reader's screen shows it.
        test::runTool(u"pdftoppm"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-r"_s, u"200"_s, u"-png"_s, u"-singlefile"_s,
                                      path, dir.filePath(u"page"_s)});
        // With -singlefile the picture is named page.png without a page number, and --raw leaves
        // out the code's type. Trimming the line end makes the result comparable with the link as
        // it is.
        back.firstPageQrCode =
            test::runTool(u"zbarimg"_s, {u"-q"_s, u"--raw"_s, dir.filePath(u"page.png"_s)}).trimmed();
    }
    return back;
}

// Records the addresses it is asked for and answers a small picture, or fails when told to.
struct ScriptedLogos {
    QStringList asked;
    bool fail = false;

    // The returned loader points back at this object, which therefore has to outlive the service
    // using it; the tests declare it first.
    ReceiptLogoLoader loader()
    {
        return [this](QString url) -> QCoro::Task<QImage> {
            // Recorded before the failure, so a failing load still shows up as asked for.
            asked.append(url);
            if (fail)
                throw std::runtime_error("the logo could not be had");
            QImage logo(64, 64, QImage::Format_RGB32);
            logo.fill(Qt::darkGreen);
            co_return logo;
        };
    }
};

// Runs the asynchronous call to its end on a fake clock and hands back the document. An exception
// from the service reaches the caller, which the overlay test relies on.
QByteArray generate(SmartReceiptService &service, QWidget *overlay, ReceiptPageKind kind, const Sale &sale,
                    const Shop &shop = test::receiptShop())
{
    FakeClock clock;
    return test::drive(service.generateSmartReceipt(overlay, test::receiptClient(5000), kind, sale, shop,
                                                    InvoiceTemplate(), u"سارة"_s),
                       clock);
}

// zbarimg is left out because the QR checks look for it themselves; without it the rest of the
// test still runs.
bool haveTools()
{
    return test::hasTool(u"pdfinfo"_s) && test::hasTool(u"pdftotext"_s) && test::hasTool(u"pdftoppm"_s) &&
           test::hasTool(u"qpdf"_s);
}

struct KindCase {
    ReceiptPageKind kind;
    const char *name;
    int lines;
    int pages;
    double pageWidth;  // points, as the document holds them
    int imageWidth;    // device pixels
};

class SmartReceiptServicePdfTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(SmartReceiptServicePdfTest, ReadsBackWithItsPagesSizesAndItsWordsAsText)
{
    if (!haveTools())
        GTEST_SKIP() << "pdfinfo, pdftotext, pdftoppm or qpdf is missing (scripts/setup installs poppler-utils and qpdf)";
    const KindCase c = GetParam();
    QWidget overlay;
    SmartReceiptService service;
    const QByteArray pdf = generate(service, &overlay, c.kind, test::receiptSale(test::receiptLines(c.lines), 1000.0 * c.lines, 0));

    const ToolsReadBack back = readWithTools(pdf);
    EXPECT_TRUE(back.qpdfAccepts);
    // The page's words are text a reader can search, copy and read aloud, not a picture of them.
    EXPECT_TRUE(back.firstPageText.contains(test::receiptShop().phone1.value_or(QString())))
        << back.firstPageText.toStdString();
    // Arabic comes back in its shaped forms; read as letters it is the shop's name.
    EXPECT_TRUE(back.firstPageText.normalized(QString::NormalizationForm_KC).contains(test::receiptShop().name))
        << back.firstPageText.toStdString();
    // The QR code, drawn on the page, still reads as the store's link.
    if (test::hasTool(u"zbarimg"_s)) {
        // This page is built just to ask for its link. The link belongs to the shop, so an empty
        // sale will do.
        const Sale sale = test::receiptSale({}, 0, 0);
        const ReceiptCanvas page(sale, test::receiptShop(), std::nullopt, std::nullopt, {}, 1, 1, pageWidth(c.kind));
        EXPECT_EQ(back.firstPageQrCode, page.storeLink());
    }
    // These two stop the test on a mismatch, since the loop below indexes the pages up to the
    // expected count.
    ASSERT_EQ(back.pageCount, c.pages);
    ASSERT_EQ(back.pages.size(), c.pages);
    for (int i = 0; i < c.pages; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NEAR(back.pages.at(i).width, c.pageWidth, 0.01);
        // A roll is cut to its content, so its height can only be bounded, while an A4 page has a
        // fixed height of 842 points.
        if (isRoll(c.kind)) {
            // As tall as its content, which a receipt's header and totals alone exceed.
            EXPECT_GT(back.pages.at(i).height, 300);
            EXPECT_LT(back.pages.at(i).height, WidgetCaptureService::kFrameHeight + 1);
        } else {
            EXPECT_NEAR(back.pages.at(i).height, 842, 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SmartReceiptServicePdfTest,
    ::testing::Values(KindCase{ReceiptPageKind::roll80, "roll80_one_page", 12, 1, 227, 908},
                      KindCase{ReceiptPageKind::roll80, "roll80_two_pages", 13, 2, 227, 908},
                      KindCase{ReceiptPageKind::roll58, "roll58_no_lines", 0, 1, 164, 656},
                      KindCase{ReceiptPageKind::a4, "a4_three_pages", 25, 3, 595, 1785}),
    [](const ::testing::TestParamInfo<KindCase> &kindCase) { return std::string(kindCase.param.name); });

TEST(SmartReceiptServiceTest, RefusesToRenderWithoutItsOverlay)
{
    ScriptedLogos logos;
    SmartReceiptService::Dependencies deps;
    deps.loadLogo = logos.loader();
    SmartReceiptService service(deps);
    Shop shop = test::receiptShop();
    // An address the service would normally load, so the empty list of requests at the end proves
    // that it stopped early.
    shop.logoUrl = u"https://cdn.example.com/logo.png"_s;
    // Compared again after the failure, to show that no window was left behind.
    const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
    try {
        generate(service, nullptr, ReceiptPageKind::roll80, test::receiptSale(test::receiptLines(2), 2000, 2000), shop);
        // Reached only if nothing was thrown; otherwise control goes straight to the handler.
        FAIL() << "a receipt was made without an overlay";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("capture overlay"), std::string::npos) << e.what();
    }
    // Failed before anything: no logo asked for, no page built.
    EXPECT_TRUE(logos.asked.isEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST(SmartReceiptServiceTest, LoadsOnlyADrawableLogoAheadAndGoesOnWhenItFails)
{
    // Two separate points: whether an address is requested at all, which takes https, and whether
    // the receipt is still made when the load fails.
    struct Case {
        const char *name;
        std::optional<QString> logoUrl;
        bool loaderFails;
        bool asked;
    };
    const Case cases[] = {
        {"https is loaded", u"https://cdn.example.com/logo.png"_s, false, true},
        {"a failing https load is ignored", u"https://cdn.example.com/logo.png"_s, true, true},
        {"plain http is never fetched", u"http://cdn.example.com/logo.png"_s, false, false},
        {"a file path is never read", u"/etc/passwd"_s, false, false},
        {"no logo", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLogos logos;
        logos.fail = c.loaderFails;
        SmartReceiptService::Dependencies deps;
        deps.loadLogo = logos.loader();
        // A new service and recorder for each case, so one case's requests cannot be counted in
        // the next.
        SmartReceiptService service(deps);
        Shop shop = test::receiptShop();
        shop.logoUrl = c.logoUrl;
        QWidget overlay;
        const QByteArray pdf =
            generate(service, &overlay, ReceiptPageKind::roll80, test::receiptSale(test::receiptLines(3), 3000, 3000), shop);
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        // Comparing the whole list also shows that the logo was requested exactly once. The
        // address is dereferenced only for cases marked as asked, and those all have one.
        EXPECT_EQ(logos.asked, c.asked ? QStringList{*c.logoUrl} : QStringList());
    }
}

} // namespace
} // namespace norvale
