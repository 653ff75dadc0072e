/*
 * Builds a static page for one report key: a coloured bar with the report's title over a friendly
 * empty state, all laid out in the constructor with no loading or later updates.
 */
#include "features/reports/presentation/pending_report_screen.h"

#include "features/reports/presentation/hub/report_catalogue.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

PendingReportScreen::PendingReportScreen(const QString &reportKey, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"pendingReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#pendingReportScreen { background: #F5F5F5; }"_s);
    // A key the catalogue does not list stops a build with assertions on; with assertions off the
    // pointer is null and the bar shows the key itself as its title.
    const ReportDefinition *report = ReportCatalogue::find(reportKey);
    Q_ASSERT(report);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setObjectName(u"pendingReportBar"_s);
    bar->setStyleSheet(u"#pendingReportBar { background: #1976D2; }"_s);
    auto *row = new QHBoxLayout(bar);
    // Room on the reading side for the navigator's back button.
    row->setContentsMargins(56, 14, 16, 14);
    m_title = new QLabel(report ? report->title : reportKey, bar);
    m_title->setObjectName(u"pendingReportTitle"_s);
    m_title->setStyleSheet(u"color: white; font-size: 18px; font-weight: bold;"_s);
    row->addWidget(m_title, 1);
    column->addWidget(bar);
    m_empty = new FriendlyEmptyState({kEmoji, kEmptyTitle, kEmptyMessage, {}, {}, false}, this);
    // The stretch gives the empty state all the height left, so the bar keeps its natural height.
    column->addWidget(m_empty, 1);
}

QString PendingReportScreen::title() const { return m_title->text(); }


} // namespace norvale
