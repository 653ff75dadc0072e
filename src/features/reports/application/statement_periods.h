#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QDate>

namespace norvale {

// A statement's period: from the first instant of its first Iraq day to the last instant of its
// last, whatever the machine's zone.
struct StatementPeriod {
    Timestamp start;
    Timestamp end;

    static StatementPeriod ofDays(QDate first, QDate last);

    // The periods of the statements' chips for the Iraq date `today`. A month ends on day 0 of the
    // next month and the month before January is December of the year before, so month lengths,
    // leap years and the turn of the year fall out of the calendar. The current month and year run
    // to their last day, also when it lies ahead.
    static StatementPeriod thisMonth(QDate today);
    static StatementPeriod lastMonth(QDate today);
    static StatementPeriod thisYear(QDate today);
    static StatementPeriod lastYear(QDate today);

    // The clock's Iraq date.
    static QDate todayOf(const Clock &clock);

    friend bool operator==(const StatementPeriod &, const StatementPeriod &) = default;
};

} // namespace norvale
