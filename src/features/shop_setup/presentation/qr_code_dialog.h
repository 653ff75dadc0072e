#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QImage>
#include <QString>

class QLabel;

namespace norvale {

// The store link as a QR code, 250 pixels square on white in a grey frame, with the link under
// it. No buttons: a click outside it or the back action closes it.
class QrCodeDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kSide = 250;

    explicit QrCodeDialog(const QString &link, QWidget *parent = nullptr);

    const QString &link() const { return m_link; }
    // The code as drawn.
    QImage codeImage() const;

    // The text as a QR code of `side` pixels square, black on white, with a quiet zone; a null
    // image when the text can't be encoded.
    static QImage qrImage(const QString &text, int side);

private:
    QString m_link;
    QLabel *m_code;
};

} // namespace norvale
