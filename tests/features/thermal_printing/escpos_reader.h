#pragma once

// A reader of the ESC/POS commands a receipt job may hold, written from the command reference
// (ESC @, ESC p, ESC d, ESC J, LF, GS v 0, GS V), so the tests check the printer's bytes against the
// printer's language instead of against the code that wrote them.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace norvale::test {

struct EscPosBand {
    int bytesPerRow = 0;
    int rows = 0;
    int mode = 0;  // 0 normal, 1 double width, 2 double height, 3 both
};

struct EscPosJob {
    // The commands in order: "init", "drawer", "feed", "raster", "cut", "lf".
    QStringList commands;
    QList<EscPosBand> bands;
    // The raster bands one under the other, black where a dot prints; null without raster.
    QImage image;
    // The last drawer pulse's on time.
    int drawerPulseOnMs = 0;
    // Empty when every byte belonged to a known command.
    QString error;
};

inline EscPosJob readEscPos(const QByteArray &bytes)
{
    EscPosJob job;
    QList<QImage> bandImages;
    const auto at = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
    qsizetype i = 0;
    while (i < bytes.size() && job.error.isEmpty()) {
        const uchar c = uchar(bytes[i]);
        if (c == 0x0A) {
            job.commands.append(QStringLiteral("lf"));
            i += 1;
        } else if (c == 0x1B && at(i + 1) == '@') {
            job.commands.append(QStringLiteral("init"));
            i += 2;
        } else if (c == 0x1B && at(i + 1) == 'p' && i + 4 < bytes.size()) {
            // ESC p m t1 t2: a pulse on drawer pin m (0 or 1, 48 or 49), t1 x 2 ms on, t2 x 2 ms off.
            const uchar m = at(i + 2);
            if (!(m == 0 || m == 1 || m == 48 || m == 49)) {
                job.error = QStringLiteral("ESC p with pin %1").arg(m);
                break;
            }
            job.commands.append(QStringLiteral("drawer"));
            job.drawerPulseOnMs = at(i + 3) * 2;
            i += 5;
        } else if (c == 0x1B && (at(i + 1) == 'd' || at(i + 1) == 'J') && i + 2 < bytes.size()) {
            job.commands.append(QStringLiteral("feed"));
            i += 3;
        } else if (c == 0x1D && at(i + 1) == 'V' && i + 2 < bytes.size()) {
            // GS V m: m 0, 1, 48, 49 stand alone; m 65, 66 (feed then cut) take n.
            const uchar m = at(i + 2);
            if (m == 0 || m == 1 || m == 48 || m == 49) {
                i += 3;
            } else if ((m == 65 || m == 66) && i + 3 < bytes.size()) {
                i += 4;
            } else {
                job.error = QStringLiteral("GS V with mode %1").arg(m);
                break;
            }
            job.commands.append(QStringLiteral("cut"));
        } else if (c == 0x1D && at(i + 1) == 'v' && at(i + 2) == '0' && i + 7 < bytes.size()) {
            // GS v 0 m xL xH yL yH d1...dk, k = (xL + xH*256) * (yL + yH*256).
            EscPosBand band;
            const uchar m = at(i + 3);
            if (!(m <= 3 || (m >= 48 && m <= 51))) {
                job.error = QStringLiteral("GS v 0 with mode %1").arg(m);
                break;
            }
            band.mode = m % 48;
            band.bytesPerRow = at(i + 4) + at(i + 5) * 256;
            band.rows = at(i + 6) + at(i + 7) * 256;
            const qsizetype size = qsizetype(band.bytesPerRow) * band.rows;
            if (band.bytesPerRow == 0 || band.rows == 0 || i + 8 + size > bytes.size()) {
                job.error = QStringLiteral("GS v 0 band of %1 x %2 past the end").arg(band.bytesPerRow).arg(band.rows);
                break;
            }
            QImage image(band.bytesPerRow * 8, band.rows, QImage::Format_RGB32);
            for (int y = 0; y < band.rows; ++y) {
                for (int x = 0; x < band.bytesPerRow * 8; ++x) {
                    const uchar byte = at(i + 8 + qsizetype(y) * band.bytesPerRow + x / 8);
                    // The most significant bit is the leftmost dot; a set bit prints.
                    const bool dot = byte & (0x80 >> (x % 8));
                    image.setPixel(x, y, dot ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                }
            }
            job.commands.append(QStringLiteral("raster"));
            job.bands.append(band);
            bandImages.append(image);
            i += 8 + size;
        } else {
            job.error = QStringLiteral("unknown byte 0x%1 at %2").arg(c, 2, 16, QLatin1Char('0')).arg(i);
        }
    }
    if (!bandImages.isEmpty()) {
        int width = 0;
        int height = 0;
        for (const QImage &band : bandImages) {
            width = std::max(width, band.width());
            height += band.height();
        }
        job.image = QImage(width, height, QImage::Format_RGB32);
        job.image.fill(Qt::white);
        QPainter painter(&job.image);
        int top = 0;
        for (const QImage &band : bandImages) {
            painter.drawImage(0, top, band);
            top += band.height();
        }
    }
    return job;
}

} // namespace norvale::test
