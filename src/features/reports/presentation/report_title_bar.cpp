#include "features/reports/presentation/report_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

ReportTitleBar::ReportTitleBar(const QString &title, QColor colour, QWidget *parent) : QFrame(parent)
{
    setObjectName(u"reportTitleBar"_s);
    auto *row = new QHBoxLayout(this);
    // Room on the reading side for the navigator's back button. A layout's margins do not turn with
    // a right-to-left page, so the room is the row's first item, which does.
    row->setContentsMargins(12, 10, 12, 10);
    row->addSpacing(44);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"reportTitle"_s);
    m_title->setStyleSheet(u"color: white; font-size: 18px; font-weight: bold;"_s);
    row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout();
    m_actions->setSpacing(4);
    row->addLayout(m_actions);
    setColour(colour);
    setMinimumHeight(52);
}

void ReportTitleBar::setTitle(const QString &title) { m_title->setText(title); }
QString ReportTitleBar::title() const { return m_title->text(); }

void ReportTitleBar::setColour(QColor colour)
{
    setStyleSheet(u"#reportTitleBar { background: %1; }"_s.arg(colour.name()));
}

} // namespace norvale
