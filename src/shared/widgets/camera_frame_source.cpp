#include "shared/widgets/camera_frame_source.h"

#include <QCamera>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

Q_LOGGING_CATEGORY(lcCameraSource, "norvale.pos.camera")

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

void CameraFrameSource::onFrame(const QVideoFrame &frame)
{
    const Timestamp now = m_clock.now();
    if (m_lastDecode && now.millisSince(*m_lastDecode) < kDecodeEveryMs)
        return;
    m_lastDecode = now;
    processFrame(frame.toImage());
}

} // namespace norvale
