/*
 * Lays out a period statement and keeps it in step with the state a subclass reports through
 * shown(). A quick range, a card chip or a picked range first sets the period through the subclass
 * and then asks it to generate. The result does not come back as a return value: the subclass
 * calls redraw(), which reads shown() again and picks the skeleton, error or content page. The
 * content page stays in place for the life of the view, and only the body widget under the period
 * card is replaced.
 */
#include "features/reports/presentation/statements/statement_period_view.h"

#include "features/reports/application/statement_periods.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/statements/statement_page.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// Builds the fixed frame without reading any state, since shown() is pure virtual and cannot be
// called while the base is being constructed. The subclass has to call redraw() once it is ready.
StatementPeriodView::StatementPeriodView(Frame frame, std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_frame(std::move(frame)), m_clock(std::move(clock))
{
    setObjectName(m_frame.objectName);
    setLayoutDirection(Qt::RightToLeft);
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"#%1 { background:#F5F5F5; }"_s.arg(m_frame.objectName));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(statementAppBar(m_frame.barTitle, this));

    m_pages = new QStackedLayout;
    column->addLayout(m_pages, 1);
    m_skeleton = new ReportSkeleton(3, this);
    m_pages->addWidget(m_skeleton);
    m_errorPage = new QWidget(this);
    m_errorColumn = new QVBoxLayout(m_errorPage);
    m_pages->addWidget(m_errorPage);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 16, 16, 16);
    innerColumn->setSpacing(12);
    // A quick range is remembered and marked first, then handed to the subclass before generating.
    // The callback uses m_chips, which is assigned by the time a click can arrive.
    m_chips = new ReportQuickRangeChips(
        m_preset,
        [this](const ReportDateRange &range) {
            m_preset = range.preset;
            m_chips->setSelected(m_preset);
            const Timestamp start = Timestamp::fromDateTime(range.start);
            const Timestamp end = Timestamp::fromDateTime(range.end);
            setRange(start, end);
            generate(start, end);
        },
        true, *m_clock, inner);
    innerColumn->addWidget(m_chips);
    m_period = new StatementPeriodCard(m_frame.periodChips, inner);
    // choosePeriod() must have updated the state when it returns, because reload() reads the dates
    // back from shown() straight away.
    connect(m_period, &StatementPeriodCard::chipClicked, this, [this](int index) {
        choosePeriod(index);
        reload();
    });
    connect(m_period, &StatementPeriodCard::changeRequested, this, &StatementPeriodView::openPicker);
    innerColumn->addWidget(m_period);
    m_body = new QVBoxLayout;
    innerColumn->addLayout(m_body);
    // Takes up the spare height, so a short statement stays at the top.
    innerColumn->addStretch();
    scroll->setWidget(new ConstrainedReportLayout(inner));
    m_contentPage = scroll;
    m_pages->addWidget(m_contentPage);
}

// Uses the dates in the subclass's state, not those on screen. It also serves as the error page's
// retry.
void StatementPeriodView::reload()
{
    const Shown s = shown();
    generate(s.startDate, s.endDate);
}

// The two days are turned into instants by StatementPeriod, so that the picker's dates and the
// state's timestamps meet in one place. setRange() has to come before reload(), which would
// otherwise compute the old period.
void StatementPeriodView::pickRange(QDate first, QDate last)
{
    const StatementPeriod p = StatementPeriod::ofDays(first, last);
    setRange(p.start, p.end);
    reload();
}

void StatementPeriodView::openPicker()
{
    const Shown s = shown();
    // The calendar runs from 1 January 2020 to the clock's today. The current bounds are given as
    // Iraq days, matching what the period card shows.
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), StatementPeriod::todayOf(*m_clock),
                                             ShopDateUtils::iraqDate(s.startDate.toDateTime()),
                                             ShopDateUtils::iraqDate(s.endDate.toDateTime()), this);
    // open() returns at once, so the dialog cannot live on the stack; it deletes itself after
    // closing. The accepted handler runs before that and can still read the dates.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    dialog->open();
}

// Checks the state in a fixed order: loading hides an error, and an error hides data. The first
// two cases return early and leave the old body untouched behind the visible page.
void StatementPeriodView::redraw()
{
    const Shown s = shown();
    if (s.isLoading) {
        m_content = Content::skeleton;
        m_pages->setCurrentWidget(m_skeleton);
        return;
    }
    if (s.errorMessage) {
        m_content = Content::error;
        // takeAt() gives back only the layout item, so the widget it holds has to be deleted as
        // well, or old error messages would pile up on the page.
        while (QLayoutItem *item = m_errorColumn->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_errorColumn->addWidget(new ErrorMessageWidget(*s.errorMessage, [this] { reload(); }, m_errorPage));
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    m_period->setPeriod(s.startDate, s.endDate);
    // Deleting the widget also takes it out of m_body. m_bodyWidget is a QPointer, so it reads as
    // null if the widget was already destroyed in another way.
    if (m_bodyWidget)
        delete m_bodyWidget;
    if (!s.hasData) {
        m_content = Content::empty;
        // The scroll area is only a first parent; addWidget() below moves the card into the
        // scrolled content. The widget from buildStatement() goes the same way.
        auto *card = new QFrame(m_contentPage);
        card->setObjectName(u"statementEmptyCard"_s);
        card->setStyleSheet(u"#statementEmptyCard { background:#FFFFFF; border-radius:12px; }"_s);
        auto *column = new QVBoxLayout(card);
        column->addWidget(new FriendlyEmptyState({u"📊"_s, u"ما في بيانات"_s, m_frame.emptyMessage}, card));
        m_bodyWidget = card;
    } else {
        m_content = Content::statement;
        m_bodyWidget = buildStatement(m_contentPage);
    }
    m_body->addWidget(m_bodyWidget);
    m_pages->setCurrentWidget(m_contentPage);
}

} // namespace norvale
