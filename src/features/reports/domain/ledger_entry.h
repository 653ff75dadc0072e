#pragma once

#include "core/base/timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace norvale {

// One line of a computed ledger, in the primary currency.
struct LedgerEntry {
    // The source document's id followed by the suffix naming the line within that document.
    QString id;
    Timestamp date;
    QString description;
    QString reference;
    double debit = 0;
    double credit = 0;
    // The account's balance after this line; 0 until the ledger's merge sets it.
    double runningBalance = 0;
    std::optional<QString> sourceType;
    std::optional<QString> sourceId;

    // "date" as whole milliseconds since the epoch.
    QJsonObject toJson() const;
    // Throws FormatError for a member of the wrong JSON type; absent members take their defaults
    // (the epoch, empty texts, 0, no source).
    static LedgerEntry fromJson(const QJsonObject &json);

    friend bool operator==(const LedgerEntry &, const LedgerEntry &) = default;
};

} // namespace norvale
