/*
 * Shows a quota as one row of icon, caption, bar and number. The constructor lays the row out
 * without values and ends in refresh(), which needs all the widgets to exist; setQuota() stores a
 * new quota and runs the same refresh(), so colour, bar and number come from one m_quota.
 */
#include "features/ai_assistant/presentation/ai_quota_bar.h"

#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

AiQuotaBar::AiQuotaBar(QuotaInfo quota, QWidget *parent) : QWidget(parent), m_quota(quota)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    m_icon = new QLabel(this);
    m_label = new QLabel(u"رصيد Norvale AI"_s, this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setMinimumWidth(60);
    m_number = new QLabel(this);
    m_number->setObjectName(u"aiQuotaNumber"_s);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_number);
    refresh();
}

void AiQuotaBar::setQuota(QuotaInfo quota)
{
    m_quota = quota;
    refresh();
}

QColor AiQuotaBar::tone() const
{
    const ColorScheme &scheme = ColorScheme::light();
    // The limit itself counts as warning: a fraction of exactly 0.85 already gives the error
    // colour.
    return m_quota.fraction() >= kWarningFraction ? scheme.error : scheme.primary;
}

QString AiQuotaBar::numberText() const
{
    return QString::number(m_quota.remaining()) + u'/' + QString::number(m_quota.cap);
}

int AiQuotaBar::filledPermille() const
{
    // The bar shows what is left, so it shrinks with use: a fraction of 0.25 gives 750. The
    // fraction has to stay within 0 to 1, since QProgressBar ignores values outside its range.
    return int(std::lround((1.0 - m_quota.fraction()) * 1000));
}

void AiQuotaBar::refresh()
{
    const QColor color = tone();
    m_icon->setPixmap(MaterialIcons::icon(u"bolt"_s, color, 18).pixmap(18, 18));
    m_bar->setValue(filledPermille());
    m_bar->setStyleSheet(u"QProgressBar { border: none; border-radius: 3px; background: %1; }"
                         " QProgressBar::chunk { border-radius: 3px; background: %2; }"_s
                             .arg(cssColor(withOpacity(color, 0.18)), cssColor(color)));
    m_number->setText(numberText());
    m_number->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(cssColor(color)));
    m_icon->setAccessibleName(u"رصيد Norvale AI"_s);
}

} // namespace norvale
