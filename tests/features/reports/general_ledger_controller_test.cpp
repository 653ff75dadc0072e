// The general ledger controller's states on the embedded backend: the cached copy first and then
// the fresh ledger, failures that are never silent, another period never shown under the new one,
// superseded runs that change nothing, and the document limit.

#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/ledger_harness.h"

#include "core/cloud/cloud_error_codes.h"
#include "support/forwarding_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Runs the ledger controller on an embedded cloud, a report cache and a fake clock, then compares
// the states it publishes and the cache entries it leaves with what a screen may show. A test puts
// documents in the cloud, generates a ledger through the harness and reads the result mostly as
// the closing balance of account 1000. Where failure or slowness matters, a gate stands between
// controller and cloud, and the harness gets a new controller built on it. The cache outlives that
// replacement but the held ledger does not, so recording has to start after it.
constexpr std::int64_t kStart = 1'765'000'000'000;
constexpr std::int64_t kEnd = kStart + 7 * 86'400'000LL;
const Timestamp kPeriodStart = Timestamp::fromMillis(kStart);
const Timestamp kPeriodEnd = Timestamp::fromMillis(kEnd);

// Paid equals total, so a sale adds its whole amount to cash and leaves nothing owed:
// cashSale(1000) moves account 1000 by 1000. The default date lies one second inside the period.
QVariantMap cashSale(double total, std::int64_t when = kStart + 1000)
{
    return {{u"createdAt"_s, at(when)}, {u"totalInPrimaryCurrency"_s, total}, {u"paidInPrimaryCurrency"_s, total}};
}

// Queries that fail on demand, or wait on the clock until the test opens them.
class GatedDatabase final : public ForwardingDatabase {
public:
    GatedDatabase(CloudDatabase &inner, FakeClock &clock) : ForwardingDatabase(inner), m_clock(clock) {}

    using CloudDatabase::get;
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // The hold is taken by one query and cleared before the first suspension, so queries that
        // arrive while it waits pass straight through.
        const bool held = holdNext;
        holdNext = false;
        while (held && !released)
            co_await m_clock.sleep(std::chrono::milliseconds(100));
        // Tested after the wait, so a held query still fails if failing is set in the meantime.
        // The exception surfaces where the caller awaits the query.
        if (failing)
            throw CloudError(cloud_codes::unavailable, u"injected: offline"_s);
        co_return co_await m_inner.get(std::move(query));
    }

    bool failing = false;
    bool holdNext = false;
    bool released = false;

private:
    FakeClock &m_clock;
};

class GeneralLedgerControllerTest : public ::testing::Test {
protected:
    // Every state the controller publishes, in order.
    void record()
    {
        // The controller is also the connection's context, so the connection ends with it and a
        // replaced controller needs a new call to record. The state is copied because later steps
        // change what state() returns.
        QObject::connect(h.controller.get(), &GeneralLedgerController::stateChanged, h.controller.get(),
                         [this] { states.append(h.controller->state()); });
    }
    double cashOf(const GeneralLedgerState &s)
    {
        // A missing ledger or account gives -1, which keeps "nothing shown" apart from a real
        // balance of 0.
        const LedgerAccount *cash = s.ledger ? accountOf(*s.ledger, u"1000"_s) : nullptr;
        return cash ? cash->closingBalance : -1;
    }

    // Declared before the harness, which is built on this clock. It stands one hour past the end
    // of the period.
    FakeClock clock{Timestamp::fromMillis(kEnd + 3600'000)};
    LedgerHarness h{clock};
    QList<GeneralLedgerState> states;
};

TEST_F(GeneralLedgerControllerTest, StartsOnTheLastThirtyDaysWithNothingShown)
{
    const GeneralLedgerState &s = h.controller->state();
    EXPECT_EQ(s.endDate, clock.now());
    EXPECT_EQ(s.endDate.millisSince(s.startDate), 30LL * 86'400'000);
    EXPECT_FALSE(s.isLoading);
    EXPECT_FALSE(s.ledger);
    EXPECT_FALSE(s.error);
    EXPECT_FALSE(s.servedFromCache);
}

TEST_F(GeneralLedgerControllerTest, CopyWithClearsTheErrorUnlessOneIsGiven)
{
    GeneralLedgerState s;
    s.error = u"x"_s;
    s.limitExceeded = true;
    GeneralLedgerStateChanges loading;
    loading.isLoading = true;
    const GeneralLedgerState copy = s.copyWith(loading);
    EXPECT_FALSE(copy.error);
    EXPECT_TRUE(copy.isLoading);
    // The changes do not mention the limit flag, so it carries over, whereas the error is dropped
    // without being mentioned.
    EXPECT_TRUE(copy.limitExceeded);
    GeneralLedgerStateChanges failed;
    failed.error = GeneralLedgerState::kError;
    EXPECT_EQ(s.copyWith(failed).error, GeneralLedgerState::kError);
}

TEST_F(GeneralLedgerControllerTest, AnEmptyPeriodGivesAnEmptyBalancedLedgerThatIsCached)
{
    const GeneralLedgerState &s = h.generate(kPeriodStart, kPeriodEnd);
    ASSERT_TRUE(s.ledger);
    EXPECT_TRUE(s.ledger->accounts.isEmpty());
    EXPECT_TRUE(s.ledger->isBalanced());
    EXPECT_EQ(s.fetchedAt, clock.now());
    // An empty result is stored like any other, so the entry exists even though the ledger has no
    // accounts.
    EXPECT_TRUE(h.cache->read(ReportCacheService::generalLedgerKey(LedgerCloud::kShop, kPeriodStart, kPeriodEnd)));
}

TEST_F(GeneralLedgerControllerTest, TheCachedCopyShowsFirstThenTheFreshLedger)
{
    h.cloud.put(u"sales"_s, u"S1"_s, cashSale(1000));
    h.generate(kPeriodStart, kPeriodEnd);
    const Timestamp firstRun = clock.now();
    h.cloud.put(u"sales"_s, u"S2"_s, cashSale(500));
    clock.advance(std::chrono::minutes(10));

    // Another controller, as when the screen opens again.
    h.controller = h.makeController(h.cloud.db);
    // Recording starts on the second controller, so the states of the first run are not in the
    // list.
    record();
    h.generate(kPeriodStart, kPeriodEnd);

    // The list is indexed below, so a shorter one has to stop the test here.
    ASSERT_GE(states.size(), 3);
    EXPECT_TRUE(states[0].isLoading);
    EXPECT_FALSE(states[0].ledger);
    EXPECT_TRUE(states[1].isLoading);
    EXPECT_TRUE(states[1].servedFromCache);
    EXPECT_EQ(cashOf(states[1]), 1000);
    EXPECT_EQ(states[1].fetchedAt, Timestamp::fromMillis(firstRun.toMillis()));
    const GeneralLedgerState &done = states.last();
    EXPECT_FALSE(done.isLoading);
    EXPECT_FALSE(done.servedFromCache);
    EXPECT_EQ(cashOf(done), 1500);
    EXPECT_EQ(done.fetchedAt, clock.now());
    EXPECT_FALSE(done.error);
}

TEST_F(GeneralLedgerControllerTest, AFailureWithTheCachedCopyShownKeepsItAndSetsTheError)
{
    h.cloud.put(u"sales"_s, u"S1"_s, cashSale(1000));
    h.generate(kPeriodStart, kPeriodEnd);
    const QString key = ReportCacheService::generalLedgerKey(LedgerCloud::kShop, kPeriodStart, kPeriodEnd);
    const QJsonObject cachedBefore = h.cache->read(key)->payload;

    GatedDatabase gated(h.cloud.db, clock);
    gated.failing = true;
    h.controller = h.makeController(gated);
    const GeneralLedgerState &s = h.generate(kPeriodStart, kPeriodEnd);
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.error, GeneralLedgerState::kError);
    EXPECT_TRUE(s.servedFromCache);
    EXPECT_EQ(cashOf(s), 1000);
    // The failed run must not overwrite the stored copy, which is the one still on show.
    EXPECT_EQ(h.cache->read(key)->payload, cachedBefore);
}

TEST_F(GeneralLedgerControllerTest, AFailureWithNothingToShowSetsTheError)
{
    GatedDatabase gated(h.cloud.db, clock);
    gated.failing = true;
    h.controller = h.makeController(gated);
    const GeneralLedgerState &s = h.generate(kPeriodStart, kPeriodEnd);
    EXPECT_EQ(s.error, GeneralLedgerState::kError);
    EXPECT_FALSE(s.ledger);
    EXPECT_FALSE(s.isLoading);
}

TEST_F(GeneralLedgerControllerTest, ARequestForAnotherPeriodDropsTheFirstPeriodsLedgerAtOnce)
{
    h.cloud.put(u"sales"_s, u"S1"_s, cashSale(1000));
    h.generate(kPeriodStart, kPeriodEnd);
    ASSERT_EQ(cashOf(h.controller->state()), 1000);

    GatedDatabase gated(h.cloud.db, clock);
    gated.failing = true;
    h.controller = h.makeController(gated);
    h.generate(kPeriodStart, kPeriodEnd);  // the same question: the cached copy is held
    record();
    // One millisecond is enough to make this another period with its own cache key, so no stored
    // copy can stand in for the failed query.
    const Timestamp otherEnd = kPeriodEnd.addMillis(-1);
    h.generate(kPeriodStart, otherEnd);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_FALSE(states[0].ledger) << "the first period's ledger stood under the new period";
    EXPECT_EQ(states[0].endDate, otherEnd);
    EXPECT_FALSE(states.last().ledger);
    EXPECT_EQ(states.last().error, GeneralLedgerState::kError);

    // And another shop's ledger of the same period neither.
    gated.failing = false;
    h.generate(kPeriodStart, kPeriodEnd);
    ASSERT_TRUE(h.controller->state().ledger);
    // Cleared so that states[0] is the first state of the other shop's run.
    states.clear();
    h.generate(kPeriodStart, kPeriodEnd, u"shop2"_s);
    EXPECT_FALSE(states[0].ledger);
    EXPECT_TRUE(states.last().ledger->accounts.isEmpty());
}

TEST_F(GeneralLedgerControllerTest, ASupersededRunChangesNothing)
{
    h.cloud.put(u"sales"_s, u"S1"_s, cashSale(1000));
    GatedDatabase gated(h.cloud.db, clock);
    h.controller = h.makeController(gated);
    const Timestamp slowEnd = kPeriodEnd.addMillis(-1);

    // The detached run starts first, so its query takes the hold and the second run's queries go
    // through.
    gated.holdNext = true;
    bool slowDone = false;
    // The lambda captures nothing and takes its inputs as parameters, which live in the coroutine
    // frame; captures would live in the closure object instead.
    auto slow = [](GeneralLedgerController &c, Timestamp s, Timestamp e, bool &done) -> QCoro::Task<void> {
        co_await c.generateLedger(LedgerCloud::kShop, s, e);
        done = true;
    };
    startDetached(slow(*h.controller, kPeriodStart, slowEnd, slowDone), u"slow ledger run"_s);
    h.generate(kPeriodStart, kPeriodEnd);
    EXPECT_FALSE(slowDone);
    // Connected once the newer run has finished, so whatever is recorded from here on comes from
    // the old one.
    record();
    gated.released = true;
    // The fake clock has to move for the held query to wake. 600 rounds of 100 ms bound the wait
    // to one minute of fake time.
    for (int round = 0; round < 600 && !slowDone; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(slowDone);

    EXPECT_TRUE(states.isEmpty()) << "the superseded run published a state";
    EXPECT_EQ(h.controller->state().endDate, kPeriodEnd);
    EXPECT_EQ(cashOf(h.controller->state()), 1000);
    // The old run's result is kept out of the cache as well as out of the state.
    EXPECT_FALSE(h.cache->read(ReportCacheService::generalLedgerKey(LedgerCloud::kShop, kPeriodStart, slowEnd)));
}

TEST_F(GeneralLedgerControllerTest, TenThousandSalesReachTheLimitAndOneLessDoesNot)
{
    QList<std::pair<QString, QVariantMap>> docs;
    for (int i = 0; i < 9999; ++i)
        docs.append({u"s"_s + QString::number(i), cashSale(1, kStart + i)});
    h.cloud.putMany(u"sales"_s, docs);
    const GeneralLedgerState &below = h.generate(kPeriodStart, kPeriodEnd);
    EXPECT_FALSE(below.limitExceeded);
    EXPECT_EQ(cashOf(below), 9999);

    // These two bring the count to 10001, yet the ledger below adds up to 10000: one sale is left
    // out and the flag says so.
    h.cloud.put(u"sales"_s, u"s9999"_s, cashSale(1));
    h.cloud.put(u"sales"_s, u"s10000"_s, cashSale(1));
    const GeneralLedgerState &over = h.generate(kPeriodStart, kPeriodEnd);
    EXPECT_TRUE(over.limitExceeded);
    EXPECT_EQ(cashOf(over), 10000);
    // The flag is stored with the copy, so a ledger later shown from the cache can still carry the
    // warning.
    EXPECT_TRUE(h.cache->read(ReportCacheService::generalLedgerKey(LedgerCloud::kShop, kPeriodStart, kPeriodEnd))->limitExceeded);
}

} // namespace
} // namespace norvale::test
