#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace norvale {

// Business days run on Iraq time: a fixed UTC+3 with no daylight saving, whatever zone the
// machine is set to. A shop's "today" never moves with the machine's clock settings.
//
// An Iraq wall-clock value here is a QDateTime at the fixed +03:00 offset: the same instant as
// the UTC value it came from, with date() and time() showing Iraq's calendar and clock. It can be
// compared with any other instant safely.
class ShopDateUtils {
public:
    static constexpr int kIraqOffsetSeconds = static_cast<int>(Timestamp::kIraqOffsetSeconds);

    static QTimeZone iraqZone();

    // The instant seen on Iraq's clock. Invalid input stays invalid.
    static QDateTime toIraqTime(const QDateTime &dateTime);
    // Now, as an Iraq wall-clock value.
    static QDateTime todayInIraq(const Clock &clock = Clock::system());
    // The Iraq calendar date of an instant.
    static QDate iraqDate(const QDateTime &instant);

    // The UTC instant at which the Iraq day begins / its last millisecond. The calendar day is
    // read as the value shows it (an Iraq wall-clock value, or a date picked in a date field).
    static QDateTime startOfDayIraq(const QDateTime &date);
    static QDateTime startOfDayIraq(QDate date);
    static QDateTime endOfDayIraq(const QDateTime &date);
    static QDateTime endOfDayIraq(QDate date);
    // The UTC instant of the Iraq midnight that ends the Iraq calendar day of `instant` (any
    // zone): the exclusive end of a range of whole days whose last day holds `instant`.
    static QDateTime startOfNextDayIraq(const QDateTime &instant);
};

} // namespace norvale
