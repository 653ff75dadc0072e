/*
 * Holds the shared building blocks of the product form: the section card, a tinted notice, the
 * step to the next field and colour text for style sheets. Callers add their content to the card's
 * body layout, below the title row.
 */
#include "features/products/presentation/widgets/product_form_card.h"

#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductFormCard::ProductFormCard(const QString &title, const QString &icon, QWidget *parent, const QColor &accent)
    : QFrame(parent)
{
    setObjectName(u"productFormCard"_s);
    setStyleSheet(u"QFrame#productFormCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 14, 16, 16);
    m_body->setSpacing(12);
    // The title label stays null then, so callers of titleLabel() have to allow for it.
    if (title.isEmpty())
        return;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new IconLabel(icon, 22, accent, this));
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"sectionTitle"_s);
    m_title->setStyleSheet(u"font-weight:bold; font-size:16px; color:#212121; background:transparent; border:none;"_s);
    row->addWidget(m_title, 1);
    m_body->addLayout(row);
}

QFrame *productFormNotice(const QString &text, const QColor &color, const QString &icon, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"formNotice"_s);
    // Alpha 26 of 255 is about 10% for the fill, 77 about 30% for the border.
    box->setStyleSheet(u"QFrame#formNotice { background:%1; border:1px solid %2; border-radius:8px; }"
                       " QLabel { background:transparent; border:none; }"_s
                           .arg(cssColor(color, 26), cssColor(color, 77)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(new IconLabel(icon, 20, color, box), 0, Qt::AlignTop);
    auto *label = new QLabel(text, box);
    label->setObjectName(u"noticeText"_s);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:%1; font-size:13px;"_s.arg(cssColor(color.darker(150))));
    row->addWidget(label, 1);
    return box;
}

void focusNextField(QWidget *field)
{
    QWidget *next = field->nextInFocusChain();
    // The focus chain is a ring, so the walk wraps from the last field to the first; if it gets
    // back to the starting field, that field just loses focus.
    while (next && next != field) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() &&
            next->window() == field->window()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
        next = next->nextInFocusChain();
    }
    field->clearFocus();
}

QString cssColor(const QColor &color, int alpha)
{
    // The alpha argument decides, not the alpha held in the colour: (33,150,243) with 26 gives
    // "rgba(33,150,243,26)", and with the default "#2196f3".
    if (alpha >= 255)
        return color.name(QColor::HexRgb);
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace norvale
