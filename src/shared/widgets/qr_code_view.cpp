/*
 * Encodes the text once, in the constructor, and keeps the resulting grid of modules; each paint
 * scales that grid to the widget. A failed encoding leaves the grid empty, which is how painting
 * knows to stop after the white background.
 */
#include "shared/widgets/qr_code_view.h"

#include <ZXing/MultiFormatWriter.h>

#include <QColor>
#include <QLoggingCategory>
#include <QPainter>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcQrCodeView, "norvale.widgets.qr_code")

namespace norvale {

QrCodeView::QrCodeView(const QString &text, int side, int margin, QWidget *parent) : QWidget(parent), m_margin(margin)
{
    setFixedSize(side, side);
    setProperty("qrText", text);
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        // The border is added when painting, so the grid holds modules alone; asking for 1 by 1
        // yields the smallest grid, one cell per module.
        writer.setMargin(0);
        m_bits = writer.encode(text.toStdString(), 1, 1);
    } catch (const std::exception &e) {
        qCWarning(lcQrCodeView) << "the text could not be drawn as a QR code:" << e.what();
    }
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_bits.width() == 0)
        return;
    const double area = width() - 2.0 * m_margin;
    // A side of 120 with a margin of 10 leaves 100, so a 25-module code gets 4 per module; the
    // value stays fractional when it doesn't divide evenly.
    const double module = area / m_bits.width();
    // Without antialiasing, and one rectangle per run of dark modules: neighbouring modules meet
    // edge to edge, with no light seam between them for a reader to trip on.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(u"#263238"_s));
    for (int y = 0; y < m_bits.height(); ++y) {
        int x = 0;
        while (x < m_bits.width()) {
            if (!m_bits.get(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m_bits.width() && m_bits.get(x, y))
                ++x;
            painter.drawRect(QRectF(m_margin + start * module, m_margin + y * module, (x - start) * module, module));
        }
    }
}

} // namespace norvale
