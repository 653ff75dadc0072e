#include "features/reports/presentation/colored_report_bar.h"

#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {

ColoredReportBar::ColoredReportBar(const QString &title, const QColor &color, bool withPicker, QWidget *parent)
    : QFrame(parent), m_title(new QLabel(title, this))
{
    setObjectName(u"coloredReportBar"_s);
    setStyleSheet(u"#coloredReportBar { background: %1; }"_s.arg(color.name()));
    auto *row = new QHBoxLayout(this);
    // Room on the reading side for the navigator's back button. A layout's margins do not turn with
    // a right-to-left page, so the room is the row's first item, which does.
    row->setContentsMargins(12, 12, 12, 12);
    row->addSpacing(44);
    m_title->setObjectName(u"coloredReportTitle"_s);
    m_title->setStyleSheet(u"color: white; font-size: 18px; font-weight: bold;"_s);
    row->addWidget(m_title, 1);
    if (withPicker) {
        m_pick = new QToolButton(this);
        m_pick->setObjectName(u"reportPickRange"_s);
        m_pick->setIcon(MaterialIcons::icon(u"date_range"_s, Qt::white, 24));
        m_pick->setIconSize(QSize(24, 24));
        m_pick->setToolTip(kPickTooltip);
        m_pick->setAutoRaise(true);
        m_pick->setCursor(Qt::PointingHandCursor);
        row->addWidget(m_pick);
    }
}

} // namespace norvale
