#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace norvale {

// The administrator's own dark palette, whatever the shop theme: a near-black slate page, lighter
// slate for bars, cards and dialogs, an indigo accent; green online or success, red failure or
// crashes, amber messages to shops.
namespace admin_palette {
inline const QColor background{0x0F, 0x17, 0x2A};
inline const QColor surface{0x1E, 0x29, 0x3B};
inline const QColor outline{0x33, 0x41, 0x55};
inline const QColor accent{0x63, 0x66, 0xF1};
inline const QColor violet{0x8B, 0x5C, 0xF6};
inline const QColor green{0x22, 0xC5, 0x5E};
inline const QColor red{0xEF, 0x44, 0x44};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor grey{0x94, 0xA3, 0xB8};
inline const QColor text{0xE2, 0xE8, 0xF0};
inline const QColor indigoTag{0x81, 0x8C, 0xF8};

// The style sheet of a dashboard page or dialog: its text and controls on the dark palette.
QString styleSheet();
// "rgba(r, g, b, a)" of a colour at `alpha` (0 to 1), for faint fills.
QString rgba(const QColor &color, double alpha);
} // namespace admin_palette

// The look of every text field of the administrator's dialogs: the hint in grey, filled with the
// page colour, rounded corners of 8, no outline.
void inputDec(QWidget *field, const QString &hint);

} // namespace norvale
