#include "core/presentation/placeholder_screen.h"

#include "shared/theme/material_icons.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent, bool withBar) : QWidget(parent)
{
    setObjectName(u"placeholderScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    const QColor orange(0xFF, 0x98, 0x00);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (withBar) {
        auto *bar = new QLabel(u"قريباً"_s, this);
        bar->setAlignment(Qt::AlignCenter);
        bar->setMinimumHeight(56);
        bar->setStyleSheet(u"background:%1; color:white; font-size:20px; font-weight:bold;"_s.arg(orange.name()));
        outer->addWidget(bar);
    }
    outer->addStretch();
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(u"construction"_s, orange, 100).pixmap(100, 100));
    icon->setAlignment(Qt::AlignCenter);
    outer->addWidget(icon);
    outer->addSpacing(24);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"placeholderTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(u"font-size:20px; font-weight:bold;"_s);
    outer->addWidget(m_title);
    outer->addSpacing(16);
    auto *note = new QLabel(notAvailableText(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(u"color:#757575; font-size:16px;"_s);
    outer->addWidget(note);
    outer->addStretch();
}

QString PlaceholderScreen::title() const
{
    return m_title->text();
}

QString PlaceholderScreen::notAvailableText()
{
    return u"هذه الصفحة ستكون متاحة قريباً"_s;
}

} // namespace norvale
