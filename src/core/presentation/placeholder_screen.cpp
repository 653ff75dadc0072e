/*
 * Builds a static right-to-left page from plain Qt widgets: an optional bar on top, then an icon,
 * the title and a note, kept in the vertical middle by equal stretches above and below. The
 * constructor lays everything out once, and afterwards only the back action changes. Without a bar
 * m_back stays null, so setBackAction does nothing and backButton() returns null.
 */
#include "core/presentation/placeholder_screen.h"

#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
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
        auto *bar = new QWidget(this);
        bar->setObjectName(u"placeholderBar"_s);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setMinimumHeight(56);
        // The id selector keeps the orange on the bar itself; a bare background rule would also
        // reach the button and label inside it.
        bar->setStyleSheet(u"#placeholderBar { background:%1; }"_s.arg(orange.name()));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 8, 0);
        m_back = new QToolButton(bar);
        m_back->setObjectName(u"placeholderBackButton"_s);
        // Shown with a back action; the navigator then offers no second back button.
        m_back->setProperty("navigatorBack", true);
        m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 24));
        m_back->setIconSize(QSize(24, 24));
        m_back->setToolTip(u"رجوع"_s);
        m_back->setAutoRaise(true);
        m_back->setStyleSheet(u"QToolButton { border:none; background:transparent; }"_s);
        // Hidden until setBackAction gets an action. The navigator ignores a marked button that is
        // hidden, so until then a pushed page can still get the navigator's own button.
        m_back->hide();
        auto *label = new QLabel(u"قريباً"_s, bar);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"color:white; font-size:20px; font-weight:bold;"_s);
        // The arrow on the leading side; the same width on the other keeps the text centred.
        row->addWidget(m_back);
        row->addWidget(label, 1);
        row->addSpacing(m_back->sizeHint().width());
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
    note->setStyleSheet(u"color:#616161; font-size:16px;"_s);
    outer->addWidget(note);
    outer->addStretch();
}

void PlaceholderScreen::setBackAction(std::function<void()> back)
{
    if (!m_back)
        return;
    // Drops the connection of an earlier call, so a second action replaces the first instead of
    // both running on one click.
    disconnect(m_back, nullptr, this, nullptr);
    // An empty function hides the arrow again. This reads `back` before it is moved into the
    // connection below.
    m_back->setVisible(static_cast<bool>(back));
    if (back)
        connect(m_back, &QToolButton::clicked, this, std::move(back));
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
