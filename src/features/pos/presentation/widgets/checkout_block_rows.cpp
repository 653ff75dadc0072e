/*
 * Holds the parts that checkout boxes are put together from: a row with an optional icon, a label
 * and an amount pushed to the far end, plus helpers for dividers, emptying a layout and style
 * sheets. The text and style setters compare first, so a caller can hand in the same values on
 * every refresh. Palette names in a style are filled in just before it is applied.
 */
#include "features/pos/presentation/widgets/checkout_block_rows.h"

#include "features/pos/presentation/widgets/pos_palette.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

CheckoutAmountRow::CheckoutAmountRow(const QString &label, const QString &style, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_label(new QLabel(label, this)), m_amount(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_icon->hide();
    m_label->setTextFormat(Qt::PlainText);
    m_amount->setTextFormat(Qt::PlainText);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_amount);
    setStyle(style);
}

QString CheckoutAmountRow::label() const { return m_label->text(); }
QString CheckoutAmountRow::amount() const { return m_amount->text(); }

void CheckoutAmountRow::setLabel(const QString &label)
{
    if (m_label->text() != label)
        m_label->setText(label);
}

void CheckoutAmountRow::setAmount(const QString &amount)
{
    if (m_amount->text() != amount)
        m_amount->setText(amount);
}

void CheckoutAmountRow::setStyle(const QString &style)
{
    if (style == m_style)
        return;
    // The unfilled text is kept, so the check above compares what callers pass without filling the
    // palette first.
    m_style = style;
    // Colours named by meaning ({green}, {red}, ...) come from the selling screen's palette.
    const QString filled = PosPalette{}.styled(style);
    m_label->setStyleSheet(filled);
    m_amount->setStyleSheet(filled);
}

void CheckoutAmountRow::setIcon(const QPixmap &icon)
{
    m_icon->setPixmap(icon);
    // A hidden icon takes no room in the row, so the label then starts at the row's edge.
    m_icon->setVisible(!icon.isNull());
}

namespace checkout_rows {

QWidget *divider(QWidget *owner)
{
    auto *rule = new QFrame(owner);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(PosPalette{}.styled(u"color:{outline};"_s));
    return rule;
}

void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested layout is emptied first, because deleting a layout does not delete the widgets
        // it places. Such an item has no widget, so the delete below does nothing for it, and the
        // last delete removes the inner layout itself.
        if (QLayout *inner = item->layout())
            clear(inner);
        delete item->widget();
        delete item;
    }
}

void setStyleSheet(QWidget *widget, const QString &styleSheet)
{
    const QString filled = PosPalette{}.styled(styleSheet);
    // The widget hands back the filled text, so the filled text is what must be compared.
    if (widget->styleSheet() != filled)
        widget->setStyleSheet(filled);
}

} // namespace checkout_rows

} // namespace norvale
