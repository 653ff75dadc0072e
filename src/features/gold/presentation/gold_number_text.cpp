/*
 * Converts between the gold board's values and their texts. Instants move to Iraq time before day
 * or hour is taken, so a late UTC evening can show as the next day.
 */
#include "features/gold/presentation/gold_number_text.h"

#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"

#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::gold_text {

std::optional<double> parseNumber(QStringView text)
{
    bool ok = false;
    // Qt's reading is the C locale's: Western digits only, no grouping.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString wholeNumber(double value)
{
    // Adding 0.5 before the floor sends halves up on both sides of zero: 2.5 gives 3, -2.5 gives
    // -2.
    return QString::number(static_cast<qint64>(std::floor(value + 0.5)));
}

QString grouped(double value)
{
    return number_text::wholeGrouped(value);
}

namespace {
QDateTime onIraqClock(const Timestamp &at)
{
    return ShopDateUtils::toIraqTime(at.toDateTime());
}
} // namespace

QString dayMonthTime(const Timestamp &at)
{
    const QDateTime t = onIraqClock(at);
    return u"%1/%2 %3:%4"_s.arg(t.date().day())
        .arg(t.date().month())
        .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

QString dayMonth(const Timestamp &at)
{
    const QDateTime t = onIraqClock(at);
    return u"%1/%2"_s.arg(t.date().day()).arg(t.date().month());
}

} // namespace norvale::gold_text
