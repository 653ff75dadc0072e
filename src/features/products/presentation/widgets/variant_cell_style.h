#pragma once

#include <QColor>
#include <QString>

class QLabel;

namespace norvale {

// How a price or stock cell writes its text: the caller's colour, size and weight, which the
// cell's own rules colour over (purple for variants, grey for nothing set, the low-stock colour).
struct CellStyle {
    QColor color{0xFF21'2121u};
    int pixelSize = 14;
    bool bold = false;
};

// What one cell shows.
struct CellDisplay {
    QString text;
    QColor color;
    int pixelSize = 14;
    bool bold = false;
    bool italic = false;

    void applyTo(QLabel *label) const;
};

namespace cell_colors {
inline const QColor kPurple{0xFF6A'1B9Au};
inline const QColor kGrey{0xFF61'6161u};
} // namespace cell_colors

} // namespace norvale
