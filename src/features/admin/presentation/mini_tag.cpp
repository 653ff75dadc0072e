/*
 * Shows a label in a tinted tag that keeps its full text apart from the shown one, so a cut label
 * can be worked out afresh at each resize.
 */
#include "features/admin/presentation/mini_tag.h"

#include "features/admin/presentation/admin_palette.h"

#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace norvale {

MiniTag::MiniTag(const QString &label, const QColor &colour, QWidget *parent) : QLabel(label, parent), m_full(label), m_colour(colour)
{
    setObjectName(u"MiniTag"_s);
    setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 1px 6px; font-size: 11px; }"_s
                      .arg(colour.name(), admin_palette::rgba(colour, 0.12), admin_palette::rgba(colour, 0.4)));
    // May shrink below its text but not grow past it; the explicit minimum replaces the label's
    // own.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMinimumWidth(24);
}

void MiniTag::setLabel(const QString &label)
{
    m_full = label;
    setText(label);
    updateGeometry();
}

void MiniTag::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Leaves out the sheet's 6 pixels of side padding, twice: a width of 80 gives the text 68.
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width() - 12));
    // setText asks for a new layout, so an unchanged text is not set again.
    if (shown != text())
        setText(shown);
}

} // namespace norvale
