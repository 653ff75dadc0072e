#include "shared/utils/formatters.h"

#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

QString AppFormatters::formatIQD(double value)
{
    return IraqiFormatter::formatIqd(value);
}

QString AppFormatters::formatUSD(double value)
{
    const QString text = number_text::groupThousands(number_text::fixed(value, 2));
    if (text.startsWith(u'-'))
        return u"-$"_s + text.mid(1);
    return u"$"_s + text;
}

QString AppFormatters::formatDate(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    // Shown on Iraq's calendar so a date never shifts with the machine's zone; QDate's own
    // formatting writes Western digits whatever the locale.
    return ShopDateUtils::iraqDate(dateTime).toString(u"yyyy/MM/dd"_s);
}

QString AppFormatters::getRelativeTime(const QDateTime &dateTime, const Clock &clock)
{
    if (!dateTime.isValid())
        return {};
    const std::int64_t millis = clock.now().toMillis() - dateTime.toMSecsSinceEpoch();
    const std::int64_t seconds = millis / 1000;  // truncates toward zero; the future is "now"
    if (seconds < 60)
        return u"الآن"_s;
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return u"منذ %1 دقيقة"_s.arg(minutes);
    const std::int64_t hours = minutes / 60;
    if (hours < 24)
        return u"منذ %1 ساعة"_s.arg(hours);
    const std::int64_t days = hours / 24;
    if (days < 30)
        return u"منذ %1 يوم"_s.arg(days);
    return formatDate(dateTime);
}

} // namespace norvale
