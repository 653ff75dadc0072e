#include "shared/features/unauthorized_screen.h"

#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

UnauthorizedScreen::UnauthorizedScreen(QWidget *parent) : QWidget(parent), m_back(new QPushButton(u"رجوع"_s))
{
    setProperty("kitRole", u"unauthorizedPage"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    setLayoutDirection(Qt::RightToLeft);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The app bar: "غير مصرح" in white on blue.
    auto *bar = new QWidget(this);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(u"background: #2196F3;"_s);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    auto *barTitle = new QLabel(u"غير مصرح"_s, bar);
    barTitle->setProperty("kitRole", u"panelTitle"_s);
    barRow->addWidget(barTitle);
    barRow->addStretch();
    page->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(0);
    body->addStretch();
    body->addWidget(new IconLabel(u"lock"_s, 72, withOpacity(QColor(0xFFD32F2Fu), 0.7), this), 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto *title = new QLabel(u"غير مصرح لك بالوصول"_s, this);
    title->setProperty("kitRole", u"unauthorizedTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    body->addSpacing(8);
    auto *lines = m_lines = new QLabel(u"هذه الشاشة متاحة لصاحب العمل فقط.\nيرجى تسجيل الدخول بصلاحيات مناسبة."_s, this);
    lines->setProperty("kitRole", u"unauthorizedBody"_s);
    lines->setAlignment(Qt::AlignCenter);
    lines->setWordWrap(true);
    body->addWidget(lines);
    body->addSpacing(24);
    m_back->setParent(this);
    m_back->setProperty("kitVariant", u"filledBlue"_s);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 18));
    m_back->setIconSize(QSize(18, 18));
    m_back->setCursor(Qt::PointingHandCursor);
    body->addWidget(m_back, 0, Qt::AlignHCenter);
    body->addStretch();
    page->addLayout(body, 1);

    connect(m_back, &QPushButton::clicked, this, &UnauthorizedScreen::backRequested);
}

void UnauthorizedScreen::setMessage(const QString &text)
{
    m_lines->setText(text);
}

QString UnauthorizedScreen::message() const
{
    return m_lines->text();
}

} // namespace norvale
