/*
 * Lays out a right-to-left strip holding a wrapping message and two flat text buttons, and turns
 * their clicks into signals. The strip neither hides itself nor opens a page: its owner connects
 * to updateRequested and laterRequested and acts on them.
 */
#include "core/gates/update_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QPushButton *textButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background: transparent; border: none; color: #6D4C00;"
                          " font-size: 14px; font-weight: 600; padding: 6px 12px; }"
                          "QPushButton:hover { background: rgba(0, 0, 0, 0.06); border-radius: 8px; }"_s);
    return button;
}

} // namespace

UpdateBanner::UpdateBanner(const QString &message, QWidget *parent) : QFrame(parent)
{
    // The style sheet below selects by this object name, so its amber background stays off the
    // label and the buttons.
    setObjectName(u"updateBanner"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    // The light amber of the palette, with near-black text.
    setStyleSheet(u"#updateBanner { background: #FFECB3; }"_s);
    // The fixed vertical policy keeps the strip at its hinted height, so spare window height goes
    // elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);

    m_message = new QLabel(message, this);
    m_message->setObjectName(u"updateBannerMessage"_s);
    // Markup in the message, such as a bold tag, appears literally instead of being rendered.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u"color: rgba(0, 0, 0, 0.87); font-size: 14px;"_s);
    row->addWidget(m_message, 1);

    m_update = textButton(kUpdateLabel, this);
    m_update->setObjectName(u"updateBannerUpdate"_s);
    row->addWidget(m_update);
    m_later = textButton(kLaterLabel, this);
    m_later->setObjectName(u"updateBannerLater"_s);
    row->addWidget(m_later);

    connect(m_update, &QPushButton::clicked, this, &UpdateBanner::updateRequested);
    connect(m_later, &QPushButton::clicked, this, &UpdateBanner::laterRequested);
}

} // namespace norvale
