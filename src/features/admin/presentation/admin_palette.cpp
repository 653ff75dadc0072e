/*
 * Turns the dark palette into what Qt widgets accept: one sheet for whole pages and dialogs, rgba
 * text for faint fills, and the look of a text field.
 */
#include "features/admin/presentation/admin_palette.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace norvale {

// The channels are written as 0 to 255 and alpha as a fraction: red at 0.12 gives "rgba(239, 68,
// 68, 0.12)".
QString admin_palette::rgba(const QColor &color, double alpha)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QString admin_palette::styleSheet()
{
    // One arg() call fills all the markers in order: %1 page, %2 surface, %3 text, %4 outline, %5
    // grey. Reordering the arguments recolours every rule.
    return uR"(
        QWidget#AdminPage { background: %1; }
        QLabel { color: %3; }
        QToolTip { color: %3; background: %2; border: 1px solid %4; }
        QScrollArea, QAbstractScrollArea { background: transparent; border: none; }
        QPushButton#AdminAction { color: %3; background: %2; border: 1px solid %4; border-radius: 8px; padding: 6px 12px; text-align: center; }
        QPushButton#AdminAction:disabled { color: %5; }
        QToolButton { color: %3; background: transparent; border: none; padding: 4px; }
        QToolButton:disabled { color: %4; }
        QCheckBox { color: %3; spacing: 10px; }
        QScrollBar:vertical { background: %1; width: 10px; margin: 0; }
        QScrollBar::handle:vertical { background: %4; border-radius: 5px; min-height: 30px; }
        QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
        QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
    )"_s.arg(background.name(), surface.name(), text.name(), outline.name(), grey.name());
}

void inputDec(QWidget *field, const QString &hint)
{
    const QString sheet = u"background: %1; color: %2; border: none; border-radius: 8px; padding: 8px;"_s.arg(
        admin_palette::background.name(), admin_palette::text.name());
    QPalette palette = field->palette();
    // The sheet names only the colour of typed text; the hint's grey is given through the palette.
    palette.setColor(QPalette::PlaceholderText, admin_palette::grey);
    field->setPalette(palette);
    field->setStyleSheet(sheet);
    // Any other kind of widget gets the colours, and its hint is dropped.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setPlaceholderText(hint);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
        text->setPlaceholderText(hint);
}

} // namespace norvale
