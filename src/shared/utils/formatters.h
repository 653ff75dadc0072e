#pragma once

#include "core/base/clock.h"

#include <QDateTime>
#include <QString>

namespace norvale {

// General display formats.
class AppFormatters {
public:
    static QString formatIQD(double value);  // the same text as IraqiFormatter::formatIqd
    static QString formatUSD(double value);  // "$1,234.50", "-$5.00"
    // "yyyy/MM/dd" of the instant's Iraq calendar date, in Western digits. Invalid gives "".
    static QString formatDate(const QDateTime &dateTime);
    // "الآن", "منذ 5 دقيقة", "منذ 3 ساعة", "منذ 2 يوم", then the date from 30 days on.
    static QString getRelativeTime(const QDateTime &dateTime, const Clock &clock = Clock::system());
};

} // namespace norvale
