/*
 * Prints whole receipts through PreferencesThermalReceiptPrinter to a fake printer on loopback,
 * then turns the received ESC/POS bytes back into an image to check what would be on the paper.
 * The printer takes its address, paper, dots and drawer setting from the preferences store, so a
 * test saves settings first and prints afterwards. Some checks read the image with outside tools,
 * zbarimg for codes and tesseract for Arabic, and are skipped where those are not installed.
 * Others print to closed or malformed addresses and expect a ThermalPrinterError.
 */
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"

#include "core/base/async.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "escpos_reader.h"
#include "fake_network_printer.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/receipt_customizer/receipt_page_helpers.h"
#include "features/thermal_printing/application/thermal_printer_preferences.h"
#include "features/thermal_printing/presentation/thermal_roll_capture.h"
#include "shared/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Written out here instead of taken from the code under test, so that a change to the cashier's
// text makes a test fail.
const QString kUnreachable = u"طابعتك ممصلة زين أو مطفية. افحص الواير واطبع مرة ثانية."_s;

bool hasArabicOcr()
{
    // Having the program is not enough, as its language data is installed separately. The list is
    // asked for only once the tool is known to exist.
    return test::hasTool(u"tesseract"_s) &&
           test::runTool(u"tesseract"_s, {u"--list-langs"_s}).indexOf(u"ara"_s) >= 0;
}

// Arabic as the comparison sees it: no vowel marks or tatweel, one form of alef.
QString normalised(QString text)
{
    // U+064B to U+0652 are the vowel marks and U+0640 is the tatweel, which only stretches a word.
    // The pattern is static, so it is compiled once.
    static const QRegularExpression marks(u"[\u064B-\u0652\u0640]"_s);
    text.remove(marks);
    // Alef with hamza above, with hamza below and with madda all become the bare alef, U+0627.
    // Expected words need the same treatment before they are compared.
    return text.replace(QChar(0x0623), QChar(0x0627)).replace(QChar(0x0625), QChar(0x0627))
        .replace(QChar(0x0622), QChar(0x0627));
}

// What tesseract's Arabic model reads in a black-and-white crop, framed in white.
QString ocr(const QImage &image, const QString &scratch)
{
    // 40 more in each direction leaves a white border of 20 dots on every side, since the crop is
    // drawn at 20, 20.
    QImage framed(image.width() + 40, image.height() + 40, QImage::Format_RGB32);
    framed.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&framed).drawImage(20, 20, image);
    if (!framed.save(scratch))
        return QString();
    // Page segmentation mode 6 tells tesseract to take the crop as one even block of text instead
    // of looking for a page layout.
    return normalised(test::runTool(u"tesseract"_s, {scratch, u"stdout"_s, u"-l"_s, u"ara"_s, u"--psm"_s, u"6"_s}));
}

// Every code zbarimg finds in the image, one per line.
QStringList decodedCodes(const QImage &image, const QString &scratch)
{
    if (!image.save(scratch))
        return {};
    // Raw output leaves out the symbol type before each code, so a line can be compared directly
    // with a link. The last newline would add an empty entry, which SkipEmptyParts drops.
    return test::runTool(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, scratch}).split(u'\n', Qt::SkipEmptyParts);
}

struct Paper {
    ThermalPaperWidth paper;
    int dots;
    const char *name;
};
// The dots match the papers' defaults. The names only label failures and screenshots.
const Paper kPapers[] = {
    {ThermalPaperWidth::Mm58, 384, "58mm"},
    {ThermalPaperWidth::Mm80, 576, "80mm"},
};

// Holds what a print needs: a store on a temporary file, a shop and a clock that stands still
// unless advanced. configure writes the store, print starts a receipt and printedOn joins both
// with a fake printer, returning the job as read back. dotsOf lays out the same receipt separately
// to find where a label lands in the printed image.
class ThermalReceiptPrinterTest : public ::testing::Test {
protected:
    // The fonts are installed once, before the first test, since every receipt's layout and text
    // depend on them.
    static void SetUpTestSuite() { AppFonts::install(); }

    void configure(const QString &address, ThermalPaperWidth paper, int dotsPerLine = 0, bool cashDrawer = false)
    {
        ThermalPrinterSettings settings;
        settings.printerName = u"طابعة الكاشير"_s;
        settings.address = address;
        settings.paper = paper;
        settings.dotsPerLine = dotsPerLine;
        settings.cashDrawer = cashDrawer;
        // Goes through the same save as the settings dialog, so an address that fails its check
        // throws here and never gets as far as a print.
        ThermalPrinterPreferences(m_store).save(settings);
    }

    QCoro::Task<void> print(ThermalReceiptPrinter &printer, const Sale &sale,
                            ThermalPrintKind kind = ThermalPrintKind::sale)
    {
        return printer.printReceipt(sale, m_shop, test::receiptClient(15000), u"سارة"_s,
                                    InvoiceTemplate::forShop(m_shop), ReceiptCanvasExtras{}, kind);
    }

    // Where the page view puts a label, in the dots of the printed image.
    QRect dotsOf(const Sale &sale, ThermalPaperWidth paper, int dots, const QString &name)
    {
        const double width = ThermalRollCapture::printableWidth(paper);
        ReceiptCanvas page(sale, m_shop, test::receiptClient(15000), u"سارة"_s, sale.items, 1, 1, width);
        // The image is thrown away. The call is made for the layout, without which the label would
        // have no real position or size.
        WidgetCaptureService::renderOffscreen(page, int(std::floor(width)), 1);
        const QWidget *label = page.findChild<QWidget *>(name);
        // An empty rectangle tells the caller that no label has this name.
        if (!label)
            return QRect();
        // The layout is floor(width) units wide and the print is dots wide. With a layout of 288
        // units and 576 dots the scale is 2, so a label at 10, 20 starts at dot 20, 40.
        const double scale = double(dots) / std::floor(width);
        const QRect area(label->mapTo(&page, QPoint(0, 0)), label->size());
        // Four dots more on each side keep letters whole when rounding moves an edge: a left edge
        // at 20 becomes 16.
        return QRectF(area.topLeft() * scale, area.size() * scale).toRect().adjusted(-4, -4, 4, 4);
    }

    static Sale twoLineSale()
    {
        // 2 x 2500 + 1500 = 6500, the first of the two amounts.
        return test::receiptSale({test::receiptLine(u"شاي أحمد"_s, 2500, 2), test::receiptLine(u"سكر"_s, 1500)},
                                 6500, 5000);
    }

    // The job a printer on 127.0.0.1 took for the sale on that paper.
    test::EscPosJob printedOn(ThermalPaperWidth paper, const Sale &sale, int dotsPerLine = 0, bool cashDrawer = false,
                              ThermalPrintKind kind = ThermalPrintKind::sale)
    {
        // A new printer for each call, so its first job is this one. It has to be listening before
        // configure, because the system picks its port.
        test::FakeNetworkPrinter network;
        EXPECT_TRUE(network.isListening());
        configure(network.address(), paper, dotsPerLine, cashDrawer);
        PreferencesThermalReceiptPrinter printer(m_store, m_clock);
        EXPECT_TRUE(printer.isConfigured());
        waitFor(print(printer, sale, kind));
        if (!network.waitForJobs(1) || network.jobs().size() != 1) {
            // ASSERT can't be used here, as it returns without a value and this function has to
            // return a job.
            ADD_FAILURE() << "the printer took no single job";
            return {};
        }
        return test::readEscPos(network.jobs().first());
    }

    test::TempDir m_dir;
    PreferencesStore m_store{m_dir.filePath(u"preferences.ini"_s)};
    Shop m_shop = test::receiptShop();
    FakeClock m_clock;
};

TEST_F(ThermalReceiptPrinterTest, ReceiptReachesANetworkPrinterAsRasterOfThePapersWidth)
{
    const Sale sale = twoLineSale();
    for (const Paper &paper : kPapers) {
        SCOPED_TRACE(paper.name);
        const test::EscPosJob job = printedOn(paper.paper, sale);
        ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
        EXPECT_EQ(job.commands.first(), u"init"_s);
        EXPECT_EQ(job.commands.last(), u"cut"_s);
        ASSERT_FALSE(job.bands.isEmpty());
        // Eight dots to a byte: 384 dots make 48 bytes a row and 576 make 72.
        for (const test::EscPosBand &band : job.bands)
            EXPECT_EQ(band.bytesPerRow * 8, paper.dots);
        ASSERT_EQ(job.image.width(), paper.dots);
        // A receipt, not a strip: taller than wide.
        EXPECT_GT(job.image.height(), paper.dots);
        EXPECT_TRUE(test::saveScreenshot(job.image, u"thermal_receipt_"_s + QString::fromLatin1(paper.name)));
    }
}

TEST_F(ThermalReceiptPrinterTest, RebuiltReceiptCarriesTheStoreLinkCode)
{
    if (!test::hasTool(u"zbarimg"_s))
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed; scripts/setup installs it";
    const Sale sale = twoLineSale();
    for (const Paper &paper : kPapers) {
        SCOPED_TRACE(paper.name);
        const test::EscPosJob job = printedOn(paper.paper, sale);
        ASSERT_FALSE(job.image.isNull());
        // This page is never printed. It is built only to ask for the store link, so it does
        // without a client and a cashier name.
        const ReceiptCanvas page(sale, m_shop, std::nullopt, std::nullopt, sale.items, 1, 1,
                                 ThermalRollCapture::printableWidth(paper.paper));
        // Comparing whole lists means exactly one code, with exactly this link; a second code on
        // the paper would fail too.
        EXPECT_EQ(decodedCodes(job.image, m_dir.filePath(u"qr.png"_s)), QStringList{page.storeLink()});
    }
}

TEST_F(ThermalReceiptPrinterTest, RebuiltReceiptReadsAsShapedArabic)
{
    if (!hasArabicOcr())
        GTEST_SKIP() << "tesseract with its Arabic data (tesseract-ocr-ara) is not installed; scripts/setup installs it";
    const Sale sale = twoLineSale();
    for (const Paper &paper : kPapers) {
        SCOPED_TRACE(paper.name);
        const test::EscPosJob job = printedOn(paper.paper, sale);
        // Only the line of thanks is read, as a small crop with known words gives the recognition
        // less to get wrong.
        const QRect thanks = dotsOf(sale, paper.paper, paper.dots, u"thanksText"_s);
        ASSERT_FALSE(thanks.isEmpty());
        const QString read = ocr(job.image.copy(thanks), m_dir.filePath(u"thanks.png"_s));
        // The text read is normalised already, so the expected word must be as well, or a
        // different alef alone would fail the test.
        for (const QString &word : {u"لزيارتكم"_s, u"لخدمتكم"_s})
            EXPECT_TRUE(read.contains(normalised(word))) << read.toStdString();
    }
}

TEST_F(ThermalReceiptPrinterTest, LongSalePrintsAsOneReceiptOnOneRoll)
{
    // Thirty lines: three pages of twelve in the PDF, one receipt on the roll.
    const Sale sale = test::receiptSale(test::receiptLines(30), 30000, 30000);
    const test::EscPosJob job = printedOn(ThermalPaperWidth::Mm80, sale);
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    // One init and one cut show that the roll is neither restarted nor cut between parts of the
    // sale.
    EXPECT_EQ(job.commands.count(u"init"_s), 1);
    EXPECT_EQ(job.commands.count(u"cut"_s), 1);

    // As tall as one page view holding every line, so its header and its totals come once.
    const double width = ThermalRollCapture::printableWidth(ThermalPaperWidth::Mm80);
    const int layoutWidth = int(std::floor(width));
    ReceiptCanvas whole(sale, m_shop, test::receiptClient(15000), u"سارة"_s, sale.items, 1, 1, width);
    // The scale is a hair under 576 / layoutWidth, so the width in dots can't come out just above
    // 576 through floating-point error. The height limit is the roll's own, since thirty lines
    // make a tall image.
    const QImage expected = WidgetCaptureService::renderOffscreen(whole, layoutWidth, (576 - 1e-6) / layoutWidth,
                                                                  ThermalRollCapture::kMaxRollHeight);
    EXPECT_EQ(whole.findChildren<QWidget *>(u"pageInfo"_s).size(), 0) << "a roll has no page numbers";
    // Two dots allow for rounding. A header or totals printed a second time would add far more
    // than that.
    EXPECT_NEAR(job.image.height(), expected.height(), 2);

    // Placed after the checks that need no tool, so those still run on a machine without zbarimg.
    if (!test::hasTool(u"zbarimg"_s))
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed; scripts/setup installs it";
    const QStringList codes = decodedCodes(job.image, m_dir.filePath(u"long.png"_s));
    EXPECT_EQ(codes, QStringList{whole.storeLink()});
}

TEST_F(ThermalReceiptPrinterTest, TheDrawerIsKickedOnlyForACashSaleWithADrawerSet)
{
    Sale cash = twoLineSale();
    Sale card = twoLineSale();
    // Without this the sale counts as cash, as the first row of the table shows.
    card.paymentMethods = {PaymentEntry::card(5000, u"IQD"_s, u"4111111111111234"_s).toMap()};
    // The rows refer to the two sales without copying them, so cash and card must stay alive until
    // the loop ends.
    const struct {
        const char *what;
        const Sale &sale;
        bool drawerSet;
        ThermalPrintKind kind;
        bool kicked;
    } cases[] = {
        {"cash sale, drawer set", cash, true, ThermalPrintKind::sale, true},
        {"cash sale, no drawer", cash, false, ThermalPrintKind::sale, false},
        {"card sale, drawer set", card, true, ThermalPrintKind::sale, false},
        {"cash sale printed again", cash, true, ThermalPrintKind::reprint, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const test::EscPosJob job = printedOn(ThermalPaperWidth::Mm80, c.sale, 0, c.drawerSet, c.kind);
        ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
        // Counted and not just looked for, so a drawer kicked twice in one job fails as well.
        EXPECT_EQ(job.commands.count(u"drawer"_s), c.kicked ? 1 : 0) << job.commands.join(u' ').toStdString();
        EXPECT_GT(job.commands.count(u"raster"_s), 0);
        if (c.kicked) {
            // Index 0 is the init command, so 1 places the pulse before any raster.
            EXPECT_EQ(job.commands.indexOf(u"drawer"_s), 1) << "the drawer opens as the receipt starts";
            // The reader doubles the pulse's on byte to get milliseconds, so 50 ms needs a byte of
            // at least 25.
            EXPECT_GE(job.drawerPulseOnMs, 50);
        }
    }
}

TEST_F(ThermalReceiptPrinterTest, UnreachablePrinterGivesTheCashiersMessage)
{
    configure(u"127.0.0.1:%1"_s.arg(test::closedLoopbackPort()), ThermalPaperWidth::Mm80);
    PreferencesThermalReceiptPrinter printer(m_store, m_clock);
    const Sale sale = test::receiptSale({test::receiptLine(u"سكر"_s, 1500)}, 1500, 1500);
    try {
        // The clock is never advanced, so the error has to come from the refused connection and
        // not from a time-out.
        waitFor(print(printer, sale));
        FAIL() << "printed on a closed port";
    } catch (const ThermalPrinterError &error) {
        EXPECT_EQ(error.message(), kUnreachable);
    }
}

TEST_F(ThermalReceiptPrinterTest, StoredAddressIsCheckedBeforeAnyConnection)
{
    const Sale sale = test::receiptSale({test::receiptLine(u"سكر"_s, 1500)}, 1500, 1500);
    int transportsMade = 0;
    // Counts each request for a transport, then passes it to the real factory, so the real address
    // check still runs.
    const auto counting = [&](const ThermalPrinterSettings &settings) {
        ++transportsMade;
        return makeThermalPrinterTransport(settings, m_clock);
    };
    // Written around the dialog, as a hand-edited preferences file would be.
    for (const QString &address : {u"10.0.0.5 && shutdown"_s, u"file:///dev/usb/lp0"_s, u"10.0.0.5:99999"_s}) {
        // Writes the key directly, because saving through ThermalPrinterPreferences would throw on
        // these addresses and store nothing.
        m_store.setString(ThermalPrinterPreferences::kAddress, address);
        PreferencesThermalReceiptPrinter printer(m_store, m_clock, counting);
        try {
            waitFor(print(printer, sale));
            ADD_FAILURE() << "printed to " << address.toStdString();
        } catch (const ThermalPrinterError &error) {
            // The code tells a refused address apart from a printer that could not be reached.
            EXPECT_EQ(error.code(), u"invalid-argument"_s) << address.toStdString();
        }
    }
    // One request for each address: the settings do reach the factory, and the refusal comes from
    // there.
    EXPECT_EQ(transportsMade, 3);

    ThermalPrinterPreferences(m_store).clear();
    PreferencesThermalReceiptPrinter printer(m_store, m_clock, counting);
    EXPECT_FALSE(printer.isConfigured());
    EXPECT_THROW(waitFor(print(printer, sale)), ThermalPrinterError);
    // With no printer stored, the print has to fail before the factory is asked, so the count
    // stays at 3.
    EXPECT_EQ(transportsMade, 3) << "no transport without a printer";
}

TEST_F(ThermalReceiptPrinterTest, DotsSettingChangesTheLineTheImageIsCapturedAt)
{
    // A 64 mm head on 80 mm paper.
    const test::EscPosJob job = printedOn(ThermalPaperWidth::Mm80, twoLineSale(), 512);
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    // 512 dots / 8 = 64 bytes a row, where the paper's default of 576 would give 72.
    for (const test::EscPosBand &band : job.bands)
        EXPECT_EQ(band.bytesPerRow, 64);
    // Ink reaches both sides of the line: the page was laid out for it, not shrunk or cropped.
    int leftInk = 0;
    int rightInk = 0;
    // Looks at the outer 64 columns on each side, an eighth of the 512 each. The right side is
    // counted inwards from the last column, and each comparison adds 1 for a dark pixel.
    for (int y = 0; y < job.image.height(); ++y) {
        for (int x = 0; x < 64; ++x) {
            leftInk += qGray(job.image.pixel(x, y)) < 128;
            rightInk += qGray(job.image.pixel(job.image.width() - 1 - x, y)) < 128;
        }
    }
    EXPECT_GT(leftInk, 0);
    EXPECT_GT(rightInk, 0);
}

TEST_F(ThermalReceiptPrinterTest, ProvidedPrinterFollowsTheDevicePreferencesAsTheyChange)
{
    ProviderContainer container;
    auto store = std::make_shared<PreferencesStore>(m_dir.filePath(u"shared.ini"_s));
    // The override comes before the first read, so the printer is built on this test's store and
    // not on the device's own preferences.
    container.overrideWithValue(sharedPreferencesProvider, store);
    const auto printer = container.read(thermalReceiptPrinterProvider);
    // Two reads give the same object, so all users of the provider share one printer.
    EXPECT_EQ(printer, container.read(thermalReceiptPrinterProvider));
    EXPECT_FALSE(printer->isConfigured());
    ThermalPrinterSettings settings;
    settings.address = u"10.0.0.5"_s;
    ThermalPrinterPreferences(*store).save(settings);
    // This is the object read before the save, so it must look at the preferences when asked and
    // not keep what it found at the start.
    EXPECT_TRUE(printer->isConfigured());
}

} // namespace
} // namespace norvale
