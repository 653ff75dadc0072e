/*
 * Stacks an icon, a wrapped message and an optional retry button in a column, with a stretch above
 * and below that keeps them vertically centred. The button exists only when a retry action was
 * given.
 */
#include "shared/widgets/error_message_widget.h"

#include "shared/theme/material_icons.h"
#include "shared/theme/named_sizes.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/icon_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

ErrorMessageWidget::ErrorMessageWidget(const QString &message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_message(new QLabel(message, this)), m_onRetry(std::move(retry))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    auto *icon = new IconLabel(u"error_outline"_s, UnifiedIconSizes::xxl(this), QColor(0xFFF44336u), this);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    const int pad = static_cast<int>(std::lround(UnifiedResponsive::spacing(this, 16.0)));
    m_message->setProperty("kitRole", u"errorMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(pad, pad, pad, pad);
    column->addWidget(m_message);

    // Tests the member because the parameter has been moved from. With an empty function no button
    // is made and m_retry stays null, so the click handler can call m_onRetry without checking it.
    if (m_onRetry) {
        column->addSpacing(16);
        m_retry = new QPushButton(u"إعادة المحاولة"_s, this);
        m_retry->setIcon(MaterialIcons::icon(u"refresh"_s, Qt::white, 18));
        m_retry->setIconSize(QSize(18, 18));
        m_retry->setCursor(Qt::PointingHandCursor);
        // Calls the stored copy, so the action lives as long as the widget.
        connect(m_retry, &QPushButton::clicked, this, [this] { m_onRetry(); });
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

} // namespace norvale
