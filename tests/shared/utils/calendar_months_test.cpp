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

} // namespace
} // namespace norvale::test
