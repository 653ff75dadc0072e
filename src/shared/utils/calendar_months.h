#pragma once

#include <QDate>

namespace norvale {

// Month arithmetic as a shop counts a warranty or a plan: the year and month move by `months`
// (months past December carry into the following years), the day of the month stays, and a day
// past the end of the resulting month carries into the next one. 31 January + 1 month is 2 March
// in a leap year and 3 March otherwise. `QDate::addMonths` clamps to the month's last day instead,
// which ends a warranty early; it is not this rule.
class CalendarMonths {
public:
    // Invalid in, invalid out. Negative months move back by the same rule.
    static QDate addMonthsWithOverflow(QDate date, int months);
    // The date a year, month and day name when each number runs on into the next unit, the way a
    // calendar counts: month 13 is January of the following year, month 0 December of the year
    // before, and day 31 of a 30-day month the 1st of the month after (day 0 the last of the
    // month before). Any int is accepted; the result is invalid only beyond QDate's range.
    static QDate normalizedDate(int year, int month, int day);
};

} // namespace norvale
