// The merge of a ledger computation's lines into accounts: sorting, running balances by the
// account's normal side, totals, and the chart's order.

#include "features/reports/application/ledger_working_map.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Two instants exactly 24 hours apart, so their lines have different dates and sort by date before
// the id matters.
constexpr std::int64_t kDay1 = 1'765'000'000'000;
constexpr std::int64_t kDay2 = kDay1 + 86'400'000;

// Leaves the running balance unset, since working that out is the merge's task.
LedgerEntry line(const QString &id, std::int64_t ms, double debit, double credit)
{
    LedgerEntry e;
    e.id = id;
    e.date = Timestamp::fromMillis(ms);
    e.debit = debit;
    e.credit = credit;
    return e;
}

QList<double> balances(const LedgerAccount &a)
{
    QList<double> out;
    for (const LedgerEntry &e : a.entries)
        out.append(e.runningBalance);
    return out;
}

TEST(LedgerWorkingMapTest, RunningBalancesFollowTheAccountsNormalSide)
{
    LedgerWorkingMap map;
    // Appended out of date order: the merge sorts.
    map.append(u"1000"_s, line(u"b"_s, kDay2, 0, 200));
    map.append(u"1000"_s, line(u"a"_s, kDay1, 500, 0));
    map.append(u"4000"_s, line(u"r"_s, kDay2, 200, 0));
    map.append(u"4000"_s, line(u"s"_s, kDay1, 0, 1000));
    // Cash grows by its debits: 500, then 500 - 200 = 300. Revenue grows by its credits: 1000,
    // then 1000 - 200 = 800. Taking the lines as appended would start cash at -200.
    const GeneralLedger ledger = map.merge(Timestamp::fromMillis(kDay1), Timestamp::fromMillis(kDay2));

    ASSERT_EQ(ledger.accounts.size(), 2);
    const LedgerAccount &cash = ledger.accounts[0];
    EXPECT_EQ(cash.accountCode, u"1000"_s);
    EXPECT_EQ(cash.accountId, u"1000"_s);
    EXPECT_EQ(cash.accountName, u"النقدية"_s);
    EXPECT_EQ(cash.accountType, u"asset"_s);
    EXPECT_EQ(balances(cash), (QList<double>{500, 300}));
    EXPECT_EQ(cash.closingBalance, 300);
    EXPECT_EQ(cash.openingBalance, 0);

    const LedgerAccount &revenue = ledger.accounts[1];
    EXPECT_EQ(revenue.accountType, u"revenue"_s);
    EXPECT_EQ(balances(revenue), (QList<double>{1000, 800}));
    EXPECT_EQ(revenue.closingBalance, 800);

    // Summed over the lines of both accounts: 500 + 200 debits and 200 + 1000 credits. The two
    // differ, so the merge adds up what it is given without demanding that they balance.
    EXPECT_EQ(ledger.totalDebits, 700);
    EXPECT_EQ(ledger.totalCredits, 1200);
    EXPECT_EQ(ledger.startDate, Timestamp::fromMillis(kDay1));
    EXPECT_EQ(ledger.endDate, Timestamp::fromMillis(kDay2));
}

TEST(LedgerWorkingMapTest, LinesOfOneDateComeOutByIdInEveryRun)
{
    // The same three lines are appended forwards and backwards; an order that leaned on insertion
    // would differ between the two runs.
    for (const bool reversed : {false, true}) {
        LedgerWorkingMap map;
        QList<LedgerEntry> lines{line(u"S2_cash"_s, kDay1, 100, 0), line(u"S1_cash"_s, kDay1, 0, 30),
                                 line(u"S10_cash"_s, kDay1, 7, 0)};
        if (reversed)
            std::reverse(lines.begin(), lines.end());
        for (const LedgerEntry &e : lines)
            map.append(u"1000"_s, e);
        // An empty result would give a default account here, so the comparisons below fail instead
        // of an index going out of range.
        const LedgerAccount cash = map.merge({}, {}).accounts.value(0);
        QStringList ids;
        for (const LedgerEntry &e : cash.entries)
            ids.append(e.id);
        // Ids compare as text, not by their number: S10_cash comes before S1_cash because '0'
        // sorts before '_'. The balances follow that order: 7, then 7 - 30 = -23, then -23 + 100 =
        // 77.
        EXPECT_EQ(ids, (QStringList{u"S10_cash"_s, u"S1_cash"_s, u"S2_cash"_s}));
        EXPECT_EQ(balances(cash), (QList<double>{7, -23, 77}));
    }
}

TEST(LedgerWorkingMapTest, OnlyAccountsWithLinesAppearInChartOrder)
{
    LedgerWorkingMap map;
    map.append(u"5900"_s, line(u"x"_s, kDay1, 1, 0));
    map.append(u"1020"_s, line(u"y"_s, kDay1, 0, 1));
    // A line of zero debit and zero credit still makes its account appear: having a line is what
    // counts, not having an amount.
    map.append(u"3300"_s, line(u"z"_s, kDay1, 0, 0));
    const GeneralLedger ledger = map.merge({}, {});
    QStringList codes;
    for (const LedgerAccount &a : ledger.accounts)
        codes.append(a.accountCode);
    EXPECT_EQ(codes, (QStringList{u"1020"_s, u"3300"_s, u"5900"_s}));
    EXPECT_TRUE(LedgerWorkingMap().merge({}, {}).accounts.isEmpty());
    // An unknown account code is refused as soon as a line is appended, so it can't get as far as
    // the merge and be lost there.
    EXPECT_THROW(map.append(u"9999"_s, line(u"q"_s, kDay1, 1, 0)), std::invalid_argument);
}

} // namespace
} // namespace norvale
