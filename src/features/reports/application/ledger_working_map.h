#pragma once

#include "core/base/timestamp.h"
#include "features/reports/domain/general_ledger.h"
#include "features/reports/domain/ledger_entry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace norvale {

// Where the journal rules put the lines of a document: the general ledger keeps them as lines, the
// trial balance adds them to its accounts' two totals, so both reports post by the same rules.
class JournalSink {
public:
    virtual ~JournalSink() = default;
    // Throws std::invalid_argument for a code outside the chart: every rule posts to the chart.
    virtual void append(const QString &code, LedgerEntry entry) = 0;
};

// The lines of one ledger computation by account code, seeded with every code of the standard
// chart in its order. The journal rules append; merge() turns the lines into the ledger.
class LedgerWorkingMap : public JournalSink {
public:
    LedgerWorkingMap();

    void append(const QString &code, LedgerEntry entry) override;
    const QList<LedgerEntry> &linesOf(const QString &code) const;

    // The accounts that have lines, ascending by code: each account's lines sorted by date and
    // then by id (so the running balances come out the same in every run), with the balance after
    // each line by the account's normal side, and the ledger's two totals.
    GeneralLedger merge(Timestamp start, Timestamp end) const;

private:
    QList<std::pair<QString, QList<LedgerEntry>>> m_accounts;
    QHash<QString, qsizetype> m_index;
};

} // namespace norvale
