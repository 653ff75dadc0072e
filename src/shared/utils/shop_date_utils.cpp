/*
 * Does the shop-day arithmetic with one fixed offset: an instant is shifted to +03:00 to read its
 * Iraq date, and an Iraq date becomes an instant by taking the same offset away. An invalid date
 * or instant gives an invalid result.
 */
#include "shared/utils/shop_date_utils.h"

namespace norvale {

QTimeZone ShopDateUtils::iraqZone()
{
    // A fixed offset, so no zone database and no daylight-saving rule is ever consulted.
    return QTimeZone(kIraqOffsetSeconds);
}

QDateTime ShopDateUtils::toIraqTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    return dateTime.toOffsetFromUtc(kIraqOffsetSeconds);
}

QDateTime ShopDateUtils::todayInIraq(const Clock &clock)
{
    return clock.now().toDateTime().toOffsetFromUtc(kIraqOffsetSeconds);
}

QDate ShopDateUtils::iraqDate(const QDateTime &instant)
{
    return toIraqTime(instant).date();
}

QDateTime ShopDateUtils::startOfDayIraq(const QDateTime &date)
{
    return startOfDayIraq(date.date());
}

QDateTime ShopDateUtils::startOfDayIraq(QDate date)
{
    if (!date.isValid())
        return {};
    // The Iraq wall time is written as if it were UTC and then moved back three hours: 2026-03-05
    // begins at 2026-03-04T21:00Z.
    return QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(-kIraqOffsetSeconds);
}

QDateTime ShopDateUtils::endOfDayIraq(const QDateTime &date)
{
    return endOfDayIraq(date.date());
}

QDateTime ShopDateUtils::endOfDayIraq(QDate date)
{
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime(23, 59, 59, 999), Qt::UTC).addSecs(-kIraqOffsetSeconds);
}

QDateTime ShopDateUtils::startOfNextDayIraq(const QDateTime &instant)
{
    if (!instant.isValid())
        return {};
    // 2026-03-05T22:00Z is already 6 March in Iraq, so the result is 2026-03-06T21:00Z.
    return startOfDayIraq(iraqDate(instant).addDays(1));
}

} // namespace norvale
