/*
 * Shows two calendars side by side, a line that spells out the chosen range, and cancel and
 * confirm buttons. The calendars' own selections are the only record of the range: startDate() and
 * endDate() read them directly. Each calendar's selection handler moves the other calendar when
 * the order would break, then refreshes the line through showSummary(). Confirm and cancel just
 * accept or reject the dialog, so the dates can still be read afterwards.
 */
#include "shared/widgets/date_range_picker_dialog.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QCalendarWidget *calendar(const QString &name, QDate first, QDate last, QWidget *parent)
{
    auto *c = new QCalendarWidget(parent);
    c->setObjectName(name);
    // Arabic month and day names, the week starting on Saturday as Iraq's calendars do.
    c->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    c->setLayoutDirection(Qt::RightToLeft);
    c->setFirstDayOfWeek(Qt::Saturday);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    c->setGridVisible(false);
    c->setDateRange(first, last);
    c->setMinimumSize(360, 250);
    return c;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight:bold; color:#1976D2; font-size:15px;"_s);
    return label;
}

} // namespace

DateRangePickerDialog::DateRangePickerDialog(QDate firstSelectable, QDate lastSelectable, QDate start, QDate end,
                                             QWidget *parent)
    : KitDialog(parent)
{
    setObjectName(u"dateRangePicker"_s);
    // Mirrors the layouts too: grid column 0, the first day, lies on the right, and the stretch
    // before the buttons pushes them to the left.
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u"اختر الفترة"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    auto *title = new QLabel(u"اختر الفترة"_s, this);
    title->setStyleSheet(u"font-size:19px; font-weight:bold;"_s);
    column->addWidget(title);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    m_start = calendar(u"rangeStartCalendar"_s, firstSelectable, lastSelectable, this);
    m_end = calendar(u"rangeEndCalendar"_s, firstSelectable, lastSelectable, this);
    grid->addWidget(heading(u"من"_s, this), 0, 0);
    grid->addWidget(heading(u"إلى"_s, this), 0, 1);
    grid->addWidget(m_start, 1, 0);
    grid->addWidget(m_end, 1, 1);
    column->addLayout(grid);

    m_summary = new QLabel(this);
    m_summary->setObjectName(u"rangeSummary"_s);
    m_summary->setStyleSheet(u"color:#424242; padding:6px 0;"_s);
    column->addWidget(m_summary);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(u"ارجع"_s, this);
    m_cancel->setObjectName(u"rangeCancel"_s);
    m_cancel->setFlat(true);
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then press
    // it; both buttons turn that off.
    m_cancel->setAutoDefault(false);
    m_cancel->setStyleSheet(u"QPushButton { color:#757575; padding:8px 16px; border:none; }"_s);
    m_confirm = new QPushButton(u"تم"_s, this);
    m_confirm->setObjectName(u"rangeConfirm"_s);
    m_confirm->setAutoDefault(false);
    m_confirm->setStyleSheet(u"QPushButton { background:#1976D2; color:white; padding:8px 24px; border:none;"
                             " border-radius:8px; font-weight:bold; }"_s);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);

    // The last day follows a first day picked after it, and the reverse.
    connect(m_start, &QCalendarWidget::selectionChanged, this, [this] {
        // Moving the other calendar fires its handler in turn, but by then both dates are equal,
        // so the comparison fails there and the two handlers don't loop.
        if (m_end->selectedDate() < m_start->selectedDate())
            m_end->setSelectedDate(m_start->selectedDate());
        showSummary();
    });
    connect(m_end, &QCalendarWidget::selectionChanged, this, [this] {
        if (m_end->selectedDate() < m_start->selectedDate())
            m_start->setSelectedDate(m_end->selectedDate());
        showSummary();
    });
    // Comes last because it needs both calendars, the summary label and the connected handlers.
    setRange(start, end);
}

QDate DateRangePickerDialog::startDate() const
{
    return m_start->selectedDate();
}

QDate DateRangePickerDialog::endDate() const
{
    return m_end->selectedDate();
}

void DateRangePickerDialog::setRange(QDate start, QDate end)
{
    // The handlers run during these two calls. With 1 to 5 selected, setRange(10, 20) first drags
    // the end to 10, then sets it to 20. A reversed setRange(20, 10) ends as 10 to 10, since the
    // later call wins.
    m_start->setSelectedDate(start);
    m_end->setSelectedDate(end);
    // selectionChanged is not emitted when a date stays the same, so without this call the line
    // could stay blank after construction.
    showSummary();
}

void DateRangePickerDialog::showSummary()
{
    // QDate formats a pattern in the C locale, so the digits are Western, as in 2024/03/05,
    // whatever locale the calendars use.
    m_summary->setText(u"من "_s + startDate().toString(u"yyyy/MM/dd"_s) + u" إلى "_s + endDate().toString(u"yyyy/MM/dd"_s));
}

} // namespace norvale
