/*
 * Turns a computed ledger into JSON and back along two routes that share member names: through a
 * tree of Qt JSON objects, or straight to and from UTF-8 text. Each level of the tree route
 * delegates to the one below, ledger to account to entry, while the text route writes all three
 * levels in one function and reads them through readLedger(). A member added to one route has to
 * be added to the others, or the forms drift apart.
 */
#include "features/reports/domain/general_ledger.h"

#include "features/reports/domain/ledger_json.h"
#include "features/reports/domain/ledger_json_reader.h"
#include "features/reports/domain/ledger_json_writer.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

bool GeneralLedger::isBalanced() const
{
    // Totals are sums of doubles, so exact equality would fail on rounding alone: 100.00 against
    // 99.995 balances, 100.00 against 99.98 does not.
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

QByteArray GeneralLedger::toJsonText() const
{
    ledger_json::TextWriter w;
    qsizetype lines = 0;
    for (const LedgerAccount &a : accounts)
        lines += a.entries.size();
    // An estimate that spares regrowth: 2 accounts with 10 lines in all reserve 256 + 512 + 2000 =
    // 2768 bytes. Longer texts still fit, since the buffer can grow.
    w.out().reserve(256 + 256 * accounts.size() + 200 * lines);
    // No source is written as null, not as an empty text, so the two stay distinct when read back.
    auto optionalText = [&w](const std::optional<QString> &value) {
        if (value)
            w.text(*value);
        else
            w.nullValue();
    };
    w.open('{');
    w.key("startDate");
    w.integer(startDate.toMillis());
    w.key("endDate");
    w.integer(endDate.toMillis());
    w.key("accounts");
    w.open('[');
    for (const LedgerAccount &a : accounts) {
        w.element();
        w.open('{');
        w.key("accountId");
        w.text(a.accountId);
        w.key("accountName");
        w.text(a.accountName);
        w.key("accountType");
        w.text(a.accountType);
        w.key("accountCode");
        w.text(a.accountCode);
        w.key("openingBalance");
        w.number(a.openingBalance);
        w.key("entries");
        w.open('[');
        for (const LedgerEntry &e : a.entries) {
            w.element();
            w.open('{');
            w.key("id");
            w.text(e.id);
            w.key("date");
            w.integer(e.date.toMillis());
            w.key("description");
            w.text(e.description);
            w.key("reference");
            w.text(e.reference);
            w.key("debit");
            w.number(e.debit);
            w.key("credit");
            w.number(e.credit);
            w.key("runningBalance");
            w.number(e.runningBalance);
            w.key("sourceType");
            optionalText(e.sourceType);
            w.key("sourceId");
            optionalText(e.sourceId);
            w.close('}');
        }
        w.close(']');
        w.key("closingBalance");
        w.number(a.closingBalance);
        w.close('}');
    }
    w.close(']');
    w.key("totalDebits");
    w.number(totalDebits);
    w.key("totalCredits");
    w.number(totalCredits);
    w.close('}');
    return std::move(w.out());
}

GeneralLedger GeneralLedger::fromJsonText(QByteArrayView text)
{
    return ledger_json::readLedger(text);
}

GeneralLedger GeneralLedger::fromJson(const QJsonObject &json)
{
    using namespace ledger_json;
    GeneralLedger l;
    // Both dates are required, so a missing one throws before any account is read.
    l.startDate = instant(json, u"startDate");
    l.endDate = instant(json, u"endDate");
    for (const QJsonObject &account : objects(json, u"accounts"))
        l.accounts.append(LedgerAccount::fromJson(account));
    // The totals are taken as stored, not summed again from the accounts.
    l.totalDebits = numberOr(json, u"totalDebits");
    l.totalCredits = numberOr(json, u"totalCredits");
    return l;
}

} // namespace norvale
