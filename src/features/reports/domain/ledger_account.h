#pragma once

#include "features/reports/domain/ledger_entry.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace norvale {

// One account of a computed ledger with its lines, earliest first.
struct LedgerAccount {
    QString accountId;
    QString accountName;
    QString accountType = QStringLiteral("unknown");
    QString accountCode;
    // Always 0 in a computed ledger: opening amounts arrive as lines of their own.
    double openingBalance = 0;
    QList<LedgerEntry> entries;
    double closingBalance = 0;

    double totalDebits() const;
    double totalCredits() const;

    QJsonObject toJson() const;
    // Throws FormatError for a member of the wrong JSON type.
    static LedgerAccount fromJson(const QJsonObject &json);

    friend bool operator==(const LedgerAccount &, const LedgerAccount &) = default;
};

} // namespace norvale
