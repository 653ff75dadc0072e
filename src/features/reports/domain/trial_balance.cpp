/*
 * Converts a trial balance and its rows to and from JSON, and tells whether its two columns agree.
 * The balance leaves each row to the entry's own conversion, and all reading goes through the
 * ledger_json helpers. The totals are stored and read as they stand, not added up again from the
 * rows.
 */
#include "features/reports/domain/trial_balance.h"

#include "features/reports/domain/ledger_json.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

QJsonObject TrialBalanceEntry::toJson() const
{
    return {{u"accountCode"_s, accountCode},
            {u"accountName"_s, accountName},
            {u"accountType"_s, accountType},
            {u"debitBalance"_s, debitBalance},
            {u"creditBalance"_s, creditBalance}};
}

TrialBalanceEntry TrialBalanceEntry::fromJson(const QJsonObject &json)
{
    TrialBalanceEntry e;
    e.accountCode = ledger_json::textOr(json, u"accountCode");
    e.accountName = ledger_json::textOr(json, u"accountName");
    // The fallback matches the field's own default, so a row without a type reads the same as a
    // new entry.
    e.accountType = ledger_json::textOr(json, u"accountType", u"unknown"_s);
    e.debitBalance = ledger_json::numberOr(json, u"debitBalance");
    e.creditBalance = ledger_json::numberOr(json, u"creditBalance");
    return e;
}

// Compares the stored totals: 1000.004 against 1000 balances, 1000.02 against 1000 does not.
bool TrialBalance::isBalanced() const
{
    // A NaN difference compares false, so a total that is not a number never balances.
    return std::abs(totalDebits - totalCredits) < 0.01;
}

QJsonObject TrialBalance::toJson() const
{
    QJsonArray rows;
    for (const TrialBalanceEntry &e : entries)
        rows.append(e.toJson());
    return {{u"asOfDate"_s, static_cast<qint64>(asOfDate.toMillis())},
            {u"entries"_s, rows},
            {u"totalDebits"_s, totalDebits},
            {u"totalCredits"_s, totalCredits}};
}

TrialBalance TrialBalance::fromJson(const QJsonObject &json)
{
    TrialBalance tb;
    tb.asOfDate = ledger_json::instant(json, u"asOfDate");
    for (const QJsonObject &row : ledger_json::objects(json, u"entries"))
        tb.entries.append(TrialBalanceEntry::fromJson(row));
    tb.totalDebits = ledger_json::numberOr(json, u"totalDebits");
    tb.totalCredits = ledger_json::numberOr(json, u"totalCredits");
    return tb;
}

} // namespace norvale
