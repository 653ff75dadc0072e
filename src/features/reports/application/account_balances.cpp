/*
 * Gathers debit and credit totals for the accounts of the standard chart and turns them into a
 * trial balance. The constructor lays out one zeroed record per account, append() adds ledger
 * lines to it, and rows() nets the totals without changing them, so it can be asked again after
 * further postings.
 */
#include "features/reports/application/account_balances.h"

#include "features/reports/domain/standard_accounts.h"

#include <algorithm>
#include <stdexcept>

namespace norvale {

AccountBalances::AccountBalances()
{
    for (const auto &[code, name] : StandardAccounts::allAccounts()) {
        m_index.insert(code, m_accounts.size());
        m_accounts.append(AccountBalance{code, name, StandardAccounts::getAccountType(code), 0, 0});
    }
}

void AccountBalances::append(const QString &code, LedgerEntry entry)
{
    // The index holds positions in m_accounts, which stay valid because that list grows in the
    // constructor alone. An unknown code throws before a total is touched.
    const auto it = m_index.constFind(code);
    if (it == m_index.constEnd())
        throw std::invalid_argument("trial balance posting to an account outside the standard chart: "
                                    + code.toStdString());
    AccountBalance &account = m_accounts[*it];
    account.debit += entry.debit;
    account.credit += entry.credit;
}

const AccountBalance &AccountBalances::of(const QString &code) const
{
    const auto it = m_index.constFind(code);
    if (it == m_index.constEnd())
        throw std::invalid_argument("not an account of the standard chart: " + code.toStdString());
    return m_accounts[*it];
}

TrialBalance AccountBalances::rows(Timestamp asOf) const
{
    TrialBalance tb;
    tb.asOfDate = asOf;
    for (const AccountBalance &a : m_accounts) {
        if (a.debit == 0 && a.credit == 0)
            continue;
        // Debit 500 and credit 200 give a debit balance of 300; the reverse gives a credit balance
        // of 300.
        const double net = a.debit - a.credit;
        TrialBalanceEntry row;
        row.accountCode = a.code;
        row.accountName = a.name;
        row.accountType = a.type;
        // One column per row, whatever the account's normal side; equal totals leave both at 0.
        if (net >= 0)
            row.debitBalance = net;
        else
            row.creditBalance = -net;
        tb.totalDebits += row.debitBalance;
        tb.totalCredits += row.creditBalance;
        tb.entries.append(row);
    }
    // Codes compare as text, so "1100" comes before "200".
    std::stable_sort(tb.entries.begin(), tb.entries.end(),
                     [](const TrialBalanceEntry &a, const TrialBalanceEntry &b) { return a.accountCode < b.accountCode; });
    return tb;
}

} // namespace norvale
