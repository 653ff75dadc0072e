#pragma once

#include "core/base/timestamp.h"
#include "features/reports/application/ledger_working_map.h"
#include "features/reports/domain/trial_balance.h"

#include <QHash>
#include <QList>
#include <QString>

namespace norvale {

// One account's two totals in a trial balance run.
struct AccountBalance {
    QString code;
    QString name;
    QString type;
    double debit = 0;
    double credit = 0;
};

// The trial balance's working map: one AccountBalance per account of the standard chart, in the
// chart's order. The journal rules' lines only add to the totals; no line is kept.
class AccountBalances : public JournalSink {
public:
    AccountBalances();

    void append(const QString &code, LedgerEntry entry) override;
    const AccountBalance &of(const QString &code) const;

    // The accounts that moved, net in one column each, ascending by code, with the two totals.
    TrialBalance rows(Timestamp asOf) const;

private:
    QList<AccountBalance> m_accounts;
    QHash<QString, qsizetype> m_index;
};

} // namespace norvale
