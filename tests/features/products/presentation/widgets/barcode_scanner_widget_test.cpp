// The scanner page: codes drawn with the ZXing writer and fed through the frame source decode to
// the drawn text; one code reaches the caller once and one page closes, whether it came from the
// camera or the manual entry, also when the camera sees a code while the manual entry is open.

#include "features/products/presentation/widgets/barcode_scanner_widget.h"

#include "core/routing/navigator.h"
#include "features/products/presentation/widgets/barcode_manual_entry_dialog.h"
#include "form_sections_fixture.h"
#include "shared/widgets/barcode_frame_source.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// A picture of the code as a camera would see it: dark bars on white with a quiet margin.
QImage drawn(ZXing::BarcodeFormat format, const QString &text, int width = 420, int height = 160)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(24);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), width, height);
    // The image takes its size from the matrix, not from the arguments, since the writer may
    // return more than was asked for when the bars need it.
    QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        // QImage pads its rows to four bytes, so the row pointer is fetched afresh for every y;
        // stepping one pointer by the width would slant the bars at widths that four does not
        // divide.
        uchar *row = image.scanLine(y);
        for (int x = 0; x < bits.width(); ++x)
            row[x] = bits.get(x, y) ? 0 : 255;
    }
    return image;
}

// The last digit is the EAN-13 check digit: 6 + 2·3 + 8 + 1·3 + 1·3 = 26, and 4 fills it up to 30.
// Change both together, or the number is no longer a valid EAN-13.
const QString kTea = u"6281000000014"_s;

class BarcodeScannerWidgetTest : public FormSectionsTest {
protected:
    // The scanner pushed over a form page, as the form opens it.
    BarcodeScannerWidget *open(bool withCamera = true)
    {
        auto *navigator = new Navigator;
        navigator->setLayoutDirection(Qt::RightToLeft);
        navigator->resize(480, 720);
        window.reset(navigator);
        nav = navigator;
        // Home and form make a depth of 2 and the scanner makes 3, so a test that ends at depth 2
        // with the form on top has closed the scanner and nothing else.
        navigator->setRoot(new QLabel(u"الرئيسية"_s));
        form = new QLabel(u"منتج جديد"_s);
        navigator->push(form);
        std::unique_ptr<BarcodeFrameSource> source;
        if (withCamera) {
            // The raw pointer is taken before the source moves into the scanner, which holds it
            // from then on. Without a camera it stays null, and such a test must not feed it.
            auto images = std::make_unique<ImageFrameSource>();
            camera = images.get();
            source = std::move(images);
        }
        scanner = new BarcodeScannerWidget([this](const QString &code) { scanned.append(code); }, u"مسح الباركود"_s,
                                           std::move(source), clock);
        navigator->push(scanner);
        navigator->show();
        navigator->activateWindow();
        // The focus and key tests need an active window. EXPECT is used because ASSERT macros
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(navigator));
        drainEvents();
        return scanner;
    }

    // Time moves by the fake clock handed to the scanner, so the 500 ms wait costs no real time
    // and can be checked to the millisecond. Queued work is drained before the caller's checks.
    void pass(std::chrono::milliseconds time)
    {
        clock.advance(time);
        drainEvents();
    }

    BarcodeManualEntryDialog *openManual()
    {
        QTest::mouseClick(scanner->manualButton(), Qt::LeftButton);
        drainEvents();
        return scanner->manualDialog();
    }

    FakeClock clock;
    Navigator *nav = nullptr;
    QWidget *form = nullptr;
    BarcodeScannerWidget *scanner = nullptr;
    ImageFrameSource *camera = nullptr;
    QStringList scanned;
};

struct CodeCase {
    const char *name;
    ZXing::BarcodeFormat format;
    QString text;
};

// The parameter comes through WithParamInterface since the fixture is already a Test;
// TestWithParam would add a second Test base.
class BarcodeScannerWidgetCodeTest : public BarcodeScannerWidgetTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(BarcodeScannerWidgetCodeTest, DecodesTheDrawnText)
{
    const CodeCase &c = GetParam();
    open();
    ASSERT_TRUE(camera->isRunning()) << "the page starts its camera when it opens";
    camera->feed(drawn(c.format, c.text));
    // Checked with no drain in between: feed() must decode the picture and take the code before it
    // returns.
    EXPECT_TRUE(scanner->_isProcessing());
    EXPECT_FALSE(scanner->isScanLineShown());
    pass(std::chrono::milliseconds(499));
    EXPECT_TRUE(scanned.isEmpty()) << "the caller hears the code after 500 ms";
    pass(std::chrono::milliseconds(1));
    EXPECT_EQ(scanned, QStringList{c.text});
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topPage(), form);
    EXPECT_FALSE(camera->isRunning());
}

// UPC-A bars equal those of an EAN-13 number with a leading zero, so that row also holds that the
// caller gets the twelve printed digits, not thirteen. Code128 covers letters and dashes.
INSTANTIATE_TEST_SUITE_P(Rows, BarcodeScannerWidgetCodeTest,
                         ::testing::Values(CodeCase{"Ean13", ZXing::BarcodeFormat::EAN13, u"4006381333931"_s},
                                           CodeCase{"UpcA", ZXing::BarcodeFormat::UPCA, u"036000291452"_s},
                                           CodeCase{"Ean8", ZXing::BarcodeFormat::EAN8, u"96385074"_s},
                                           CodeCase{"Code128", ZXing::BarcodeFormat::Code128, u"NRV-2026-07"_s}),
                         [](const ::testing::TestParamInfo<CodeCase> &row) { return std::string(row.param.name); });

TEST_F(BarcodeScannerWidgetTest, FrameWithTwoCodesPassesTheFirst)
{
    open();
    QImage both(900, 200, QImage::Format_Grayscale8);
    both.fill(255);
    {
        // The inner block ends the painter before the image is read. The pictures are 420 wide, so
        // they fill x 0 to 420 and 470 to 890 of the 900 and do not touch.
        QPainter painter(&both);
        painter.drawImage(0, 20, drawn(ZXing::BarcodeFormat::EAN13, kTea));
        painter.drawImage(470, 20, drawn(ZXing::BarcodeFormat::Code128, u"SECOND-1"_s));
    }
    // The expected text is read from the same picture rather than assumed, so the test does not
    // depend on which of the two the decoder lists first.
    const QStringList codes = decodeBarcodes(both);
    ASSERT_EQ(codes.size(), 2);
    camera->feed(both);
    pass(std::chrono::milliseconds(600));
    EXPECT_EQ(scanned, QStringList{codes.first()});
}

TEST_F(BarcodeScannerWidgetTest, SecondDetectionWithinTheWaitIsIgnored)
{
    open();
    camera->feed(drawn(ZXing::BarcodeFormat::EAN13, kTea));
    pass(std::chrono::milliseconds(200));
    camera->feed(drawn(ZXing::BarcodeFormat::Code128, u"LATE-2"_s));
    // The first code is due at 500 ms; had the second been taken at 200 ms, it would be due at
    // 700. These 2000 ms are long enough to show a second report or a second closed page.
    pass(std::chrono::milliseconds(2000));
    EXPECT_EQ(scanned, QStringList{kTea});
    EXPECT_EQ(nav->depth(), 2) << "one page closed";
    EXPECT_EQ(nav->topPage(), form);
}

TEST_F(BarcodeScannerWidgetTest, FirstCodeWithoutTextKeepsScanning)
{
    open();
    save(u"barcode_scanner_widget_camera"_s);
    ASSERT_TRUE(scanner->isScanLineShown());
    pass(std::chrono::milliseconds(500));
    EXPECT_NEAR(scanner->scanLineOffset(), 45, 5) << "a quarter of the 2 s sweep";
    // Both lists are emitted by hand, past the decoder. The scanner looks at the first entry
    // alone: a blank one is dropped even with a readable code behind it, and an empty list is
    // ignored as well.
    Q_EMIT camera->detected({QString(), kTea});
    Q_EMIT camera->detected({});
    pass(std::chrono::milliseconds(1000));
    EXPECT_FALSE(scanner->_isProcessing());
    EXPECT_TRUE(scanner->isScanLineShown());
    EXPECT_TRUE(scanned.isEmpty());
    camera->feed(drawn(ZXing::BarcodeFormat::EAN13, kTea));
    save(u"barcode_scanner_widget_fed_frame"_s);
    pass(std::chrono::milliseconds(500));
    EXPECT_EQ(scanned, QStringList{kTea});
}

TEST_F(BarcodeScannerWidgetTest, ManualBlanksDoNothingByButtonOrEnter)
{
    open();
    BarcodeManualEntryDialog *dialog = openManual();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"إدخال الباركود يدوياً"_s);
    EXPECT_TRUE(dialog->field()->hasFocus());
    typeText(dialog->field(), u"   "_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(scanned.isEmpty());
    EXPECT_EQ(nav->depth(), 3);
    save(u"barcode_manual_entry_dialog"_s, dialog);
}

TEST_F(BarcodeScannerWidgetTest, ManualCodeIsTrimmedAndClosesThePage)
{
    open();
    BarcodeManualEntryDialog *dialog = openManual();
    ASSERT_NE(dialog, nullptr);
    // Four of the digits are Arabic-Indic, and the text still arrives as kTea. The clock does not
    // move here: a typed code skips the 500 ms wait that a camera code goes through.
    typeText(dialog->field(), u"  ٦٢٨١000000014 "_s);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(scanned, QStringList{kTea});
    EXPECT_EQ(nav->depth(), 2);
}

TEST_F(BarcodeScannerWidgetTest, CameraCodeWhileManualEntryIsOpenThenConfirmReportsOnce)
{
    open();
    BarcodeManualEntryDialog *dialog = openManual();
    ASSERT_NE(dialog, nullptr);
    camera->feed(drawn(ZXing::BarcodeFormat::Code128, u"CAMERA-1"_s));
    EXPECT_FALSE(scanner->_isProcessing()) << "the camera waits while the code is typed";
    typeText(dialog->field(), kTea);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    // From here on the page must drop whatever the camera still sends, or a second close would
    // take the form away as well.
    EXPECT_TRUE(scanner->isClosed());
    camera->start();  // a late frame from a camera that had not stopped yet
    camera->feed(drawn(ZXing::BarcodeFormat::Code128, u"CAMERA-2"_s));
    pass(std::chrono::milliseconds(2000));
    EXPECT_EQ(scanned, QStringList{kTea});
    EXPECT_EQ(nav->depth(), 2) << "one page closed, the form stays";
    EXPECT_EQ(nav->topPage(), form);
}

TEST_F(BarcodeScannerWidgetTest, BackFromManualEntryLetsTheCameraScanAgain)
{
    open();
    BarcodeManualEntryDialog *dialog = openManual();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(scanner->manualDialog(), nullptr);
    camera->feed(drawn(ZXing::BarcodeFormat::EAN8, u"96385074"_s));
    pass(std::chrono::milliseconds(500));
    EXPECT_EQ(scanned, QStringList{u"96385074"_s});
    EXPECT_EQ(nav->depth(), 2);
}

TEST_F(BarcodeScannerWidgetTest, PageClosedDuringTheWaitCallsNothing)
{
    open();
    camera->feed(drawn(ZXing::BarcodeFormat::EAN13, kTea));
    pass(std::chrono::milliseconds(100));
    // Popped 100 ms into the wait, with 400 left. The pending report must end with the page, or
    // the caller would hear a code after the user had left.
    nav->pop();
    drainEvents();
    pass(std::chrono::milliseconds(1000));
    EXPECT_TRUE(scanned.isEmpty());
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topPage(), form);
}

TEST_F(BarcodeScannerWidgetTest, BackKeyClosesWithoutACode)
{
    open();
    camera->feed(drawn(ZXing::BarcodeFormat::EAN13, kTea));
    // The key goes to a button on the page, so going back must work while a child has the focus,
    // and also with a code already waiting to be reported.
    QTest::keyClick(scanner->manualButton(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topPage(), form);
    pass(std::chrono::milliseconds(1000));
    EXPECT_TRUE(scanned.isEmpty());
}

TEST_F(BarcodeScannerWidgetTest, TorchPressedTwiceReadsOnAgainAndTheCameraSwitches)
{
    open();
    // The tooltip names what the next press does, while the icon shows the present state: with the
    // torch off it offers to switch it on and the icon is flash_off.
    EXPECT_EQ(scanner->torchButton()->toolTip(), u"تشغيل الفلاش"_s);
    QTest::mouseClick(scanner->torchButton(), Qt::LeftButton);
    EXPECT_EQ(scanner->torchButton()->toolTip(), u"إطفاء الفلاش"_s);
    EXPECT_EQ(scanner->torchButton()->property("iconName").toString(), u"flash_on"_s);
    EXPECT_TRUE(camera->isTorchOn());
    QTest::mouseClick(scanner->torchButton(), Qt::LeftButton);
    EXPECT_EQ(scanner->torchButton()->toolTip(), u"تشغيل الفلاش"_s);
    EXPECT_EQ(scanner->torchButton()->property("iconName").toString(), u"flash_off"_s);
    EXPECT_FALSE(camera->isTorchOn());
    EXPECT_EQ(scanner->cameraButton()->toolTip(), u"تبديل الكاميرا"_s);
    QTest::mouseClick(scanner->cameraButton(), Qt::LeftButton);
    EXPECT_EQ(camera->cameraSwitches(), 1);
}

TEST_F(BarcodeScannerWidgetTest, WithoutACameraThePictureAreaSaysSoAndManualEntryStays)
{
    open(false);
    ASSERT_NE(scanner->noCameraLabel(), nullptr);
    EXPECT_TRUE(scanner->noCameraLabel()->isVisible());
    EXPECT_EQ(scanner->noCameraLabel()->text(), BarcodeScannerWidget::noCameraText());
    EXPECT_TRUE(scanner->manualButton()->isVisible());
    save(u"barcode_scanner_widget_no_camera"_s);
    BarcodeManualEntryDialog *dialog = openManual();
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->field(), kTea);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(scanned, QStringList{kTea});
    EXPECT_EQ(nav->depth(), 2);
}

} // namespace
} // namespace norvale::test
