#pragma once

#include "core/base/timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace norvale {

// One row of a trial balance: an account's net balance in one of its two columns.
struct TrialBalanceEntry {
    QString accountCode;
    QString accountName;
    QString accountType = QStringLiteral("unknown");
    double debitBalance = 0;
    double creditBalance = 0;

    QJsonObject toJson() const;
    // Throws FormatError for a member of the wrong JSON type; absent members take their defaults
    // (empty texts, "unknown", 0).
    static TrialBalanceEntry fromJson(const QJsonObject &json);

    friend bool operator==(const TrialBalanceEntry &, const TrialBalanceEntry &) = default;
};

// The net balances of the accounts that moved in the 365 days up to `asOfDate`, by code.
struct TrialBalance {
    Timestamp asOfDate;
    QList<TrialBalanceEntry> entries;
    double totalDebits = 0;
    double totalCredits = 0;

    // The two columns differ by less than 0.01 (never when a total is not a number).
    bool isBalanced() const;

    // "asOfDate" as whole milliseconds since the epoch.
    QJsonObject toJson() const;
    // "asOfDate" is required; a member of the wrong JSON type throws FormatError.
    static TrialBalance fromJson(const QJsonObject &json);

    friend bool operator==(const TrialBalance &, const TrialBalance &) = default;
};

} // namespace norvale
