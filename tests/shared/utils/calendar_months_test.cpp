#include "shared/utils/calendar_months.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

struct MonthCase {
    QDate from;
    int months;
    QDate expected;
};

TEST(CalendarMonthsTest, ADayPastTheEndOfTheTargetMonthCarriesIntoTheNextMonth)
{
    const MonthCase cases[] = {
        {QDate(2024, 1, 31), 1, QDate(2024, 3, 2)},    // leap February has 29 days
        {QDate(2025, 1, 31), 1, QDate(2025, 3, 3)},    // common February has 28
        {QDate(2025, 11, 30), 3, QDate(2026, 3, 2)},   // into the next year
        {QDate(2023, 11, 30), 3, QDate(2024, 3, 1)},   // into a leap year
        {QDate(2025, 5, 15), 12, QDate(2026, 5, 15)},  // the day kept
        {QDate(2025, 8, 31), 1, QDate(2025, 10, 1)},   // September has 30 days
        {QDate(2024, 2, 29), 12, QDate(2025, 3, 1)},
        {QDate(2025, 3, 31), -1, QDate(2025, 3, 3)},   // back into a short February
        {QDate(2025, 1, 15), -13, QDate(2023, 12, 15)},
        {QDate(2025, 6, 10), 0, QDate(2025, 6, 10)},
    };
    for (const MonthCase &c : cases) {
        EXPECT_EQ(CalendarMonths::addMonthsWithOverflow(c.from, c.months), c.expected)
            << c.from.toString(Qt::ISODate).toStdString() << " + " << c.months;
    }
    EXPECT_FALSE(CalendarMonths::addMonthsWithOverflow(QDate(), 1).isValid());
}

struct DayCase {
    int year;
    int month;
    int day;
    QDate expected;
};

TEST(CalendarMonthsTest, NormalizedDateRunsMonthsAndDaysOnIntoTheNextUnit)
{
    const DayCase cases[] = {
        {2025, 13, 5, QDate(2026, 1, 5)},    // month 13 is January of the next year
        {2025, 25, 1, QDate(2027, 1, 1)},
        {2025, 0, 10, QDate(2024, 12, 10)},  // month 0 is the December before
        {2025, -11, 3, QDate(2024, 1, 3)},
        {2025, 4, 31, QDate(2025, 5, 1)},    // April has 30 days
        {2025, 2, 30, QDate(2025, 3, 2)},
        {2024, 2, 30, QDate(2024, 3, 1)},    // leap February
        {2025, 12, 32, QDate(2026, 1, 1)},   // both carries at once
        {2025, 13, 31, QDate(2026, 1, 31)},
        {2025, 3, 0, QDate(2025, 2, 28)},    // day 0 is the last of the month before
        {2025, 6, 15, QDate(2025, 6, 15)},   // an ordinary date stays
    };
    for (const DayCase &c : cases) {
        EXPECT_EQ(CalendarMonths::normalizedDate(c.year, c.month, c.day), c.expected)
            << c.year << "-" << c.month << "-" << c.day;
    }
    // QDate::addMonths clamps where this rule runs on: the two differ on a 31st.
    EXPECT_NE(CalendarMonths::normalizedDate(2025, 9, 31), QDate(2025, 8, 31).addMonths(1));
}

} // namespace
} // namespace norvale::test
