/*
 * Runs a full page that turns a camera detection or a typed code into one callback and then leaves
 * the screen. The constructor stacks the picture, the framing overlay and the manual entry panel
 * in one grid cell, then starts the camera. Camera codes come in through _onDetect, which waits
 * kCloseDelay before reporting; typed codes arrive when the entry dialog finishes and are reported
 * at once. Both routes share m_processing, m_manualOpen and m_closed, which decide who may still
 * report, and both end in closePage.
 */
#include "features/products/presentation/widgets/barcode_scanner_widget.h"

#include "core/routing/navigator.h"
#include "features/products/presentation/widgets/barcode_manual_entry_dialog.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/barcode_frame_source.h"
#include "shared/widgets/frame_ticker.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGreen(0x4C, 0xAF, 0x50);
constexpr QSizeF kFrame(300, 200);
// The line travels 180 of the frame's 200 pixels, so with its 2 pixel height it stays inside the
// lower edge.
constexpr double kSweepDistance = 180;
constexpr double kLineInset = 10;

} // namespace

// The framing overlay: it only guides the eye, a code anywhere in the picture counts.
class ScanningOverlay final : public QWidget {
public:
    // The overlay starts as a child of the page and is moved into the picture area by the page's
    // constructor, so it keeps its own pointer to the page for the scan state.
    explicit ScanningOverlay(BarcodeScannerWidget *page) : QWidget(page), m_page(page)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Centres the frame in the overlay: at 400 by 600 its corner lies at (50, 200). An overlay
    // narrower than 300 gives a negative left edge, and the frame is cut off at the sides.
    QRectF frameRect() const
    {
        return QRectF(QPointF((width() - kFrame.width()) / 2, (height() - kFrame.height()) / 2), kFrame);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = frameRect();
        painter.setPen(QPen(kGreen, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 12, 12);
        for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomLeftCorner, Qt::BottomRightCorner})
            BarcodeScannerWidget::_buildCorner(painter, frame, corner);
        // The line is left out while the sweep is not running and once a code has been accepted;
        // the frame and its corners stay.
        if (!m_page->isScanLineShown())
            return;
        const double y = frame.top() + m_page->scanLineOffset();
        const QRectF line(frame.left() + kLineInset, y, frame.width() - 2 * kLineInset, 2);
        QLinearGradient fade(line.topLeft(), line.topRight());
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.5, kGreen);
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(line, fade);
    }

private:
    BarcodeScannerWidget *m_page;
};

BarcodeScannerWidget::BarcodeScannerWidget(std::function<void(const QString &)> onBarcodeScanned,
                                           const QString &title, std::unique_ptr<BarcodeFrameSource> camera,
                                           Clock &clock, QWidget *parent)
    : QWidget(parent), m_onBarcodeScanned(std::move(onBarcodeScanned)), m_title(title), m_camera(std::move(camera)),
      m_clock(clock)
{
    setObjectName(u"barcodeScannerPage"_s);
    // A plain QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#barcodeScannerPage { background:black; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(u"scannerBar"_s);
    bar->setFixedHeight(56);
    bar->setStyleSheet(u"QFrame#scannerBar { background:#212121; } QLabel { color:white; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    // The navigator's back button sits over the bar's start corner.
    barRow->addSpacing(48);
    auto *heading = new QLabel(title, bar);
    heading->setStyleSheet(u"font-weight:bold; font-size:17px;"_s);
    barRow->addWidget(heading, 1);
    m_torch = new QToolButton(bar);
    m_torch->setObjectName(u"torchButton"_s);
    m_torch->setAutoRaise(true);
    connect(m_torch, &QToolButton::clicked, this, &BarcodeScannerWidget::_toggleTorch);
    barRow->addWidget(m_torch);
    m_switch = new QToolButton(bar);
    m_switch->setObjectName(u"cameraSwitchButton"_s);
    m_switch->setAutoRaise(true);
    m_switch->setToolTip(u"تبديل الكاميرا"_s);
    m_switch->setIcon(MaterialIcons::icon(u"cameraswitch"_s, Qt::white, 24));
    connect(m_switch, &QToolButton::clicked, this, &BarcodeScannerWidget::_switchCamera);
    barRow->addWidget(m_switch);
    column->addWidget(bar);

    auto *body = new QWidget(this);
    auto *layers = new QGridLayout(body);
    layers->setContentsMargins(0, 0, 0, 0);
    // A missing camera and a camera that returns no preview widget both lead to the text line. In
    // the second case the camera is still started below and its codes count, but the sweep does
    // not run.
    QWidget *picture = m_camera ? m_camera->createPreview(body) : nullptr;
    if (picture) {
        layers->addWidget(picture, 0, 0);
    } else {
        m_noCamera = new QLabel(noCameraText(), body);
        m_noCamera->setObjectName(u"noCameraLine"_s);
        m_noCamera->setAlignment(Qt::AlignCenter);
        m_noCamera->setStyleSheet(u"color:white; font-size:15px;"_s);
        layers->addWidget(m_noCamera, 0, 0);
    }
    m_overlay = _buildScanningOverlay();
    m_overlay->setParent(body);
    m_overlay->setVisible(picture != nullptr);
    // Picture, overlay and panel share cell (0, 0). Later siblings lie on top, so this order keeps
    // the frame above the picture and the button above the frame.
    layers->addWidget(m_overlay, 0, 0);

    auto *panel = new QWidget(body);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 0, 16, 100);
    panelColumn->setSpacing(12);
    auto *hint = new QLabel(u"ضع الباركود داخل الإطار"_s, panel);
    hint->setStyleSheet(u"color:white; font-weight:bold; font-size:15px; background:rgba(0,0,0,160);"
                        " border-radius:10px; padding:8px 16px;"_s);
    panelColumn->addWidget(hint, 0, Qt::AlignHCenter);
    m_manual = new QPushButton(MaterialIcons::icon(u"keyboard"_s, Qt::white, 20), u"إدخال يدوي"_s, panel);
    m_manual->setObjectName(u"manualEntryButton"_s);
    m_manual->setStyleSheet(u"QPushButton { background:#1976D2; color:white; border:none; border-radius:10px;"
                            " font-weight:bold; font-size:15px; padding:10px 22px; }"_s);
    connect(m_manual, &QPushButton::clicked, this, &BarcodeScannerWidget::_showManualEntryDialog);
    panelColumn->addWidget(m_manual, 0, Qt::AlignHCenter);
    layers->addWidget(panel, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    column->addWidget(body, 1);

    // Each tick only asks for a repaint; the line's position is worked out from the elapsed time
    // when the overlay paints.
    m_sweep = new FrameTicker([this] { m_overlay->update(); }, this);
    m_sweep->setClock(&m_clock);
    refreshTorch();
    if (m_camera) {
        // Connected before start() so that an early detection is not lost, and after the ticker
        // and overlay exist because _onDetect uses both.
        connect(m_camera.get(), &BarcodeFrameSource::detected, this, &BarcodeScannerWidget::_onDetect);
        m_camera->start();
        if (picture)
            m_sweep->start();
    }
}

BarcodeScannerWidget::~BarcodeScannerWidget()
{
    m_closeTimer.cancel();
    if (m_camera)
        m_camera->stop();
}

QString BarcodeScannerWidget::noCameraText()
{
    return u"ما في كاميرا على هذا الجهاز — اكتب الباركود يدوياً"_s;
}

bool BarcodeScannerWidget::isScanLineShown() const
{
    return !m_processing && m_sweep && m_sweep->isRunning();
}

double BarcodeScannerWidget::scanLineOffset() const
{
    // The overlay can ask before the ticker has been made.
    if (!m_sweep)
        return 0;
    const auto sweep = kSweep.count();
    // The remainder restarts the line at the top every kSweep: at 2500 ms it is 500 of 2000, a
    // quarter of the way, so 45 pixels.
    return double(m_sweep->elapsedMs() % sweep) / double(sweep) * kSweepDistance;
}

void BarcodeScannerWidget::_onDetect(const QStringList &codes)
{
    // The manual entry and the first accepted code both stop the camera's answers: one page
    // reports one code.
    if (m_processing || m_manualOpen || m_closed)
        return;
    // An empty result leaves m_processing unset, so the next detection still gets its chance. From
    // a list of several codes the first one counts.
    if (codes.isEmpty())
        return;
    const QString code = codes.first();
    if (code.isEmpty())
        return;
    // Set before the delay begins, so that further detections during it are dropped.
    m_processing = true;
    m_sweep->stop();
    m_overlay->update();
    _showSuccessFeedback(code);
    // The delay leaves the success message on screen for a moment. The code is captured by value
    // because the detection's list is gone by then. A page that was closed or hidden meanwhile
    // reports nothing.
    m_closeTimer = m_clock.callAfter(kCloseDelay, this, [this, code] {
        if (m_closed || !isVisible())
            return;
        if (m_onBarcodeScanned)
            m_onBarcodeScanned(code);
        closePage();
    });
}

void BarcodeScannerWidget::_showSuccessFeedback(const QString &code)
{
    AppToast *toast = AppToast::of(this);
    toast->setClock(&m_clock);
    toast->show(u"تم مسح الباركود: "_s + code, ToastKind::success, kFeedback);
}

void BarcodeScannerWidget::_showManualEntryDialog()
{
    // m_dialog is a QPointer and turns null when the dialog is deleted, so a second press while
    // one is open does nothing.
    if (m_dialog || m_closed)
        return;
    auto *dialog = new BarcodeManualEntryDialog(this);
    // Deletion is deferred to the event loop, so the finished handler can still read the dialog's
    // code.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    m_manualOpen = true;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        // Cleared for a cancelled entry too, so that the camera may answer again. m_processing is
        // already set here when the dialog was opened during the delay of an accepted camera code;
        // that code wins and the typed one is dropped.
        m_manualOpen = false;
        if (result != QDialog::Accepted || m_processing || m_closed)
            return;
        // Taken before the report: a camera code arriving later finds the page done.
        m_processing = true;
        m_sweep->stop();
        if (m_onBarcodeScanned)
            m_onBarcodeScanned(dialog->code());
        closePage();
    });
    // open() returns at once, so the result is handled in the finished handler above.
    dialog->open();
}

void BarcodeScannerWidget::_toggleTorch()
{
    // The flag and icon change without a camera as well; a camera is told the new state, not asked
    // to toggle.
    m_isTorchOn = !m_isTorchOn;
    refreshTorch();
    if (m_camera)
        m_camera->setTorch(m_isTorchOn);
}

void BarcodeScannerWidget::_switchCamera()
{
    if (m_camera)
        m_camera->switchCamera();
}

void BarcodeScannerWidget::refreshTorch()
{
    m_torch->setToolTip(m_isTorchOn ? u"إطفاء الفلاش"_s : u"تشغيل الفلاش"_s);
    m_torch->setIcon(MaterialIcons::icon(m_isTorchOn ? u"flash_on"_s : u"flash_off"_s, Qt::white, 24));
    m_torch->setProperty("iconName", m_isTorchOn ? u"flash_on"_s : u"flash_off"_s);
}

QWidget *BarcodeScannerWidget::_buildScanningOverlay()
{
    return new ScanningOverlay(this);
}

// Draws two 30 pixel strokes from the corner point inwards along the edges. For a frame from (50,
// 200) to (350, 400) the bottom right strokes run from (350, 400) to (320, 400) and to (350, 370).
void BarcodeScannerWidget::_buildCorner(QPainter &painter, const QRectF &frame, Qt::Corner corner)
{
    constexpr double side = 30;
    const bool left = corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
    const bool top = corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
    const QPointF tip(left ? frame.left() : frame.right(), top ? frame.top() : frame.bottom());
    const double dx = left ? side : -side;
    const double dy = top ? side : -side;
    painter.setPen(QPen(kGreen, 4, Qt::SolidLine, Qt::SquareCap));
    // The two sides of the square that face outwards.
    painter.drawLine(tip, tip + QPointF(dx, 0));
    painter.drawLine(tip, tip + QPointF(0, dy));
}

void BarcodeScannerWidget::closePage()
{
    if (m_closed)
        return;
    // Set before the signal goes out, so that a listener that leads back here finds the page
    // closed and nothing is popped twice.
    m_closed = true;
    m_closeTimer.cancel();
    m_sweep->stop();
    if (m_camera)
        m_camera->stop();
    Q_EMIT closed();
    if (Navigator *navigator = Navigator::enclosing(this)) {
        QWidget *top = navigator->topPage();
        // Pops only when this page is the top one or sits inside it; otherwise some other page
        // would be removed.
        if (top && (top == this || top->isAncestorOf(this))) {
            navigator->pop();
            return;
        }
    }
    if (auto *dialog = qobject_cast<QDialog *>(window()); dialog && dialog != static_cast<QWidget *>(this)) {
        dialog->accept();
        return;
    }
    // A page embedded in another widget, with no navigator or dialog around it, stays where it is,
    // and closed() is the host's only notice.
    if (isWindow())
        close();
}

} // namespace norvale
