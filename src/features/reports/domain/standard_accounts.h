#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace norvale {

// The fixed chart the general ledger and the trial balance post to: 28 accounts with four-digit
// text codes. It is not the shop's editable chart of accounts.
class StandardAccounts {
public:
    // Code to Arabic name, in ascending code order. A new list on every call: the ledger seeds its
    // working map from this order, and a caller's change never reaches the next caller.
    static QList<std::pair<QString, QString>> allAccounts();
    // The chart's name of a code; none when the code is not in the chart.
    static QString nameOf(QStringView code);
    // "asset", "liability", "equity", "revenue", "expense" by the first character of the code
    // alone, "unknown" for any other (and for an empty code).
    static QString getAccountType(QStringView code);
    // Assets and expenses grow by debits; every other type by credits.
    static bool isDebitNormal(QStringView accountType);
};

} // namespace norvale
