/*
 * Builds the whole page once in its constructor: a bar flush with the edges, and below it a body
 * whose contents are centred between two stretches. The labels are the only place the texts are
 * kept, so title and message read them back from there. A click on the button is passed on as
 * homeRequested, which leaves the navigation to the listener.
 */
#include "core/routing/router_error_page.h"

#include "shared/theme/material_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QColor kRed(0xD3, 0x2F, 0x2F);
}

RouterErrorPage::RouterErrorPage(const QString &title, const QString &message, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"routerErrorPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QLabel(u"خطأ"_s, this);
    bar->setObjectName(u"errorAppBar"_s);
    bar->setAlignment(Qt::AlignCenter);
    bar->setMinimumHeight(56);
    bar->setStyleSheet(u"background:%1; color:white; font-size:20px; font-weight:bold;"_s.arg(kRed.name()));
    outer->addWidget(bar);

    // The side margins belong to this inner layout, so the bar above still spans the full width.
    auto *body = new QVBoxLayout;
    body->setContentsMargins(32, 0, 32, 0);
    body->setSpacing(0);
    body->addStretch();
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(u"error_outline"_s, kRed, 100).pixmap(100, 100));
    icon->setAlignment(Qt::AlignCenter);
    body->addWidget(icon);
    body->addSpacing(24);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"errorTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(u"color:%1; font-size:24px; font-weight:bold;"_s.arg(kRed.name()));
    body->addWidget(m_title);
    // An empty message gets neither a label nor the 16 pixel gap. m_message then stays null, which
    // is why message() tests it.
    if (!message.isEmpty()) {
        body->addSpacing(16);
        m_message = new QLabel(message, this);
        m_message->setObjectName(u"errorMessage"_s);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        m_message->setStyleSheet(u"color:#757575; font-size:16px;"_s);
        body->addWidget(m_message);
    }
    body->addSpacing(32);
    m_home = new QPushButton(MaterialIcons::icon(u"home"_s, Qt::white, 20), u"العودة للرئيسية"_s, this);
    m_home->setObjectName(u"errorHomeButton"_s);
    m_home->setStyleSheet(
        u"QPushButton { background:#1976D2; color:white; border-radius:12px; padding:10px 24px; font-size:16px; }"_s);
    body->addWidget(m_home, 0, Qt::AlignHCenter);
    body->addStretch();
    // The stretch factor gives the body all height left under the bar.
    outer->addLayout(body, 1);
    connect(m_home, &QPushButton::clicked, this, &RouterErrorPage::homeRequested);
}

QString RouterErrorPage::title() const
{
    return m_title->text();
}

QString RouterErrorPage::message() const
{
    return m_message ? m_message->text() : QString();
}

} // namespace norvale
