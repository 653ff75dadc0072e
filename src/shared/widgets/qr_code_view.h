#pragma once

#include <ZXing/BitMatrix.h>

#include <QString>
#include <QWidget>

namespace norvale {

// A QR code of a text as square modules (square finder patterns too) in dark slate on white,
// drawn as shapes so it stays sharp at any capture ratio. Its "qrText" property holds the text;
// a text that can't be encoded leaves the box white, with a log line.
class QrCodeView : public QWidget {
public:
    QrCodeView(const QString &text, int side, int margin, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZXing::BitMatrix m_bits;
    int m_margin;
};

} // namespace norvale
