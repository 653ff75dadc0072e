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
};

} // namespace norvale
