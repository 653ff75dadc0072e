#include "features/reports/domain/general_ledger.h"

#include "features/reports/domain/ledger_json.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

bool GeneralLedger::isBalanced() const
{
    const double difference = std::abs(totalDebits - totalCredits);
    return difference < 0.01;  // false for NaN too
}

QJsonObject GeneralLedger::toJson() const
{
    QJsonArray list;
    for (const LedgerAccount &a : accounts)
        list.append(a.toJson());
    return QJsonObject{
        {u"startDate"_s, static_cast<qint64>(startDate.toMillis())},
        {u"endDate"_s, static_cast<qint64>(endDate.toMillis())},
        {u"accounts"_s, list},
        {u"totalDebits"_s, totalDebits},
        {u"totalCredits"_s, totalCredits},
    };
}

GeneralLedger GeneralLedger::fromJson(const QJsonObject &json)
{
    using namespace ledger_json;
    GeneralLedger l;
    l.startDate = instant(json, u"startDate");
    l.endDate = instant(json, u"endDate");
    for (const QJsonObject &account : objects(json, u"accounts"))
        l.accounts.append(LedgerAccount::fromJson(account));
    l.totalDebits = numberOr(json, u"totalDebits");
    l.totalCredits = numberOr(json, u"totalCredits");
    return l;
}

} // namespace norvale
