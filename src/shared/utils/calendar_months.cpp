#include "shared/utils/calendar_months.h"

namespace norvale {

QDate CalendarMonths::addMonthsWithOverflow(QDate date, int months)
{
    if (!date.isValid())
        return {};
    return normalizedDate(date.year(), date.month() + months, date.day());
}

QDate CalendarMonths::normalizedDate(int year, int month, int day)
{
    // Months counted from year 0 so that months below 1 borrow years the same way.
    const qint64 total = qint64(year) * 12 + (qint64(month) - 1);
    qint64 wholeYears = total / 12;
    qint64 monthIndex = total % 12;
    if (monthIndex < 0) {
        monthIndex += 12;
        --wholeYears;
    }
    if (wholeYears < -4000000 || wholeYears > 4000000)
        return {};
    const QDate firstOfMonth(int(wholeYears), int(monthIndex) + 1, 1);
    return firstOfMonth.addDays(qint64(day) - 1);
}

} // namespace norvale
