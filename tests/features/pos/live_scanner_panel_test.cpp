// The live scanner panel: its first look, the 1500 ms same-code cooldown, the last-scan display
// and its 5 s clear, the feedback of each answer, the stored sound settings, the camera's pause
// and resume, and codes read by ZXing from pictures fed through the frame source.

#include "features/pos/presentation/widgets/live_scanner_panel.h"

#include "core/base/app_error.h"
#include "features/pos/application/scanner_selections.h"
#include "shared/widgets/barcode_frame_source.h"
#include "pos_bar_fixture.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/segmented_control.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

namespace norvale::test {
namespace {

// Drives a live scanner panel over a catalogue of two products and checks the way from a code to
// the cart. Codes arrive in three ways: handed straight to _processScannedBarcode, typed into the
// manual field, or as pictures fed to an image frame source in the camera's place. In the
// fixture's tests open() builds the panel and must come before panel, camera or lookups is used.
// Tests move time with advance(), so the cooldown and the display are checked to the millisecond.
// The selections live in the container and outlast the panel.
const QString kTea = u"6281000000017"_s;
const QString kCola = u"5449000000996"_s;

// A Code 128 picture of the text, as a camera would see it: dark bars on white with a margin.
QImage code128(const QString &text, int width = 480, int height = 160)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
    // Leaves a white border around the bars, since a Code 128 reader needs a quiet zone to find
    // where the symbol starts and ends.
    writer.setMargin(20);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), width, height);
    QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes, so
        // the width is not a reliable step from row to row.
        uchar *row = image.scanLine(y);
        for (int x = 0; x < bits.width(); ++x)
            row[x] = bits.get(x, y) ? 0 : 255;
    }
    return image;
}

class LiveScannerPanelTest : public PosBarFixture {
protected:
    void SetUp() override
    {
        PosBarFixture::SetUp();
        Product tea = plainProduct(u"tea"_s, 2000, 25, kTea);
        // A stock of 1 lets the feedback test have its second cola refused, while tea has 25.
        Product cola = plainProduct(u"cola"_s, 750, 1, kCola);
        catalogue->setFixedList({tea, cola});
    }

    void TearDown() override
    {
        // The panel holds a pointer to the fixture's container, so it has to go before the base
        // class tears down.
        panel.reset();
        PosBarFixture::TearDown();
    }

    LiveScannerPanel &open()
    {
        LiveScannerPanel::Services services;
        services.container = &container;
        // The panel owns the frame source it gets; the fixture keeps a plain pointer to feed
        // pictures and read counters. That pointer is valid only while the panel lives.
        services.makeCamera = [this] {
            auto source = std::make_unique<ImageFrameSource>();
            camera = source.get();
            return source;
        };
        panel = std::make_unique<LiveScannerPanel>(std::move(services));
        panel->resize(420, 560);
        showActive(*panel);
        lookups = std::make_unique<QSignalSpy>(panel.get(), &LiveScannerPanel::lookupHandled);
        return *panel;
    }

    std::optional<QString> lastScanned() { return container.read(lastScannedBarcodeProvider)->value(); }

    std::unique_ptr<LiveScannerPanel> panel;
    ImageFrameSource *camera = nullptr;
    std::unique_ptr<QSignalSpy> lookups;
};

TEST_F(LiveScannerPanelTest, FirstOpensInactiveInManualEntryWithItsFieldDisabled)
{
    open();
    EXPECT_FALSE(container.read(isScannerActiveProvider)->value());
    EXPECT_EQ(container.read(scanModeProvider)->value(), ScanMode::manual);
    EXPECT_FALSE(panel->activeSwitch()->isChecked());
    EXPECT_EQ(panel->modeToggle()->currentIndex(), 1);
    EXPECT_FALSE(panel->manualField()->isEnabled());
    EXPECT_FALSE(panel->searchButton()->isEnabled());
    EXPECT_EQ(panel->lastScanLabel()->text(), LiveScannerPanel::kNothingScanned);
    EXPECT_EQ(panel->soundLabel()->text(), u"الصوت مفعّل"_s);

    QTest::mouseClick(panel->activeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(container.read(isScannerActiveProvider)->value());
    EXPECT_TRUE(panel->manualField()->isEnabled());
    EXPECT_TRUE(panel->searchButton()->isEnabled());
    EXPECT_FALSE(camera->isRunning()) << "manual entry starts no camera";
}

struct CooldownCase {
    const char *name;
    // A code and the milliseconds waited before it.
    QList<std::pair<int, QString>> scans;
    int lookups;
    QString shown;
};

// LiveScannerPanelTest already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class LiveScannerPanelCooldownCases : public LiveScannerPanelTest, public ::testing::WithParamInterface<CooldownCase> {};

TEST_P(LiveScannerPanelCooldownCases, LooksUpOnceForEachCodeAndCooldown)
{
    const CooldownCase &c = GetParam();
    open();
    for (const auto &[wait, code] : c.scans) {
        advance(wait);
        panel->_processScannedBarcode(code);
    }
    EXPECT_EQ(lookups->count(), c.lookups);
    EXPECT_EQ(panel->lastScanLabel()->text(), c.shown);
}

// At 1499 ms the repeated code is still dropped, and at exactly 1500 ms it is looked up again.
// Only the latest code is remembered: in a_b_a tea comes back after 200 ms and counts, because
// cola came between.
INSTANTIATE_TEST_SUITE_P(
    LiveScannerPanelTest, LiveScannerPanelCooldownCases,
    ::testing::Values(CooldownCase{"a_then_a_within_1500", {{0, kTea}, {1499, kTea}}, 1, kTea},
                      CooldownCase{"a_then_a_after_1500", {{0, kTea}, {1500, kTea}}, 2, kTea},
                      CooldownCase{"a_b_a", {{0, kTea}, {100, kCola}, {100, kTea}}, 3, kTea},
                      CooldownCase{"a_b_b", {{0, kTea}, {100, kCola}, {100, kCola}}, 2, kCola}),
    caseName<CooldownCase>);

TEST_F(LiveScannerPanelTest, TheDisplayClearsFiveSecondsAfterTheLatestCodeAndAClosedPanelKeepsIt)
{
    open();
    panel->_processScannedBarcode(kTea);
    advance(3000);
    // Each new code restarts the 5 s wait. Tea at 0 would clear at 5000, but cola at 3000 moves
    // that to 8000, so the text is still there at 7999 and gone at 8000.
    panel->_processScannedBarcode(kCola);
    advance(4999);
    EXPECT_EQ(panel->lastScanLabel()->text(), kCola);
    advance(1);
    EXPECT_EQ(lastScanned(), std::nullopt);
    EXPECT_EQ(panel->lastScanLabel()->text(), LiveScannerPanel::kNothingScanned);

    panel->_processScannedBarcode(kTea);
    advance(1000);
    // The last code lives in the container, so it outlasts the panel, and with the panel's clear
    // cancelled it stays there for the next panel to show.
    panel.reset();
    advance(10'000);
    EXPECT_EQ(lastScanned(), kTea) << "closing the panel cancels the clear";
    open();
    EXPECT_EQ(panel->lastScanLabel()->text(), kTea);
}

TEST_F(LiveScannerPanelTest, EachAnswerGivesItsFeedbackAndADeclinedLineNoSuccess)
{
    open();
    panel->_processScannedBarcode(kTea);
    EXPECT_EQ(cart().items.size(), 1);
    EXPECT_TRUE(panel->feedbackRunning());
    EXPECT_FALSE(panel->feedbackIsError());
    // Forward and back: 600 ms in all.
    advance(320);
    EXPECT_TRUE(panel->feedbackRunning());
    // This brings the total to 640 ms, past the 600, while at 320 the way back was still running.
    advance(320);
    EXPECT_FALSE(panel->feedbackRunning());

    panel->_processScannedBarcode(u"000"_s);
    EXPECT_TRUE(panel->feedbackIsError());
    advance(320);
    EXPECT_FALSE(panel->feedbackRunning()) << "the shake runs once";

    // One cola on the shelf: the second is refused, and told as a refusal.
    panel->_processScannedBarcode(kCola);
    // Waits out the cooldown; otherwise the second cola would be dropped as a repeat and no
    // refusal would be seen.
    advance(1500);
    panel->_processScannedBarcode(kCola);
    EXPECT_EQ(cart().items.size(), 2);
    EXPECT_TRUE(panel->feedbackIsError());
    EXPECT_EQ(toastText(panel.get()), u"المخزون غير كافٍ. المتوفر: 1"_s);
}

TEST_F(LiveScannerPanelTest, ALoadingAnswerGivesNoFeedbackButCountsForTheCooldown)
{
    // Declared before the scanner so that it is destroyed after it; the scanner is given only a
    // pointer to this container.
    std::unique_ptr<ProviderContainer> loading = loadingCounter();
    LiveScannerPanel::Services services;
    services.container = loading.get();
    LiveScannerPanel scanner(std::move(services));
    QSignalSpy handled(&scanner, &LiveScannerPanel::lookupHandled);
    scanner._processScannedBarcode(kTea);
    EXPECT_EQ(handled.count(), 1);
    EXPECT_FALSE(scanner.feedbackRunning());
    // 1000 ms is inside the 1500, so the second code is dropped only if the loading answer counted
    // as a lookup.
    advance(1000);
    scanner._processScannedBarcode(kTea);
    EXPECT_EQ(handled.count(), 1) << "the loading answer started the cooldown";
}

struct PrefsCase {
    const char *name;
    // An empty optional means the key is not stored at all, which is a different input from a
    // stored false or an unreadable text.
    std::optional<bool> enabled;
    std::optional<QString> volume;
    bool readEnabled;
    double readVolume;
};

class LiveScannerPanelPrefsCases : public LiveScannerPanelTest, public ::testing::WithParamInterface<PrefsCase> {};

TEST_P(LiveScannerPanelPrefsCases, ReadsTheStoredSoundSettingsAndClampsTheVolume)
{
    const PrefsCase &c = GetParam();
    if (c.enabled)
        preferences->setBool(kScannerBeepEnabledKey, *c.enabled);
    if (c.volume)
        preferences->setString(kScannerBeepVolumeKey, *c.volume);
    open();
    EXPECT_EQ(container.read(scannerBeepEnabledProvider)->value(), c.readEnabled);
    EXPECT_DOUBLE_EQ(container.read(scannerBeepVolumeProvider)->value(), c.readVolume);
    EXPECT_EQ(panel->soundLabel()->text(), c.readEnabled ? u"الصوت مفعّل"_s : u"الصوت متوقف"_s);
}

// Volumes out of range go to the nearest limit: 1.7 becomes 1.0 and -0.5 becomes 0.0. Text that is
// no number falls back to 1.0, the same as nothing stored.
INSTANTIATE_TEST_SUITE_P(
    LiveScannerPanelTest, LiveScannerPanelPrefsCases,
    ::testing::Values(PrefsCase{"nothing_stored", std::nullopt, std::nullopt, true, 1.0},
                      PrefsCase{"both_stored", false, u"0.4"_s, false, 0.4},
                      PrefsCase{"a_volume_above_1", std::nullopt, u"1.7"_s, true, 1.0},
                      PrefsCase{"a_volume_below_0", std::nullopt, u"-0.5"_s, true, 0.0},
                      PrefsCase{"an_unreadable_volume", std::nullopt, u"loud"_s, true, 1.0}),
    caseName<PrefsCase>);

TEST_F(LiveScannerPanelTest, TheSettingsSheetWritesTheSelectionsAndTheStore)
{
    open();
    panel->_openScannerSettings();
    FormBottomSheet *sheet = panel->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    auto *beep = sheet->findChild<QCheckBox *>(u"scannerBeepSwitch"_s);
    auto *volume = sheet->findChild<QSlider *>(u"scannerVolumeSlider"_s);
    auto *percent = sheet->findChild<QLabel *>(u"scannerVolumeLabel"_s);
    ASSERT_TRUE(beep && volume && percent);
    EXPECT_EQ(percent->text(), u"100%"_s);
    beep->setChecked(false);
    // The slider counts in tenths: 7 is a volume of 0.7, shown as 70% and stored as the text 0.7.
    volume->setValue(7);
    EXPECT_FALSE(container.read(scannerBeepEnabledProvider)->value());
    EXPECT_EQ(percent->text(), u"70%"_s);
    EXPECT_EQ(preferences->getBool(kScannerBeepEnabledKey), false);
    EXPECT_EQ(preferences->getString(kScannerBeepVolumeKey), u"0.7"_s);
    EXPECT_EQ(panel->soundLabel()->text(), u"الصوت متوقف"_s);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"scannerSettingsDone"_s), Qt::LeftButton);
    // Runs the events that closing left in the queue before the panel is asked for its sheet.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->settingsSheet(), nullptr);
}

TEST_F(LiveScannerPanelTest, PauseStopsTheCameraInBothModesAndResumeRestartsItOnlyInCameraModeWhileActive)
{
    open();
    // Camera mode while inactive only changes the mode.
    panel->setMode(ScanMode::camera);
    EXPECT_FALSE(camera->isRunning());
    // A resume alone is not enough: the mode is camera, but the scanner is switched off.
    panel->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_FALSE(camera->isRunning());
    panel->setActive(true);
    EXPECT_TRUE(camera->isRunning());
    panel->didChangeAppLifecycleState(Qt::ApplicationSuspended);
    EXPECT_FALSE(camera->isRunning());
    panel->didChangeAppLifecycleState(Qt::ApplicationInactive);
    EXPECT_FALSE(camera->isRunning());
    panel->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_TRUE(camera->isRunning());

    panel->setMode(ScanMode::manual);
    EXPECT_FALSE(camera->isRunning());
    // The camera is already stopped in manual mode, so isRunning() could not show a further stop;
    // the call counters do.
    const int starts = camera->startCount();
    const int stops = camera->stopCount();
    panel->didChangeAppLifecycleState(Qt::ApplicationHidden);
    EXPECT_EQ(camera->stopCount(), stops + 1) << "a pause stops the camera in manual mode too";
    panel->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(camera->startCount(), starts);
}

TEST_F(LiveScannerPanelTest, ACode128PictureFedThroughTheCameraReachesTheCart)
{
    open();
    panel->setMode(ScanMode::camera);
    // A stopped camera sees nothing.
    camera->feed(code128(kTea));
    EXPECT_EQ(lookups->count(), 0);
    panel->setActive(true);
    camera->feed(code128(kTea));
    // Checked right after feed() with no event loop in between, so decoding and lookup have to
    // happen within the call.
    EXPECT_EQ(lastScanned(), kTea);
    EXPECT_EQ(lookups->count(), 1);
    ASSERT_EQ(cart().items.size(), 1);
    EXPECT_EQ(cart().items.first().productId, u"tea"_s);
    // The same code in the next frames: no second unit within the cooldown.
    camera->feed(code128(kTea));
    EXPECT_EQ(cart().items.first().quantity, 1);

    // A picture without a code tells nothing.
    QImage blank(320, 120, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_TRUE(decodeBarcodes(blank).isEmpty());
}

TEST_F(LiveScannerPanelTest, OfSeveralCodesInOneFrameOnlyTheFirstIsUsed)
{
    // ZXing finds both codes of a picture holding two.
    QImage both(520, 400, QImage::Format_Grayscale8);
    both.fill(255);
    {
        // The inner scope ends the painter before the image is decoded. The pictures, asked for at
        // 480 by 160, start at heights 20 and 220, which leaves a white gap of 40 between them.
        QPainter painter(&both);
        painter.drawImage(20, 20, code128(kTea));
        painter.drawImage(20, 220, code128(kCola));
    }
    // The order in which the two codes are reported is not assumed. The panel is compared with the
    // first entry of this same decoding instead.
    const QStringList found = decodeBarcodes(both);
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(kTea) && found.contains(kCola));

    open();
    panel->setMode(ScanMode::camera);
    panel->setActive(true);
    camera->feed(both);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(lookups->count(), 1);
    EXPECT_EQ(lastScanned(), found.first());
    EXPECT_EQ(cart().items.size(), 1);
}

TEST_F(LiveScannerPanelTest, TypedCodesGoThroughTheSameEntryAndTheFieldEmpties)
{
    open();
    panel->setActive(true);
    // The spaces around the code have to be trimmed, or the stored last code would not equal tea's
    // barcode.
    panel->manualField()->setText(u"  "_s + kTea + u" "_s);
    QTest::keyClick(panel->manualField(), Qt::Key_Return);
    EXPECT_EQ(lastScanned(), kTea);
    EXPECT_EQ(panel->manualField()->text(), QString());
    panel->manualField()->setText(kCola);
    QTest::mouseClick(panel->searchButton(), Qt::LeftButton);
    EXPECT_EQ(lastScanned(), kCola);
    EXPECT_EQ(cart().items.size(), 2);
    screenshot(*panel, u"pos_live_scanner_panel"_s);
}

} // namespace
} // namespace norvale::test
