/*
 * Takes one photo through a modal viewfinder dialog and hands it back as JPEG bytes. The coroutine
 * builds the dialog, joins camera, still capture and view in one capture session, then waits for
 * the dialog to finish. A captured image is stored in a shared holder before the dialog is
 * accepted, while errors and closing leave that holder null. After the wait the holder alone
 * decides the result: null gives empty bytes, otherwise the image is narrowed and encoded.
 */
#include "features/ai_assistant/presentation/camera_capture.h"

#include "shared/widgets/kit_dialog.h"

#include <QBuffer>
#include <QCamera>
#include <QCoroSignal>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

using namespace Qt::StringLiterals;

namespace norvale {

bool invoiceCameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QCoro::Task<QByteArray> captureInvoicePhoto(QWidget *context)
{
    QPointer<KitDialog> dialog = new KitDialog(u"التقط صورة الفاتورة"_s, context);
    // The dialog must outlive its closing, since the coroutine resumes afterwards and deletes it
    // itself; the QPointer covers a parent that destroyed it during the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(dialog);
    auto *view = new QVideoWidget(dialog);
    view->setMinimumSize(360, 270);
    column->addWidget(view, 1);
    auto *shoot = new QPushButton(u"التقط"_s, dialog);
    column->addWidget(shoot);
    auto *camera = new QCamera(QMediaDevices::defaultVideoInput(), dialog);
    auto *capture = new QImageCapture(dialog);
    auto *session = new QMediaCaptureSession(dialog);
    session->setCamera(camera);
    session->setImageCapture(capture);
    session->setVideoOutput(view);
    auto photo = std::make_shared<QImage>();
    QObject::connect(shoot, &QPushButton::clicked, capture, [capture, shoot] {
        // One shot per dialog: the button is not enabled again, because both a captured image and
        // a capture error close the dialog.
        shoot->setEnabled(false);
        capture->capture();
    });
    QObject::connect(capture, &QImageCapture::imageCaptured, dialog, [photo, d = dialog.data()](int, const QImage &image) {
        *photo = image;
        d->accept();
    });
    QObject::connect(capture, &QImageCapture::errorOccurred, dialog, [d = dialog.data()] { d->reject(); });
    QObject::connect(camera, &QCamera::errorOccurred, dialog, [d = dialog.data()] { d->reject(); });
    camera->start();
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (photo->isNull())
        co_return QByteArray();
    QImage image = *photo;
    // Only the width is limited: 3200 x 2400 becomes 1600 x 1200, while a narrow, tall picture
    // keeps its size.
    if (image.width() > 1600)
        image = image.scaledToWidth(1600, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 55);
    co_return out;
}

} // namespace norvale
