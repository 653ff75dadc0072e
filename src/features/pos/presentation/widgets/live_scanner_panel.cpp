/*
 * Turns barcodes seen by a camera or typed by hand into cart lookups and shows how each one ended.
 * Both inputs meet in _processScannedBarcode, which applies the cooldown, records the code and
 * starts an asynchronous lookup; its result leads to a glow, a shake, a message or a variant
 * choice. The on/off state, mode, sound, theme and last code live in holders read from the
 * container, and refresh redraws the panel from them. Since refresh only draws, the camera is
 * started and stopped by setActive, setMode and the application-state handler.
 */
#include "features/pos/presentation/widgets/live_scanner_panel.h"

#include "core/base/async.h"
#include "core/config/shared_preferences_provider.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/barcode_lookup_service.h"
#include "features/pos/application/pos_selections.h"
#include "shared/widgets/barcode_frame_source.h"
#include "features/pos/presentation/widgets/variant_selection_dialog.h"
#include "shared/features/current_shop_source_provider.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/frame_ticker.h"
#include "shared/widgets/segmented_control.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcLiveScanner, "norvale.pos.live_scanner")

namespace norvale {

// The services must carry a container, which is dereferenced here. The initialisers read
// m_services and not the parameter, which has been moved from, and the later ones depend on
// m_container and m_clock being set.
LiveScannerPanel::LiveScannerPanel(Services services, QWidget *parent)
    : QFrame(parent), m_services(std::move(services)), m_container(*m_services.container),
      m_clock(m_container.read(clockProvider).get()), m_isActive(m_container.read(isScannerActiveProvider)),
      m_scanMode(m_container.read(scanModeProvider)), m_beepEnabled(m_container.read(scannerBeepEnabledProvider)),
      m_beepVolume(m_container.read(scannerBeepVolumeProvider)),
      m_lastScanned(m_container.read(lastScannedBarcodeProvider)), m_dark(m_container.read(posThemeModeProvider)),
      m_tier(m_container.read(posSelectedPriceTypeProvider)), m_lastAt(m_clock->now()),
      m_feedback(new FrameTicker([this] { stepFeedback(); }, this))
{
    setObjectName(u"liveScannerPanel"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The animation runs on the same clock as the cooldown and the clear timer, so replacing the
    // clock moves all three together.
    m_feedback->setClock(m_clock);
    // The camera has to exist before _buildCameraScanner runs, because that asks it for a preview.
    // Without a factory an ImageFrameSource stands in.
    m_camera = m_services.makeCamera ? m_services.makeCamera() : std::make_unique<ImageFrameSource>();
    connect(m_camera.get(), &BarcodeFrameSource::detected, this, &LiveScannerPanel::onDetected);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(_buildScannerHeader());
    column->addWidget(_buildScanModeToggle());
    m_input = new QStackedWidget(this);
    // The order of these two pages is fixed: refresh selects index 0 for the camera and 1 for
    // manual input.
    m_input->addWidget(_buildCameraScanner());
    m_input->addWidget(_buildManualInput());
    column->addWidget(m_input, 1);
    column->addWidget(_buildLastScannedDisplay());

    // The volume and the price tier are left out because refresh draws neither; they are read when
    // the settings sheet opens and when a variant has to be chosen.
    for (PosSelectionBase *holder : std::initializer_list<PosSelectionBase *>{
             m_isActive.get(), m_scanMode.get(), m_beepEnabled.get(), m_lastScanned.get(), m_dark.get()})
        connect(holder, &PosSelectionBase::changed, this, &LiveScannerPanel::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &LiveScannerPanel::didChangeAppLifecycleState);
    // Comes after the widgets are built and the holders connected, because setting a holder can
    // lead straight into refresh, which uses those widgets.
    _loadScannerPrefs();
    refresh();
}

LiveScannerPanel::~LiveScannerPanel()
{
    // A closed panel leaves the last code on show until the next panel's next scan.
    m_clearTimer.cancel();
    if (m_camera)
        m_camera->stop();
}

// Each setting is taken on its own: a missing key leaves its holder as it was. An exception from
// the store is only logged, and the panel goes on with the values it has.
void LiveScannerPanel::_loadScannerPrefs()
{
    try {
        std::shared_ptr<PreferencesStore> store = m_container.read(sharedPreferencesProvider);
        if (const std::optional<bool> enabled = store->getBool(kScannerBeepEnabledKey))
            m_beepEnabled->set(*enabled);
        if (const std::optional<QString> stored = store->getString(kScannerBeepVolumeKey)) {
            bool ok = false;
            const double volume = stored->toDouble(&ok);
            if (ok && std::isfinite(volume))
                m_beepVolume->set(std::clamp(volume, 0.0, 1.0));
        }
    } catch (const std::exception &e) {
        qCDebug(lcLiveScanner) << "the scanner's sound settings could not be read:" << e.what();
    }
}

bool LiveScannerPanel::_ensureCameraPermission()
{
    return true;
}

QWidget *LiveScannerPanel::_buildScannerHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(u"مسح الرمز الشريطي"_s, header);
    title->setObjectName(u"scannerTitle"_s);
    title->setStyleSheet(u"font-weight:bold; font-size:16px;"_s);
    row->addWidget(title, 1);
    m_soundIcon = new QLabel(header);
    row->addWidget(m_soundIcon);
    m_sound = new QLabel(header);
    m_sound->setObjectName(u"scannerSoundLabel"_s);
    row->addWidget(m_sound);
    m_active = new QCheckBox(header);
    m_active->setObjectName(u"scannerActiveSwitch"_s);
    // clicked fires for the user's own clicks and not for setChecked, so refresh can move the
    // switch without running setActive.
    connect(m_active, &QCheckBox::clicked, this, &LiveScannerPanel::setActive);
    row->addWidget(m_active);
    auto *settings = new QToolButton(header);
    settings->setObjectName(u"scannerSettingsButton"_s);
    settings->setToolTip(u"إعدادات المسح"_s);
    settings->setIcon(MaterialIcons::icon(u"settings"_s, PosPalette{}.muted(), 20));
    connect(settings, &QToolButton::clicked, this, &LiveScannerPanel::_openScannerSettings);
    row->addWidget(settings);
    return header;
}

QWidget *LiveScannerPanel::_buildScanModeToggle()
{
    m_mode = new SegmentedControl(this);
    m_mode->setObjectName(u"scannerModeToggle"_s);
    // Each segment carries its ScanMode as a value, and the handler below converts the index
    // through it. The icons, however, go by position, so a new segment in front would shift them.
    m_mode->addSegment(u"الكاميرا"_s, int(ScanMode::camera));
    m_mode->addSegment(u"يدوي"_s, int(ScanMode::manual));
    m_mode->segment(0)->setIcon(MaterialIcons::icon(u"photo_camera"_s, PosPalette{}.muted(), 18));
    m_mode->segment(1)->setIcon(MaterialIcons::icon(u"keyboard"_s, PosPalette{}.muted(), 18));
    connect(m_mode, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { setMode(ScanMode(m_mode->valueAt(index).toInt())); });
    return m_mode;
}

QWidget *LiveScannerPanel::_buildCameraScanner()
{
    m_cameraArea = new QStackedWidget(this);
    m_cameraArea->setObjectName(u"scannerCameraArea"_s);
    auto *hint = new QLabel(kCameraHint, m_cameraArea);
    hint->setObjectName(u"scannerCameraHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // The hint must be page 0. A camera with no preview returns null and leaves it the only page,
    // which refresh detects by the count.
    m_cameraArea->addWidget(hint);
    if (QWidget *preview = m_camera->createPreview(m_cameraArea)) {
        preview->setObjectName(u"scannerCameraPreview"_s);
        m_cameraArea->addWidget(preview);
    }
    return m_cameraArea;
}

QWidget *LiveScannerPanel::_buildManualInput()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 8, 12, 8);
    // This wrapper exists to be shaken: stepFeedback changes its contents margins, which pushes
    // the label and field sideways without moving the rest of the page.
    m_manualBox = new QWidget(page);
    m_manualBox->setObjectName(u"scannerManualBox"_s);
    auto *box = new QVBoxLayout(m_manualBox);
    box->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(u"أدخل الرمز الشريطي"_s, m_manualBox);
    box->addWidget(label);
    m_field = new QLineEdit(m_manualBox);
    m_field->setObjectName(u"scannerManualField"_s);
    m_field->setPlaceholderText(u"اضغط Enter بعد الإدخال"_s);
    m_field->setMinimumHeight(44);
    m_field->addAction(MaterialIcons::icon(u"qr_code"_s, PosPalette{}.muted(), 20), QLineEdit::LeadingPosition);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submitManual(false); });
    box->addWidget(m_field);
    // The effect stays installed and is invisible while its colour is transparent; feedback only
    // changes the colour and radius. The field takes ownership of it below.
    m_glow = new QGraphicsDropShadowEffect(m_manualBox);
    m_glow->setBlurRadius(10);
    m_glow->setOffset(0, 0);
    m_glow->setColor(Qt::transparent);
    m_field->setGraphicsEffect(m_glow);
    column->addWidget(m_manualBox);
    m_search = new QPushButton(MaterialIcons::icon(u"search"_s, Qt::white, 18), u"بحث"_s, page);
    m_search->setObjectName(u"scannerSearchButton"_s);
    connect(m_search, &QPushButton::clicked, this, [this] { submitManual(true); });
    column->addWidget(m_search);
    column->addStretch(1);
    return page;
}

QWidget *LiveScannerPanel::_buildLastScannedDisplay()
{
    auto *display = new QWidget(this);
    auto *column = new QVBoxLayout(display);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(u"آخر مسح:"_s, display));
    m_lastScan = new QLabel(display);
    m_lastScan->setObjectName(u"scannerLastScan"_s);
    m_lastScan->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    column->addWidget(m_lastScan);
    return display;
}

// Turning the scanner on while in camera mode needs permission first. Turning it off in manual
// mode leaves the camera alone.
void LiveScannerPanel::setActive(bool active)
{
    if (active && m_scanMode->value() == ScanMode::camera && !_ensureCameraPermission()) {
        // The click has already flipped the switch, while the holder is unchanged; redrawing puts
        // the switch back.
        refresh();
        return;
    }
    // Set before the input starts: onDetected drops codes while this is false, and refresh enables
    // the field from it, without which the field could not take focus.
    m_isActive->set(active);
    if (!active) {
        if (m_scanMode->value() == ScanMode::camera)
            m_camera->stop();
        return;
    }
    if (m_scanMode->value() == ScanMode::camera)
        m_camera->start();
    else
        m_field->setFocus(Qt::OtherFocusReason);
}

void LiveScannerPanel::setMode(ScanMode mode)
{
    // Permission matters only while the scanner is on; with it off, the mode can be chosen freely
    // and setActive asks later.
    if (mode == ScanMode::camera && m_isActive->value() && !_ensureCameraPermission()) {
        refresh();
        return;
    }
    // The mode is kept even while the scanner is off, so that setActive later starts the right
    // input.
    m_scanMode->set(mode);
    if (!m_isActive->value())
        return;
    if (mode == ScanMode::manual) {
        m_camera->stop();
        m_field->setFocus(Qt::OtherFocusReason);
    } else {
        m_camera->start();
    }
}

// Spaces around the code are trimmed. Blank input starts no lookup and leaves the field as it is,
// but the focus rule at the end still applies. A repeat refused by the cooldown is cleared from
// the field like any other code.
void LiveScannerPanel::submitManual(bool alwaysRefocus)
{
    const QString code = m_field->text().trimmed();
    if (!code.isEmpty()) {
        _processScannedBarcode(code);
        m_field->clear();
    }
    // On a phone the keyboard would stay up over the cart: Enter lets it go, the button doesn't.
    if (alwaysRefocus || m_screenWidth >= kNarrowWidth)
        m_field->setFocus(Qt::OtherFocusReason);
}

// Frames that arrive after the scanner was switched off are ignored. An empty first code drops the
// whole frame, even if others follow it.
void LiveScannerPanel::onDetected(const QStringList &codes)
{
    // One frame may hold several codes: the first is the one aimed at.
    if (!m_isActive->value() || codes.isEmpty() || codes.first().isEmpty())
        return;
    _processScannedBarcode(codes.first());
}

// Only the latest accepted code is remembered. A, then B, then A again within the cooldown makes
// three lookups, while A twice in a row makes one. Typed codes follow the same rule as the
// camera's.
void LiveScannerPanel::_processScannedBarcode(const QString &code)
{
    const Timestamp now = m_clock->now();
    // The camera sees the same code in frame after frame: one lookup per code and cooldown.
    if (m_lastCode == code && now.millisSince(m_lastAt) < kCooldown.count())
        return;
    // A skipped sighting returns before this point and does not push the time forward, so a code
    // held in view is looked up again once the cooldown since its last accepted scan has passed.
    m_lastCode = code;
    m_lastAt = now;
    m_lastScanned->set(code);
    // The earlier timer has to go first, or it would wipe the new code too soon.
    m_clearTimer.cancel();
    m_clearTimer = m_clock->callAfter(kClearAfter, this, [this] { m_lastScanned->set(std::nullopt); });
    startDetached(_findAndAddProductToCart(code), u"live scanner lookup"_s);
}

// The code is taken by value because the coroutine outlives the caller's string: a reference could
// dangle after the first suspension.
QCoro::Task<void> LiveScannerPanel::_findAndAddProductToCart(QString code)
{
    QPointer<LiveScannerPanel> self(this);
    ProviderContainer *container = &m_container;
    try {
        const BarcodeLookupResult result = co_await resolveBarcode(*container, code);
        // The panel may have been destroyed during the wait. No member may be touched before this
        // check, and a closed panel gives no feedback at all.
        if (!self)
            co_return;
        switch (result.status) {
        case BarcodeLookupStatus::added:
            _playBeep();
            // The added status alone is not success: the product can be found and the cart still
            // refuse it, so the gained line decides.
            if (result.gainedLine()) {
                _playSuccessAnimation();
            } else {
                // The cart took nothing: no success, and the cashier is told why.
                _playErrorAnimation();
                // A refusal over stock is shown as a warning, other refusals as errors.
                showSnackBar(this, result.refusalMessage,
                             result.refusal == CartRefusal::stock ? ToastKind::warning : ToastKind::error, 2s);
            }
            break;
        case BarcodeLookupStatus::needsVariantSelector: {
            _playBeep();
            // Without a current shop or a product there is nothing to choose from, so no dialog
            // opens; the lookup still counts as handled.
            const QString shop = currentShopId(container->read(currentShopSourceProvider).get()).value_or(QString());
            if (!shop.isEmpty() && result.product) {
                // A chooser given in the services replaces the built-in dialog and gets the same
                // product, tier and shop.
                if (m_services.chooseVariant)
                    m_services.chooseVariant(this, *result.product, m_tier->value(), shop);
                else
                    showVariantSelectionDialog(this, *result.product, m_container, m_tier->value(), shop);
            }
            break;
        }
        case BarcodeLookupStatus::notFound:
            _playBeep();
            _playErrorAnimation();
            break;
        case BarcodeLookupStatus::loading:
            break;
        }
        // Sent after the feedback for each status, loading included, but not when the handling
        // threw or the panel is gone.
        Q_EMIT lookupHandled(code);
    } catch (...) {
        // A scan that failed in the panel's own handling is one the cashier scans again.
        qCWarning(lcLiveScanner) << "the scan of" << code << "failed:" << describeException(std::current_exception());
    }
}

bool LiveScannerPanel::feedbackRunning() const
{
    return m_feedback->isRunning();
}

void LiveScannerPanel::_playSuccessAnimation()
{
    // Forward, then back to 0.
    startFeedback(false, true);
}

void LiveScannerPanel::_playErrorAnimation()
{
    startFeedback(true, false);
}

// Resets the whole animation state, so new feedback replaces one still running instead of mixing
// with it. An error makes one pass from 0 to 1; a success also runs back.
void LiveScannerPanel::startFeedback(bool error, bool returnAfter)
{
    m_error = error;
    m_tFrom = 0;
    m_tTo = 1;
    m_t = 0;
    m_returnAfter = returnAfter;
    m_feedback->start();
    // Paints the first frame now instead of waiting for the ticker.
    stepFeedback();
}

void LiveScannerPanel::stepFeedback()
{
    // The cap keeps a late tick from overshooting. Halfway through kFeedback the share is 0.5,
    // which makes m_t 0.5 on the way out and 1 - 0.5 = 0.5 on the way back; at a quarter they are
    // 0.25 and 0.75.
    const double share = std::min(1.0, double(m_feedback->elapsedMs()) / double(kFeedback.count()));
    m_t = m_tFrom + (m_tTo - m_tFrom) * share;
    const bool running = share < 1.0;
    if (!running) {
        m_feedback->stop();
        if (m_returnAfter) {
            // The success glow fades out and back in, then goes.
            m_returnAfter = false;
            m_tFrom = 1;
            m_tTo = 0;
            m_feedback->start();
        }
    }
    // The ticker is asked again because the block above may have restarted it; the earlier flag
    // would end a success after its first leg.
    const bool animating = m_feedback->isRunning();
    // Back to rest: no glow and no margins, so neither a fade nor a shake leaves a trace.
    if (!animating) {
        m_glow->setColor(Qt::transparent);
        m_glow->setBlurRadius(10);
        m_manualBox->setContentsMargins(0, 0, 0, 0);
        return;
    }
    if (m_error) {
        QColor red = PosPalette::red();
        red.setAlphaF(0.5f);
        m_glow->setColor(red);
        // Two full swings sideways.
        const int shift = int(std::lround(10 * std::sin(4 * std::numbers::pi * m_t)));
        // Margins cannot be used as a signed offset, so one side takes the positive part and the
        // other the negative. At m_t 0.125 the sine is 1 and the left margin is 10; at 0.375 it is
        // -1 and the right margin is 10; at 0, 0.5 and 1 both are 0.
        m_manualBox->setContentsMargins(std::max(0, shift), 0, std::max(0, -shift), 0);
    } else {
        QColor green = PosPalette{m_dark->value()}.scheme().secondary;
        // The alpha is the reverse of m_t: full at 0, 0.75 at 0.25 and gone at 1. The capped share
        // keeps it between 0 and 1.
        green.setAlphaF(float(1.0 - m_t));
        m_glow->setColor(green);
        // A success can interrupt a shake, which would otherwise leave the box pushed aside.
        m_manualBox->setContentsMargins(0, 0, 0, 0);
    }
    // A spread of 2 around the blur of 10.
    m_glow->setBlurRadius(12);
}

void LiveScannerPanel::_playBeep()
{
    // The setting is read so that a sound can be added here without touching the callers; none is
    // made.
    [[maybe_unused]] const bool enabled = m_beepEnabled->value();
}

// Builds a new sheet at each opening and lets it delete itself on close. Its colours are read
// once, so a theme change shows only at the next opening. The connections below use the sheet or a
// widget in it as context and end with it.
void LiveScannerPanel::_openScannerSettings()
{
    auto *sheet = new FormBottomSheet(this);
    sheet->setObjectName(u"scannerSettingsSheet"_s);
    sheet->setWindowTitle(u"إعدادات صوت المسح"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new QWidget(sheet);
    const PosPalette palette{m_dark->value()};
    content->setStyleSheet(u"QWidget { background:%1; color:%2; }"_s.arg(PosPalette::css(palette.card()), PosPalette::css(palette.text())));
    auto *column = new QVBoxLayout(content);
    auto *title = new QLabel(u"إعدادات صوت المسح"_s, content);
    title->setStyleSheet(u"font-weight:bold; font-size:16px;"_s);
    column->addWidget(title);
    auto *enabledRow = new QHBoxLayout;
    enabledRow->addWidget(new QLabel(u"تفعيل الصوت"_s, content), 1);
    auto *enabled = new QCheckBox(content);
    enabled->setObjectName(u"scannerBeepSwitch"_s);
    enabled->setChecked(m_beepEnabled->value());
    enabledRow->addWidget(enabled);
    column->addLayout(enabledRow);
    auto *volumeRow = new QHBoxLayout;
    volumeRow->addWidget(new QLabel(u"حجم الصوت"_s, content));
    auto *volume = new QSlider(Qt::Horizontal, content);
    volume->setObjectName(u"scannerVolumeSlider"_s);
    volume->setRange(0, 10);
    // The volume from 0 to 1 maps to whole steps from 0 to 10. A stored 0.84 puts the slider at 8
    // while the label reads 84%. The slider is set before its handler is connected, so opening the
    // sheet saves nothing.
    volume->setValue(int(std::lround(m_beepVolume->value() * 10)));
    volumeRow->addWidget(volume, 1);
    auto *percent = new QLabel(content);
    percent->setObjectName(u"scannerVolumeLabel"_s);
    volumeRow->addWidget(percent);
    column->addLayout(volumeRow);
    auto *done = new QPushButton(u"تم"_s, content);
    done->setObjectName(u"scannerSettingsDone"_s);
    column->addWidget(done);
    const auto showPercent = [this, percent] {
        percent->setText(QString::number(std::lround(m_beepVolume->value() * 100)) + u'%');
    };
    showPercent();

    // The setting changes on screen first, then in the store; a store that fails is not this
    // panel's to hide.
    connect(enabled, &QCheckBox::toggled, sheet, [this](bool on) {
        m_beepEnabled->set(on);
        m_container.read(sharedPreferencesProvider)->setBool(kScannerBeepEnabledKey, on);
    });
    connect(volume, &QSlider::valueChanged, sheet, [this, showPercent](int steps) {
        // Dividing by 10.0 keeps the fraction, where whole-number division would leave 0 or 1.
        // Step 7 gives 0.7, shows 70% and is saved as the text "0.7", the form _loadScannerPrefs
        // parses.
        const double value = steps / 10.0;
        m_beepVolume->set(value);
        showPercent();
        m_container.read(sharedPreferencesProvider)->setString(kScannerBeepVolumeKey, QString::number(value));
    });
    // Keeps the box in step when the holder is changed elsewhere. With its signals blocked,
    // setChecked does not fire toggled and write the same value to the store again.
    connect(m_beepEnabled.get(), &PosSelectionBase::changed, enabled, [this, enabled] {
        const QSignalBlocker quiet(enabled);
        enabled->setChecked(m_beepEnabled->value());
    });
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    sheet->setContent(content);
    m_sheet = sheet;
    sheet->open();
}

// Stopping leaves the on/off holder alone, which is how the return to the foreground knows whether
// to start the camera again. An inactive application may still be visible, merely without focus,
// so its camera keeps running.
void LiveScannerPanel::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        if (m_scanMode->value() == ScanMode::camera && m_isActive->value())
            m_camera->start();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        m_camera->stop();
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

// Redraws everything from the holders and changes none of them, so it can run as often as needed
// once the constructor has built the widgets.
void LiveScannerPanel::refresh()
{
    const bool active = m_isActive->value();
    const ScanMode mode = m_scanMode->value();
    const PosPalette palette{m_dark->value()};
    {
        const QSignalBlocker quietSwitch(m_active);
        m_active->setChecked(active);
    }
    {
        // Unblocked, a changed value would emit currentIndexChanged and run setMode again from
        // inside a redraw.
        const QSignalBlocker quietMode(m_mode);
        m_mode->setCurrentValue(int(mode));
    }
    m_input->setCurrentIndex(mode == ScanMode::camera ? 0 : 1);
    // The preview needs both an active scanner and a camera that supplied one; otherwise the hint
    // is shown.
    m_cameraArea->setCurrentIndex(active && m_cameraArea->count() > 1 ? 1 : 0);
    m_field->setEnabled(active);
    m_search->setEnabled(active);
    const bool sound = m_beepEnabled->value();
    m_sound->setText(sound ? u"الصوت مفعّل"_s : u"الصوت متوقف"_s);
    m_soundIcon->setPixmap(MaterialIcons::icon(sound ? u"volume_up"_s : u"volume_off"_s,
                                               sound ? palette.ink(palette.scheme().secondary) : palette.muted(), 18)
                               .pixmap(18, 18));
    m_lastScan->setText(m_lastScanned->value().value_or(kNothingScanned));
    const QString outline = PosPalette::css(active ? palette.scheme().secondary : palette.muted());
    const QString background = PosPalette::css(palette.card());
    const QString text = PosPalette::css(palette.text());
    // The selectors match object names set in the constructor and the builders, so renaming one
    // there loses its style here. The values fill %1 to %6 in order, with %3 used for both the
    // labels and the field's text.
    setStyleSheet(u"QFrame#liveScannerPanel { background:%1; border:2px solid %2; border-radius:16px; }"
                  " QFrame#liveScannerPanel QLabel { color:%3; }"
                  " QLineEdit#scannerManualField { background:%4; color:%3; border-radius:10px; padding:0 8px; }"
                  " QPushButton#scannerSearchButton { background:%5; color:white; border-radius:10px; padding:8px; }"
                  " QPushButton#scannerSearchButton:disabled { background:%6; }"_s.arg(
                      background, outline, text, PosPalette::css(palette.page()), PosPalette::css(PosPalette::blue()),
                      PosPalette::css(deepenedForWhiteText(palette.scheme().hint))));
}

} // namespace norvale
