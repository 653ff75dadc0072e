/*
 * Fills a column with an emoji, a title, a message and, if asked for, an action button, centred
 * between two stretches. The constructor does all the work from one Settings value; the static
 * functions only supply ready-made settings for common cases. They return a new widget that
 * belongs to the given parent, or to the caller when there is none.
 */
#include "shared/widgets/friendly_empty_state.h"

#include "shared/theme/material_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

FriendlyEmptyState::FriendlyEmptyState(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    const bool compact = m_settings.compact;
    const int padding = compact ? 16 : 32;
    // Every distance derives from this gap. Normally it gives 14, 8 and 21 pixels under the emoji,
    // the title and the message; compact gives 8, 5 and 12.
    const double gap = compact ? 8 : 14;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    column->addStretch();

    auto label = [this, compact](const QString &text, const char *role) {
        auto *l = new QLabel(text, this);
        l->setProperty("kitRole", QString::fromLatin1(role));
        l->setProperty("compact", compact);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setLayoutDirection(Qt::RightToLeft);
        return l;
    };
    m_emoji = label(m_settings.emoji, "emojiPlaceholder");
    // Replaces the role that the helper has just set.
    m_emoji->setProperty("kitRole", u"emptyEmoji"_s);
    m_emoji->setWordWrap(false);
    m_title = label(m_settings.title, "emptyTitle");
    m_message = label(m_settings.message, "emptyMessage");
    column->addWidget(m_emoji);
    column->addSpacing(static_cast<int>(gap));
    column->addWidget(m_title);
    column->addSpacing(static_cast<int>(std::lround(0.6 * gap)));
    column->addWidget(m_message);

    // Needs both a label and an action, so a click never calls an empty function. error() and
    // report() give neither and get no button.
    if (!m_settings.actionLabel.isEmpty() && m_settings.action) {
        column->addSpacing(static_cast<int>(std::lround(1.5 * gap)));
        m_button = new QPushButton(m_settings.actionLabel, this);
        m_button->setProperty("kitVariant", u"emptyAction"_s);
        m_button->setIcon(MaterialIcons::icon(u"add"_s, Qt::white, 18));
        m_button->setIconSize(QSize(18, 18));
        m_button->setCursor(Qt::PointingHandCursor);
        // Runs the action kept in m_settings, as the constructor's parameter is gone by the time
        // of a click.
        connect(m_button, &QPushButton::clicked, this, [this] { m_settings.action(); });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

QString FriendlyEmptyState::defaultErrorMessage()
{
    return u"تعذّر تحميل التقرير. تحقق من الاتصال وحاول مرة ثانية."_s;
}

FriendlyEmptyState *FriendlyEmptyState::products(std::function<void()> onAdd, QWidget *parent)
{
    return new FriendlyEmptyState({u"📦"_s, u"ما في بضاعة بعد"_s, u"يالله نبدأ — اضغط \"إضافة\" وسجّل أول مادة"_s,
                                   u"+ إضافة مادة"_s, std::move(onAdd), false},
                                  parent);
}

FriendlyEmptyState *FriendlyEmptyState::error(const QString &message, QWidget *parent)
{
    // An empty message is replaced by the default text, whereas report() shows its message as
    // given.
    return new FriendlyEmptyState(
        {u"⚠️"_s, u"صار خطأ"_s, message.isEmpty() ? defaultErrorMessage() : message, QString(), nullptr, false}, parent);
}

FriendlyEmptyState *FriendlyEmptyState::report(const QString &message, QWidget *parent)
{
    return new FriendlyEmptyState({u"📊"_s, u"ما في بيانات"_s, message, QString(), nullptr, false}, parent);
}

} // namespace norvale
