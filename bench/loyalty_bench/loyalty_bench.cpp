// The loyalty controller on the embedded cloud, in one run:
// - loadProgram on a shop of 50,000 accounts (the settings document with its read cache, the 100
//   accounts with the most points and their decoding) against the same ordered, limited query run
//   raw against the same cloud; both are reported, with their ratio as `ratio` (goal <= 1.5);
// - a redemption's check with 1,000 loyalty records in the sync queue, made offline through the
//   read cache as at a till that lost its connection (goal <= 16 ms a check); the first check,
//   which builds the queue's tally by account, is reported apart.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/cloud/cloud_query.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/write_batch.h"
#include "features/loyalty/application/loyalty_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;

// Four segments, shops / shop / collection / id, which name a document inside the shop.
CloudPath shopPath(const QString &collection, const QString &id)
{
    return CloudPath::fromSegments({u"shops"_s, kShop, collection, id});
}

// The declaration order matters. The context takes its path from cloudDir, the trusted database
// uses the till's server, and the controller holds plain pointers into the till. Destruction runs
// backwards, so each goes before what it depends on.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    EmbeddedBackendContext trustedContext{cloudDir.path()};
    std::unique_ptr<EmbeddedCloudDatabase> trusted;
    std::unique_ptr<LoyaltyController> controller;

    explicit World(int accounts)
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        // A second connection to the till's own server, used only to fill the shop; the measured
        // calls go through the till's database.
        trusted = std::make_unique<EmbeddedCloudDatabase>(till->server, trustedContext, clock,
                                                          EmbeddedCloudDatabase::Access::Trusted);
        norvale::waitFor(trusted->set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        // The redemptions below ask for 10 points, exactly this minimum. Raising it here means
        // raising it there.
        norvale::waitFor(trusted->set(shopPath(u"settings"_s, u"loyalty_program"_s),
                                      {{u"shopId"_s, kShop}, {u"minPointsToRedeem"_s, 10}, {u"dinarPerPoint"_s, 100.0}}));
        WriteBatch batch;
        for (int i = 0; i < accounts; ++i) {
            // Spreads the points so that their order has nothing to do with the order of creation:
            // account 1 gets 7,919 and account 13 gets 2,947. Since 7,919 shares no factor with
            // 100,000, no two accounts tie while there are at most 100,000 of them. The product
            // for the last of 50,000 accounts, 395,942,081, still fits an int.
            const int points = (i * 7919) % 100000;
            batch.set(shopPath(u"loyalty_accounts"_s, u"acc"_s + QString::number(i)),
                      QVariantMap{{u"shopId"_s, kShop},
                       {u"clientId"_s, QString(u"c"_s + QString::number(i))},
                       {u"clientName"_s, QString(u"زبون "_s + QString::number(i))},
                       {u"clientPhone"_s, QString(u"0770"_s + QString::number(1000000 + i))},
                       {u"currentPoints"_s, points},
                       {u"lifetimePoints"_s, points + 50},
                       {u"redeemedPoints"_s, 50},
                       {u"currentTier"_s, u"base"_s},
                       {u"joinedAt"_s, QVariant::fromValue(clock.now())}});
            // Commits in groups of 500, with the second condition sending a shorter last group.
            // 50,000 accounts take 100 commits and 2,000 take 4. A new batch starts after each
            // commit so that nothing is written twice.
            if (batch.size() == 500 || i == accounts - 1) {
                norvale::waitFor(trusted->commit(batch));
                batch = WriteBatch();
            }
        }
        // The services are matched by position and are not owned here, so the till has to outlive
        // the controller.
        controller = std::make_unique<LoyaltyController>(LoyaltyController::Services{
            &till->database, till->sync.get(), till->queue.get(), till->local.get(), &clock, nullptr, nullptr, {}});
    }
};

void BM_LoadProgramAgainstTheRawQuery(benchmark::State &state)
{
    World w(50000);
    // The order and limit have to stay the same as the controller's own query for its members, or
    // the ratio would compare two different amounts of work.
    const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, kShop, u"loyalty_accounts"_s}))
                                 .orderBy(u"currentPoints", Direction::Descending)
                                 .limit(LoyaltyController::kMembersLimit);
    bench::Figure ratio("loyalty_bench", "the programme's load on 50,000 accounts, against the same query run raw", 1.5, "x");
    bench::Figure load("loyalty_bench", "the programme's load", bench::kNoTarget, "ms");
    bench::Figure rawFigure("loyalty_bench", "the raw query", bench::kNoTarget, "ms");
    for (auto _ : state) {
        // In turns, so both see the cloud as warm as each other.
        QElapsedTimer t;
        t.start();
        norvale::waitFor(w.controller->loadProgram(kShop));
        const double loadMs = t.nsecsElapsed() / 1e6;
        t.restart();
        // Goes through the same database object the controller was given, so both sides of the
        // ratio take the same route to the cloud.
        const QuerySnapshot raw = norvale::waitFor(w.till->database.get(query));
        const double rawMs = t.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(raw.size());
        load.add(loadMs);
        rawFigure.add(rawMs);
        ratio.add(loadMs / rawMs);
    }
    // Returns before the reports, so a load that came back without the programme or with too few
    // members prints no figures.
    if (w.controller->state().totalMembers() != LoyaltyController::kMembersLimit || !w.controller->state().program) {
        state.SkipWithError("the programme or its members did not load");
        return;
    }
    ratio.report();
    load.report();
    rawFigure.report();
}
BENCHMARK(BM_LoadProgramAgainstTheRawQuery)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_RedeemCheckWithAThousandQueuedRecords(benchmark::State &state)
{
    World w(2000);
    // These two calls run while the till is still online. They bring the programme and the account
    // of c1 within reach of the read cache, which the offline checks depend on, so they have to
    // come before setOnline(false).
    norvale::waitFor(w.controller->loadProgram(kShop));
    if (!norvale::waitFor(w.controller->getClientAccount(kShop, u"c1"_s))) {
        state.SkipWithError("no account to redeem from");
        return;
    }
    w.till->setOnline(false);
    w.till->sync->setSignedInShop(std::nullopt);  // the queue stays as it is
    for (int i = 0; i < 1000; ++i) {
        SyncService::QueueOptions options;
        // An id for each record keeps the thousand apart, though they touch only 200 accounts.
        options.queueIdOverride = u"sale"_s + QString::number(i) + u"_loyalty_award"_s;
        // Every third record takes points away, from 1 to 40, and the others add 5. Account 1, the
        // one redeemed from, is touched by records 1, 201, 401, 601 and 801, which give 5, -2, 5,
        // 5 and -2: a net 11 waiting on top of its 7,919 points.
        const qint64 by = i % 3 == 0 ? -(i % 40) - 1 : 5;
        w.till->sync->queueTransaction(
            SyncOperation::update, kShop, u"loyalty_accounts"_s, u"acc"_s + QString::number(i % 200),
            {{u"currentPoints"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, by}}},
             {u"lastActivityAt"_s, QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}}}},
            options);
    }
    // A queue freshly opened over that box, as after a restart: the first check builds the tally.
    SyncQueue reopened([&w] { return w.till->queueBox; }, w.clock);
    // Differs from the first controller only in its queue: it reads the reopened one, whose tally
    // has not been built yet.
    LoyaltyController checking(LoyaltyController::Services{&w.till->database, w.till->sync.get(), &reopened,
                                                            w.till->local.get(), &w.clock, nullptr, nullptr, {}});
    norvale::waitFor(w.controller->loadProgram(kShop));
    // The programme comes from the cache, offline.
    norvale::waitFor(checking.loadProgram(kShop));
    QElapsedTimer first;
    first.start();
    // Timed apart and before the loop, so the cost of building the tally does not fall on the
    // first of the repeated checks.
    const std::optional<double> firstValue = norvale::waitFor(checking.redeemPoints(u"c1"_s, 10, kShop));
    bench::Figure firstFigure("loyalty_bench", "the first check after a start, which builds the queue's tally", bench::kNoTarget, "ms");
    firstFigure.add(static_cast<double>(first.nsecsElapsed()) / 1e6);
    bench::Figure figure("loyalty_bench", "a redemption's check with 1,000 loyalty records queued", 16, "ms");
    // Counts the checks that returned a value, the first included. The run is rejected only if
    // there were none.
    int answered = firstValue ? 1 : 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const std::optional<double> value = norvale::waitFor(checking.redeemPoints(u"c1"_s, 10, kShop));
        figure.add(t.nsecsElapsed() / 1e6);
        answered += value ? 1 : 0;
    }
    if (answered == 0) {
        state.SkipWithError("no check was answered");
        return;
    }
    // Read from the reopened queue after the checks, so the output shows how many records they ran
    // against.
    state.counters["queued"] = reopened.size();
    figure.report();
    firstFigure.report();
}
BENCHMARK(BM_RedeemCheckWithAThousandQueuedRecords)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

// Prints no figures of its own, because each benchmark above holds its figures locally and reports
// them before it returns.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
