#include "shared/widgets/plain_text_label.h"

#include <QLabel>

namespace norvale {

QLabel *plainTextLabel(const QString &text, const QString &styleSheet, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(styleSheet);
    // Absolute: a Latin-only text would otherwise be set at the left of a right-to-left screen.
    const bool rtl = parent ? parent->isRightToLeft() : label->isRightToLeft();
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    return label;
}

QLabel *plainTextLabel(const QString &text, QWidget *parent)
{
    return plainTextLabel(text, QString(), parent);
}

} // namespace norvale
