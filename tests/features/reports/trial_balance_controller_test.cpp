// The trial balance over fixture documents on the embedded backend: its postings as a table of
// cases, its 365-day window, the document limit, the cached copy first, and failures that are
// never silent.

#include "features/reports/application/trial_balance_controller.h"
#include "features/reports/trial_balance_harness.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "features/reports/domain/standard_accounts.h"
#include "support/forwarding_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QMap>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHour;
constexpr std::int64_t kAsOf = 1'765'000'000'000;
// The window is 365 days of 24 hours, here from 6 December 2024 to 6 December 2025. kMid lies 30
// days before its end, so a fixture dated kMid is well inside.
constexpr std::int64_t kWindowStart = kAsOf - 365 * kDayMs;
constexpr std::int64_t kMid = kAsOf - 30 * kDayMs;
const Timestamp kAsOfTs = Timestamp::fromMillis(kAsOf);

QVariantMap pay(const QString &type, double amount) { return {{u"type"_s, type}, {u"amount"_s, amount}}; }

// Without payment entries the paymentMethods member is left out altogether, so the posting has to
// fall back on the single paymentMethod field, or on cash when that is missing too. The unpaid
// part is total minus paid: sale(5000, 3000) leaves 2000 owed.
QVariantMap sale(double total, double paid, QVariantList payments = {}, std::int64_t when = kMid)
{
    QVariantMap m{{u"createdAt"_s, at(when)}, {u"totalInPrimaryCurrency"_s, total}, {u"paidInPrimaryCurrency"_s, paid}};
    if (!payments.isEmpty())
        m.insert(u"paymentMethods"_s, payments);
    return m;
}

// Takes the map by value, so the member goes into a copy and a builder's result can be passed
// straight in.
QVariantMap withMember(QVariantMap m, const QString &key, const QVariant &value)
{
    m.insert(key, value);
    return m;
}

// endedAt is stored as an explicit null, so the field exists but holds no end time.
QVariantMap session(std::int64_t started)
{
    return {{u"shopId"_s, LedgerCloud::kShop}, {u"startedAt"_s, at(started)}, {u"endedAt"_s, QVariant::fromValue(nullptr)}};
}

// createdAt is a plain integer of milliseconds here, unlike the at() values of sales and sessions,
// so the movement cases also cover reading an instant from a number.
QVariantMap movement(const QString &type, double amount, std::int64_t when)
{
    return {{u"type"_s, type}, {u"amountInPrimaryCurrency"_s, amount}, {u"createdAt"_s, QVariant::fromValue<qint64>(when)}};
}

// The path is relative to the shop, because the harness's put adds the shop's prefix. It may name
// a nested document, such as a movement under its session.
struct Doc {
    QString path;
    QVariantMap data;
};

struct BalanceCase {
    const char *name;
    QList<Doc> docs;
    // Every listed row; accounts not named here must be absent.
    QMap<QString, Row> rows;
};

// The rows of a case must have equal debit and credit sums, because the test adds them up as the
// expected totals and then expects a balanced result. In the first case 40000 + 20000 + 40000 of
// debits meet 100000 of revenue.
std::vector<BalanceCase> cases()
{
    std::vector<BalanceCase> c;
    c.push_back({"a sale part paid in cash and card, the rest owed",
                 {{u"sales/S1"_s, sale(100000, 60000, {pay(u"cash"_s, 40000), pay(u"card"_s, 20000)})}},
                 {{u"1000"_s, {40000, 0}}, {u"1020"_s, {20000, 0}}, {u"1100"_s, {40000, 0}}, {u"4000"_s, {0, 100000}}}});
    // These entry types do not say where money was received, so they do not split the paid part:
    // the whole 3000 goes to 1000, and the unpaid 5000 - 3000 = 2000 goes to 1100.
    c.push_back({"a sale paid only by credit and instalment entries: all of it on cash",
                 {{u"sales/S1"_s, sale(5000, 3000, {pay(u"credit"_s, 2000), pay(u"installment"_s, 1000)})}},
                 {{u"1000"_s, {3000, 0}}, {u"1100"_s, {2000, 0}}, {u"4000"_s, {0, 5000}}}});
    c.push_back({"card and qr without entries go to the bank",
                 {{u"sales/S1"_s, withMember(sale(700, 700), u"paymentMethod"_s, u"card"_s)},
                  {u"sales/S2"_s, withMember(sale(300, 300), u"paymentMethod"_s, u"zain_qr"_s)}},
                 {{u"1020"_s, {1000, 0}}, {u"4000"_s, {0, 1000}}}});
    // The two movements post 500 in opposite directions between 1010 and 1020, so each account
    // nets to 0. Both rows must still be listed: having postings is what puts an account in the
    // table, not having a balance.
    c.push_back({"an account whose debits equal its credits shows both columns 0",
                 {{u"cashDrawerSessions/D1"_s, session(kMid)},
                  {u"cashDrawerSessions/D1/cashMovements/M1"_s, movement(u"bankDeposit"_s, 500, kMid + kHour)},
                  {u"cashDrawerSessions/D1/cashMovements/M2"_s, movement(u"bankWithdrawal"_s, 500, kMid + 2 * kHour)}},
                 {{u"1010"_s, {0, 0}}, {u"1020"_s, {0, 0}}}});
    // Both ends of the window are inclusive: 222 at the start and 333 at the as-of instant give
    // 555. The amounts differ so that a wrong total names the stray document, for example 666 for
    // OUT or 999 for AFTER.
    c.push_back({"a document 1 ms before the window is out, one at its start is in",
                 {{u"sales/OUT"_s, sale(111, 111, {}, kWindowStart - 1)},
                  {u"sales/IN"_s, sale(222, 222, {}, kWindowStart)},
                  {u"sales/END"_s, sale(333, 333, {}, kAsOf)},
                  {u"sales/AFTER"_s, sale(444, 444, {}, kAsOf + 1)}},
                 {{u"1000"_s, {555, 0}}, {u"4000"_s, {0, 555}}}});
    // The session starts inside the window, but each movement is also checked by its own time: M1
    // counts, M2 two milliseconds later does not. The spaces around M1's type show that the word
    // is trimmed before it is matched.
    c.push_back({"a movement after the as-of instant does not count, nor cash in, out or unknown words",
                 {{u"cashDrawerSessions/D1"_s, session(kAsOf - kHour)},
                  {u"cashDrawerSessions/D1/cashMovements/M1"_s, movement(u" clientPayment "_s, 800, kAsOf - 1)},
                  {u"cashDrawerSessions/D1/cashMovements/M2"_s, movement(u"clientPayment"_s, 900, kAsOf + 1)},
                  {u"cashDrawerSessions/D1/cashMovements/M3"_s, movement(u"cash_in"_s, 50, kAsOf - 2)},
                  {u"cashDrawerSessions/D1/cashMovements/M4"_s, movement(u"cashOut"_s, 60, kAsOf - 2)},
                  {u"cashDrawerSessions/D1/cashMovements/M5"_s, movement(u"غريب"_s, 70, kAsOf - 2)}},
                 {{u"1010"_s, {800, 0}}, {u"1100"_s, {0, 800}}}});
    // The 2500 is taken off revenue against 1100, with no row for 1000, and the cost of 1000 moves
    // from 5000 back to 1200. Both columns total 3500.
    c.push_back({"a return against a debt leaves cash alone and takes its cost back",
                 {{u"returns/R1"_s, {{u"createdAt"_s, at(kMid)}, {u"refundAmountInPrimaryCurrency"_s, 2500},
                                     {u"refundSettlement"_s, u"debt"_s}, {u"refundedCogsInPrimaryCurrency"_s, 1000}}}},
                 {{u"4000"_s, {2500, 0}}, {u"1100"_s, {0, 2500}}, {u"1200"_s, {1000, 0}}, {u"5000"_s, {0, 1000}}}});
    // Cash ends at 9000 from the owner - 400 of expense - 800 paid on P2 = 7800. P2 is paid 200
    // beyond its total of 600, so 2000 shows a debit. The cancelled P1 and the client's initial
    // debt post nothing. T1 dates itself with ISO text, so that form must be read as well.
    c.push_back({"expenses, the owner, purchase orders; no opening debts",
                 {{u"expenses/E1"_s, {{u"shopId"_s, LedgerCloud::kShop}, {u"date"_s, at(kMid)},
                                      {u"amountInPrimaryCurrency"_s, 400}, {u"category"_s, u"salaries"_s}}},
                  {u"owner_transactions/T1"_s, {{u"type"_s, u"deposit"_s}, {u"amountInPrimaryCurrency"_s, 9000},
                                                {u"date"_s, u"2025-11-01T10:00:00.000"_s}}},
                  {u"purchase_orders/P1"_s, {{u"orderDate"_s, at(kMid)}, {u"status"_s, u"cancelled"_s},
                                             {u"totalInPrimaryCurrency"_s, 7000}}},
                  {u"purchase_orders/P2"_s, {{u"orderDate"_s, at(kMid)}, {u"status"_s, u"received"_s},
                                             {u"totalInPrimaryCurrency"_s, 600}, {u"paidInPrimaryCurrency"_s, 800}}},
                  {u"clients/C1"_s, {{u"initialDebtInPrimaryCurrency"_s, 500}, {u"createdAt"_s, at(kMid)}}}},
                 {{u"5100"_s, {400, 0}}, {u"1000"_s, {7800, 0}}, {u"3000"_s, {0, 9000}}, {u"1200"_s, {600, 0}},
                  {u"2000"_s, {200, 0}}}});
    return c;
}

TEST(TrialBalanceControllerPostingsTest, EachCaseGivesItsRows)
{
    for (const BalanceCase &bc : cases()) {
        SCOPED_TRACE(bc.name);
        FakeClock clock{Timestamp::fromMillis(kAsOf + kHour)};
        // A new harness for each case keeps the documents and cached results of one case out of
        // the next.
        TrialBalanceHarness h(clock);
        for (const Doc &d : bc.docs)
            h.put(d.path, d.data);
        const TrialBalance tb = h.balance(kAsOfTs);
        QMap<QString, Row> got;
        for (const TrialBalanceEntry &e : tb.entries)
            got.insert(e.accountCode, Row{e.debitBalance, e.creditBalance});
        EXPECT_EQ(got, bc.rows);
        double debits = 0;
        double credits = 0;
        for (const Row &r : std::as_const(bc.rows)) {
            debits += r.debit;
            credits += r.credit;
        }
        // Comparing doubles exactly works because the fixture amounts are whole numbers, whose
        // sums a double holds without rounding.
        EXPECT_EQ(tb.totalDebits, debits);
        EXPECT_EQ(tb.totalCredits, credits);
        EXPECT_TRUE(tb.isBalanced());
        EXPECT_EQ(tb.asOfDate, kAsOfTs);
        // Strictly rising codes prove more than the order. A code listed twice would go unseen in
        // the map above, where the later entry replaces the earlier one, but it fails here.
        for (qsizetype i = 1; i < tb.entries.size(); ++i)
            EXPECT_LT(tb.entries[i - 1].accountCode, tb.entries[i].accountCode);
    }
}

TEST(TrialBalanceControllerPostingsTest, RowsCarryTheChartsNamesAndTypes)
{
    FakeClock clock{Timestamp::fromMillis(kAsOf + kHour)};
    TrialBalanceHarness h(clock);
    h.put(u"sales/S1"_s, sale(100, 100));
    const TrialBalance tb = h.balance(kAsOfTs);
    // A fatal check, because the lines below index both rows.
    ASSERT_EQ(tb.entries.size(), 2);
    EXPECT_EQ(tb.entries[0].accountCode, u"1000"_s);
    EXPECT_EQ(tb.entries[0].accountName, StandardAccounts::nameOf(u"1000"));
    EXPECT_EQ(tb.entries[0].accountType, u"asset"_s);
    EXPECT_EQ(tb.entries[1].accountType, u"revenue"_s);
}

// Queries that fail on demand, or wait on the clock until the test opens them.
class FailingDatabase final : public ForwardingDatabase {
public:
    FailingDatabase(CloudDatabase &inner, FakeClock *clock = nullptr) : ForwardingDatabase(inner), m_clock(clock) {}
    using CloudDatabase::get;
    // Overriding one get would hide the base's other overloads, hence the using line above. The
    // query is taken by value so that it lives in the coroutine frame across the waits.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // The flag is taken and cleared before the first suspension, so one query is held and
        // those of a later run pass straight through. Without a clock there is nothing to sleep
        // on, and the hold is skipped.
        const bool held = holdNext;
        holdNext = false;
        while (held && !released && m_clock)
            co_await m_clock->sleep(std::chrono::milliseconds(100));
        // Checked after the wait, so a held query can fail too. Thrown inside the coroutine, the
        // error reaches the caller where it awaits the task.
        if (failing)
            throw CloudError(cloud_codes::unavailable, u"injected: offline"_s);
        co_return co_await m_inner.get(std::move(query));
    }
    bool failing = false;
    bool holdNext = false;
    bool released = false;

private:
    FakeClock *m_clock;
};

class TrialBalanceControllerTest : public ::testing::Test {
protected:
    // Copies each state as it is announced. The connection belongs to the controller present at
    // the time of the call, so a test that replaces h.controller must call this afterwards.
    void record()
    {
        QObject::connect(h.controller.get(), &TrialBalanceController::stateChanged, h.controller.get(),
                         [this] { states.append(h.controller->state()); });
    }
    // -1 stands for no result or no row for 1000, which keeps both apart from a real debit of 0.
    static double cashOf(const TrialBalanceState &s)
    {
        const std::optional<Row> r = s.trialBalance ? rowOf(*s.trialBalance, u"1000"_s) : std::nullopt;
        return r ? r->debit : -1;
    }

    // The harness keeps a reference to the clock, so the clock must be declared before it: it is
    // then built first and destroyed last.
    FakeClock clock{Timestamp::fromMillis(kAsOf + kHour)};
    TrialBalanceHarness h{clock};
    QList<TrialBalanceState> states;
};

TEST_F(TrialBalanceControllerTest, AnEmptyWindowGivesNoRowsBalancedAndCached)
{
    const TrialBalanceState &s = h.generate(kAsOfTs);
    ASSERT_TRUE(s.trialBalance);
    EXPECT_TRUE(s.trialBalance->entries.isEmpty());
    EXPECT_TRUE(s.trialBalance->isBalanced());
    EXPECT_EQ(s.fetchedAt, clock.now());
    EXPECT_EQ(s.asOfDate, kAsOfTs);
    EXPECT_TRUE(h.cache->read(ReportCacheService::trialBalanceKey(LedgerCloud::kShop, kAsOfTs)));
}

TEST_F(TrialBalanceControllerTest, TheCachedResultShowsFirstThenTheFreshOne)
{
    h.put(u"sales/S1"_s, sale(1000, 1000));
    h.generate(kAsOfTs);
    const Timestamp firstRun = clock.now();
    h.put(u"sales/S2"_s, sale(500, 500));
    clock.advance(std::chrono::minutes(10));

    // A new controller holds no result of its own, so the 1000 it shows first has to come from the
    // cache it shares with the old one. S2 was stored after that copy was made and appears only in
    // the fresh 1500.
    h.controller = h.makeController(h.cloud.db);
    record();
    h.generate(kAsOfTs);
    ASSERT_GE(states.size(), 3);
    EXPECT_TRUE(states[0].isLoading);
    EXPECT_FALSE(states[0].trialBalance);
    EXPECT_TRUE(states[1].isLoading);
    EXPECT_TRUE(states[1].servedFromCache);
    EXPECT_EQ(cashOf(states[1]), 1000);
    // The cached copy carries the time of the first run, ten minutes back, and not the time it was
    // read. The comparison is made at millisecond precision.
    EXPECT_EQ(states[1].fetchedAt, Timestamp::fromMillis(firstRun.toMillis()));
    const TrialBalanceState &done = states.last();
    EXPECT_FALSE(done.isLoading);
    EXPECT_FALSE(done.servedFromCache);
    EXPECT_EQ(cashOf(done), 1500);
    EXPECT_EQ(done.fetchedAt, clock.now());
}

TEST_F(TrialBalanceControllerTest, AFailureKeepsTheResultShownAndSetsTheError)
{
    h.put(u"sales/S1"_s, sale(1000, 1000));
    h.generate(kAsOfTs);
    FailingDatabase failing(h.cloud.db);
    failing.failing = true;
    // The cache still works while the queries throw, so the stored 1000 and the error must stand
    // side by side.
    h.controller = h.makeController(failing);
    const TrialBalanceState &s = h.generate(kAsOfTs);
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.error, TrialBalanceState::kError);
    EXPECT_TRUE(s.servedFromCache);
    EXPECT_EQ(cashOf(s), 1000);

    h.controller = h.makeController(failing);
    // One millisecond later is a different cache key, so there is no copy to show and the error
    // stands alone.
    const TrialBalanceState &none = h.generate(kAsOfTs.addMillis(1));
    EXPECT_EQ(none.error, TrialBalanceState::kError);
    EXPECT_FALSE(none.trialBalance);
}

// A first run is held in a query while a second, for another instant, completes. When the first is
// let go it must finish without publishing a state or writing its result to the cache.
TEST_F(TrialBalanceControllerTest, ASupersededRunChangesNothing)
{
    h.put(u"sales/S1"_s, sale(1000, 1000));
    FailingDatabase gated(h.cloud.db, &clock);
    h.controller = h.makeController(gated);
    const Timestamp slowAsOf = kAsOfTs.addMillis(-1);

    gated.holdNext = true;
    bool slowDone = false;
    // The coroutine gets what it needs as arguments, because parameters are kept in its frame
    // while captures would live in the lambda object. The references point to objects of the test,
    // which waits for the run below.
    auto slow = [](TrialBalanceController &c, Timestamp asOf, bool &done) -> QCoro::Task<void> {
        co_await c.generateTrialBalance(asOf, LedgerCloud::kShop);
        done = true;
    };
    startDetached(slow(*h.controller, slowAsOf, slowDone), u"slow trial balance run"_s);
    h.generate(kAsOfTs);
    EXPECT_FALSE(slowDone);
    // Recording starts after the second run is done, so a state caught from here on comes from the
    // first.
    record();
    gated.released = true;
    // Setting the flag is not enough: the held query looks at it again when its fake sleep ends.
    // 600 steps of 100 ms give the run 60 seconds of fake time, and the bound stops a stuck run
    // from hanging the test.
    for (int round = 0; round < 600 && !slowDone; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(slowDone);

    EXPECT_TRUE(states.isEmpty()) << "the superseded run published a state";
    EXPECT_EQ(h.controller->state().asOfDate, kAsOfTs);
    EXPECT_EQ(h.controller->state().trialBalance->asOfDate, kAsOfTs);
    EXPECT_EQ(cashOf(h.controller->state()), 1000);
    EXPECT_FALSE(h.cache->read(ReportCacheService::trialBalanceKey(LedgerCloud::kShop, slowAsOf)));
}

// The flag is set on reaching 10000 documents, even though none is lost: cash still sums to 10000.
// The copy in the cache must carry the flag too, or a result shown from there would look complete.
TEST_F(TrialBalanceControllerTest, TenThousandDocumentsReachTheLimitAndOneLessDoesNot)
{
    QList<std::pair<QString, QVariantMap>> docs;
    for (int i = 0; i < 9999; ++i)
        docs.append({u"s"_s + QString::number(i), sale(1, 1, {}, kMid + i)});
    h.cloud.putMany(u"sales"_s, docs);
    EXPECT_FALSE(h.generate(kAsOfTs).limitExceeded);
    h.put(u"sales/s9999"_s, sale(1, 1));
    const TrialBalanceState &over = h.generate(kAsOfTs);
    EXPECT_TRUE(over.limitExceeded);
    EXPECT_EQ(cashOf(over), 10000);
    EXPECT_TRUE(h.cache->read(ReportCacheService::trialBalanceKey(LedgerCloud::kShop, kAsOfTs))->limitExceeded);
}

// These sessions have no movements and there are no sales, so the flag can come only from the
// number of sessions.
TEST_F(TrialBalanceControllerTest, TenThousandSessionsReachTheLimit)
{
    QList<std::pair<QString, QVariantMap>> docs;
    for (int i = 0; i < 10000; ++i)
        docs.append({u"d"_s + QString::number(i), session(kMid + i)});
    h.cloud.putMany(u"cashDrawerSessions"_s, docs);
    EXPECT_TRUE(h.generate(kAsOfTs).limitExceeded);
}

TEST(TrialBalanceTest, JsonRoundTripAndReadingRules)
{
    TrialBalance tb;
    tb.asOfDate = Timestamp::fromMillis(kAsOf);
    tb.entries = {TrialBalanceEntry{u"1000"_s, u"النقد"_s, u"asset"_s, 1500.5, 0},
                  TrialBalanceEntry{u"4000"_s, u"المبيعات"_s, u"revenue"_s, 0, 1500.5}};
    tb.totalDebits = 1500.5;
    tb.totalCredits = 1500.5;
    const QJsonObject json = tb.toJson();
    EXPECT_EQ(json.value(u"asOfDate"_s).toInteger(), kAsOf);
    EXPECT_EQ(TrialBalance::fromJson(json), tb);

    // Missing totals read as 0 and a missing type as unknown, but the as-of date has no default. A
    // value of the wrong kind, such as a total given as text, is refused instead of being read as
    // 0.
    const TrialBalance bare = TrialBalance::fromJson(QJsonObject{{u"asOfDate"_s, 5}, {u"entries"_s, QJsonArray{QJsonObject{}}}});
    EXPECT_EQ(bare.totalDebits, 0);
    ASSERT_EQ(bare.entries.size(), 1);
    EXPECT_EQ(bare.entries[0].accountType, u"unknown"_s);
    EXPECT_EQ(bare.entries[0].accountCode, QString());
    EXPECT_THROW(TrialBalance::fromJson(QJsonObject{}), FormatError);
    EXPECT_THROW(TrialBalance::fromJson(QJsonObject{{u"asOfDate"_s, u"x"_s}}), FormatError);
    EXPECT_THROW(TrialBalance::fromJson(QJsonObject{{u"asOfDate"_s, 5}, {u"totalDebits"_s, u"1"_s}}), FormatError);
}

// The difference counts in both directions. In doubles 100.01 - 100 comes out slightly above 0.01,
// so it is out, while 100.009 is in. An ordered comparison with NaN is false, so a NaN total
// counts as unbalanced.
TEST(TrialBalanceTest, BalancedBelowOneHundredthOnly)
{
    const std::tuple<double, double, bool> cases[] = {
        {100, 100, true}, {100, 100.009, true}, {100, 100.01, false}, {100.02, 100, false},
        {std::nan(""), 0, false}, {0, 0, true},
    };
    for (const auto &[debits, credits, balanced] : cases) {
        TrialBalance tb;
        tb.totalDebits = debits;
        tb.totalCredits = credits;
        EXPECT_EQ(tb.isBalanced(), balanced) << debits << " " << credits;
    }
}

} // namespace
} // namespace norvale::test
