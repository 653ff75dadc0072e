#pragma once

#include "shared/widgets/barcode_frame_source.h"

#include "core/base/clock.h"

#include <QPointer>

#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;
class QVideoWidget;

namespace norvale {

// The device's default camera through QtMultimedia, its frames read by ZXing. Frames come far
// faster than a code changes, so a few a second are decoded and the rest only shown.
class CameraFrameSource final : public BarcodeFrameSource {
    Q_OBJECT
public:
    static constexpr int kDecodeEveryMs = 150;

    explicit CameraFrameSource(Clock &clock, QObject *parent = nullptr);
    ~CameraFrameSource() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;
    QWidget *createPreview(QWidget *parent) override;
    bool hasTorch() const override;
    void setTorch(bool on) override;
    void switchCamera() override;

    // Whether the machine has a camera at all.
    static bool isAvailable();

private:
    void onFrame(const QVideoFrame &frame);

    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    QPointer<QVideoWidget> m_preview;
    Clock &m_clock;
    std::optional<Timestamp> m_lastDecode;
};

} // namespace norvale
