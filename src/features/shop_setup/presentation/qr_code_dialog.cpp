/*
 * Turns a link into a QR code and shows it in a frameless pop-up, with a title above and the link
 * as text below. The constructor draws the code once through qrImage and puts it in m_code, and
 * codeImage reads it back from that label, so it returns what is on display. If the encoding
 * fails, the dialog still opens, with an empty code area above the link.
 */
#include "features/shop_setup/presentation/qr_code_dialog.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcQrCode, "norvale.shop.qr")

namespace norvale {

// Returns a square greyscale image of the given side, or a null image after logging a warning when
// ZXing throws because it cannot encode the text.
QImage QrCodeDialog::qrImage(const QString &text, int side)
{
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        // Matches toStdString() below, which yields UTF-8 bytes.
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        writer.setMargin(2);
        const ZXing::BitMatrix bits = writer.encode(text.toStdString(), side, side);
        QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < bits.height(); ++y) {
            // Image rows can be padded, so each one is fetched by its own address. A pixel is one
            // byte, 0 for a dark module and 255 for a light one.
            uchar *row = image.scanLine(y);
            for (int x = 0; x < bits.width(); ++x)
                row[x] = bits.get(x, y) ? 0 : 255;
        }
        // ZXing may return a larger matrix when the code does not fit the requested side. Fast
        // scaling adds no grey between the modules.
        return image.width() == side && image.height() == side
                   ? image
                   : image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } catch (const std::exception &e) {
        qCWarning(lcQrCode) << "the link could not be drawn as a QR code:" << e.what();
        return {};
    }
}

QrCodeDialog::QrCodeDialog(const QString &link, QWidget *parent)
    : KitDialog(parent), m_link(link)
{
    // A pop-up, so that a click outside it closes it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setObjectName(u"qrCodeDialog"_s);
    setWindowTitle(u"رمز QR للمتجر"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *title = new QLabel(u"رمز QR للمتجر"_s, this);
    title->setObjectName(u"qrTitle"_s);
    title->setProperty("kitRole", u"dialogTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size:18px; font-weight:bold; color:#212121;"_s);
    column->addWidget(title);
    auto *frame = new QFrame(this);
    frame->setObjectName(u"qrFrame"_s);
    frame->setStyleSheet(u"#qrFrame { background:white; border:1px solid #BDBDBD; border-radius:12px; }"_s);
    auto *inside = new QVBoxLayout(frame);
    inside->setContentsMargins(12, 12, 12, 12);
    m_code = new QLabel(frame);
    m_code->setObjectName(u"qrImage"_s);
    m_code->setFixedSize(kSide, kSide);
    m_code->setPixmap(QPixmap::fromImage(qrImage(link, kSide)));
    inside->addWidget(m_code, 0, Qt::AlignCenter);
    column->addWidget(frame, 0, Qt::AlignCenter);
    auto *text = new QLabel(link, this);
    text->setObjectName(u"qrLink"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setLayoutDirection(Qt::LeftToRight);
    text->setStyleSheet(u"font-size:12px; color:#757575;"_s);
    column->addWidget(text);
}

QImage QrCodeDialog::codeImage() const
{
    return m_code->pixmap().toImage();
}

} // namespace norvale
