#include "features/pos/presentation/widgets/checkout_block_rows.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale::checkout_rows {

void add(QBoxLayout *into, QWidget *owner, const QString &label, const QString &amount, const QString &style)
{
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(label, owner);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(style);
    auto *value = new QLabel(amount, owner);
    value->setStyleSheet(style);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(value);
    into->addLayout(row);
}

void addDivider(QBoxLayout *into, QWidget *owner)
{
    auto *rule = new QFrame(owner);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(u"color:#CBD5E1;"_s);
    into->addWidget(rule);
}

void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout())
            clear(inner);
        delete item->widget();
        delete item;
    }
}

} // namespace norvale::checkout_rows
