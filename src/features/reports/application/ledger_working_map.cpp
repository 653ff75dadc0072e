/*
 * Collects ledger lines under the accounts of the standard chart and turns them into a general
 * ledger with running balances and totals. The constructor fixes the set of accounts, append()
 * only adds lines to them, and merge() works on copies, so it can be called again after more lines
 * arrive. The list holds the lines in chart order, while the hash maps a code to its place in that
 * list.
 */
#include "features/reports/application/ledger_working_map.h"

#include "features/reports/domain/standard_accounts.h"

#include <algorithm>
#include <stdexcept>

namespace norvale {

LedgerWorkingMap::LedgerWorkingMap()
{
    for (const auto &[code, name] : StandardAccounts::allAccounts()) {
        // Stores the size before the append, which is the position the account is about to take.
        // The positions hold because accounts are never removed or reordered.
        m_index.insert(code, m_accounts.size());
        m_accounts.append(std::make_pair(code, QList<LedgerEntry>()));
    }
}

void LedgerWorkingMap::append(const QString &code, LedgerEntry entry)
{
    const auto it = m_index.constFind(code);
    if (it == m_index.constEnd())
        throw std::invalid_argument("ledger line posted to an account outside the standard chart: " + code.toStdString());
    m_accounts[*it].second.append(std::move(entry));
}

const QList<LedgerEntry> &LedgerWorkingMap::linesOf(const QString &code) const
{
    // Gives the reference something lasting to point at when the code is unknown.
    static const QList<LedgerEntry> none;
    const auto it = m_index.constFind(code);
    return it == m_index.constEnd() ? none : m_accounts[*it].second;
}

GeneralLedger LedgerWorkingMap::merge(Timestamp start, Timestamp end) const
{
    GeneralLedger ledger;
    ledger.startDate = start;
    ledger.endDate = end;
    for (const auto &[code, lines] : m_accounts) {
        if (lines.isEmpty())
            continue;
        LedgerAccount account;
        account.accountId = code;
        account.accountCode = code;
        const QString name = StandardAccounts::nameOf(code);
        account.accountName = name.isEmpty() ? code : name;
        account.accountType = StandardAccounts::getAccountType(code);
        const bool debitNormal = StandardAccounts::isDebitNormal(account.accountType);
        account.entries = lines;
        std::sort(account.entries.begin(), account.entries.end(), [](const LedgerEntry &a, const LedgerEntry &b) {
            if (a.date != b.date)
                return a.date < b.date;
            return a.id < b.id;
        });
        double balance = 0;
        for (LedgerEntry &e : account.entries) {
            // On a debit-normal account a debit of 100 and then a credit of 30 give 100 and 70; on
            // a credit-normal one they give -100 and -70. The lines must already be sorted.
            balance += debitNormal ? e.debit - e.credit : e.credit - e.debit;
            e.runningBalance = balance;
            ledger.totalDebits += e.debit;
            ledger.totalCredits += e.credit;
        }
        account.closingBalance = balance;
        ledger.accounts.append(std::move(account));
    }
    std::sort(ledger.accounts.begin(), ledger.accounts.end(),
              [](const LedgerAccount &a, const LedgerAccount &b) { return a.accountCode < b.accountCode; });
    return ledger;
}

} // namespace norvale
