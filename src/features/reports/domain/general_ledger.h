#pragma once

#include "core/base/timestamp.h"
#include "features/reports/domain/ledger_account.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

namespace norvale {

// One computed general ledger of a period: the accounts that have lines, ascending by code.
struct GeneralLedger {
    Timestamp startDate;
    Timestamp endDate;
    QList<LedgerAccount> accounts;
    double totalDebits = 0;
    double totalCredits = 0;

    // The two totals differ by less than 0.01 (a difference that is not a number is unbalanced).
    bool isBalanced() const;

    // The stored form the report cache keeps: a ledger written by one version is read by the next.
    QJsonObject toJson() const;
    // The same JSON form written straight as compact UTF-8 text: what the cache stores, without
    // building the object tree of a ledger of many thousand lines first. Throws FormatError for
    // an amount that is not a finite number (JSON has no form for it).
    QByteArray toJsonText() const;
    // Throws FormatError when "startDate" or "endDate" is not a number, or a member has the wrong
    // JSON type; no "accounts" reads as no accounts.
    static GeneralLedger fromJson(const QJsonObject &json);
    // fromJson() straight from the JSON text, by the same rules; also FormatError for text that is
    // not JSON.
    static GeneralLedger fromJsonText(QByteArrayView text);

    friend bool operator==(const GeneralLedger &, const GeneralLedger &) = default;
};

} // namespace norvale
