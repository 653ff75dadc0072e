#pragma once

#include "shared/widgets/icon_label.h"

#include <QColor>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::brand_cards {

// Wrapped text lines up with the reading start of the right-to-left card, also when it is written
// in Latin letters.
inline void alignToStart(QLabel *label)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
}

// The round avatar at the start of a card: an icon on a filled circle.
inline QLabel *roundIcon(const QString &icon, const QColor &iconColor, const QColor &background, int side,
                         QWidget *parent)
{
    auto *avatar = new QLabel(parent);
    avatar->setFixedSize(side, side);
    avatar->setStyleSheet(QStringLiteral("background:%1; border-radius:%2px;").arg(background.name()).arg(side / 2));
    auto *layout = new QVBoxLayout(avatar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconLabel(icon, side * 0.55, iconColor, avatar), 0, Qt::AlignCenter);
    return avatar;
}

} // namespace norvale::brand_cards
