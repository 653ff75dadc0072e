#pragma once

#include <QByteArray>
#include <QCoroTask>

class QWidget;

namespace norvale {

// Whether the machine has a camera at all.
bool invoiceCameraAvailable();

// A photo of an invoice from the default camera: a viewfinder dialog with "التقط"; the photo
// comes back as JPEG at quality 55, at most 1600 pixels wide. Empty when the dialog is closed or
// the camera fails.
QCoro::Task<QByteArray> captureInvoicePhoto(QWidget *context);

} // namespace norvale
