/*
 * Gives each period its name, its label and its range of time, and holds the one chosen. The range
 * is worked out from the clock at the time of the call, so it is not stored with the choice;
 * listeners learn of a new choice through the changed signal.
 */
#include "features/cash_drawer/application/cash_analytics_period.h"

#include "shared/utils/shop_date_utils.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString cashAnalyticsPeriodToString(CashAnalyticsPeriod period)
{
    switch (period) {
    case CashAnalyticsPeriod::session:
        return u"CashAnalyticsPeriod.session"_s;
    case CashAnalyticsPeriod::today:
        return u"CashAnalyticsPeriod.today"_s;
    case CashAnalyticsPeriod::week:
        return u"CashAnalyticsPeriod.week"_s;
    case CashAnalyticsPeriod::month:
        return u"CashAnalyticsPeriod.month"_s;
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

QString labelFor(CashAnalyticsPeriod period)
{
    switch (period) {
    case CashAnalyticsPeriod::session:
        return u"هذه الجلسة"_s;
    case CashAnalyticsPeriod::today:
        return u"اليوم"_s;
    case CashAnalyticsPeriod::week:
        return u"هذا الأسبوع"_s;
    case CashAnalyticsPeriod::month:
        return u"هذا الشهر"_s;
    }
    return {};
}

const QList<CashAnalyticsPeriod> &cashAnalyticsPeriods()
{
    static const QList<CashAnalyticsPeriod> all{CashAnalyticsPeriod::session, CashAnalyticsPeriod::today,
                                                CashAnalyticsPeriod::week, CashAnalyticsPeriod::month};
    return all;
}

std::pair<Timestamp, Timestamp> _rangeForPeriod(CashAnalyticsPeriod period, const Clock &clock)
{
    // Whole Iraq days: a shop's day does not move with the machine's zone.
    const QDateTime now = ShopDateUtils::todayInIraq(clock);
    const QDateTime end = ShopDateUtils::endOfDayIraq(now);
    // Days before today, which itself counts: 6 back from the 10th starts on the 4th and makes
    // seven days. Session and today both stay at 0.
    qint64 daysBack = 0;
    if (period == CashAnalyticsPeriod::week)
        daysBack = 6;
    else if (period == CashAnalyticsPeriod::month)
        daysBack = 29;
    const QDateTime start = ShopDateUtils::startOfDayIraq(now.addSecs(-daysBack * 86400));
    return {Timestamp::fromDateTime(start), Timestamp::fromDateTime(end)};
}

void CashAnalyticsPeriodState::setPeriod(CashAnalyticsPeriod period)
{
    // Choosing the same period again emits nothing. Otherwise the value is stored first, so a slot
    // that reads period() gets the new one.
    if (period == m_period)
        return;
    m_period = period;
    Q_EMIT changed();
}

const Provider<CashAnalyticsPeriodState> cashAnalyticsPeriodProvider{
    "cashAnalyticsPeriodProvider", [](ProviderContainer &) { return std::make_shared<CashAnalyticsPeriodState>(); }};

} // namespace norvale
