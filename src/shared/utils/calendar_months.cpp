#include "shared/utils/calendar_months.h"

namespace norvale {

QDate CalendarMonths::addMonthsWithOverflow(QDate date, int months)
{
    if (!date.isValid())
        return {};
    // Months counted from year 0 so that negative steps borrow years the same way.
    const int total = date.year() * 12 + (date.month() - 1) + months;
    int year = total / 12;
    int monthIndex = total % 12;
    if (monthIndex < 0) {
        monthIndex += 12;
        --year;
    }
    const QDate firstOfMonth(year, monthIndex + 1, 1);
    return firstOfMonth.addDays(date.day() - 1);
}

} // namespace norvale
