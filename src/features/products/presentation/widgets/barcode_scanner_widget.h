#pragma once

#include "core/base/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QPushButton;
class QToolButton;

namespace norvale {

class BarcodeFrameSource;
class BarcodeManualEntryDialog;
class FrameTicker;

// A page that reads one barcode with the camera, or takes it typed by hand, hands it to its
// caller and closes. Whatever way it comes, the caller hears one code once and one page closes:
// camera codes are ignored from the first accepted one on and while the manual entry is open.
// Without a camera the picture area says so and the manual entry stays.
class BarcodeScannerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCloseDelay{500};
    static constexpr std::chrono::milliseconds kSweep{2000};
    static constexpr std::chrono::milliseconds kFeedback{1000};

    // `camera` may be null: a machine without one.
    BarcodeScannerWidget(std::function<void(const QString &)> onBarcodeScanned, const QString &title,
                         std::unique_ptr<BarcodeFrameSource> camera, Clock &clock, QWidget *parent = nullptr);
    ~BarcodeScannerWidget() override;

    static QString noCameraText();

    QString title() const { return m_title; }
    bool _isProcessing() const { return m_processing; }
    bool isTorchOn() const { return m_isTorchOn; }
    bool isClosed() const { return m_closed; }
    bool isScanLineShown() const;
    // The scan line's distance below the frame's top, 0 to 180.
    double scanLineOffset() const;
    QToolButton *torchButton() const { return m_torch; }
    QToolButton *cameraButton() const { return m_switch; }
    QPushButton *manualButton() const { return m_manual; }
    // The manual entry while it is open.
    BarcodeManualEntryDialog *manualDialog() const { return m_dialog; }
    // The no-camera line, when the machine has no camera.
    QLabel *noCameraLabel() const { return m_noCamera; }
    BarcodeFrameSource *camera() const { return m_camera.get(); }

    void _onDetect(const QStringList &codes);
    void _toggleTorch();
    void _switchCamera();
    void _showManualEntryDialog();

Q_SIGNALS:
    // The page closed itself (after a code) or was closed; once.
    void closed();

private:
    void _showSuccessFeedback(const QString &code);
    QWidget *_buildScanningOverlay();
    static void _buildCorner(QPainter &painter, const QRectF &frame, Qt::Corner corner);
    void closePage();
    void refreshTorch();

    friend class ScanningOverlay;

    std::function<void(const QString &)> m_onBarcodeScanned;
    QString m_title;
    std::unique_ptr<BarcodeFrameSource> m_camera;
    Clock &m_clock;
    bool m_processing = false;
    bool m_isTorchOn = false;
    bool m_manualOpen = false;
    bool m_closed = false;
    QToolButton *m_torch;
    QToolButton *m_switch;
    QPushButton *m_manual;
    QLabel *m_noCamera = nullptr;
    QWidget *m_overlay = nullptr;
    FrameTicker *m_sweep = nullptr;
    QPointer<BarcodeManualEntryDialog> m_dialog;
    TimerHandle m_closeTimer;
};

} // namespace norvale
