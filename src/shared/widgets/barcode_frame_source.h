#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QLabel;
class QWidget;

namespace norvale {

// The codes ZXing reads in one picture, in its reading order; empty when there are none.
QStringList decodeBarcodes(const QImage &frame);

// The camera barcode scanner component: start, stop, and the codes found in each frame while it
// runs. The selling screen's live scanner and the product scanner page each hold one; the
// application's is a camera, tests feed pictures. The torch and the camera switch reach the
// device where it has them; elsewhere the source only keeps what was asked, so a page's buttons
// still read right.
class BarcodeFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The live picture, when the source has one; the caller owns it.
    virtual QWidget *createPreview(QWidget *parent);

    // Whether the device has a torch this source can switch.
    virtual bool hasTorch() const { return false; }
    virtual void setTorch(bool on) { m_torchOn = on; }
    bool isTorchOn() const { return m_torchOn; }
    // Changes between the front and the back camera (or to the next camera) where there is more
    // than one.
    virtual void switchCamera() { ++m_cameraSwitches; }
    int cameraSwitches() const { return m_cameraSwitches; }

Q_SIGNALS:
    // One frame held codes: all of them, in reading order (the panel takes the first).
    void detected(const QStringList &codes);

protected:
    // Decodes a frame and tells its codes; a frame without codes tells nothing.
    void processFrame(const QImage &frame);

private:
    bool m_torchOn = false;
    int m_cameraSwitches = 0;
};

// A source fed its frames by hand: the platforms without a camera, and tests with generated
// pictures. Frames fed while it is stopped are dropped, as a stopped camera sees nothing.
class ImageFrameSource final : public BarcodeFrameSource {
    Q_OBJECT
public:
    using BarcodeFrameSource::BarcodeFrameSource;

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }

    void feed(const QImage &frame);
    // Shows the last frame fed while it runs.
    QWidget *createPreview(QWidget *parent) override;

private:
    bool m_running = false;
    QPointer<QLabel> m_preview;
    int m_starts = 0;
    int m_stops = 0;
};

} // namespace norvale
