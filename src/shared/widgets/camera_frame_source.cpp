/*
 * Feeds live camera frames to the barcode decoder and the preview. The capture session carries the
 * camera's pictures to one video sink, whose signal reaches both `onFrame` and the preview widget.
 * The preview gets each frame, while `onFrame` lets one through only when enough time has passed
 * since the last decode.
 */
#include "shared/widgets/camera_frame_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

Q_LOGGING_CATEGORY(lcCameraSource, "norvale.scanner.camera")

namespace norvale {

CameraFrameSource::CameraFrameSource(Clock &clock, QObject *parent)
    : BarcodeFrameSource(parent), m_camera(std::make_unique<QCamera>()),
      m_session(std::make_unique<QMediaCaptureSession>()), m_sink(std::make_unique<QVideoSink>()), m_clock(clock)
{
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraFrameSource::onFrame);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        qCWarning(lcCameraSource) << "camera failed:" << text;
    });
}

CameraFrameSource::~CameraFrameSource()
{
    m_camera->stop();
}

void CameraFrameSource::start()
{
    // Forgetting the last decode lets the first frame after a start be read without waiting out
    // the interval.
    m_lastDecode.reset();
    m_camera->start();
}

void CameraFrameSource::stop()
{
    m_camera->stop();
}

bool CameraFrameSource::isRunning() const
{
    return m_camera->isActive();
}

QWidget *CameraFrameSource::createPreview(QWidget *parent)
{
    auto *preview = new QVideoWidget(parent);
    preview->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    m_preview = preview;
    // The preview shows the frames the sink hands on.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, preview, [preview](const QVideoFrame &frame) {
        preview->videoSink()->setVideoFrame(frame);
    });
    return preview;
}

bool CameraFrameSource::isAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool CameraFrameSource::hasTorch() const
{
    return m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void CameraFrameSource::setTorch(bool on)
{
    // The base keeps the requested state even when the camera has no torch to switch.
    BarcodeFrameSource::setTorch(on);
    if (hasTorch())
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void CameraFrameSource::switchCamera()
{
    BarcodeFrameSource::switchCamera();
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.size() < 2)
        return;
    const QCameraDevice current = m_camera->cameraDevice();
    // The camera facing the other way when there is one, else the next in the list.
    QCameraDevice next;
    for (const QCameraDevice &device : cameras) {
        // A camera with an unspecified position can't count as facing the other way, so two such
        // cameras are left to the fallback below.
        if (device != current && device.position() != current.position() &&
            device.position() != QCameraDevice::UnspecifiedPosition) {
            next = device;
            break;
        }
    }
    if (next.isNull())
        next = cameras.at((cameras.indexOf(current) + 1) % cameras.size());
    // Read before the device changes, so that a stopped camera stays stopped after the switch.
    const bool running = m_camera->isActive();
    m_camera->setCameraDevice(next);
    if (running)
        m_camera->start();
}

void CameraFrameSource::onFrame(const QVideoFrame &frame)
{
    const Timestamp now = m_clock.now();
    // With frames 33 ms apart, those at 33, 66, 99 and 132 ms after a decode are dropped and the
    // one at 165 ms is read. The next interval counts from there.
    if (m_lastDecode && now.millisSince(*m_lastDecode) < kDecodeEveryMs)
        return;
    m_lastDecode = now;
    processFrame(frame.toImage());
}

} // namespace norvale
