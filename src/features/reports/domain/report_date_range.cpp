/*
 * Turns a quick choice or hand-picked days into the instants that bound whole Iraq days, and turns
 * those instants back into dates. Presets are worked out on plain dates and converted only at the
 * end, so the arithmetic never meets a time of day or a zone. The clock overload only looks up
 * today's Iraq date and hands it to the date overload.
 */
#include "features/reports/domain/report_date_range.h"

#include "shared/utils/shop_date_utils.h"

using namespace Qt::StringLiterals;

namespace norvale {

ReportDateRange ReportDateRange::forPreset(ReportQuickRange preset, QDate today)
{
    QDate first = today;
    QDate last = today;
    switch (preset) {
    case ReportQuickRange::today:
    case ReportQuickRange::custom:
        break;
    case ReportQuickRange::yesterday:
        first = last = today.addDays(-1);
        break;
    case ReportQuickRange::thisWeek:
        // Monday is 1 … Sunday 7: Saturday (6) is 0 days back, Friday (5) six.
        first = today.addDays(-((today.dayOfWeek() - 6 + 7) % 7));
        break;
    case ReportQuickRange::thisMonth:
        first = QDate(today.year(), today.month(), 1);
        break;
    }
    return {ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last), preset};
}

ReportDateRange ReportDateRange::forPreset(ReportQuickRange preset, const Clock &clock)
{
    return forPreset(preset, ShopDateUtils::todayInIraq(clock).date());
}

ReportDateRange ReportDateRange::forDays(QDate first, QDate last)
{
    return {ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last), ReportQuickRange::custom};
}

QDateTime ReportDateRange::cappedStart(const QDateTime &start, const QDateTime &end)
{
    // Without a leap day between, an end on 10 May puts the limit at the start of 10 May a year
    // earlier: a start in April of that year moves up to it, a later one stays.
    const QDateTime earliest = ShopDateUtils::startOfDayIraq(ShopDateUtils::iraqDate(end).addDays(-kCapDays));
    return start < earliest ? earliest : start;
}

QDate ReportDateRange::firstDay() const
{
    return ShopDateUtils::iraqDate(start);
}

QDate ReportDateRange::lastDay() const
{
    return ShopDateUtils::iraqDate(end);
}

QString reportQuickRangeLabel(ReportQuickRange range)
{
    switch (range) {
    case ReportQuickRange::today:
        return u"اليوم"_s;
    case ReportQuickRange::yesterday:
        return u"أمس"_s;
    case ReportQuickRange::thisWeek:
        return u"هذا الأسبوع"_s;
    case ReportQuickRange::thisMonth:
        return u"هذا الشهر"_s;
    case ReportQuickRange::custom:
        return u"مخصص"_s;
    }
    // Reached only by a value outside the enum. Having no default case lets the compiler warn when
    // a new range lacks a label.
    return {};
}

const QList<ReportQuickRange> &reportQuickRangeChipOrder()
{
    // Leaves out `custom`, which has no chip in this order. Being static, the list is built once
    // and the returned reference stays valid.
    static const QList<ReportQuickRange> order{ReportQuickRange::today, ReportQuickRange::yesterday,
                                               ReportQuickRange::thisWeek, ReportQuickRange::thisMonth};
    return order;
}

} // namespace norvale
