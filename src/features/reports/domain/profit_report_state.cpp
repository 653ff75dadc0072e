/*
 * Copies and prints the figures of the profit report. copyWith() starts from the whole current
 * state and overwrites what the changes carry; toString() writes the fields through small helpers
 * for amounts and dates. Nothing is recalculated here: a copy given a new revenue keeps the old
 * gross profit and margins, so a caller has to pass all the figures that belong together.
 */
#include "features/reports/domain/profit_report_state.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Serves plain and optional fields alike: for the dates and the message T is an optional, so a
// given inner none is assigned and clears the field.
template <typename T>
void take(T &field, const std::optional<T> &given)
{
    if (given)
        field = *given;
}

// Fifteen significant digits keep amounts readable: 1000000 prints in full, where the default six
// digits would give 1e+06, and 0.1 prints as 0.1. An exponent appears only from 1e15 up, or for
// very small values.
QString number(double value)
{
    return QString::number(value, 'g', 15);
}

// Written in UTC, so the text does not depend on the machine's zone: midnight in Iraq shows as
// 21:00 of the day before.
QString dateText(const std::optional<QDateTime> &at)
{
    return at ? at->toUTC().toString(Qt::ISODateWithMs) : u"null"_s;
}

} // namespace

ProfitReportState ProfitReportState::copyWith(const Changes &c) const
{
    // A copy given only isLoading keeps the previous figures, period and message.
    ProfitReportState s = *this;
    take(s.numberOfSales, c.numberOfSales);
    take(s.totalRevenueInPrimaryCurrency, c.totalRevenueInPrimaryCurrency);
    take(s.totalCogsInPrimaryCurrency, c.totalCogsInPrimaryCurrency);
    take(s.grossProfitInPrimaryCurrency, c.grossProfitInPrimaryCurrency);
    take(s.grossMargin, c.grossMargin);
    take(s.totalExpensesInPrimaryCurrency, c.totalExpensesInPrimaryCurrency);
    take(s.totalDamageCostInPrimaryCurrency, c.totalDamageCostInPrimaryCurrency);
    take(s.netProfitInPrimaryCurrency, c.netProfitInPrimaryCurrency);
    take(s.netMargin, c.netMargin);
    take(s.numberOfExpenses, c.numberOfExpenses);
    take(s.numberOfDamageIncidents, c.numberOfDamageIncidents);
    take(s.totalInstallmentPaymentsInPrimaryCurrency, c.totalInstallmentPaymentsInPrimaryCurrency);
    take(s.installmentPaymentCount, c.installmentPaymentCount);
    take(s.startDate, c.startDate);
    take(s.endDate, c.endDate);
    take(s.isLoading, c.isLoading);
    take(s.errorMessage, c.errorMessage);
    return s;
}

QString ProfitReportState::toString() const
{
    const QStringList fields{
        u"numberOfSales: "_s + QString::number(numberOfSales),
        u"totalRevenueInPrimaryCurrency: "_s + number(totalRevenueInPrimaryCurrency),
        u"totalCogsInPrimaryCurrency: "_s + number(totalCogsInPrimaryCurrency),
        u"grossProfitInPrimaryCurrency: "_s + number(grossProfitInPrimaryCurrency),
        u"grossMargin: "_s + number(grossMargin),
        u"totalExpensesInPrimaryCurrency: "_s + number(totalExpensesInPrimaryCurrency),
        u"totalDamageCostInPrimaryCurrency: "_s + number(totalDamageCostInPrimaryCurrency),
        u"netProfitInPrimaryCurrency: "_s + number(netProfitInPrimaryCurrency),
        u"netMargin: "_s + number(netMargin),
        u"numberOfExpenses: "_s + QString::number(numberOfExpenses),
        u"numberOfDamageIncidents: "_s + QString::number(numberOfDamageIncidents),
        u"totalInstallmentPaymentsInPrimaryCurrency: "_s + number(totalInstallmentPaymentsInPrimaryCurrency),
        u"installmentPaymentCount: "_s + QString::number(installmentPaymentCount),
        u"startDate: "_s + dateText(startDate),
        u"endDate: "_s + dateText(endDate),
        u"isLoading: "_s + (isLoading ? u"true"_s : u"false"_s),
        u"errorMessage: "_s + errorMessage.value_or(u"null"_s),
    };
    return u"ProfitReportState("_s + fields.join(u", "_s) + u")"_s;
}

} // namespace norvale
