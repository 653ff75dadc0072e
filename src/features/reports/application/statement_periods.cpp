/*
 * Builds statement periods by picking a first and a last calendar day and handing both to ofDays,
 * which alone turns days into Iraq instants.
 */
#include "features/reports/application/statement_periods.h"

#include "shared/utils/calendar_months.h"
#include "shared/utils/shop_date_utils.h"

namespace norvale {

StatementPeriod StatementPeriod::ofDays(QDate first, QDate last)
{
    return {Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first)),
            Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(last))};
}

StatementPeriod StatementPeriod::thisMonth(QDate today)
{
    // In December this asks for day 0 of month 13, which normalizes to 31 December.
    return ofDays(CalendarMonths::normalizedDate(today.year(), today.month(), 1),
                  CalendarMonths::normalizedDate(today.year(), today.month() + 1, 0));
}

StatementPeriod StatementPeriod::lastMonth(QDate today)
{
    // For 15 January 2025 the start is month 0, day 1, so 1 December 2024, and the end is day 0 of
    // January, so 31 December 2024.
    return ofDays(CalendarMonths::normalizedDate(today.year(), today.month() - 1, 1),
                  CalendarMonths::normalizedDate(today.year(), today.month(), 0));
}

StatementPeriod StatementPeriod::thisYear(QDate today)
{
    return ofDays(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
}

StatementPeriod StatementPeriod::lastYear(QDate today)
{
    return ofDays(QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31));
}

QDate StatementPeriod::todayOf(const Clock &clock)
{
    return ShopDateUtils::iraqDate(clock.now().toDateTime());
}

} // namespace norvale
