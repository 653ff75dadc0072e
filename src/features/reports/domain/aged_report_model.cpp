/*
 * Sorts open balances into four age buckets and derives risk levels, totals and percentages from
 * them. A document's age picks its bucket through bucketOf, and add puts the amount there. The
 * report stores no totals: each call sums the entries again, so the results follow changes to the
 * list.
 */
#include "features/reports/domain/aged_report_model.h"

using namespace Qt::StringLiterals;

namespace norvale {

void AgingEntry::add(AgingBucket bucket, double amount)
{
    switch (bucket) {
    case AgingBucket::current:
        current += amount;
        break;
    case AgingBucket::days3160:
        days3160 += amount;
        break;
    case AgingBucket::days6190:
        days6190 += amount;
        break;
    case AgingBucket::over90:
        over90 += amount;
        break;
    }
}

QString AgingEntry::riskLevel() const
{
    const double t = total();
    // Both limits are strict: with 50 of 100 over 90 days, 50 > 50 fails and the next test, 50 >
    // 30, gives MEDIUM.
    if (over90 > 0.5 * t)
        return u"HIGH"_s;
    if (days6190 + over90 > 0.3 * t)
        return u"MEDIUM"_s;
    return u"LOW"_s;
}

AgingBucket AgingEntry::bucketOf(qint64 days)
{
    // The tests run upwards, so each needs only its upper limit: 30 is current, 31 falls to
    // days3160 and 91 to over90.
    if (days <= 30)
        return AgingBucket::current;
    if (days <= 60)
        return AgingBucket::days3160;
    if (days <= 90)
        return AgingBucket::days6190;
    return AgingBucket::over90;
}

namespace {

template<typename Part>
double sumOf(const QList<AgingEntry> &entries, Part part)
{
    double sum = 0.0;
    for (const AgingEntry &e : entries)
        sum += part(e);
    return sum;
}

} // namespace

double AgedReportData::totalCurrent() const { return sumOf(entries, [](const AgingEntry &e) { return e.current; }); }
double AgedReportData::totalDays3160() const { return sumOf(entries, [](const AgingEntry &e) { return e.days3160; }); }
double AgedReportData::totalDays6190() const { return sumOf(entries, [](const AgingEntry &e) { return e.days6190; }); }
double AgedReportData::totalOver90() const { return sumOf(entries, [](const AgingEntry &e) { return e.over90; }); }
double AgedReportData::grandTotal() const { return totalCurrent() + totalDays3160() + totalDays6190() + totalOver90(); }

int AgedReportData::entityCount() const
{
    int count = 0;
    // An account at zero or below is not counted, though its amounts still enter the totals.
    for (const AgingEntry &e : entries)
        count += e.total() > 0 ? 1 : 0;
    return count;
}

double AgedReportData::percentCurrent() const
{
    const double total = grandTotal();
    // The guard avoids dividing by zero, as with an empty list.
    return total == 0 ? 0 : totalCurrent() / total * 100;
}

double AgedReportData::percentOverdue() const
{
    const double total = grandTotal();
    return total == 0 ? 0 : (totalDays3160() + totalDays6190() + totalOver90()) / total * 100;
}

} // namespace norvale
