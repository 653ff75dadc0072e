/*
 * Sums an account's lines and converts the account to and from a JSON object, leaving each line to
 * LedgerEntry. The sums are worked out from the entries on every call, while the opening and
 * closing balances are plain stored values that nothing here checks against them.
 */
#include "features/reports/domain/ledger_account.h"

#include "features/reports/domain/ledger_json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace norvale {

// Adds the debit side alone; an account without entries gives 0.
double LedgerAccount::totalDebits() const
{
    double sum = 0;
    for (const LedgerEntry &e : entries)
        sum += e.debit;
    return sum;
}

double LedgerAccount::totalCredits() const
{
    double sum = 0;
    for (const LedgerEntry &e : entries)
        sum += e.credit;
    return sum;
}

QJsonObject LedgerAccount::toJson() const
{
    QJsonArray lines;
    for (const LedgerEntry &e : entries)
        lines.append(e.toJson());
    return QJsonObject{
        {u"accountId"_s, accountId},
        {u"accountName"_s, accountName},
        {u"accountType"_s, accountType},
        {u"accountCode"_s, accountCode},
        {u"openingBalance"_s, openingBalance},
        {u"entries"_s, lines},
        {u"closingBalance"_s, closingBalance},
    };
}

LedgerAccount LedgerAccount::fromJson(const QJsonObject &json)
{
    using namespace ledger_json;
    LedgerAccount a;
    a.accountId = textOr(json, u"accountId");
    a.accountName = textOr(json, u"accountName");
    // A missing or null type becomes "unknown", the same value a fresh LedgerAccount starts with.
    a.accountType = textOr(json, u"accountType", u"unknown"_s);
    a.accountCode = textOr(json, u"accountCode");
    a.openingBalance = numberOr(json, u"openingBalance");
    // One bad line throws out of the whole read, so no partly filled account is returned.
    for (const QJsonObject &line : objects(json, u"entries"))
        a.entries.append(LedgerEntry::fromJson(line));
    a.closingBalance = numberOr(json, u"closingBalance");
    return a;
}

} // namespace norvale
