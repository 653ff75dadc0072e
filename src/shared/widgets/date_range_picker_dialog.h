#pragma once

#include <QDate>
#include "shared/widgets/kit_dialog.h"


class QCalendarWidget;
class QLabel;
class QPushButton;

namespace norvale {

// A range of whole days picked on two calendars, in Arabic and right to left: the first day on
// the start side, the last on the other. Days outside [first, last] can't be picked, and the
// last day is never before the first one.
class DateRangePickerDialog : public KitDialog {
    Q_OBJECT
public:
    DateRangePickerDialog(QDate firstSelectable, QDate lastSelectable, QDate start, QDate end, QWidget *parent = nullptr);

    QDate startDate() const;
    QDate endDate() const;
    void setRange(QDate start, QDate end);

    QCalendarWidget *startCalendar() const { return m_start; }
    QCalendarWidget *endCalendar() const { return m_end; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void showSummary();

    QCalendarWidget *m_start;
    QCalendarWidget *m_end;
    QLabel *m_summary;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

} // namespace norvale
