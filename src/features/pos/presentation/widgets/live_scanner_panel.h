#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/pos/application/scanner_selections.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGraphicsDropShadowEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace norvale {

class BarcodeFrameSource;
class FormBottomSheet;
class FrameTicker;
class ProviderContainer;
class SegmentedControl;
struct Product;

// Scans codes straight into the cart, from the camera or typed into its own field, on phones. A
// code passes a same-code cooldown and then the barcode lookup over the whole catalogue; a product
// with variants opens the variant dialog. The switches live in run-long selections, so a panel
// opened again shows what the last one left; the two sound settings are also kept in the
// preferences store.
class LiveScannerPanel final : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCooldown{1500};
    static constexpr std::chrono::milliseconds kClearAfter{5000};
    static constexpr std::chrono::milliseconds kFeedback{300};
    static constexpr int kNarrowWidth = 600;
    static inline const QString kNothingScanned = QStringLiteral("لا شيء");
    static inline const QString kCameraHint = QStringLiteral("قم بتشغيل الماسح الضوئي لبدء المسح");

    struct Services {
        ProviderContainer *container = nullptr;
        // The camera component, made once when the panel starts; a source fed by hand when none.
        std::function<std::unique_ptr<BarcodeFrameSource>()> makeCamera;
        // Opens the variant dialog for a scanned product with variants; the selling screen's
        // dialog when none is given.
        std::function<QWidget *(QWidget *context, const Product &product, const QString &tier, const QString &shopId)>
            chooseVariant;
    };

    explicit LiveScannerPanel(Services services, QWidget *parent = nullptr);
    ~LiveScannerPanel() override;

    void setScreenWidth(int width) { m_screenWidth = width; }

    // The parts, for the host and tests.
    QCheckBox *activeSwitch() const { return m_active; }
    SegmentedControl *modeToggle() const { return m_mode; }
    QLineEdit *manualField() const { return m_field; }
    QPushButton *searchButton() const { return m_search; }
    QLabel *lastScanLabel() const { return m_lastScan; }
    QLabel *soundLabel() const { return m_sound; }
    BarcodeFrameSource *camera() const { return m_camera.get(); }
    // The feedback now: how far the 300 ms animation has gone, and whether it is the error one.
    double feedbackValue() const { return m_t; }
    bool feedbackIsError() const { return m_error; }
    bool feedbackRunning() const;
    // The open sound settings sheet; null when closed.
    FormBottomSheet *settingsSheet() const { return m_sheet; }

    // Copies the stored sound settings into their selections; a failing store changes nothing.
    void _loadScannerPrefs();
    // Never refuses: the platform asks the user itself when the camera is first opened.
    bool _ensureCameraPermission();
    // The active switch and the mode toggle.
    void setActive(bool active);
    void setMode(ScanMode mode);
    // The single entry of every code, from the camera or typed.
    void _processScannedBarcode(const QString &code);
    QCoro::Task<void> _findAndAddProductToCart(QString code);
    void _playSuccessAnimation();
    void _playErrorAnimation();
    // The scan cue is silent: the setting is read and no sound is made.
    void _playBeep();
    void _openScannerSettings();
    // The application's state: hidden or suspended stops the camera, active resumes it.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

Q_SIGNALS:
    // A lookup has answered and its feedback has been given; for tests and measurements.
    void lookupHandled(const QString &code);

private:
    QWidget *_buildScannerHeader();
    QWidget *_buildScanModeToggle();
    QWidget *_buildCameraScanner();
    QWidget *_buildManualInput();
    QWidget *_buildLastScannedDisplay();
    void submitManual(bool alwaysRefocus);
    void onDetected(const QStringList &codes);
    void startFeedback(bool error, bool returnAfter);
    void stepFeedback();
    void refresh();

    Services m_services;
    ProviderContainer &m_container;
    Clock *m_clock;
    std::shared_ptr<PosSelection<bool>> m_isActive;
    std::shared_ptr<PosSelection<ScanMode>> m_scanMode;
    std::shared_ptr<PosSelection<bool>> m_beepEnabled;
    std::shared_ptr<PosSelection<double>> m_beepVolume;
    std::shared_ptr<PosSelection<std::optional<QString>>> m_lastScanned;
    std::shared_ptr<PosSelection<bool>> m_dark;
    std::shared_ptr<PosSelection<QString>> m_tier;
    std::unique_ptr<BarcodeFrameSource> m_camera;

    std::optional<QString> m_lastCode;
    Timestamp m_lastAt;
    TimerHandle m_clearTimer;
    int m_screenWidth = 400;

    // The feedback animation: its value and direction, and whether it is the error one.
    FrameTicker *m_feedback;
    double m_t = 0;
    double m_tFrom = 0;
    double m_tTo = 0;
    bool m_error = false;
    bool m_returnAfter = false;

    QCheckBox *m_active = nullptr;
    QLabel *m_soundIcon = nullptr;
    QLabel *m_sound = nullptr;
    SegmentedControl *m_mode = nullptr;
    QStackedWidget *m_input = nullptr;
    QStackedWidget *m_cameraArea = nullptr;
    QWidget *m_manualBox = nullptr;
    QGraphicsDropShadowEffect *m_glow = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_search = nullptr;
    QLabel *m_lastScan = nullptr;
    QPointer<FormBottomSheet> m_sheet;
};

} // namespace norvale
