/*
 * Paints a label's text itself, cut to the current width, while text() keeps the full string. The
 * cut is worked out afresh at each paint, so resizing needs no extra step.
 */
#include "shared/widgets/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace norvale {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignores the text's width in layouts, so a long text can't force its container wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::displayedText() const
{
    const QRect area = contentsRect();
    return fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    // Swaps left and right alignment in right-to-left layouts, which drawText doesn't do by
    // itself.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(contentsRect(), static_cast<int>(align | Qt::TextSingleLine), displayedText());
}

} // namespace norvale
